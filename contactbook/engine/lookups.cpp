// The plain lookups: each opens its own table objects on the library's shared engine context,
// answers in the caller's record and chains further matches behind it.
#include "contactbook/lookups.h"

#include <cstring>

#include "checked_format.h"
#include "contactbook/address_book.h"
#include "contactbook/queries.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "lookup_support.h"
#include "mfc/exceptions.h"
#include "service_state.h"
#include "text/strings.h"

using qv::contactbook::CollectPersons;

namespace {

// Finds persons for callers of the exported functions and fills their tagADDR_RECORD, linking
// further matches behind it where a lookup asks for a chain. Each lookup checks its pointers and
// then either seeks one key, as GetPerson does, or builds a query and lets CollectPersons walk a
// relation over it. Tables are opened per call on one shared engine context, and a query lookup
// ends in a fixed order: unlock, free the relation, close the tables. The last two functions pass
// messages and idle time to the CWinApp instead.
constexpr UINT kDisplayNameTemplate = 40092;

// Opens a private table; a failure leaves it closed.
template <class T>
bool OpenPrivate(T& table) {
  qv::xbase::Context& context = GetDatabaseApp()->m_context;
  // The context is shared, so an error left by an earlier call would make a good open look failed.
  // Clearing again after the test keeps an error of this open from the next user.
  context.clear_error();
  const bool ok = table.Open(context) == 0 && context.error() == 0;
  context.clear_error();
  if (!ok) table.Close();
  return ok;
}

// Steps 3 to 9 of a query lookup on ADDRESS: clear, open, query, lock, walk, unlock, close. An
// exception of the class library closes what is open and answers FALSE. `answer` turns the walk
// into the result.
template <class Query>
BOOL QueryPersons(tagADDR_RECORD* pRecord, Query&& makeQuery, const char* lockFailure, bool chain,
                  bool resultIsPerson) {
  // The closing test relies on this reset: PERSON_ID stays -1 unless the walk copies a person in.
  InitAddressRecord(pRecord);
  ADDRESS table;
  try {
    if (!OpenPrivate(table)) return FALSE;
    qv::xbase::Relation relation;
    relation.init(table.data);
    // The query is built inside the try, so an exception from the text handling also closes the
    // table and answers FALSE.
    const CString query = makeQuery();
    relation.set_query(static_cast<LPCSTR>(query));
    DebugOutputString(4, "%s\n", static_cast<LPCSTR>(query));
    if (relation.lock() != 0) {
      DebugOutputString(4, "%s", lockFailure);
      // The relation was set up on the table's data, so it is freed before the table closes.
      relation.free();
      table.Close();
      return FALSE;
    }
    CollectPersons(relation, table, pRecord, chain);
    relation.unlock();
    relation.free();
  } catch (CException* e) {
    e->Delete();
    table.Close();
    return FALSE;
  }
  table.Close();
  // Without resultIsPerson a completed walk answers TRUE even when nothing matched, and the caller
  // must look at the record itself.
  return resultIsPerson ? (pRecord->PERSON_ID != -1) : TRUE;
}

}  // namespace

BOOL WINAPI GetPerson(IAddrBook*, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, GetPerson routine\n");
  if (pRecord == nullptr) return FALSE;
  tagENTRYID_PAIR id{pRecord->ulEntryIDSize, pRecord->lpEntryID};
  if (!IsQVEntry(&id)) return FALSE;
  // The key comes from the entry ID in the caller's own record, so it must be read before
  // InitAddressRecord resets that record.
  const LONG key = GetQVPersonID(pRecord);
  if (key == -1) return FALSE;
  InitAddressRecord(pRecord);
  ADDRESS table;
  BOOL found = FALSE;
  try {
    if (!OpenPrivate(table)) return FALSE;
    table.data.select_tag(table.TAG_PERSON_ID);
    // A seek can land on a row that is marked deleted but still in the index, hence the second
    // test.
    if (table.data.seek(static_cast<double>(key)) == qv::xbase::kOk && !table.data.deleted()) {
      CopyToAddressRecord(pRecord, table);
      found = TRUE;
    }
  } catch (CException* e) {
    e->Delete();
    found = FALSE;
  }
  table.Close();
  return found;
}

BOOL WINAPI GetGroupMembers(WORD wFilter, tagGROUP_RECORD* pGroup, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, GetGroupMembers routine\n");
  if (pGroup == nullptr || pRecord == nullptr) return FALSE;
  const LONG group = GetQVGroupID(pGroup);
  InitAddressRecord(pRecord);
  GROUPDAT members;
  ADDRESS people;
  auto closeAll = [&] {
    members.Close();
    people.Close();
  };
  try {
    if (!OpenPrivate(members) || !OpenPrivate(people)) {
      closeAll();
      return FALSE;
    }
    qv::xbase::Relation relation;
    relation.init(members.data);
    // The memberships are the master and each leads to its person by PERSON_ID. With the exact
    // type a membership without a person still appears, joined to a blank row that CollectPersons
    // passes over.
    const int node = relation.add_slave(0, people.data, "PERSON_ID", people.TAG_PERSON_ID);
    if (node > 0) relation.set_type(node, qv::xbase::kRelateExact);
    CString query;
    query.Format("(GROUP_ID = %ld) .AND. (.NOT. DELETED())", static_cast<long>(group));
    // A filter keeps the members whose default connection offers one of its capabilities.
    if (wFilter != 0) {
      // The query runs on the membership table, so the capability fields are qualified with the
      // alias of the person table.
      const std::string alias = people.data.alias();
      query += " .AND. (" + BuildDefaultCapabilityQuery(wFilter, alias.c_str()) + ")";
    }
    relation.set_query(static_cast<LPCSTR>(query));
    if (relation.lock() != 0) {
      DebugOutputString(4, "could not lock master in GetGroupMembers\n");
      relation.free();
      closeAll();
      return FALSE;
    }
    CollectPersons(relation, people, pRecord, true);
    relation.unlock();
    relation.free();
  } catch (CException* e) {
    e->Delete();
    closeAll();
    return FALSE;
  }
  closeAll();
  return TRUE;
}

BOOL WINAPI FindPersonByEMail(tagEMAIL_ADDRESS* pEMail, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, FindPersonByEMail routine\n");
  if (pEMail == nullptr || pRecord == nullptr) return FALSE;
  return QueryPersons(
      pRecord, [&] { return BuildEMailQuery(pEMail); }, "Could not lock master in FindPersonByEmail\n", true, false);
}

BOOL WINAPI FindPersonBySpeedDialNumber(LONG lNumber, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  if (pRecord == nullptr) return FALSE;
  return QueryPersons(
      pRecord,
      [&] {
        // The number is compared with BAUD_RATE on rows flagged SPEED_DIAL: for 5 the query reads
        // (SPEED_DIAL = 1) .AND. (BAUD_RATE = 5).
        CString query;
        FormatMessageString(query, "(SPEED_DIAL = 1) .AND. (BAUD_RATE = %1!d!)", lNumber);
        return query;
      },
      "Could not lock master in FindPersonBySpeedDialNumber\n", false, true);
}

BOOL WINAPI FindPeopleWithFullName(LPCSTR lpszName, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, FindPeopleWithFullName routine\n");
  if (lpszName == nullptr || pRecord == nullptr) return FALSE;
  return QueryPersons(
      pRecord, [&] { return BuildFullNameQuery(lpszName); }, "Could not lock master in FindPeopleByFullName\n", true,
      true);
}

BOOL WINAPI FindPeopleWithDisplayName(LPCSTR lpszName, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, FindPeopleWithDisplayName routine\n");
  if (lpszName == nullptr || pRecord == nullptr) return FALSE;
  // Question marks go; a double-byte character stays whole.
  CString cleaned;
  // Stepping with CharNextA appends both bytes of a double-byte character together; "A?B" becomes
  // "AB".
  for (LPCSTR p = lpszName; *p;) {
    LPCSTR next = CharNextA(p);
    if (*p != '?') cleaned += CString(p, static_cast<int>(next - p));
    p = next;
  }
  return QueryPersons(
      pRecord,
      [&] {
        CString query;
        const CString text = EscapeLiteralText(cleaned);
        // The resource template is tried first, and kDisplayNameQuery is used when formatting with
        // it fails.
        if (!qv::contactbook::FormatChecked(query, kDisplayNameTemplate, text)) {
          qv::contactbook::FormatChecked(query, kDisplayNameQuery, text);
        }
        return query;
      },
      "Could not lock master in FindPeopleWithDisplayName\n", true, true);
}

BOOL WINAPI FilterDllMsg(MSG* pMsg) {
  CONTACTBOOK_MANAGE_STATE();
  try {
    CWinApp* app = AfxGetApp();
    // TRUE means the message was handled here and the caller should not dispatch it.
    return app ? app->PreTranslateMessage(pMsg) : FALSE;
  } catch (CException* e) {
    e->Delete();
    return FALSE;
  }
}

void WINAPI ProcessDllIdle() {
  CONTACTBOOK_MANAGE_STATE();
  try {
    CWinApp* app = AfxGetApp();
    // OnIdle gets 0, 1, 2 and so on until it answers that it has no more work.
    for (LONG count = 0; app && app->OnIdle(count); ++count) {
    }
  } catch (CException* e) {
    e->Delete();
  }
}

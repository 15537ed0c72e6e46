// What the host asks of the service around a call: who is calling (every person with the number
// in any of the eight phone slots), and a caller put into the book without a window.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "lookup_support.h"
#include "mfc/exceptions.h"
#include "service_state.h"
#include "trace_filter.h"

namespace {

void TraceMatch(const tagADDR_RECORD& record) {
  DebugOutputString(4, "FoundPersonByPhone::%s %s", record.FIRST_NAME, record.LAST_NAME);
}

// The length is bounded by the array, so a field that fills all N bytes without a terminator is
// still read correctly.
template <std::size_t N>
CString Member(const char (&text)[N]) {
  return CString(text, static_cast<int>(strnlen(text, N)));
}

std::string_view View(const CString& text) {
  return std::string_view(static_cast<LPCSTR>(text), static_cast<std::size_t>(text.GetLength()));
}

}  // namespace

namespace qv::contactbook {

// Does not return null: on failure the caller gets an object without calculations, which can be
// kept as a record that these templates do not compile.
std::unique_ptr<PreparedPhoneLookup> PreparedPhoneLookup::Make(const PhoneTemplates& templates, ADDRESS& table) {
  // A stand-in for each text that no template holds; each must come out as a literal of its own.
  static constexpr struct {
    const char* standIn;
    CString PhoneTemplates::*text;
  } kParts[] = {{"\x01" "D", &PhoneTemplates::strDescription},
                {"\x01" "N", &PhoneTemplates::strNumber},
                {"\x01" "A", &PhoneTemplates::strArea},
                {"\x01" "C", &PhoneTemplates::strCountry}};
  std::unique_ptr<PreparedPhoneLookup> p(new PreparedPhoneLookup);
  p->m_templates = templates;
  p->m_pContext = table.data.context();
  if (p->m_pContext == nullptr) return p;
  // Remembered so that a failed attempt clears only an error it raised itself, not one that was
  // already there.
  const int had_error = p->m_pContext->error();
  PhoneTemplates standIns;
  for (const auto& part : kParts) standIns.*part.text = part.standIn;
  std::string query;
  bool ok = true;
  for (int k = 0; ok && k < PHONE_SLOT_COUNT; ++k) {
    const std::string name = "ISNUM" + std::to_string(k);
    const CString expression = PhoneSlotExpression(templates, k, standIns);
    qv::xbase::Calculation* calc =
        p->m_pContext->create_calc(name, qv::xbase::Expression::parse(table.data, View(expression)));
    if (calc == nullptr) {
      ok = false;
      break;
    }
    // Stored before its literals are checked, so that Release also deletes this calculation if a
    // check fails.
    p->m_calcs.push_back(calc);
    const qv::xbase::Expression& e = calc->expression();
    for (std::size_t i = 0; ok && i < e.literal_count(); ++i) {
      const std::string_view text = e.literal(i);
      if (text.find('\x01') == std::string_view::npos) continue;
      const auto* at = std::find_if(std::begin(kParts), std::end(kParts),
                                    [&](const auto& part) { return text == part.standIn; });
      if (at == std::end(kParts)) ok = false;
      else p->m_literals.push_back({calc, i, at->text});
    }
    // Slots 0 and 1 give "ISNUM0 () .OR. ISNUM1 ()", so a match in one slot is enough.
    query += (k ? " .OR. " : "") + name + " ()";
  }
  ok = ok && p->m_relation.init(table.data) == 0 && p->m_relation.set_query("(" + query + ")") == 0;
  if (!ok) {
    p->Release();
    if (had_error == 0) p->m_pContext->clear_error();
    return p;
  }
  // The names are needed only until set_query has resolved them. Removing them lets the next set
  // of templates use the same names in this context.
  for (qv::xbase::Calculation* calc : p->m_calcs) p->m_pContext->unname_calc(calc);
  return p;
}

PreparedPhoneLookup::~PreparedPhoneLookup() { Release(); }

void PreparedPhoneLookup::Release() {
  // The relation goes first because its query refers to the calculations deleted next.
  m_relation.free();
  for (qv::xbase::Calculation* calc : m_calcs) m_pContext->delete_calc(calc);
  m_calcs.clear();
  m_literals.clear();
}

bool PreparedPhoneLookup::Serves(const PhoneTemplates& t) const {
  return t.strNumber == m_templates.strNumber && t.strArea == m_templates.strArea &&
         t.strCountry == m_templates.strCountry && t.strDescription == m_templates.strDescription;
}

// Only literals change, not the form of the expressions, so the connection must have the templates
// this lookup was made for. The relation stays owned by the lookup.
qv::xbase::Relation& PreparedPhoneLookup::Bind(const tagPHONE_CONNECTION& connection) {
  const PhoneTemplates texts = PhoneConnectionTexts(connection);
  for (const Literal& literal : m_literals)
    literal.calc->expression().set_literal(literal.index, View(texts.*literal.text));
  return m_relation;
}

PreparedPhoneLookup* PreparedPhoneLookupFor(std::vector<std::unique_ptr<PreparedPhoneLookup>>& kept,
                                            const PhoneTemplates& templates, ADDRESS& table) {
  // One set of templates per combination of the four parts, unless the resources change.
  constexpr std::size_t kMostKept = 16;
  for (auto& p : kept)
    if (p->Serves(templates)) return p->Usable() ? p.get() : nullptr;
  // At sixteen entries the one made first is dropped, however recently it was used, and pointers
  // to it become invalid.
  if (kept.size() >= kMostKept) kept.erase(kept.begin());
  kept.push_back(PreparedPhoneLookup::Make(templates, table));
  return kept.back()->Usable() ? kept.back().get() : nullptr;
}

// Gives one bit per filled part. An area and a number without country or description give 2 + 4 =
// 6; the range is 0 to 15.
unsigned PhoneParts(const tagPHONE_CONNECTION& connection) {
  return (connection.NUM_CTRY[0] ? 1u : 0u) | (connection.NUM_AREA[0] ? 2u : 0u) | (connection.NUM[0] ? 4u : 0u) |
         (connection.NUM_DES[0] ? 8u : 0u);
}

// Matches by resource module and parts, so a repeated call finds its query without loading the
// templates again.
PreparedPhoneLookup* KeptPhoneLookup(std::vector<std::unique_ptr<PreparedPhoneLookup>>& kept, HINSTANCE resources,
                                     unsigned parts) {
  for (auto& p : kept)
    if (p->Serves(resources, parts) && p->Usable()) return p.get();
  return nullptr;
}

}  // namespace qv::contactbook

LONG CAddressBook::FindPersonByPhone(tagPHONE_CONNECTION* pConnection, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, FindPersonByPhone routine");
  if (pConnection == nullptr || pRecord == nullptr) return 0;
  // Done before anything can fail, so a return of 0 from here on leaves no old data in the record.
  InitAddressRecord(pRecord);
  const WORD key = Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (key == 0) {
    DebugOutputString(4, "FindPersonByPhone: the tables did not open");
    return 0;
  }
  ADDRESS& table = *GetAddressTable(key);
  qv::xbase::Context& context = GetDatabaseApp()->m_context;
  LONG result = 0;
  int last = 0;
  // Locks, walks and unlocks; a failure half way still unlocks.
  auto scan = [&](qv::xbase::Relation& relation) {
    if (relation.lock() != 0) {
      DebugOutputString(4, "could not lock master in FindPersonByPhone");
      return;
    }
    try {
      last = qv::contactbook::CollectPersons(relation, table, pRecord, true, TraceMatch);
      // A completed walk counts as success whatever CollectPersons returns; that value is only
      // traced.
      result = 1;
    } catch (CException* e) {
      e->Delete();
      result = 0;
    }
    relation.unlock();
  };
  // Untraced, the query compiled for these templates on this table runs with the new texts;
  // traced, each call builds, parses and deletes its calculations, so that the trace shows them.
  qv::contactbook::PreparedPhoneLookup* prepared = nullptr;
  if (!qv::contactbook::TracePasses(4)) {
    auto& kept = FindRegistration(key)->m_PhoneLookups;
    const HINSTANCE resources = AfxGetResourceHandle();
    const unsigned parts = qv::contactbook::PhoneParts(*pConnection);
    prepared = qv::contactbook::KeptPhoneLookup(kept, resources, parts);
    try {
      if (!prepared) {
        prepared = qv::contactbook::PreparedPhoneLookupFor(kept, LoadPhoneTemplates(*pConnection), table);
        if (prepared) prepared->MadeFor(resources, parts);
      }
    } catch (CException* e) {
      // The exception is dropped and prepared stays null if loading or compiling threw, so the
      // query is built as text below.
      e->Delete();
    }
  }
  CPtrList calcs;
  if (prepared) {
    scan(prepared->Bind(*pConnection));
  } else {
    qv::xbase::Relation relation;
    // A failure half way still frees the relation and the calculations and unregisters.
    try {
      relation.init(table.data);
      relation.set_query(static_cast<LPCSTR>(BuildPhoneQuery(pConnection, table, calcs)));
      scan(relation);
    } catch (CException* e) {
      e->Delete();
      result = 0;
    }
    // Freed before DeleteCalculations, because the query uses those calculations. The loop in
    // between only traces them.
    relation.free();
  }
  for (POSITION pos = calcs.GetHeadPosition(); pos != nullptr;) {
    DebugOutputString(4, "FindPersonByPhone, freeing EXPR4 %p", calcs.GetNext(pos));
  }
  DeleteCalculations(context, calcs);
  UnRegister(key);
  if (result) DebugOutputString(4, "FindPersonByPhone - returning true, iReturn = %d", last);
  return result;
}

LONG CAddressBook::AddToPhoneBook(HWND, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, AddToPhoneBook routine\n");
  if (pRecord == nullptr) return 0;
  qv::xbase::Context& context = GetDatabaseApp()->m_context;
  ADDRESS table;
  auto fail = [&] {
    table.data.unlock();
    table.Close();
    InitAddressRecord(pRecord);
    return 0;
  };
  // Clears any earlier error, so that the test after Open sees only what Open raised.
  context.clear_error();
  if (table.Open(context) != 0 || context.error() != 0) {
    context.clear_error();
    return fail();
  }
  // The new key is the highest PERSON_ID plus one, read under the append lock, so that hosts
  // adding at the same time never give two persons one key.
  LONG id = 0;
  if (qv::contactbook::StartNumberedRow(table.data, table.TAG_PERSON_ID, table.PERSON_ID, id) != 0) return fail();
  table.data.blank();
  SetNewRecordDefaults(table);
  table.PERSON_ID.assign_long(id);

  const tagPHONE_CONNECTION& number = pRecord->Number[0];
  const CString digits = GetNumberTypeDigits(number.NUM_TYPE);
  const bool fax = number.NUM_TYPE == NUMBER_TYPE_FAX;
  // A fax number goes to slot 1 and any other type to slot 0; DEF_NUM later names the same slot as
  // the default.
  const int slot = fax ? 1 : 0;
  if (fax) table.NumDes(slot).assign(static_cast<LPCSTR>(Member(number.NUM_DES)));
  table.HNum(slot).assign(static_cast<LPCSTR>(MakeDialDigits(Member(number.NUM))));
  table.NumCtry(slot).assign(static_cast<LPCSTR>(Member(number.NUM_CTRY)));
  table.HNumAra(slot).assign(static_cast<LPCSTR>(MakeDialDigits(Member(number.NUM_AREA))));
  table.NumArea(slot).assign(static_cast<LPCSTR>(Member(number.NUM_AREA)));
  table.Num(slot).assign(static_cast<LPCSTR>(Member(number.NUM)));
  table.NumType(slot).assign_long(static_cast<LONG>(number.NUM_TYPE));
  table.NtStr(slot).assign(static_cast<LPCSTR>(digits));
  table.FIRST_NAME.assign(static_cast<LPCSTR>(Member(pRecord->FIRST_NAME)));
  table.LAST_NAME.assign(static_cast<LPCSTR>(Member(pRecord->LAST_NAME)));
  table.DEF_NUM.assign_long(slot);
  table.DEFNT_STR.assign(static_cast<LPCSTR>(digits));
  table.DEF_TYPE.assign_long(static_cast<LONG>(number.NUM_TYPE));
  if (table.data.append() != 0) {
    DebugOutputString(4, "append failed in AddToPhoneBook\n");
    return fail();
  }
  // Flushed while the lock is held: if this person got key 42, the next host to take the lock must
  // find 42 in order to give out 43.
  table.data.flush();
  table.data.unlock();

  // The entries are made on the open table and announced before it closes: a sink reads the new
  // person's name and record through them.
  CPersonEntry person(id, &table, nullptr);
  CRootEntry root(&table, nullptr, nullptr);
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.pEntry = &person;
  notif.pParentEntry = &root;
  notif.TreeItem.hInsertAfter = TVI_SORT;
  // The notification and both entries are locals, so a sink must copy whatever it wants to keep
  // after this call.
  NotifySinks(&notif);
  table.Close();
  return 1;
}

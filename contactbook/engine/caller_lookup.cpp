// What the host asks of the service around a call: who is calling (every person with the number
// in any of the eight phone slots), and a caller put into the book without a window.
#include <cstring>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/trace.h"
#include "lookup_support.h"
#include "mfc/exceptions.h"
#include "service_state.h"

namespace {

void TraceMatch(const tagADDR_RECORD& record) {
  DebugOutputString(4, "FoundPersonByPhone::%s %s", record.FIRST_NAME, record.LAST_NAME);
}

template <std::size_t N>
CString Member(const char (&text)[N]) {
  return CString(text, static_cast<int>(strnlen(text, N)));
}

}  // namespace

LONG CAddressBook::FindPersonByPhone(tagPHONE_CONNECTION* pConnection, tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "Inside Database DLL, FindPersonByPhone routine");
  if (pConnection == nullptr || pRecord == nullptr) return 0;
  InitAddressRecord(pRecord);
  const WORD key = Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (key == 0) {
    DebugOutputString(4, "FindPersonByPhone: the tables did not open");
    return 0;
  }
  ADDRESS& table = *GetAddressTable(key);
  qv::xbase::Context& context = GetDatabaseApp()->m_context;
  CPtrList calcs;
  LONG result = 0;
  int last = 0;
  {
    qv::xbase::Relation relation;
    // A failure half way still frees the relation and the calculations and unregisters.
    try {
      relation.init(table.data);
      relation.set_query(static_cast<LPCSTR>(BuildPhoneQuery(pConnection, table, calcs)));
      if (relation.lock() != 0) {
        DebugOutputString(4, "could not lock master in FindPersonByPhone");
      } else {
        last = qv::contactbook::CollectPersons(relation, table, pRecord, true, TraceMatch);
        relation.unlock();
        result = 1;
      }
    } catch (CException* e) {
      e->Delete();
      relation.unlock();
      result = 0;
    }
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
  context.clear_error();
  if (table.Open(context) != 0 || context.error() != 0) {
    context.clear_error();
    return fail();
  }
  // The new key is the highest PERSON_ID plus one, read under the append lock, so that hosts
  // adding at the same time never give two persons one key.
  table.data.select_tag(table.TAG_PERSON_ID);
  if (table.data.lock_append() != 0) return fail();
  const int bottom = table.data.bottom();
  if (bottom == qv::xbase::kLocked || bottom < 0) return fail();
  const LONG id = (bottom == qv::xbase::kOk ? table.PERSON_ID.as_long() : 0) + 1;
  if (table.data.append_start() != 0) return fail();
  table.data.blank();
  SetNewRecordDefaults(table);
  table.PERSON_ID.assign_long(id);

  const tagPHONE_CONNECTION& number = pRecord->Number[0];
  const CString digits = GetNumberTypeDigits(number.NUM_TYPE);
  const bool fax = number.NUM_TYPE == NUMBER_TYPE_FAX;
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
  table.data.flush();
  table.data.unlock();
  table.Close();

  CPersonEntry person(id, &table, nullptr);
  CRootEntry root(&table, nullptr, nullptr);
  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.pEntry = &person;
  notif.pParentEntry = &root;
  notif.TreeItem.hInsertAfter = TVI_SORT;
  NotifySinks(&notif);
  return 1;
}

// Person rows for the tests.
#include "person_rows.h"

#include <gtest/gtest.h>

#include "contactbook/names.h"
#include "contactbook/queries.h"

namespace contactbook::test {

// Appends one person to the open table in a fixed order: begin the append, blank the row, fill the
// fields, commit, unlock. The eight phone slots first get neutral country and type values, then
// the person's own phones overwrite theirs. An assertion that fails returns from here only, so the
// calling test goes on.
void AppendPerson(ADDRESS& t, const Person& p) {
  ASSERT_EQ(t.data.append_start(), 0);
  t.data.blank();  // the new row starts as a copy of the current one
  t.PERSON_ID.assign_long(p.id);
  t.FIRST_NAME.assign(p.first);
  t.LAST_NAME.assign(p.last);
  t.COMPANY.assign(p.company);
  for (int s = 0; s < 8; ++s) {
    t.NumCtry(s).assign("1");
    t.NumType(s).assign_long(0);
    t.NtStr(s).assign("0");
  }
  for (const PhoneSlot& ph : p.phones) {
    t.NumCtry(ph.slot).assign(ph.country);
    t.NumArea(ph.slot).assign(ph.area);
    t.HNumAra(ph.slot).assign(static_cast<LPCSTR>(MakeDialDigits(ph.area.c_str())));
    t.Num(ph.slot).assign(ph.number);
    t.HNum(ph.slot).assign(static_cast<LPCSTR>(MakeDialDigits(ph.number.c_str())));
    t.NumDes(ph.slot).assign(ph.description);
    t.NumType(ph.slot).assign_long(ph.type);
    t.NtStr(ph.slot).assign(static_cast<LPCSTR>(GetNumberTypeDigits(ph.type)));
  }
  t.EMAIL_ADR1.assign(p.email1);
  t.EMAIL_DES1.assign(p.email_des1);
  t.DEF_NUM.assign_long(p.def_num);
  // The default slot's type is looked up among the phones and stays 0 when none has that slot.
  int def_type = 0;
  for (const PhoneSlot& ph : p.phones) {
    if (ph.slot == p.def_num) def_type = ph.type;
  }
  t.DEF_TYPE.assign_long(def_type);
  t.DEFNT_STR.assign(static_cast<LPCSTR>(GetNumberTypeDigits(def_type)));
  if (!p.notes.empty()) t.NOTES.set_memo(p.notes);
  ASSERT_EQ(t.data.append(), 0);
  t.data.unlock();
}

}  // namespace contactbook::test

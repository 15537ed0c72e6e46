// The MAPI test fixture.
#include "mapi_fixture.h"

#include <ostream>

#include "user/testing.h"
#include "user/windows.h"

namespace qv::mapi::test {

// Sets up address book tests and reduces MAPI results to plain values they can compare. A test
// calls logon() first, because open() and contents() go through the book pointer it fills. Tables
// become lists of display names read from the cursor onward, and table notifications become Seen
// records in the sink, both through text_of. TearDown drops the MAPI objects and drains this
// thread's messages.
const char kSampleBook[] =
    "QVMAPIAB\t1\n"
    "# two containers at the top, one inside the first\n"
    "container\t1\t0\tContacts\n"
    "container\t2\t0\tSuppliers\n"
    "container\t3\t1\tArchive\n"
    "mailuser\t10\t1\tCarol Clark\n"
    "prop\t10\t3003001E\tcarol@example.com\n"
    "prop\t10\t3A08001E\t+1 555 0100\n"
    "mailuser\t11\t1\tann Archer\n"
    "mailuser\t12\t1\tBob Baker\n"
    "prop\t12\t39000003\t6\n"
    "distlist\t20\t1\tFriends\n"
    "distlist\t21\t1\tFamily\n"
    "mailuser\t30\t2\tDan Dealer\n"
    "member\t20\t10\n"
    "member\t20\t11\n"
    "member\t20\t21\n"
    "member\t21\t12\n";

std::string text_of(const SPropValue& v) {
  return PROP_TYPE(v.ulPropTag) == PT_STRING8 && v.Value.lpszA ? v.Value.lpszA : "";
}

ULONG key_number(const SPropValue& v) {
  // The key is four bytes, lowest first: 14 00 00 00 (hex) gives 20. Checking the tag first
  // matters because bin is valid only for a binary property.
  if (v.ulPropTag != PR_INSTANCE_KEY || v.Value.bin.cb != 4) return 0;
  const BYTE* b = v.Value.bin.lpb;
  return ULONG(b[0]) | ULONG(b[1]) << 8 | ULONG(b[2]) << 16 | ULONG(b[3]) << 24;
}

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{event " << s.event << ", key " << s.key << ", prior " << s.prior << ", \"" << s.name << "\"}";
}

STDMETHODIMP RecordingSink::QueryInterface(REFIID, LPVOID* ppv) {
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) RecordingSink::OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) {
  for (ULONG i = 0; i < cNotif; ++i) {
    const NOTIFICATION& n = lpNotifications[i];
    if (n.ulEventType != fnevTableModified) continue;
    Seen s;
    s.event = n.info.tab.ulTableEvent;
    s.key = key_number(n.info.tab.propIndex);
    s.prior = key_number(n.info.tab.propPrior);
    for (ULONG c = 0; c < n.info.tab.row.cValues; ++c)
      if (n.info.tab.row.lpProps[c].ulPropTag == PR_DISPLAY_NAME) s.name = text_of(n.info.tab.row.lpProps[c]);
    // The record holds its own copy of the name, so it can be examined after the notification's
    // memory is gone.
    seen.push_back(s);
  }
  return 0;
}

void MapiTest::SetUp() {}

void MapiTest::TearDown() {
  // The book goes before the session it came from; both pointers are then null, so the fixture's
  // own destructors release nothing twice.
  book.reset();
  session.reset();
  pump();
  qv::user::testing::reset();
}

void MapiTest::logon() {
  // A failed ASSERT_EQ returns from logon() only, leaving book null while the caller runs on.
  ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED | MAPI_NO_MAIL, session.out()), S_OK);
  ASSERT_EQ(session->OpenAddressBook(0, nullptr, 0, book.out()), S_OK);
}

std::vector<std::string> MapiTest::names(IMAPITable* table) {
  std::vector<std::string> out;
  for (;;) {
    Rows rows;
    EXPECT_EQ(table->QueryRows(1, 0, rows.out()), S_OK);
    // An empty row set marks the end; a failed call that leaves the set null also stops the loop.
    if (!rows.set || rows.set->cRows == 0) return out;
    const SRow& row = rows.set->aRow[0];
    for (ULONG c = 0; c < row.cValues; ++c)
      if (row.lpProps[c].ulPropTag == PR_DISPLAY_NAME) out.push_back(text_of(row.lpProps[c]));
  }
}

std::vector<std::string> MapiTest::contents(ULONG type, ULONG id, bool hierarchy) {
  Ref<IMAPIContainer> container;
  EXPECT_EQ(open(type, id, container), S_OK);
  if (!container.get()) return {};
  Ref<IMAPITable> table;
  HRESULT hr = hierarchy ? container->GetHierarchyTable(0, table.out()) : container->GetContentsTable(0, table.out());
  EXPECT_EQ(hr, S_OK);
  return table.get() ? names(table.get()) : std::vector<std::string>{};
}

void MapiTest::pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace qv::mapi::test

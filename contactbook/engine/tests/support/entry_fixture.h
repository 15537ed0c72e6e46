// A started service whose entries are made on the tables of one registration.
#pragma once

#include <memory>

#include "contactbook/entries.h"
#include "service_fixture.h"

namespace contactbook::test {

// A sink that counts the AB_ENTRY_CHANGED announcements it gets; its object is an int.
LONG WINAPI CountChanges(LPVOID object, tagADDR_NOTIF* notif, WORD key);

class EntryTest : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  ADDRESS* People() { return book_.GetAddressTable(Tables()); }
  GROUPINF* Groups() { return book_.GetGroupInfoTable(Tables()); }
  GROUPDAT* Members() { return book_.GetGroupDataTable(Tables()); }
  std::unique_ptr<CPersonEntry> Person(long id) { return std::make_unique<CPersonEntry>(id, People(), Members()); }
  std::unique_ptr<CGroupEntry> Group(long id) {
    return std::make_unique<CGroupEntry>(id, nullptr, People(), Groups(), Members());
  }
};

}  // namespace contactbook::test

// The plain exports of the engine, found by name in the built library and called through the
// pointers.
#include <gtest/gtest.h>

#include "contactbook/lookups.h"
#include "contactbook/names.h"
#include "contactbook/records.h"
#include "named_exports.h"

namespace {

// Looking the functions up by name, as a host would, catches an export that is missing or has a
// changed name, which a call linked directly could hide.
TEST(ContactbookExports, PlainFunctionsAreFoundByNameAndCalledThroughThePointer) {
  HMODULE module = qv::test::expect_named_exports(
      CONTACTBOOK_LIBRARY, {
          QV_NAMED_EXPORT(IsQVEntry),
          QV_NAMED_EXPORT(IsQVPersonID),
          QV_NAMED_EXPORT(IsQVGroupID),
          QV_NAMED_EXPORT(GetQVPersonID),
          QV_NAMED_EXPORT(GetQVGroupID),
          QV_NAMED_EXPORT(ConstructNameFromAddressRecord),
          QV_NAMED_EXPORT(GetPerson),
          QV_NAMED_EXPORT(GetGroupMembers),
          QV_NAMED_EXPORT(FindPersonByEMail),
          QV_NAMED_EXPORT(FindPersonBySpeedDialNumber),
          QV_NAMED_EXPORT(FindPeopleWithFullName),
          QV_NAMED_EXPORT(FindPeopleWithDisplayName),
          QV_NAMED_EXPORT(FilterDllMsg),
          QV_NAMED_EXPORT(ProcessDllIdle),
          QV_NAMED_EXPORT(CanWeDialThisNumber),
      });
  // The lookups below need a loaded module, so a failed load ends the test here.
  ASSERT_NE(module, nullptr);
  auto find = [&](const char* name) { return qv::test::find_export(module, name); };

  // No entry ID: an own entry, neither person nor group; the records' own ids.
  tagENTRYID_PAIR none{0, nullptr};
  // The compiler cannot check these casts against the library. If an export's parameters or result
  // type change, the matching cast has to change with it.
  EXPECT_TRUE(reinterpret_cast<BOOL (*)(const tagENTRYID_PAIR*)>(find("IsQVEntry"))(&none));
  EXPECT_EQ(reinterpret_cast<DWORD (*)(const tagENTRYID_PAIR*)>(find("IsQVPersonID"))(&none), 0u);
  EXPECT_EQ(reinterpret_cast<DWORD (*)(const tagENTRYID_PAIR*)>(find("IsQVGroupID"))(&none), 0u);
  tagADDR_RECORD person;
  InitAddressRecord(&person);
  person.PERSON_ID = 41;
  // The result goes through a plain LONG before the comparison, and 41 here against 42 for the
  // group would expose a mix-up of the two lookups.
  const LONG person_id = reinterpret_cast<LONG (*)(const tagADDR_RECORD*)>(find("GetQVPersonID"))(&person);
  EXPECT_EQ(person_id, 41);
  tagGROUP_RECORD group;
  InitGroupRecord(&group);
  group.GROUP_ID = 42;
  const LONG group_id = reinterpret_cast<LONG (*)(const tagGROUP_RECORD*)>(find("GetQVGroupID"))(&group);
  EXPECT_EQ(group_id, 42);
  // The module is released last, since the pointers found in it must not be called afterwards.
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

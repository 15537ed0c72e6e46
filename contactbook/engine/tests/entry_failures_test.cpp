// What the entries do when the engine refuses them: a bottom locked elsewhere or failing, an append
// that cannot start or finish, a relation that cannot be locked, and a resource library without
// the query templates 31000 and 31001. Each refusal answers FALSE (or no entry), says what failed
// where the entry traces, changes no row it did not already write, and leaves no lock behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "contactbook/entries.h"
#include "contactbook/mapi_entry.h"
#include "kernel/files.h"
#include "resources/module_builder.h"
#include "entry_fixture.h"
#include "resource_library.h"
#include "service_fixture.h"
#include "xbase/codes.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

using qv::xbase::Fault;
constexpr int kLockedElsewhere = 50;
constexpr int kEngineError = -13;  // any negative answer

class EntryFailures : public EntryTest {
 protected:
  // The next engine operation of that kind, on the service's tables, answers `result`.
  static void Refuse(Fault where, int result) { GetDatabaseApp()->m_context.inject_fault(where, result); }

  // Rows of a table that are not marked deleted.
  static int Live(qv::xbase::Table& t) {
    int n = 0;
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) n += t.deleted() ? 0 : 1;
    return n;
  }
  std::string Counts() {
    return std::to_string(Live(People()->data)) + " people, " + std::to_string(Live(Groups()->data)) + " groups, " +
           std::to_string(Live(Members()->data)) + " memberships";
  }

  // The service restarted on a resource library holding only the given query template.
  void RestartWithTemplate(UINT id, const char16_t* text) {
    Stop();
    qv::resources::ModuleBuilder module;
    module.add_string(id, text);
    module.add_string(32070, u"New Group");
    UseResourceLibrary(module, root_, "ONLYONE.DLL");
    ASSERT_TRUE(Start());
  }
};

TEST_F(EntryFailures, NewGroupRefusedByTheEngineAddsNoRowAndKeepsNoId) {
  struct Case {
    const char* what;
    Fault where;
    int result;
  } cases[] = {
      {"bottom locked elsewhere", Fault::Bottom, kLockedElsewhere},
      {"bottom fails", Fault::Bottom, kEngineError},
      {"append cannot start", Fault::Lock, kLockedElsewhere},
      {"append fails", Fault::Append, kEngineError},
  };
  AddGroup(4, "Four");
  for (const Case& c : cases) {
    auto group = Group(-1);
    Refuse(c.where, c.result);
    EXPECT_FALSE(group->Create(&book_, FALSE, nullptr)) << c.what;
    EXPECT_EQ(group->m_lGroupID, -1) << c.what;
    EXPECT_EQ(Counts(), "0 people, 1 groups, 0 memberships") << c.what;
  }
  // No lock is left behind: the next group is made, after the highest id.
  auto group = Group(-1);
  ASSERT_TRUE(group->Create(&book_, FALSE, nullptr));
  EXPECT_EQ(group->m_lGroupID, 5);
}

TEST_F(EntryFailures, AGroupTableLockedByAnotherProgramRefusesANewGroup) {
  AddGroup(1, "One");
  qv::xbase::Context other;
  GROUPINF elsewhere;
  ASSERT_EQ(elsewhere.Open(other), 0);
  ASSERT_EQ(elsewhere.data.lock_file(), 0);
  auto group = Group(-1);
  EXPECT_FALSE(group->Create(&book_, FALSE, nullptr));
  EXPECT_EQ(group->m_lGroupID, -1);
  elsewhere.data.unlock();
  elsewhere.Close();
  EXPECT_TRUE(group->Create(&book_, FALSE, nullptr));
  EXPECT_EQ(group->m_lGroupID, 2);
}

TEST_F(EntryFailures, ADeleteThatCannotLockItsRelationChangesNothing) {
  AddPeople({{{1, "Ann", "Archer"}}});
  struct Case {
    std::unique_ptr<ADDR_ENTRY> entry;
    const char* trace;
    const char* deleted;  // the counts once the delete goes through
  } cases[] = {
      {Group(3), "CPhoneLstDlg::OnDelete could not lock master for GROUPINF\n", "1 people, 0 groups, 0 memberships"},
      {Person(1), "could not lock master for m_recADDRESS in CPersonEntry::Delete", "0 people, 1 groups, 0 memberships"},
  };
  for (Case& c : cases) {
    AddGroup(3, "Three");
    AddMember(3, 1);
    const std::string before = Counts();
    traces_.clear();
    Refuse(Fault::Lock, kLockedElsewhere);
    EXPECT_FALSE(c.entry->Delete(&book_, nullptr)) << c.trace;
    EXPECT_EQ(TracesWith(c.trace).size(), 1u);
    EXPECT_EQ(Counts(), before) << c.trace;
    EXPECT_TRUE(c.entry->Delete(&book_, nullptr)) << c.trace;
    EXPECT_EQ(Counts(), c.deleted) << c.trace;
  }
}

TEST_F(EntryFailures, WithoutItsQueryTemplateADeleteChangesNothing) {
  // 31000 selects a group's rows, 31001 a person's: each delete needs its own.
  struct Case {
    UINT present;
    const char16_t* text;
    BOOL groupDeletes;
    const char* afterGroup;  // after the group's delete
    BOOL personDeletes;
    const char* afterPerson;  // after the person's delete
  } cases[] = {
      {31001, u"(PERSON_ID = %d)", FALSE, "1 people, 1 groups, 1 memberships", TRUE,
       "0 people, 1 groups, 0 memberships"},
      {31000, u"(GROUP_ID = %d)", TRUE, "1 people, 0 groups, 0 memberships", FALSE,
       "1 people, 0 groups, 1 memberships"},
  };
  for (const Case& c : cases) {
    RestartWithTemplate(c.present, c.text);
    AddPeople({{{1, "Ann", "Archer"}}});
    AddGroup(3, "Three");
    AddMember(3, 1);
    EXPECT_EQ(Group(3)->Delete(&book_, nullptr), c.groupDeletes) << c.present;
    EXPECT_EQ(Counts(), c.afterGroup) << c.present;
    if (c.groupDeletes) AddMember(3, 1);  // the person in one group again
    EXPECT_EQ(Person(1)->Delete(&book_, nullptr), c.personDeletes) << c.present;
    EXPECT_EQ(Counts(), c.afterPerson) << c.present;
    book_.UnRegister(Tables());
    Stop();
    std::filesystem::remove_all(native(kDataDir));
    CreateDirectoryA(kDataDir, nullptr);
  }
}

TEST_F(EntryFailures, AGroupWithoutItsRow) {
  AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker"}}});
  AddMember(9, 1);
  AddMember(9, 2);
  AddMember(4, 2);
  auto group = Group(9);  // memberships name it, GROUPINF has no row for it
  int changes = 0;
  const WORD key = book_.Register(nullptr, WINDOW_TYPE, CountChanges, &changes);
  ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(group.get()), 0));
  char name[] = "Renamed";
  EXPECT_FALSE(group->SetName(&book_, name));
  EXPECT_EQ(changes, 0);  // nothing changed, nothing announced
  char shown[260] = "stale";
  EXPECT_FALSE(group->ConstructName(0, shown));
  EXPECT_STREQ(shown, "");
  // The group's rows are walked from its GROUPINF row: without it nothing is marked.
  EXPECT_FALSE(group->Delete(&book_, nullptr));
  EXPECT_EQ(Counts(), "2 people, 0 groups, 3 memberships");
  book_.EndNotification(key, reinterpret_cast<LPARAM>(group.get()), 0);
  book_.UnRegister(key);
}

TEST_F(EntryFailures, AGroupsChainThatCannotLockLeavesTheRecordAlone) {
  AddPeople({{{1, "Ann", "Archer"}}});
  AddMember(2, 1);
  tagADDR_RECORD head;
  InitAddressRecord(&head);
  head.PERSON_ID = 77;
  traces_.clear();
  Refuse(Fault::Lock, kLockedElsewhere);
  EXPECT_FALSE(Group(2)->ConvertToAddressRecord(&head));
  EXPECT_EQ(TracesWith("master lock failed on groupdat in CPhoneLstDlg::OnOK\n").size(), 1u);
  EXPECT_EQ(LONG{head.PERSON_ID}, 77);
  EXPECT_TRUE(head.lpNext == nullptr);  // the record is packed: no reference to its members
}

TEST_F(EntryFailures, NewPersonRefusedByTheEngineSaysWhyAndAddsNoRow) {
  struct Case {
    Fault where;
    int result;
    const char* trace;
  } cases[] = {
      {Fault::Bottom, kLockedElsewhere, "m_pADDRESS->bottom() returns 50"},
      {Fault::Bottom, kEngineError, "m_pADDRESS->bottom() returns -13"},
      {Fault::Lock, kLockedElsewhere, "m_pADDRESS->appendStart() failed."},
      {Fault::Append, kEngineError, "CPersonEntry::Create append failed"},
  };
  AddPeople({{{6, "Ann", "Archer"}}});
  for (const Case& c : cases) {
    traces_.clear();
    auto person = Person(-1);
    Refuse(c.where, c.result);
    EXPECT_FALSE(person->Create(&book_, FALSE, nullptr)) << c.trace;
    EXPECT_EQ(person->m_lID, -1) << c.trace;
    EXPECT_EQ(TracesWith(c.trace).size(), 1u) << c.trace;
    EXPECT_TRUE(TracesWith("CPersonEntry::Create returning TRUE").empty()) << c.trace;
    EXPECT_EQ(Counts(), "1 people, 0 groups, 0 memberships") << c.trace;
  }
  auto person = Person(-1);
  ASSERT_TRUE(person->Create(&book_, FALSE, nullptr));
  EXPECT_EQ(person->m_lID, 7);
}

TEST_F(EntryFailures, AMembershipThatCannotBeAskedOrWrittenIsNoMembership) {
  AddPeople({{{1, "Ann", "Archer"}}});
  auto group = Group(2);
  auto ann = Person(1);
  struct Case {
    const char* what;
    Fault where;
    int result;
    int skip;  // operations of that kind that succeed first
    bool traced;
  } cases[] = {
      {"the membership question cannot lock", Fault::Lock, kLockedElsewhere, 0, false},
      {"the append cannot start", Fault::Lock, kLockedElsewhere, 1, false},
      {"the append fails", Fault::Append, kEngineError, 0, true},
  };
  for (const Case& c : cases) {
    traces_.clear();
    GetDatabaseApp()->m_context.inject_fault(c.where, c.result, c.skip);
    EXPECT_FALSE(group->Accept(ann.get())) << c.what;
    EXPECT_EQ(TracesWith("append failed in dblclk on people in addrgrp\n").size(), c.traced ? 1u : 0u) << c.what;
    EXPECT_EQ(Counts(), "1 people, 0 groups, 0 memberships") << c.what;
  }
  EXPECT_TRUE(group->Accept(ann.get()));
  EXPECT_EQ(Counts(), "1 people, 0 groups, 1 memberships");
}

TEST_F(EntryFailures, AMAPIEntryRefusedByTheEngine) {
  auto group = Group(2);
  CMAPIEntry entry(&book_, nullptr, nullptr);
  AddPeople({{{5, "Ann", "Archer"}}});
  struct Case {
    const char* what;
    Fault where;
    int result;
    int skip;  // operations of that kind that succeed first
    const char* counts;
  } cases[] = {
      {"bottom locked elsewhere", Fault::Bottom, kLockedElsewhere, 0, "1 people, 0 groups, 0 memberships"},
      {"bottom fails", Fault::Bottom, kEngineError, 0, "1 people, 0 groups, 0 memberships"},
      {"person append fails", Fault::Append, kEngineError, 0, "1 people, 0 groups, 0 memberships"},
      // The person row is written before the membership; it stays when the membership fails.
      {"membership append fails", Fault::Append, kEngineError, 1, "2 people, 0 groups, 0 memberships"},
  };
  for (const Case& c : cases) {
    GetDatabaseApp()->m_context.inject_fault(c.where, c.result, c.skip);
    EXPECT_FALSE(group->Accept(&entry)) << c.what;
    EXPECT_EQ(Counts(), c.counts) << c.what;
  }
  EXPECT_TRUE(group->Accept(&entry));
  EXPECT_EQ(Counts(), "3 people, 0 groups, 1 memberships");
  People()->data.select_tag(People()->TAG_PERSON_ID);
  ASSERT_EQ(People()->data.bottom(), 0);
  EXPECT_EQ(People()->PERSON_ID.as_long(), 7);  // after the row the failed membership left
  EXPECT_EQ(People()->MAPI_ENTRY.as_long(), 1);
  EXPECT_EQ(People()->NUM_DES1.text(), "");  // no defaults of a new person
  EXPECT_EQ(People()->EMAIL_DES1.text(), "");
}

TEST_F(EntryFailures, NewPersonOfAGroupThatFailsGivesNoEntry) {
  AddPeople({{{1, "Ann", "Archer"}}});
  auto group = Group(2);
  Refuse(Fault::Bottom, kLockedElsewhere);
  EXPECT_EQ(group->NewPerson(&book_, nullptr, FALSE, nullptr), nullptr);
  EXPECT_EQ(Counts(), "1 people, 0 groups, 0 memberships");
  // The person is appended, its membership refused: no entry, and the person row stays.
  GetDatabaseApp()->m_context.inject_fault(Fault::Append, kEngineError, 1);
  EXPECT_EQ(group->NewPerson(&book_, nullptr, FALSE, nullptr), nullptr);
  EXPECT_EQ(Counts(), "2 people, 0 groups, 0 memberships");
}

}  // namespace
}  // namespace contactbook::test

// The entry classes: entry IDs and the deletion rule, persons, groups and their members, the
// root and company nodes, context menus and the item helpers that ask entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "mfc/menu.h"
#include "qvhelp/qvhelp.h"
#include "entry_fixture.h"
#include "service_fixture.h"
#include "user/menus.h"

namespace contactbook::test {
namespace {

// Adds two probes of the stored tables to EntryTest, so that a test can check which rows a call
// marked or left alone, and not just the BOOL it answered.
class Entries : public EntryTest {
 protected:
  // "group:person" of every membership row that is not marked deleted, in text order.
  std::string Memberships() {
    // Deletion here is a mark on a row that stays in the table, so the walk has to skip marked
    // rows itself. Sorting hides the table's own order. It sorts text, so "10:1 " would come
    // before "2:1 ". No live rows give an empty string.
    std::vector<std::string> rows;
    qv::xbase::Table& t = Members()->data;
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) {
      if (t.deleted()) continue;
      rows.push_back(std::to_string(Members()->GROUP_ID.as_long()) + ":" + std::to_string(Members()->PERSON_ID.as_long()));
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) out += r + " ";
    return out;
  }
  // Works for deleted persons because seek still finds a row that carries the mark. The checks are
  // non-fatal: a missing id is reported as a failure, but the function still returns a value.
  bool PersonRowDeleted(long id) {
    EXPECT_EQ(People()->data.top(), 0);
    EXPECT_EQ(People()->data.seek(static_cast<double>(id)), 0);
    return People()->data.deleted();
  }
};

// Person 5 and group 5 share a record number and differ in type alone, so IsSame has to compare
// both. Two separate objects for person 5 count as the same entry.
TEST_F(Entries, EntryIDsAndIdentity) {
  auto person = Person(5);
  auto group = Group(5);
  auto again = Person(5);
  CRootEntry root(nullptr, nullptr, nullptr), otherRoot(nullptr, nullptr, nullptr);
  CCompanyEntry company, otherCompany;
  // Sixteen bytes of provider UID leave eight for the type and the record number. The fatal check
  // comes first, so a block of another size never reaches the memcpy below.
  ASSERT_EQ(person->GetEntryIDSize(), 24u);
  tagADDR_ENTRYID id;
  std::memcpy(&id, person->GetEntryID(), sizeof id);
  EXPECT_EQ(std::memcmp(id.ProviderUID, kAddressBookProviderUID, 16), 0);
  EXPECT_EQ(id.EntryType, 1u);
  EXPECT_EQ(id.RecordID, 5);
  // The root has no row behind it, so its record number is -1 and its type alone tells it from the
  // other entries.
  std::memcpy(&id, root.GetEntryID(), sizeof id);
  EXPECT_EQ(id.EntryType, 4u);
  EXPECT_EQ(id.RecordID, -1);
  struct Case {
    ADDR_ENTRY* a;
    ADDR_ENTRY* b;
    BOOL same;
  } cases[] = {{person.get(), nullptr, FALSE}, {person.get(), group.get(), FALSE}, {person.get(), again.get(), TRUE},
               {&root, &otherRoot, TRUE},      {&company, &otherCompany, TRUE}};
  for (const Case& c : cases) EXPECT_EQ(c.a->IsSame(c.b), c.same);
  // A second id replaces the block.
  person->AssignEntryID(2, 9);
  std::memcpy(&id, person->GetEntryID(), sizeof id);
  EXPECT_EQ(id.EntryType, 2u);
  EXPECT_EQ(id.RecordID, 9);
  // Identity follows the assigned ID and not the C++ class: a CPersonEntry carrying type 2 and
  // record 9 now equals a group entry for 9.
  EXPECT_TRUE(person->IsSame(Group(9).get()));
}

// The answer depends on the parent the entry is shown under. Persons and groups can go from the
// root, and a person from a group. Without a parent, or below the company node, a person cannot,
// and the root and company nodes are refused in each case here.
TEST_F(Entries, WhatCanBeDeleted) {
  auto person = Person(1);
  auto group = Group(1);
  CRootEntry root(nullptr, nullptr, nullptr);
  CCompanyEntry company;
  struct Case {
    ADDR_ENTRY* entry;
    ADDR_ENTRY* parent;
    BOOL deletable;
  } cases[] = {{person.get(), nullptr, FALSE}, {&root, nullptr, FALSE},         {&root, &root, FALSE},
               {person.get(), &root, TRUE},    {group.get(), &root, TRUE},      {person.get(), group.get(), TRUE},
               {person.get(), &company, FALSE}, {&company, &root, FALSE}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.entry->CanBeDeleted(c.parent), c.deletable) << c.entry->GetRuntimeClass()->m_lpszClassName;
  }
}

// The entry classes' fixed answers: images, container and hierarchy, per class.
TEST_F(Entries, ImagesAndKindsOfTheFixedEntries) {
  auto person = Person(1);
  auto group = Group(1);
  CRootEntry root(nullptr, nullptr, nullptr);
  CCompanyEntry company;
  struct Case {
    ADDR_ENTRY* entry;
    int image, selected;  // -1: the person's own, from its row
    BOOL container, hierarchy;
  } cases[] = {{&root, 27, 28, TRUE, TRUE},
               {person.get(), -1, -1, FALSE, FALSE},
               {group.get(), 29, 30, TRUE, FALSE},
               {&company, 31, 32, FALSE, FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->GetRuntimeClass()->m_lpszClassName);
    // A person's image depends on its stored row, and no person row is added in this test.
    // PersonReadsItsRow covers those images.
    if (c.image >= 0) {
      EXPECT_EQ(c.entry->GetImage(nullptr), c.image);
      EXPECT_EQ(c.entry->GetSelectedImage(nullptr), c.selected);
    }
    EXPECT_EQ(c.entry->IsContainer(), c.container);
    EXPECT_EQ(c.entry->IsHierarchy(), c.hierarchy);
  }
}

// The new id is one above the highest in the table, and rows marked deleted count too: with live
// row 7 and deleted row 41 the answer is 42, not 8. An empty table starts at 1.
TEST_F(Entries, NewPersonTakesTheNextIdAndTheDefaults) {
  struct Case {
    std::vector<PersonRow> rows;
    long id;
  } cases[] = {{{}, 1}, {{{{7, "A", "B"}}, {{41, "C", "D"}, "", 0, true}}, 42}};
  for (const Case& c : cases) {
    // Each case needs an empty table, or rows of the previous case would raise the id. The service
    // stops first so that its files are closed before the directory is removed, and the data
    // directory must exist again before Start.
    Stop();
    std::filesystem::remove_all(native("C:\\QVDATA"));
    CreateDirectoryA(kDataDir, nullptr);
    ASSERT_TRUE(Start());
    AddPeople(c.rows);
    auto person = Person(-1);
    ASSERT_TRUE(person->Create(&book_, FALSE, nullptr));
    EXPECT_EQ(person->m_lID, c.id);
    // FindRow moves the shared person table to the new row. The field reads below depend on that
    // position.
    ASSERT_TRUE(person->FindRow());
    EXPECT_EQ(People()->NUM_DES1.text(), "Home");
    EXPECT_EQ(People()->NUM_DES3.text(), "Work");
    EXPECT_EQ(People()->NUM_TYPE2.as_long(), 1);
    // The string field is not simply the type number as text: the fourth slot has type 2 but holds
    // "01".
    EXPECT_EQ(People()->NT_STR4.text(), "01");
    EXPECT_EQ(People()->NUM_TYPE6.as_long(), 3);
    EXPECT_EQ(People()->EMAIL_DES1.text(), "E-mail");
    EXPECT_EQ(People()->DEF_NUM.as_long(), 0);
    EXPECT_EQ(People()->DEFNT_STR.text(), "0");
  }
}

TEST_F(Entries, CancelledNewPersonLeavesNoRow) {
  AddPeople({{{3, "Ann", "Archer"}}});
  auto person = Person(-1);
  // Row 4 is appended before the cancellation is known, and the undo is a deletion mark. The row
  // can therefore still be found by its id, while Ann's row keeps the book non-empty.
  EXPECT_FALSE(person->Create(&book_, TRUE, nullptr));
  EXPECT_TRUE(PersonRowDeleted(4));
  EXPECT_TRUE(book_.HasEntries(Tables()));
}

// The parent sets the scope of the delete. Under group 3 only the membership 3:1 goes and the
// person stays. Under the root the remaining 5:1 goes as well, and the person's row is marked.
TEST_F(Entries, PersonDeletedFromAGroupOrEverywhere) {
  AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker"}}});
  AddMember(3, 1);
  AddMember(5, 1);
  AddMember(3, 2);
  auto group3 = Group(3);
  EXPECT_TRUE(Person(1)->Delete(&book_, group3.get()));
  EXPECT_EQ(Memberships(), "3:2 5:1 ");
  EXPECT_FALSE(PersonRowDeleted(1));
  CRootEntry root(nullptr, nullptr, nullptr);
  EXPECT_TRUE(Person(1)->Delete(&book_, &root));
  EXPECT_EQ(Memberships(), "3:2 ");
  EXPECT_TRUE(PersonRowDeleted(1));
  // A null parent deletes everywhere, as the root does, although CanBeDeleted refuses a null
  // parent. Delete does not apply that rule, so a caller has to ask first.
  EXPECT_TRUE(Person(2)->Delete(&book_, nullptr));
  {
    // Written to the file at once: another program's handle sees the person gone.
    qv::xbase::Context other;
    ADDRESS people;
    ASSERT_EQ(people.Open(other), 0);
    people.data.select_tag(people.TAG_PERSON_ID);
    ASSERT_EQ(people.data.seek(2.0), 0);
    EXPECT_TRUE(people.data.deleted());
    people.Close();
  }
  EXPECT_EQ(Memberships(), "");
  EXPECT_FALSE(Person(99)->Delete(&book_, nullptr));
}

// The image follows the person's default number: Ann's default 8 gives image 3, and Bob's default
// 5, the number his phone is entered under, gives 24.
TEST_F(Entries, PersonReadsItsRow) {
  test::Person email{1, "Ann", "Archer"};
  email.email1 = "ann@example.com";
  email.def_num = 8;
  test::Person pager{2, "Bob", "Baker"};
  pager.phones = {{5, "1", "503", "555-0100", "Pager", 3}};
  pager.def_num = 5;
  AddPeople({{email}, {pager}});
  char name[260];
  EXPECT_TRUE(Person(1)->ConstructName(1, name));
  EXPECT_STREQ(name, "Ann Archer");
  EXPECT_EQ(Person(1)->GetImage(nullptr), 3);
  EXPECT_EQ(Person(2)->GetSelectedImage(nullptr), 24);
  // The buffer still holds "Ann Archer" from the call above. A failed lookup has to empty it, or a
  // caller ignoring the result would show the wrong person.
  EXPECT_FALSE(Person(9)->ConstructName(0, name));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(Person(9)->GetImage(nullptr), 0);
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  // For a missing row the conversion fails and PERSON_ID keeps the -1 it had before the call.
  EXPECT_FALSE(Person(9)->ConvertToAddressRecord(&record));
  EXPECT_EQ(LONG{record.PERSON_ID}, -1);  // the record is packed: compare a copy
  ASSERT_TRUE(Person(2)->ConvertToAddressRecord(&record));
  EXPECT_STREQ(record.LAST_NAME, "Baker");
  // The notes are a separate global block that belongs to the caller after a conversion, so they
  // are freed apart from the record.
  FreeGlobal(record.lpszNotes);
}

TEST_F(Entries, GroupsAreMadeNamedAndDeleted) {
  auto group = Group(-1);
  ASSERT_TRUE(group->Create(&book_, FALSE, nullptr));
  EXPECT_EQ(group->m_lGroupID, 1);
  char name[260];
  ASSERT_TRUE(group->ConstructName(0, name));
  EXPECT_STREQ(name, "New Group");

  // The rename announces itself once to a registration that shows the group.
  int changes = 0;
  // The callback gets the address of the local counter, so the registration has to end before this
  // test returns. The UnRegister call at the bottom does that.
  const WORD key = book_.Register(nullptr, WINDOW_TYPE, CountChanges, &changes);
  ASSERT_TRUE(book_.BeginNotification(key, reinterpret_cast<LPARAM>(group.get()), 0));
  // The array holds 39 characters and the stored name keeps the first 35, so it ends in
  // "characters, f". SetName still answers TRUE when it cuts the text.
  char longName[] = "A group name of forty characters, full!";
  ASSERT_TRUE(group->SetName(&book_, longName));
  EXPECT_EQ(changes, 1);
  ASSERT_TRUE(group->ConstructName(0, name));
  EXPECT_EQ(std::string(name), std::string(longName, 35));

  AddPeople({{{1, "A", "A"}}, {{2, "B", "B"}}, {{3, "C", "C"}}});
  // Person 1 is in both groups. Deleting group 1 must mark its three memberships and leave 2:1 and
  // the persons' own rows untouched.
  for (long p : {1L, 2L, 3L}) AddMember(1, p);
  AddMember(2, 1);
  ASSERT_TRUE(group->Delete(&book_, nullptr));
  {
    // Written to the file at once: another program's handle sees the group gone.
    qv::xbase::Context other;
    GROUPINF groups;
    ASSERT_EQ(groups.Open(other), 0);
    groups.data.select_tag(groups.TAG_GROUP_ID);
    ASSERT_EQ(groups.data.seek(1.0), 0);
    EXPECT_TRUE(groups.data.deleted());
    groups.Close();
  }
  EXPECT_EQ(Memberships(), "2:1 ");
  // Seek searches by the selected tag, so the group id tag has to be chosen first.
  Groups()->data.select_tag(Groups()->TAG_GROUP_ID);
  ASSERT_EQ(Groups()->data.seek(1.0), 0);
  EXPECT_TRUE(Groups()->data.deleted());
  EXPECT_FALSE(PersonRowDeleted(2));
  book_.UnRegister(key);
}

TEST_F(Entries, GroupAcceptsPersonsOnce) {
  AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker"}}});
  AddMember(4, 2, true);
  auto group = Group(4);
  auto ann = Person(1);
  auto bob = Person(2);
  CRootEntry root(nullptr, nullptr, nullptr);
  CCompanyEntry company;
  // CanAccept judges what kind of entry is offered, while Accept also looks at the existing rows
  // and refuses Ann the second time.
  EXPECT_TRUE(group->CanAccept(ann.get()));
  EXPECT_FALSE(group->CanAccept(&root));
  EXPECT_TRUE(group->Accept(ann.get()));
  EXPECT_FALSE(group->Accept(ann.get()));
  EXPECT_TRUE(group->Accept(bob.get()));  // the earlier membership is marked deleted
  // The casts give the braced list a single element type, without which the loop would not
  // compile. The last entry shows that a group does not take a group, itself included.
  for (ADDR_ENTRY* other : {static_cast<ADDR_ENTRY*>(&root), static_cast<ADDR_ENTRY*>(&company),
                            static_cast<ADDR_ENTRY*>(group.get())}) {
    EXPECT_FALSE(group->Accept(other));
  }
  EXPECT_EQ(Memberships(), "4:1 4:2 ");
  // A person made through a group gets the next id, 3, and its membership row 4:3 in the same
  // call. The caller owns the returned entry.
  std::unique_ptr<ADDR_ENTRY> made(group->NewPerson(&book_, nullptr, FALSE, nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Memberships(), "4:1 4:2 4:3 ");
}

TEST_F(Entries, GroupRecordsChainItsMembers) {
  AddPeople({{{1, "Ann", "Archer"}}, {{2, "Bob", "Baker"}}, {{3, "Cid", "Cole"}}, {{4, "Dee", "Dead"}, "", 0, true}});
  auto group = Group(6);
  tagADDR_RECORD head;
  InitAddressRecord(&head);
  // A group without members still converts successfully. The head then keeps PERSON_ID -1, which
  // is how a caller can tell an empty group from a failure.
  ASSERT_TRUE(group->ConvertToAddressRecord(&head));
  EXPECT_EQ(LONG{head.PERSON_ID}, -1);
  for (long p : {1L, 4L, 2L, 77L, 3L}) AddMember(6, p);  // a deleted person and a missing one
  AddMember(6, 2, true);
  // The first member goes into the caller's own record and only later ones get blocks, so three
  // names mean two blocks. Persons 4 and 77 are skipped without breaking the chain, and the
  // deleted second membership of Bob does not list him twice.
  ASSERT_TRUE(group->ConvertToAddressRecord(&head));
  std::vector<std::string> names;
  for (tagADDR_RECORD* r = &head; r; r = r->lpNext) names.push_back(r->FIRST_NAME);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cid"}));
  // Each further record is a locked, movable, zero-filled global block of one record that the
  // host frees by unlocking and freeing it.
  for (tagADDR_RECORD* r = head.lpNext; r; r = r->lpNext) {
    HGLOBAL block = GlobalHandle(r);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(static_cast<void*>(block), static_cast<void*>(r));  // movable: the handle is no pointer
    // A lock count of exactly one means that a single unlock makes the block ready to be freed.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
    EXPECT_GE(GlobalSize(block), sizeof(tagADDR_RECORD));
  }
  // The handles are collected before the chain is freed, because afterwards neither the links nor
  // the pointers passed to GlobalHandle are valid.
  std::vector<HGLOBAL> blocks;
  for (tagADDR_RECORD* r = head.lpNext; r; r = r->lpNext) blocks.push_back(GlobalHandle(r));
  FreeRecordChain(head);
  for (HGLOBAL block : blocks) EXPECT_EQ(GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
  EXPECT_TRUE(head.lpNext == nullptr);  // a packed member is compared by value
}

// What the entries do when the tables or the resource library refuse: with the delete queries
// 31000 (group) and 31001 (person) missing nothing is deleted; a group table that another handle
// holds locked makes no group.
class EntriesWithoutTheirQueries : public ServiceTest {
 protected:
  void SetUp() override {
    // The strings are put in place before Start, so the service runs on them from the beginning.
    // The one person, group and membership added next are the rows that must survive.
    UseProductStringsWith({{31000, ""}, {31001, ""}});
    ASSERT_TRUE(Start());
    AddPeople({{{1, "Ann", "Archer"}}});
    AddGroup(6, "Friends");
    AddMember(6, 1);
  }
};

TEST_F(EntriesWithoutTheirQueries, DeleteNothing) {
  const WORD key = Tables();
  CGroupEntry group(6, nullptr, book_.GetAddressTable(key), book_.GetGroupInfoTable(key), book_.GetGroupDataTable(key));
  CPersonEntry person(1, book_.GetAddressTable(key), book_.GetGroupDataTable(key));
  EXPECT_FALSE(group.Delete(&book_, nullptr));
  EXPECT_FALSE(person.Delete(&book_, nullptr));
  // Taking a person out of a single group needs the query as much as deleting the person
  // everywhere does, so both scopes are tried.
  EXPECT_FALSE(person.Delete(&book_, &group));
  ADDRESS& people = *book_.GetAddressTable(key);
  people.data.select_tag(people.TAG_PERSON_ID);
  ASSERT_EQ(people.data.seek(1.0), 0);
  EXPECT_FALSE(people.data.deleted());
  GROUPINF& groups = *book_.GetGroupInfoTable(key);
  groups.data.select_tag(groups.TAG_GROUP_ID);
  ASSERT_EQ(groups.data.seek(6.0), 0);
  EXPECT_FALSE(groups.data.deleted());
  GROUPDAT& members = *book_.GetGroupDataTable(key);
  ASSERT_EQ(members.data.top(), 0);
  EXPECT_FALSE(members.data.deleted());
}

TEST_F(EntriesWithoutTheirQueries, ALockedGroupTableMakesNoGroup) {
  const WORD key = Tables();
  // The second registration has table handles of its own. Its lock therefore stands in the way of
  // the first registration's Create, as a lock held by another user would.
  const WORD other = book_.Register(nullptr, WINDOW_TYPE, CAddressBook::DefaultCallback, nullptr);
  ASSERT_NE(other, 0);
  qv::xbase::Table& held = book_.GetGroupInfoTable(other)->data;
  // Either lock alone is enough to refuse the new group, so each is taken in its own round and
  // released before the next. The single row counted is group 6 from SetUp.
  for (int (qv::xbase::Table::*lock)() : {&qv::xbase::Table::lock_file, &qv::xbase::Table::lock_append}) {
    ASSERT_EQ((held.*lock)(), 0);
    CGroupEntry made(0, nullptr, book_.GetAddressTable(key), book_.GetGroupInfoTable(key),
                     book_.GetGroupDataTable(key));
    EXPECT_FALSE(made.Create(&book_, FALSE, nullptr));
    held.unlock();
    EXPECT_EQ(book_.GetGroupInfoTable(key)->data.record_count(), 1u);
  }
  book_.UnRegister(other);
}

// The command ids of a menu, "(sub:...)" for a popup, "*" after a checked item.
std::string MenuCommands(HMENU menu) {
  std::string out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // Popups are handled first because GetMenuItemID gives no usable command id for them. The
    // trailing space after each command is part of the expected texts.
    if (HMENU sub = GetSubMenu(menu, i)) {
      out += "(sub:" + MenuCommands(sub) + ")";
      continue;
    }
    const UINT id = GetMenuItemID(menu, i);
    out += std::to_string(id);
    if (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) out += "*";
    out += " ";
  }
  return out;
}

// In the root's submenu sort mode 0 checks 40016, mode 1 checks 40015 and mode 2 checks neither.
// With m_dwGroups at 0 the root loses command 40011.
TEST_F(Entries, ContextMenus) {
  CRootEntry root(nullptr, nullptr, nullptr);
  CCompanyEntry company;
  auto person = Person(1);
  auto group = Group(1);
  struct Case {
    ADDR_ENTRY* entry;
    int sort;
    DWORD groups;
    const char* commands;
  } cases[] = {
      {&root, 0, 1, "40010 40011 40013 (sub:40015 40016* 40017 )"},
      {&root, 2, 1, "40010 40011 40013 (sub:40015 40016 40017 )"},
      {&root, 1, 0, "40010 40013 (sub:40015* 40016 40017 )"},
      {&company, 0, 1, "40013 "},
      {person.get(), 0, 1, "40012 40013 40020 "},
      {group.get(), 0, 1, "40010 40012 40013 "},
  };
  for (const Case& c : cases) {
    root.SetSortMode(c.sort);
    // This setting belongs to the application object and not to an entry, so it is set again for
    // each case.
    GetDatabaseApp()->m_dwGroups = c.groups;
    std::unique_ptr<CMenu> menu(ContextMenu(c.entry));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuCommands(menu->m_hMenu), c.commands) << c.entry->GetRuntimeClass()->m_lpszClassName << c.sort;
    menu->DestroyMenu();
  }
}

TEST_F(Entries, RootAndCompanyNodes) {
  CRootEntry root(People(), Groups(), Members());
  EXPECT_EQ(root.GetSortMode(), 1);
  root.SetSortMode(3);
  // A duplicate does not inherit the sort mode: the original is at 3 and the copy starts at the
  // default 1.
  std::unique_ptr<ADDR_ENTRY> copy(root.Duplicate(&book_, Tables()));
  EXPECT_EQ(static_cast<CRootEntry*>(copy.get())->GetSortMode(), 1);
  char name[260];
  EXPECT_TRUE(root.ConstructName(0, name));
  EXPECT_STREQ(name, "Address Book");
  CCompanyEntry company;
  // The company node has no name to give, yet it clears the buffer, which held "Address Book" from
  // the call before.
  EXPECT_FALSE(company.ConstructName(0, name));
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(root.Delete(&book_, nullptr));
  EXPECT_FALSE(root.Create(&book_, FALSE, nullptr));
  std::unique_ptr<ADDR_ENTRY> group(root.NewGroup(&book_, nullptr));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(static_cast<CGroupEntry*>(group.get())->m_lGroupID, 1);
  std::unique_ptr<ADDR_ENTRY> person(root.NewPerson(&book_, nullptr, FALSE, nullptr));
  ASSERT_NE(person, nullptr);
  EXPECT_TRUE(person->Print(&book_, &root, Tables()));  // the print dialog is cancelled
}

TEST_F(Entries, ItemHelpersAskTheEntry) {
  test::Person dial{1, "Ann", "Archer"};
  AddPeople({{dial, "Sorting"}, {{2, "Bob", "Baker"}}});
  People()->data.top();
  People()->data.seek(1.0);
  // The speed dial number is kept in BAUD_RATE, with SPEED_DIAL set to 1 beside it, so
  // GetSpeedDialNumber answers 7 below. The row is flushed and unlocked before the entries read
  // it.
  People()->SPEED_DIAL.assign_long(1);
  People()->BAUD_RATE.assign_long(7);
  People()->data.flush();
  People()->data.unlock();
  char text[260] = "x";
  EXPECT_TRUE(GetDisplayName(0, nullptr, text));
  EXPECT_STREQ(text, "");
  LONG number = -1;
  EXPECT_TRUE(GetSpeedDialNumber(Person(1).get(), &number));
  EXPECT_EQ(number, 7);
  // On failure the number is set to 0, so the 7 from the call before cannot be mistaken for an
  // answer.
  EXPECT_FALSE(GetSpeedDialNumber(Group(1).get(), &number));
  EXPECT_EQ(number, 0);
  EXPECT_FALSE(GetSpeedDialNumber(Person(2).get(), &number));
  EXPECT_TRUE(GetSortField(Person(1).get(), text));
  EXPECT_STREQ(text, "Sorting");
  // Bob has no sort text, so the sort field is built from his name, last name first.
  EXPECT_TRUE(GetSortField(Person(2).get(), text));
  EXPECT_STREQ(text, "Baker, Bob");
  EXPECT_EQ(GetImageNumber(nullptr), 0);
  EXPECT_EQ(GetImageNumber(Group(1).get()), 29);
  EXPECT_EQ(ContextMenu(nullptr), nullptr);
  EXPECT_EQ(FindListBoxItem(nullptr, nullptr), 0);
}

}  // namespace
}  // namespace contactbook::test

// A new person's row: written whole or not at all, the locks kept for a batch when asked, and the
// id a cancelled new person keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "service_fixture.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

class PersonEntryCreate : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  ADDRESS* People() { return book_.GetAddressTable(Tables()); }
  std::unique_ptr<CPersonEntry> NewPerson() {
    return std::make_unique<CPersonEntry>(-1, People(), book_.GetGroupDataTable(Tables()));
  }
  LONG EntryRecordID(CPersonEntry& person) {
    tagADDR_ENTRYID id;
    std::memcpy(&id, person.GetEntryID(), sizeof id);
    return id.RecordID;
  }
  qv::xbase::Context& Context() { return *People()->data.context(); }
};

TEST_F(PersonEntryCreate, CancelledDialogMarksTheRowDeletedAndTheEntryKeepsItsNewId) {
  AddPeople({{{3, "Ann", "Archer"}}});
  auto person = NewPerson();
  EXPECT_FALSE(person->Create(&book_, TRUE, nullptr));  // no automation: the dialog is cancelled
  EXPECT_EQ(person->m_lID, 4);
  EXPECT_EQ(EntryRecordID(*person), 4);
  ASSERT_EQ(People()->data.top(), 0);
  ASSERT_EQ(People()->data.seek(4.0), 0);
  EXPECT_TRUE(People()->data.deleted());
}

TEST_F(PersonEntryCreate, FilledValuesAreInTheRowFromItsAppend) {
  AddPeople({{{7, "Ann", "Archer"}}});
  auto person = NewPerson();
  ASSERT_EQ(person->CreateWhole([](ADDRESS& t) { t.LAST_NAME.assign("Baker"); }, FALSE), 0);
  EXPECT_EQ(person->m_lID, 8);
  EXPECT_EQ(EntryRecordID(*person), 8);
  // Read through a second handle on the file: what is there without any flush.
  ADDRESS other;
  ASSERT_EQ(other.Open(Context()), 0);
  ASSERT_EQ(other.data.record_count(), 2u);
  ASSERT_EQ(other.data.go(2), 0);
  EXPECT_EQ(other.PERSON_ID.as_long(), 8);
  EXPECT_EQ(other.LAST_NAME.text(), "Baker");
  EXPECT_EQ(other.NUM_DES1.text(), "Home");  // the new-row defaults are there too
  other.Close();
}

TEST_F(PersonEntryCreate, AFailedAppendLeavesNoRowAndNoId) {
  AddPeople({{{1, "Ann", "Archer"}}});
  Context().inject_fault(qv::xbase::Fault::Append, qv::xbase::kErrWrite);
  auto person = NewPerson();
  bool filled = false;
  EXPECT_EQ(person->CreateWhole([&](ADDRESS&) { filled = true; }, FALSE), qv::xbase::kErrWrite);
  EXPECT_TRUE(filled);
  EXPECT_EQ(person->m_lID, -1);
  EXPECT_EQ(People()->data.record_count(), 1u);
  // The table takes the next person as if nothing had happened.
  EXPECT_EQ(person->CreateWhole(nullptr, FALSE), 0);
  EXPECT_EQ(person->m_lID, 2);
}

TEST_F(PersonEntryCreate, HeldLocksKeepOtherWritersOutUntilUnlock) {
  auto first = NewPerson();
  ASSERT_EQ(first->CreateWhole(nullptr, TRUE), 0);
  auto second = NewPerson();
  ASSERT_EQ(second->CreateWhole(nullptr, TRUE), 0);  // the batch goes on under its own locks
  EXPECT_EQ(second->m_lID, 2);
  ADDRESS other;
  ASSERT_EQ(other.Open(Context()), 0);
  CPersonEntry outsider(-1, &other, nullptr);
  EXPECT_EQ(outsider.CreateWhole(nullptr, FALSE), qv::xbase::kLocked);
  People()->data.unlock();
  EXPECT_EQ(outsider.CreateWhole(nullptr, FALSE), 0);
  EXPECT_EQ(outsider.m_lID, 3);
  other.Close();
}

// Under one taking of the file lock nobody else writes the table, so a batch numbers on from the
// key it gave last; once the lock was let go, the next person's key is the highest there again.
TEST_F(PersonEntryCreate, ABatchUnderTheFileLockNumbersOnAndAfterItTheTagIsAskedAgain) {
  AddPeople({{{5, "Ann", "Archer"}}});
  qv::xbase::Table& table = People()->data;
  ASSERT_EQ(table.lock_file(), 0);
  const std::uint64_t epoch = table.file_lock_epoch();
  EXPECT_NE(epoch, 0u);
  for (LONG expected : {6, 7, 8}) {
    auto person = NewPerson();
    ASSERT_EQ(person->CreateWhole([&](ADDRESS& t) { t.LAST_NAME.assign("Batch" + std::to_string(expected)); }, TRUE), 0);
    EXPECT_EQ(person->m_lID, expected);
    // Each person of the batch has the new-row defaults and its own values only.
    EXPECT_EQ(People()->NUM_DES1.text(), "Home");
    EXPECT_EQ(People()->LAST_NAME.text(), "Batch" + std::to_string(expected));
  }
  ASSERT_EQ(table.unlock(), 0);
  EXPECT_EQ(table.file_lock_epoch(), 0u);
  // Another handle adds a person with a higher key meanwhile.
  ADDRESS other;
  ASSERT_EQ(other.Open(Context()), 0);
  ASSERT_EQ(other.data.append_start(), 0);
  other.data.blank();
  other.PERSON_ID.assign_long(20);
  ASSERT_EQ(other.data.append(), 0);
  other.data.unlock();
  other.Close();
  ASSERT_EQ(table.lock_file(), 0);
  EXPECT_NE(table.file_lock_epoch(), epoch);
  auto person = NewPerson();
  ASSERT_EQ(person->CreateWhole(nullptr, TRUE), 0);
  EXPECT_EQ(person->m_lID, 21);
  table.unlock();
  // Rows read back whole: the batch's rows are the file's.
  ASSERT_EQ(table.record_count(), 6u);
  std::vector<LONG> ids;
  table.select_tag(People()->TAG_PERSON_ID);
  for (int rc = table.top(); rc == qv::xbase::kOk; rc = table.skip(1)) ids.push_back(People()->PERSON_ID.as_long());
  EXPECT_EQ(ids, (std::vector<LONG>{5, 6, 7, 8, 20, 21}));
}

}  // namespace
}  // namespace contactbook::test

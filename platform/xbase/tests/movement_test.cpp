// Row movement on empty and full tables, deleted rows, the changed flag and appends.
#include <gtest/gtest.h>

#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

using MovementTest = XbaseTest;

// Shared by the tests here. ID holds whole numbers of up to five digits and NAME up to eight
// characters, so no value written below is cut or refused.
const std::vector<FieldSpec> kFields = {{"ID", 'N', 5, 0}, {"NAME", 'C', 8, 0}};

TEST_F(MovementTest, EmptyTableGivesABlankRow) {
  Table t;
  make_table(t, "E", kFields, {}, {{"ID", "ID", "", false, false}});
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed);
    // The order of the loop matters: the empty Tag is selected only in the second pass, and
    // nothing selects the index again.
    if (!indexed) t.select_tag(Tag());
    EXPECT_NE(0, t.top());
    EXPECT_TRUE(t.eof());
    int rc = t.bottom();
    // The exact code is left open, as long as it is neither an error below zero nor kLocked. The
    // row must read as blank, because a new ID is counted up from it.
    EXPECT_NE(kLocked, rc);
    EXPECT_GE(rc, 0);
    EXPECT_EQ(0, t.field("ID").as_long());
    EXPECT_EQ("", t.field("NAME").text());
    EXPECT_NE(0, t.skip(1));
  }
}

TEST_F(MovementTest, FullTableMovesAndStopsAtBothEnds) {
  Table t;
  make_table(t, "F", kFields, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
  ASSERT_EQ(0, t.go(2));
  ASSERT_EQ(0, t.mark_deleted());
  ASSERT_EQ(0, t.flush());
  ASSERT_EQ(0, t.top());
  EXPECT_EQ(1u, t.recno());
  EXPECT_EQ(0, t.skip(1));
  EXPECT_TRUE(t.deleted());  // deleted rows stay visible
  EXPECT_EQ(0, t.skip(1));
  EXPECT_EQ(kEof, t.skip(1));
  EXPECT_TRUE(t.eof());
  // One step back from the end lands on the last row, 3, not on row 2.
  EXPECT_EQ(0, t.skip(-1));
  EXPECT_EQ(3u, t.recno());
  EXPECT_EQ(0, t.bottom());
  EXPECT_EQ(3, t.field("ID").as_long());
  // Five back from row 3 overshoots: the call reports kBof but leaves the table on row 1, so the
  // skip(2) below reaches row 3.
  EXPECT_EQ(kBof, t.skip(-5));
  EXPECT_EQ(1u, t.recno());
  EXPECT_EQ(0, t.skip(2));
  EXPECT_EQ(3u, t.recno());
  ASSERT_EQ(0, t.go(2));
  ASSERT_EQ(0, t.recall());
  ASSERT_EQ(0, t.flush());
  EXPECT_FALSE(t.deleted());
}

TEST_F(MovementTest, ChangedFlagAskedWithMinusOneOnlyReads) {
  Table t;
  make_table(t, "F", kFields, {{"1", "a"}});
  ASSERT_EQ(0, t.top());
  EXPECT_EQ(0, t.changed(-1));
  EXPECT_EQ(0, t.changed(-1));
  ASSERT_EQ(0, t.field("NAME").assign("z"));
  EXPECT_NE(0, t.changed(-1));
  // Asked twice, since a query that cleared the flag would answer 0 here. Only the flush resets
  // it.
  EXPECT_NE(0, t.changed(-1));
  ASSERT_EQ(0, t.flush());
  EXPECT_EQ(0, t.changed(-1));
}

TEST_F(MovementTest, ChangeIsWrittenWhenMovingOffTheRow) {
  Table t;
  make_table(t, "F", kFields, {{"1", "a"}, {"2", "b"}});
  ASSERT_EQ(0, t.top());
  ASSERT_EQ(0, t.field("NAME").assign("moved"));
  ASSERT_EQ(0, t.skip(1));
  // A context of its own reads what is in the file. No flush was called, so only skip can have
  // written the change.
  Context other;
  Table u;
  ASSERT_EQ(0, u.open(other, path("F")));
  EXPECT_EQ("moved", u.field("NAME").text());
}

TEST_F(MovementTest, NewIdIsTheLastIdPlusOneAlsoOnAnEmptyTable) {
  Table t;
  make_table(t, "F", kFields, {}, {{"ID", "ID", "", false, false}});
  for (int expected : {1, 2, 3}) {
    // On the empty table bottom() leaves a blank row, whose ID reads 0 and gives 1. After that it
    // stands on the row appended last.
    ASSERT_NE(kLocked, t.bottom());
    int id = t.field("ID").as_long() + 1;
    EXPECT_EQ(expected, id);
    ASSERT_EQ(0, t.append_start());
    t.blank();
    ASSERT_EQ(0, t.field("ID").assign_long(id));
    ASSERT_EQ(0, t.append());
    ASSERT_EQ(0, t.flush());
    ASSERT_EQ(0, t.unlock());
  }
  EXPECT_EQ(3u, t.record_count());
}

TEST_F(MovementTest, ContextClosesEveryTableInOneCall) {
  Table a, b;
  make_table(a, "F", kFields, {{"1", "a"}});
  ASSERT_EQ(0, b.open(ctx_, path("F")));
  ASSERT_EQ(0, a.top());
  ASSERT_EQ(0, a.field("NAME").assign("kept"));
  ctx_.close_all();
  EXPECT_FALSE(a.is_open());
  EXPECT_FALSE(b.is_open());
  EXPECT_FALSE(a.field("NAME").valid());
  ASSERT_EQ(0, b.open(ctx_, path("F")));
  EXPECT_EQ("kept", b.field("NAME").text());  // flushed on the way
}

}  // namespace
}  // namespace qv::xbase::test

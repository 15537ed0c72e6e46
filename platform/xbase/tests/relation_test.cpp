// Relations: composite rows of exact and scan slaves, nesting, queries, sorts and the
// tag-driven answer of the caller-identification query.
#include <gtest/gtest.h>

#include <algorithm>

#include "xbase/expression.h"
#include "xbase/relation.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

// Joins groups to memberships to persons in three small tables and checks the rows that relations
// over them produce. SetUp makes the tables afresh for each test and marks one person and one
// membership deleted; group_relation() builds the three-level chain, and walk() turns its rows
// into strings to compare. A relation moves the tables themselves, so the tests read field values
// from people_, groups_ and members_ after each step. The later tests relate the persons alone and
// compare queries answered through tags with a scan or with a record-by-record evaluation.
class RelationTest : public XbaseTest {
 protected:
  void SetUp() override {
    XbaseTest::SetUp();
    // The number 555 sits in a different slot for each of the first three persons, so a query over
    // one slot misses two of them. "young" and "Young" differ only in case, which the sort test
    // needs.
    make_table(people_, "ADDRESS",
               {{"PERSON_ID", 'N', 20, 0}, {"FIRST_NAME", 'C', 10, 0}, {"LAST_NAME", 'C', 10, 0},
                {"HNUM_1", 'C', 21, 0}, {"HNUM_2", 'C', 21, 0}, {"HNUM_3", 'C', 21, 0}},
               {{"1", "Ann", "Zeta", "555", "", ""},
                {"2", "Bob", "young", "111", "555", ""},
                {"3", "Cid", "Xu", "", "", "555"},
                {"4", "Dan", "Young", "222", "", ""}},
               {{"PERSON_ID", "PERSON_ID", "", false, false},
                {"LAST_NAME", "LAST_NAME", "", false, false},
                {"HNUM_1", "HNUM_1", "", false, false},
                {"HNUM_2", "HNUM_2", "", false, false},
                {"HNUM_3", "HNUM_3", "", false, false}});
    make_table(groups_, "GROUPINF", {{"GROUP_NAME", 'C', 35, 0}, {"GROUP_ID", 'N', 20, 0}},
               {{"Friends", "1"}, {"Empty", "2"}, {"Work", "3"}}, {{"GROUP_ID", "GROUP_ID", "", false, false}});
    // Group 2 has no membership and row 4 names person 9, who does not exist, so a slave can come
    // up blank on either level.
    make_table(members_, "GROUPDAT", {{"GROUP_ID", 'N', 20, 0}, {"PERSON_ID", 'N', 20, 0}},
               {{"1", "1"}, {"1", "2"}, {"3", "3"}, {"3", "9"}, {"1", "4"}},
               {{"GROUP_ID", "GROUP_ID", "", false, false}, {"PERSON_ID", "PERSON_ID", "", false, false}});
    // Record 3 is Cid, and membership record 5 is Dan's in group 1. Both rows stay in their files
    // and in the tags, so relations still meet them.
    mark(people_, 3);
    mark(members_, 5);
  }

  static void mark(Table& t, std::uint32_t r) {
    ASSERT_EQ(0, t.go(r));
    ASSERT_EQ(0, t.mark_deleted());
    ASSERT_EQ(0, t.flush());
  }

  // "group:member person:first name" per composite row, "-" for a deleted person row.
  std::vector<std::string> walk(Relation& r) {
    std::vector<std::string> out;
    // Only 0 means a row is there. The end and every error stop the loop alike, so an error shows
    // as a list that is too short.
    for (int rc = r.top(); rc == 0; rc = r.skip(1))
      out.push_back(std::to_string(groups_.field("GROUP_ID").as_long()) + ":" +
                    std::to_string(members_.field("PERSON_ID").as_long()) + ":" +
                    people_.field("FIRST_NAME").text() + (people_.deleted() ? "-" : ""));
    return out;
  }

  // An ASSERT ends only this helper, not the test that called it, so after a failure here the test
  // runs on with a half-built relation.
  void group_relation(Relation& r, int member_type) {
    ASSERT_EQ(0, r.init(groups_));
    // Parent 0 is the master. The number returned for the new slave is above 0 and serves as the
    // parent of the next level, which hangs the persons below the memberships.
    int m = r.add_slave(0, members_, "GROUP_ID", members_.tag("GROUP_ID"));
    ASSERT_GT(m, 0);
    ASSERT_EQ(0, r.set_type(m, member_type));
    int p = r.add_slave(m, people_, "PERSON_ID", people_.tag("PERSON_ID"));
    ASSERT_GT(p, 0);
    ASSERT_EQ(0, r.set_type(p, kRelateExact));
  }

  Table people_, groups_, members_;
};

TEST_F(RelationTest, ScanAndExactSlavesGiveTheirRows) {
  Relation scan;
  group_relation(scan, kRelateScan);
  // A scan slave gives one row per match. Group 2 still gives a row with a blank membership, and
  // membership 3:9 one with a blank person. Deleted rows are not left out: Dan's membership and
  // Cid's person row both appear.
  EXPECT_EQ((std::vector<std::string>{"1:1:Ann", "1:2:Bob", "1:4:Dan", "2:0:", "3:3:Cid-", "3:9:"}), walk(scan));
  Relation exact;
  group_relation(exact, kRelateExact);
  // An exact slave takes the first match only: person 1 for group 1 and person 3 for group 3. The
  // group without members keeps its blank row.
  EXPECT_EQ((std::vector<std::string>{"1:1:Ann", "2:0:", "3:3:Cid-"}), walk(exact));
}

TEST_F(RelationTest, QueryOnTheCompositeRowAndDeletedMembers) {
  Relation r;
  group_relation(r, kRelateScan);
  // The address book's member filter: live member rows of live persons.
  ASSERT_EQ(0, r.set_query("GROUP_ID = 1 .AND. .NOT. GROUPDAT->PERSON_ID = 0"));
  ASSERT_EQ(0, r.lock());
  std::vector<std::string> live;
  // The query lets Ann, Bob and Dan through, since it says nothing about deletion. The loop has to
  // drop deleted rows itself, looking at both the membership and the person.
  for (int rc = r.top(); rc == 0; rc = r.skip(1))
    if (!members_.deleted() && !people_.deleted()) live.push_back(people_.field("FIRST_NAME").text());
  ASSERT_EQ(0, r.unlock());
  EXPECT_EQ((std::vector<std::string>{"Ann", "Bob"}), live);  // Dan's membership is deleted
}

TEST_F(RelationTest, BlankSlaveReadsBlankAndRefusesWrites) {
  Relation r;
  group_relation(r, kRelateScan);
  // Group 2 has no membership, so members_ stands on a blank row that belongs to no record.
  ASSERT_EQ(0, r.set_query("GROUP_ID = 2"));
  ASSERT_EQ(0, r.top());
  EXPECT_EQ(0, members_.field("PERSON_ID").as_long());
  EXPECT_FALSE(members_.deleted());
  // There is no record to write to, so both the mark and the assignment are refused, and the
  // changed flag stays at 0 with nothing left for a later flush.
  EXPECT_EQ(kErrState, members_.mark_deleted());
  EXPECT_EQ(kErrState, members_.field("PERSON_ID").assign_long(5));
  EXPECT_EQ(0, members_.changed(-1));
  EXPECT_EQ(kEof, r.skip(1));
}

TEST_F(RelationTest, MarksMadeThroughTheRelationReachTheFile) {
  // Deleting a person: every membership row through a scan slave, under the relation's lock.
  Relation r;
  // The chain is turned round here: the person is the master and the memberships are the slave.
  // The query picks the one person, and the scan slave then brings each of that person's
  // memberships.
  ASSERT_EQ(0, r.init(people_));
  int m = r.add_slave(0, members_, "PERSON_ID", members_.tag("PERSON_ID"));
  ASSERT_EQ(0, r.set_type(m, kRelateScan));
  ASSERT_EQ(0, r.set_query("PERSON_ID = 2"));
  ASSERT_EQ(0, r.lock());
  int marked = 0;
  for (int rc = r.top(); rc == 0; rc = r.skip(1))
    if (!members_.deleted() && members_.mark_deleted() == 0) ++marked;
  ASSERT_EQ(0, r.unlock());
  ASSERT_EQ(0, r.free());
  EXPECT_EQ(1, marked);
  // No flush is called on members_, so a separate context shows whether the mark reached the file.
  // Record 2 is the membership of person 2 in group 1.
  Context other;
  Table check;
  ASSERT_EQ(0, check.open(other, path("GROUPDAT")));
  ASSERT_EQ(0, check.go(2));
  EXPECT_TRUE(check.deleted());
}

TEST_F(RelationTest, SortIsStableAndMaySetAfterTop) {
  Relation r;
  ASSERT_EQ(0, r.init(people_));
  ASSERT_EQ(0, r.set_type(0, kRelateScan));  // a type without slaves is harmless
  ASSERT_EQ(0, r.top());
  // Sort and query are set while the relation already stands on a row. The next top() must apply
  // both.
  ASSERT_EQ(0, r.set_sort("UPPER(LAST_NAME)"));
  ASSERT_EQ(0, r.set_query(".NOT. DELETED()"));
  std::vector<std::string> names;
  for (int rc = r.top(); rc == 0; rc = r.skip(1)) names.push_back(people_.field("FIRST_NAME").text());
  // Without Cid the sort keys in record order are ZETA, YOUNG and YOUNG. Bob and Dan tie and stay
  // as records 2 and 4, then Ann follows.
  EXPECT_EQ((std::vector<std::string>{"Bob", "Dan", "Ann"}), names);  // young, Young keep record order
  EXPECT_EQ(0, r.bottom());
  EXPECT_EQ("Ann", people_.field("FIRST_NAME").text());
  EXPECT_EQ(0, r.skip(-1));
  EXPECT_EQ("Dan", people_.field("FIRST_NAME").text());
}

TEST_F(RelationTest, WalksBackwardAndFromTheBottom) {
  Relation r;
  group_relation(r, kRelateScan);
  ASSERT_EQ(0, r.bottom());
  // bottom() already stands on the last row, so the loop starts with rc at 0 and reads before its
  // first skip. The result is the forward scan list reversed, with the memberships inside each
  // group reversed too.
  std::vector<std::string> back;
  for (int rc = 0; rc == 0; rc = r.skip(-1))
    back.push_back(std::to_string(groups_.field("GROUP_ID").as_long()) + ":" +
                   std::to_string(members_.field("PERSON_ID").as_long()));
  EXPECT_EQ((std::vector<std::string>{"3:9", "3:3", "2:0", "1:4", "1:2", "1:1"}), back);
}

TEST_F(RelationTest, RefusedQueryOrCalculationVisitsNoRow) {
  // Each text fails for its own reason: an unknown field, an unknown calculation, a text result
  // where a logical one is needed, and a number compared with text.
  const char* queries[] = {"NOPE = 1", "ISNUM0 ()", "FIRST_NAME", "PERSON_ID = 'x'"};
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    Relation r;
    ASSERT_EQ(0, r.init(people_));
    EXPECT_NE(0, r.set_query(q));
    // After a refusal every move must fail. A relation that fell back to no query would hand each
    // person to a caller that asked for a few.
    EXPECT_NE(0, r.top());
    EXPECT_NE(0, r.skip(1));
    EXPECT_NE(0, r.bottom());
  }
  // An empty calculation is refused, and so is every query that calls it.
  EXPECT_EQ(nullptr, ctx_.create_calc("ISNUM0", Expression::parse(people_, "")));
  Relation r;
  ASSERT_EQ(0, r.init(people_));
  // PERSON_ID > 0 holds for every person, so a query that merely skipped the bad term would return
  // them all. The whole text is refused instead.
  EXPECT_NE(0, r.set_query("ISNUM0 () .OR. PERSON_ID > 0"));
  EXPECT_NE(0, r.top());
  Relation sorted;
  ASSERT_EQ(0, sorted.init(people_));
  EXPECT_NE(0, sorted.set_sort("NOPE"));
  EXPECT_NE(0, sorted.top());
}

TEST_F(RelationTest, LockConflictsWithAnotherHandle) {
  Table other;
  // A second handle in the same context: record locks conflict between handles, not just between
  // contexts.
  ASSERT_EQ(0, other.open(ctx_, path("ADDRESS")));
  ASSERT_EQ(0, other.lock_record(1));
  Relation r;
  ASSERT_EQ(0, r.init(people_));
  EXPECT_EQ(kLocked, r.lock());
  ASSERT_EQ(0, other.unlock());
  EXPECT_EQ(0, r.lock());
  EXPECT_EQ(kLocked, other.lock_record(1));
  ASSERT_EQ(0, r.free());  // frees the relation's locks too
  EXPECT_EQ(0, other.lock_record(1));
}

// The caller identification: one calculation per slot, joined by .OR., answered through tags.
TEST_F(RelationTest, CallerQueryThroughTagsGivesExactlyTheScanRows) {
  // These rows become records 5 to 204. Slot 2 gets 555 at i = 0, 50, 100 and 150, which are
  // records 5, 55, 105 and 155, and slot 3 at records 5 and 105. The numbers 7000 to 7199 in slot
  // 1 never match.
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(0, people_.append_start());
    people_.blank();
    ASSERT_EQ(0, people_.field("PERSON_ID").assign_long(100 + i));
    ASSERT_EQ(0, people_.field("HNUM_1").assign(std::to_string(7000 + i)));
    if (i % 50 == 0) {
      ASSERT_EQ(0, people_.field("HNUM_2").assign("555"));
    }
    if (i % 100 == 0) {
      ASSERT_EQ(0, people_.field("HNUM_3").assign("555"));  // two slots, one person
    }
    ASSERT_EQ(0, people_.append());
  }
  ASSERT_EQ(0, people_.unlock());
  // Fills the slot number 1 to 3 into the form, makes ISNUM0 to ISNUM2 from it and runs the joined
  // query. The examined count is read before the relation is freed, and the calculations are
  // deleted after it, because its query calls them.
  auto run = [&](const char* slot_form) {
    std::vector<Calculation*> calcs;
    std::string query;
    for (int k = 0; k < 3; ++k) {
      char expr[80];
      std::snprintf(expr, sizeof expr, slot_form, k + 1);
      calcs.push_back(ctx_.create_calc("ISNUM" + std::to_string(k), Expression::parse(people_, expr)));
      EXPECT_NE(nullptr, calcs.back());
      query += (k ? " .OR. " : "") + std::string("ISNUM") + std::to_string(k) + " ()";
    }
    Relation r;
    EXPECT_EQ(0, r.init(people_));
    EXPECT_EQ(0, r.set_query(query));
    EXPECT_EQ(0, r.lock());
    std::vector<std::uint32_t> rows;
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) rows.push_back(people_.recno());
    r.unlock();
    std::uint64_t examined = r.rows_examined();
    r.free();
    for (Calculation* c : calcs) ctx_.delete_calc(c);
    return std::make_pair(rows, examined);
  };
  auto [tagged, tagged_examined] = run("(HNUM_%d = '555')");
  // SUBSTR over the full width of 21 yields the same text, but no tag is built on that expression,
  // so this run has to look at every row.
  auto [scanned, scan_examined] = run("(SUBSTR(HNUM_%d, 1, 21) = '555')");
  EXPECT_EQ(scanned, tagged);
  // Records 1, 2 and 3 hold 555 in slots 1, 2 and 3. Cid's deleted row counts, as the query does
  // not ask about deletion. Records 5 and 105 match in two slots but may come only once.
  std::vector<std::uint32_t> expected = {1, 2, 3, 5, 55, 105, 155};
  EXPECT_EQ(expected, tagged);  // record order, each row once
  EXPECT_EQ(204u, scan_examined);
  // At most 9 rows may be examined for 7 found, against 204 in the scan. This bound is what proves
  // that the tags were used.
  EXPECT_LE(tagged_examined, tagged.size() + 2);
  auto [trimmed, trimmed_examined] = run("(TRIM(HNUM_%d) = '555')");
  EXPECT_EQ(expected, trimmed);
  EXPECT_LE(trimmed_examined, trimmed.size() + 2);
}

// A caller query compiled once and run for one number after another finds what a query parsed
// for each number finds, through the tags as well as by a scan.
TEST_F(RelationTest, QueryCompiledOnceRunsForEachNewLiteralText) {
  auto rows_of = [&](Relation& r) {
    std::vector<std::uint32_t> rows;
    EXPECT_EQ(0, r.lock());
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) rows.push_back(people_.recno());
    r.unlock();
    return rows;
  };
  // The TRIM form is answered through the tags, the SUBSTR form by a scan, so new literals are
  // tried on both paths.
  for (const char* slot_form : {"(TRIM(HNUM_%d) = '%s')", "(SUBSTR(HNUM_%d, 1, 21) = '%s')"}) {
    auto slot_text = [&](int k, const std::string& number) {
      char expr[80];
      std::snprintf(expr, sizeof expr, slot_form, k + 1, number.c_str());
      return std::string(expr);
    };
    std::vector<Calculation*> kept;
    for (int k = 0; k < 3; ++k) {
      kept.push_back(ctx_.create_calc("ISNUM" + std::to_string(k), Expression::parse(people_, slot_text(k, "?"))));
      ASSERT_NE(nullptr, kept.back());
      ASSERT_EQ(1u, kept.back()->expression().literal_count());
      EXPECT_EQ("?", kept.back()->expression().literal(0));
    }
    Relation prepared;
    ASSERT_EQ(0, prepared.init(people_));
    ASSERT_EQ(0, prepared.set_query("(ISNUM0 () .OR. ISNUM1 () .OR. ISNUM2 ())"));
    // Out of the namespace, the calculations still serve the query that calls them.
    for (Calculation* c : kept) ctx_.unname_calc(c);
    // The names are free again, so each round below can make fresh calculations called ISNUM0 to
    // ISNUM2 while the prepared query keeps its own.
    EXPECT_EQ(nullptr, ctx_.find_calc("ISNUM0"));
    EXPECT_FALSE(Expression::parse(people_, "ISNUM0 ()").valid());

    // 555 comes again at the end to show that a search which found nothing leaves no trace. What
    // the empty number and "5" should find is not fixed here: both queries just have to agree.
    for (const std::string number : {"555", "222", "", "5", "nobody", "555"}) {
      // Only the literals change. set_query is not called again, so the next top() must work out
      // its rows from the new text.
      for (Calculation* c : kept) ASSERT_EQ(0, c->expression().set_literal(0, number));
      std::vector<Calculation*> fresh;
      for (int k = 0; k < 3; ++k)
        fresh.push_back(ctx_.create_calc("ISNUM" + std::to_string(k), Expression::parse(people_, slot_text(k, number))));
      Relation parsed;
      ASSERT_EQ(0, parsed.init(people_));
      ASSERT_EQ(0, parsed.set_query("(ISNUM0 () .OR. ISNUM1 () .OR. ISNUM2 ())"));
      // Both relations move the same people_ table. That works because each rows_of call runs to
      // its end and unlocks before the other one starts.
      EXPECT_EQ(rows_of(parsed), rows_of(prepared)) << slot_form << " " << number;
      parsed.free();
      for (Calculation* c : fresh) ctx_.delete_calc(c);
    }
    for (Calculation* c : kept) EXPECT_EQ("555", c->expression().literal(0));
    // Each calculation holds one literal, so 0 is the only valid index.
    EXPECT_EQ(kErrArgument, kept[0]->expression().set_literal(1, "x"));
    prepared.free();
    for (Calculation* c : kept) ctx_.delete_calc(c);
  }
  // Literals are listed in the order written, delimited either way; a refused text has none.
  Expression two = Expression::parse(people_, "TRIM(FIRST_NAME) + \"a'b\" = 'Ann' + ''");
  ASSERT_TRUE(two.valid());
  ASSERT_EQ(3u, two.literal_count());
  EXPECT_EQ("a'b", two.literal(0));
  EXPECT_EQ("Ann", two.literal(1));
  EXPECT_EQ("", two.literal(2));
  // The 'x' was read before the text broke off after .AND., yet nothing of it is kept.
  EXPECT_EQ(0u, Expression::parse(people_, "FIRST_NAME = 'x' .AND.").literal_count());
}

TEST_F(RelationTest, TaggedRangesAndAndTermsAgreeWithTheScan) {
  const char* queries[] = {
      "PERSON_ID > 2",     "PERSON_ID >= 2 .AND. .NOT. DELETED()", "2 < PERSON_ID", "PERSON_ID <= 2",
      "PERSON_ID < 2 .OR. LAST_NAME = 'Xu'", "LAST_NAME = 'Young' .OR. LAST_NAME = 'young'",
      "HNUM_1 = '12345678901234567890123'",
  };
  for (const char* q : queries) {
    SCOPED_TRACE(q);
    Relation r;
    ASSERT_EQ(0, r.init(people_));
    ASSERT_EQ(0, r.set_query(q));
    std::vector<std::uint32_t> got;
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) got.push_back(people_.recno());
    // The expected rows come from evaluating the same text on each record in turn, deleted ones
    // included. The lists are compared in order, so rows found through a tag must still come in
    // record order: PERSON_ID > 2 gives 3, then 4.
    Expression e = Expression::parse(people_, q);
    std::vector<std::uint32_t> want;
    for (std::uint32_t i = 1; i <= people_.record_count(); ++i) {
      people_.go(i);
      if (e.as_logical()) want.push_back(i);
    }
    EXPECT_EQ(want, got);
  }
}

}  // namespace
}  // namespace qv::xbase::test

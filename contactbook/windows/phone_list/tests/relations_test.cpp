// Relations over the address table as the export, the printing of all entries and the address
// list viewer walk it: query and sort expressions, moves at both ends, the lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "xbase/relation.h"

namespace contactbook::test {
namespace {

class Relations : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{2, "Zoe", "baker", ""}},
               {{3, "Al", "Cole", ""}},
               {{4, "Bea", "Adams", ""}, "", 0, true},
               {{5, "Cal", "Avery", ""}}});
  }
  // The PERSON_IDs the relation visits from its first row forward (or from its last backward).
  std::vector<long> Walk(const char* query, const char* sort, bool backward = false) {
    ADDRESS& table = *book_.GetAddressTable(Tables());
    qv::xbase::Relation relation;
    EXPECT_EQ(relation.init(table.data), 0);
    EXPECT_EQ(relation.set_type(0, qv::xbase::kRelateScan), 0);
    if (query) { EXPECT_EQ(relation.set_query(query), 0) << query; }
    if (sort) { EXPECT_EQ(relation.set_sort(sort), 0) << sort; }
    EXPECT_EQ(relation.lock(), 0);
    std::vector<long> ids;
    for (int rc = backward ? relation.bottom() : relation.top(); rc == qv::xbase::kOk;
         rc = relation.skip(backward ? -1 : 1)) {
      ids.push_back(table.PERSON_ID.as_long());
    }
    relation.unlock();
    relation.free();
    return ids;
  }
};

TEST_F(Relations, QueriesAndSortsChooseAndOrderTheRows) {
  struct Case {
    const char* query;
    const char* sort;
    std::vector<long> ids;
  } cases[] = {
      {"(PERSON_ID > 0) .AND. (.NOT. DELETED())", "PERSON_ID", {2, 3, 5}},
      {"(PERSON_ID >= 3) .AND. (.NOT. DELETED())", nullptr, {3, 5}},
      {".NOT. DELETED()", "UPPER(LAST_NAME)", {5, 2, 3}},
      {nullptr, nullptr, {2, 3, 4, 5}},  // the table's own order, deleted rows too
      {"PERSON_ID > 9", nullptr, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(c.query, c.sort), c.ids) << (c.query ? c.query : "-") << " / " << (c.sort ? c.sort : "-");
  }
  EXPECT_EQ(Walk(".NOT. DELETED()", "UPPER(LAST_NAME)", true), (std::vector<long>{3, 2, 5}));
}

TEST_F(Relations, ARefusedExpressionIsReportedAndALockedTableIsNotLockedAgain) {
  ADDRESS& table = *book_.GetAddressTable(Tables());
  qv::xbase::Relation relation;
  ASSERT_EQ(relation.init(table.data), 0);
  EXPECT_NE(relation.set_query("PERSON_ID >"), 0);
  EXPECT_NE(relation.set_sort("NO_SUCH_FIELD"), 0);
  relation.free();

  ASSERT_EQ(relation.init(table.data), 0);
  ASSERT_EQ(relation.lock(), 0);
  ADDRESS other;
  ASSERT_EQ(other.Open(GetDatabaseApp()->m_context), 0);
  qv::xbase::Relation second;
  ASSERT_EQ(second.init(other.data), 0);
  EXPECT_NE(second.lock(), 0);
  second.free();
  other.Close();
  relation.unlock();
  relation.free();
}

}  // namespace
}  // namespace contactbook::test

// The query builders: their texts on the documented examples, and each run against real tables
// with ordinary and hostile input to show exactly which rows it matches.
#include "contactbook/queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "contactbook/tables.h"
#include "engine_fixture.h"
#include "person_rows.h"
#include "xbase/context.h"
#include "xbase/expression.h"

namespace contactbook::test {
namespace {

using Ids = std::set<int>;

// Builds query texts and runs them over four fixed persons, comparing the matching IDs with the
// expected set. Some builders put the whole condition in the text; the phone and capability
// builders also create named calculations, which the text calls and whose pointers gather in
// calcs_. Such a query can run only while its calculations exist, so a test runs it first and
// calls DeleteCalculations afterwards. Other tests swap in templates of their own to compare exact
// expressions, or walk a relation to see its sort order.
class Queries : public EngineTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(table_.Open(context_), 0);
    // The rows are chosen to tell conditions apart: person 1 has a fax number outside the default
    // slot, persons 2 and 3 have quote characters in names and descriptions, and person 4 has
    // neither a number nor an e-mail address.
    AppendPerson(table_, Person{.id = 1, .first = "Ann", .last = "Lee", .company = "Zeta",
                                .phones = {{0, "1", "800", "(800) FLOWERS", "Home", 0},
                                           {1, "1", "212", "555-0100", "Fax", 1}},
                                .email1 = "ann@example.org", .email_des1 = "Work"});
    AppendPerson(table_, Person{.id = 2, .first = "Pat", .last = "O'Brien", .company = "alpha",
                                .phones = {{4, "49", "30", "123 456", "Pat's desk", 3}},
                                .def_num = 4});
    AppendPerson(table_, Person{.id = 3, .first = "Max", .last = "\"Q\"", .company = "Mid",
                                .phones = {{7, "44", "20", "7946 0000", "Data line", 4}},
                                .email1 = "max'@x.org", .email_des1 = "a\"b", .def_num = 7});
    AppendPerson(table_, Person{.id = 4, .first = "Nobody", .company = "beta"});
  }

  // Returns the IDs of all matching rows as a set, so row order does not count here. The relation
  // moves table_ itself, which is why the ID is read from table_. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  Ids Run(const CString& query) {
    qv::xbase::Relation relation;
    EXPECT_EQ(relation.init(table_.data), 0);
    EXPECT_EQ(relation.set_query(static_cast<LPCSTR>(query)), 0) << query;
    Ids ids;
    for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) ids.insert(table_.PERSON_ID.as_long());
    return ids;
  }

  // The list holds bare pointers and frees nothing itself, so calculations a test left behind are
  // deleted here, while the context is still alive.
  void TearDown() override { DeleteCalculations(context_, calcs_); }

  // Declared ahead of table_, which is opened on it, so that it is destroyed after the table.
  qv::xbase::Context context_;
  ADDRESS table_;
  CPtrList calcs_;
};

TEST(QueryTexts, LiteralsDialDigitsAndFixedForms) {
  // An apostrophe would end a single-quoted literal, so the text is split around it and the
  // apostrophe is joined in as a double-quoted piece.
  EXPECT_STREQ(QuoteLiteral("O'Brien"), "'O'+\"'\"+'Brien'");
  EXPECT_STREQ(QuoteLiteral("plain"), "'plain'");
  // Letters become their keypad digits in either case and digits stay: CALL-NOW turns into
  // 2255669. Punctuation, spaces and bytes outside ASCII are dropped.
  struct Case {
    const char* text;
    const char* digits;
  } digits[] = {{"1-800-CALL-NOW", "18002255669"}, {"+49 (30) 123", "4930123"}, {"", ""},
                {"(800) flowers", "8003569377"},   {"\xE9z", "9"},
                {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "22233344455566677778889999"},
                {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"}};
  for (const Case& c : digits) EXPECT_STREQ(MakeDialDigits(c.text), c.digits) << c.text;
  EXPECT_STREQ(BuildFullNameQuery(""), "");
  EXPECT_STREQ(BuildFullNameQuery(nullptr), "");
  EXPECT_STREQ(BuildDefaultCapabilityQuery(CAPABILITY_DATA, nullptr),
               "(((VAL(DEF_NUM) < 8) .AND. ('2' $ DEFNT_STR)))");
  EXPECT_STREQ(BuildDefaultCapabilityQuery(0, nullptr), "");
  CString message;
  FormatMessageString(message, "(SPEED_DIAL = 1) .AND. (BAUD_RATE = %1!d!)", 7);
  EXPECT_STREQ(message, "(SPEED_DIAL = 1) .AND. (BAUD_RATE = 7)");
}

TEST_F(Queries, FullNameMatchesExactlyAndKeepsHostileTextInItsLiteral) {
  // The name is first and last name run together without a space. If an injected .OR. left its
  // literal, the condition would hold for every row and the set would be 1 to 4 instead of empty.
  struct Case {
    const char* name;
    Ids ids;
  } cases[] = {
      {"AnnLee", {1}},
      {"PatO'Brien", {2}},
      {"Max\"Q\"", {3}},
      {"x' .OR. 'a'='a", {}},
      {"x\" .OR. \"a\"=\"a", {}},
      {"AnnLee' .OR. .T. .OR. '", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(BuildFullNameQuery(c.name)), c.ids) << c.name;
}

TEST_F(Queries, CapabilityQueriesOverAllSlotsAndTheDefault) {
  // E-mail is a plain term in the text and needs no calculation. Fax and voice take one for each
  // of the eight slots, hence 16, with fax ahead of voice whatever order the bits are written in.
  CString query = BuildCapabilityQuery(CAPABILITY_EMAIL | CAPABILITY_FAX | CAPABILITY_VOICE, table_.data, calcs_, nullptr);
  CString expected = "(TRIM(EMAIL_ADR1) > ' '";
  for (const char* digit : {"1", "0"}) {
    for (int s = 1; s <= 8; ++s) {
      CString call;
      call.Format(" .OR. N%dIS%s ()", s, digit);
      expected += call;
    }
  }
  EXPECT_STREQ(query, expected + ")");
  EXPECT_EQ(calcs_.GetCount(), 16);
  // Person 4 has only blank slots with a voice type: a slot without a number is no voice number.
  EXPECT_EQ(Run(query), (Ids{1, 3}));

  // The two columns differ where the matching slot is not the default one: person 1 has a fax in
  // the second slot but defaults to the first, so only the first query finds it. Person 4 appears
  // under voice by default because that query looks at the default's type digits and not at
  // whether a number is there.
  struct Case {
    DWORD mask;
    Ids all, by_default;
  } cases[] = {
      {CAPABILITY_PAGER, {2}, {2}},
      {CAPABILITY_DATA, {3}, {3}},
      {CAPABILITY_FAX, {1}, {}},
      {CAPABILITY_VOICE, {1}, {1, 4}},  // DEF_NUM 0 is phone slot 1, the default of every person
      {CAPABILITY_EMAIL, {1, 3}, {1, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(BuildCapabilityQuery(c.mask, table_.data, calcs_, nullptr)), c.all) << c.mask;
    EXPECT_EQ(Run(BuildDefaultCapabilityQuery(c.mask, nullptr)), c.by_default) << c.mask;
  }
  // Joined with .AND., each keeps its meaning.
  EXPECT_EQ(Run(BuildCapabilityQuery(CAPABILITY_EMAIL, table_.data, calcs_, nullptr) + " .AND. " +
                BuildDefaultCapabilityQuery(CAPABILITY_DATA, nullptr)),
            (Ids{3}));
}

// With an alias the fields are written as alias->field; the rows found must be the same as without
// one.
TEST_F(Queries, CapabilityQueryThroughAnAlias) {
  CString alias = table_.data.alias().c_str();
  EXPECT_EQ(Run(BuildCapabilityQuery(CAPABILITY_PAGER, table_.data, calcs_, alias)), (Ids{2}));
  EXPECT_EQ(Run(BuildDefaultCapabilityQuery(CAPABILITY_DATA, alias)), (Ids{3}));
}

TEST_F(Queries, PhoneQueryMatchesTheSlotsOfTheConnection) {
  // Empty members add no condition, and the others must all hold in one and the same slot. The
  // number is compared as dial digits, so "800-356-9377" finds the stored "(800) FLOWERS".
  // Descriptions match without regard to case.
  struct Case {
    const char* country;
    const char* area;
    const char* number;
    const char* description;
    Ids ids;
  } cases[] = {
      {"", "", "800-356-9377", "", {1}},
      {"1", "800", "8003569377", "", {1}},
      {"1", "212", "8003569377", "", {}},   // area and number of different slots
      {"", "", "123456", "Pat's desk", {2}},
      {"", "", "", "pat's DESK", {2}},
      {"", "", "", "Pat' .OR. 'x'='x", {}},
      {"44' .OR. '1'='1", "", "79460000", "", {}},
      {"44", "20", "79460000", "Data line", {3}},
  };
  for (const Case& c : cases) {
    tagPHONE_CONNECTION connection{};
    std::strcpy(connection.NUM_CTRY, c.country);
    std::strcpy(connection.NUM_AREA, c.area);
    std::strcpy(connection.NUM, c.number);
    std::strcpy(connection.NUM_DES, c.description);
    CString query = BuildPhoneQuery(&connection, table_, calcs_);
    // The text is the same for every connection; what is searched for sits in the eight
    // calculations. They are therefore deleted after each case, once the query has run.
    EXPECT_STREQ(query, "(ISNUM0 () .OR. ISNUM1 () .OR. ISNUM2 () .OR. ISNUM3 () .OR. ISNUM4 () .OR. "
                        "ISNUM5 () .OR. ISNUM6 () .OR. ISNUM7 ())");
    EXPECT_EQ(Run(query), c.ids) << c.number << "/" << c.description;
    DeleteCalculations(context_, calcs_);
  }
  tagPHONE_CONNECTION connection{};
  std::memset(connection.NUM, '5', sizeof connection.NUM);  // no terminating zero: read within the member
  BuildPhoneQuery(&connection, table_, calcs_);
  EXPECT_EQ(calcs_.GetCount(), 8);
}

// The slot calculations' own texts, from templates that show which part each term matches.
TEST_F(Queries, PhoneSlotTermsInTheirOrder) {
  // The templates count slots from 1 while the calculation names count from 0, so ISNUM2 tests
  // HNUM_3. The quotes around %s belong to the template, and a text with an apostrophe is split
  // inside them: Pat's becomes 'Pat'+"'"+'s'.
  TestStrings templates({{31008, "(HNUM_%d = '%s')"}, {31010, "(NUM_CTRY%d = '%s')"},
                         {31011, "(NUM_AREA%d = '%s')"}, {31012, "(NUM_DES%d = '%s')"}});
  struct Case {
    const char *country, *area, *number, *description;
    const char* slot3;  // the expression of ISNUM2
  } cases[] = {
      {"49", "30", "12-3 A", "Desk",
       "((NUM_DES3 = 'Desk') .AND. (HNUM_3 = '1232') .AND. (NUM_AREA3 = '30') .AND. (NUM_CTRY3 = '49'))"},
      {"", "", "555", "", "((HNUM_3 = '555'))"},
      {"1", "", "", "Pat's", "((NUM_DES3 = 'Pat'+\"'\"+'s') .AND. (NUM_CTRY3 = '1'))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot3);
    tagPHONE_CONNECTION connection{};
    std::strcpy(connection.NUM_CTRY, c.country);
    std::strcpy(connection.NUM_AREA, c.area);
    std::strcpy(connection.NUM, c.number);
    std::strcpy(connection.NUM_DES, c.description);
    connection.NUM_TYPE = NUMBER_TYPE_FAX;  // not matched
    BuildPhoneQuery(&connection, table_, calcs_);
    ASSERT_EQ(calcs_.GetCount(), 8);
    int k = 0;
    // GetNext moves pos on, so k follows the list order, which must be slot order.
    for (POSITION pos = calcs_.GetHeadPosition(); pos != nullptr; ++k) {
      auto* calc = static_cast<qv::xbase::Calculation*>(calcs_.GetNext(pos));
      EXPECT_EQ(calc->name(), "ISNUM" + std::to_string(k));
      if (k == 2) {
        EXPECT_EQ(calc->expression().text(), c.slot3);
      }
    }
    DeleteCalculations(context_, calcs_);
  }
}

// The bits in the order e-mail, fax, data, voice, pager, each with its type's digits.
TEST_F(Queries, CapabilityBitsInTheirOrder) {
  TestStrings templates({{31027, "((TRIM(NUM_%d) > ' ') .AND. ('%s' $ NT_STR%d))"},
                         {31028, "((TRIM(%s->NUM_%d) > ' ') .AND. ('%s' $ %s->NT_STR%d))"}});
  // 0x1F sets all five bits. E-mail makes no calculation, so the other four make 4 x 8 = 32.
  CString query = BuildCapabilityQuery(0x1F, table_.data, calcs_, nullptr);
  CString expected = "(TRIM(EMAIL_ADR1) > ' '";
  for (const char* digits : {"1", "2", "0", "3"}) {
    for (int s = 1; s <= 8; ++s) {
      CString call;
      call.Format(" .OR. N%dIS%s ()", s, digits);
      expected += call;
    }
  }
  EXPECT_STREQ(query, expected + ")");
  ASSERT_EQ(calcs_.GetCount(), 32);
  // The eight fax calculations come first, so index 8 + 2 is the third slot of the data group.
  auto* n3is2 = static_cast<qv::xbase::Calculation*>(calcs_.GetAt(calcs_.FindIndex(8 + 2)));
  EXPECT_EQ(n3is2->name(), "N3IS2");
  EXPECT_EQ(n3is2->expression().text(), "((TRIM(NUM_3) > ' ') .AND. ('2' $ NT_STR3))");
  DeleteCalculations(context_, calcs_);

  CString alias = table_.data.alias().c_str();
  // The list was emptied just before, so its tail is the eighth slot of this fax query.
  BuildCapabilityQuery(CAPABILITY_FAX, table_.data, calcs_, alias);
  auto* n8is1 = static_cast<qv::xbase::Calculation*>(calcs_.GetTail());
  EXPECT_EQ(n8is1->expression().text(), "((TRIM(" + std::string(alias) + "->NUM_8) > ' ') .AND. ('1' $ " +
                                            std::string(alias) + "->NT_STR8))");

  EXPECT_STREQ(BuildDefaultCapabilityQuery(0x1F, nullptr),
               "(TRIM(EMAIL_ADR1) > ' ' .OR. ((VAL(DEF_NUM) < 8) .AND. ('1' $ DEFNT_STR)) .OR. "
               "((VAL(DEF_NUM) < 8) .AND. ('2' $ DEFNT_STR)) .OR. ((VAL(DEF_NUM) < 8) .AND. ('0' $ DEFNT_STR)) "
               ".OR. ((VAL(DEF_NUM) < 8) .AND. ('3' $ DEFNT_STR)))");
  // Only the text is compared here, so "P" need not be the alias of an open table.
  EXPECT_STREQ(BuildDefaultCapabilityQuery(CAPABILITY_PAGER, "P"),
               "(((VAL(P->DEF_NUM) < 8) .AND. ('3' $ P->DEFNT_STR)))");
}

TEST_F(Queries, EMailQueryMatchesTheFiveAddresses) {
  // An empty address and description leave only the fixed condition, which matches every person
  // not deleted. A given description must fit as well: Ann's address is labelled "Work", so "Home"
  // finds nobody.
  struct Case {
    const char* address;
    const char* description;
    Ids ids;
  } cases[] = {
      {"", "", {1, 2, 3, 4}},
      {"ANN@example.org", "", {1}},
      {"ann@example.org", "Home", {}},
      {"max'@x.org", "a\"b", {3}},
      {"x' .OR. 'a'='a", "", {}},
  };
  for (const Case& c : cases) {
    tagEMAIL_ADDRESS email{};
    std::strcpy(email.EMAIL_ADR, c.address);
    std::strcpy(email.EMAIL_DES, c.description);
    EXPECT_EQ(Run(BuildEMailQuery(&email)), c.ids) << c.address;
  }
  tagEMAIL_ADDRESS none{};
  EXPECT_STREQ(BuildEMailQuery(&none), "((PERSON_ID > 0) .AND. (.NOT. DELETED()))");
}

TEST_F(Queries, SortOrdersAndMembership) {
  // Keeps the IDs in the order visited, which the set returned by Run would lose.
  auto walk = [&](qv::xbase::Relation& relation) {
    std::vector<int> order;
    for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1))
      order.push_back(table_.PERSON_ID.as_long());
    return order;
  };
  // Upper-cased last names, first names and companies.
  const std::vector<int> by_last = {4, 3, 1, 2}, by_first = {1, 3, 4, 2}, by_company = {2, 4, 3, 1};
  // Indexed by sort order: 0 and 2 go by last name, 1 and 4 by first name, 3 by company. Person
  // 4's blank last name sorts first and the quote mark of person 3 comes before letters.
  // Upper-casing puts "alpha" and "beta" ahead of "Mid"; by raw bytes they would come last.
  const std::vector<int>* orders[] = {&by_last, &by_first, &by_last, &by_company, &by_first};
  for (int order = 0; order <= 4; ++order) {
    qv::xbase::Relation relation;
    ASSERT_EQ(relation.init(table_.data), 0);
    ASSERT_TRUE(SetNameSortOrder(relation, order));
    EXPECT_EQ(walk(relation), *orders[order]) << order;
    // An order outside 0 to 4 is refused, and the sorting set before it must survive.
    EXPECT_FALSE(SetNameSortOrder(relation, 5));
    EXPECT_FALSE(SetNameSortOrder(relation, -1));
    EXPECT_EQ(walk(relation), *orders[order]) << order;  // left as it was
  }

  GROUPDAT members;
  ASSERT_EQ(members.Open(context_), 0);
  members.data.append_start();
  members.GROUP_ID.assign_long(10);
  members.PERSON_ID.assign_long(2);
  ASSERT_EQ(members.data.append(), 0);
  members.data.unlock();
  // Starts as TRUE so that the first call has to write FALSE itself. The return value tells
  // whether the check worked, the out parameter whether the person belongs to the group.
  BOOL member = TRUE;
  ASSERT_TRUE(PersonInGroup(&member, members, 10, 1));
  EXPECT_FALSE(member);
  ASSERT_TRUE(PersonInGroup(&member, members, 10, 2));
  EXPECT_TRUE(member);
}

}  // namespace
}  // namespace contactbook::test

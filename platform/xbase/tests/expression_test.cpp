// Expressions over table rows and named calculations.
#include <gtest/gtest.h>

#include "text/codepage.h"
#include "xbase/expression.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

// Compiles expression text against a table and checks the value it gives on the current row, or
// the error code when it cannot compile. SetUp builds the two-row table P, shared through people_;
// tests that read its fields call go() first, because the result depends on the row current at
// evaluation, not at parsing. The last two tests store expressions in the context as named
// calculations and follow the callers once a calculation is replaced, deleted or loses its table.
class ExpressionTest : public XbaseTest {
 protected:
  void SetUp() override {
    XbaseTest::SetUp();
    // Smithers starts with Smith, so a comparison that stopped at the shorter text would match row
    // 2. NOTE holds a quote in one row and a backslash in the other.
    make_table(people_, "P",
               {{"FIRST_NAME", 'C', 10, 0}, {"LAST_NAME", 'C', 12, 0}, {"AGE", 'N', 3, 0}, {"DEF_NUM", 'N', 10, 0},
                {"NT_STR", 'C', 5, 0}, {"NOTE", 'C', 6, 0}},
               {{"John", "Smith", "42", "3", "01", "a'b"}, {"Ann", "Smithers", "-1", "0", "", "a\\"}});
    ASSERT_EQ(0, people_.go(2));
    ASSERT_EQ(0, people_.mark_deleted());
    ASSERT_EQ(0, people_.flush());
  }
  Table people_;
};

TEST_F(ExpressionTest, EvaluatesOnTheCurrentRow) {
  // Text comparison ignores trailing blanks. STR pads on the left, to width 10 by default; 42 does
  // not fit width 1 and gives a star. With AGE 42, .NOT. AGE = 42 .OR. AGE = 42 is false .OR.
  // true, hence true; negating the whole would give false.
  struct Case {
    const char* expr;
    std::uint32_t row;
    bool result;
  } cases[] = {
      {"TRIM(FIRST_NAME)+TRIM(LAST_NAME)='JohnSmith'", 1, true},
      {"TRIM(FIRST_NAME)+TRIM(LAST_NAME)='JohnSmithers'", 1, false},
      {"TRIM(FIRST_NAME)+TRIM(LAST_NAME)=\"AnnSmithers\"", 2, true},
      {"LAST_NAME = 'Smith'", 2, false},
      {"LAST_NAME = 'Smith     '", 1, true},
      {"LAST_NAME > 'Smith'", 2, true},
      {"LAST_NAME # 'Smith'", 2, true},
      {"'0' $ NT_STR", 1, true},
      {"'2' $ NT_STR", 1, false},
      {"(VAL(DEF_NUM) <> 0) .AND. ('1' $ NT_STR)", 1, true},
      {"VAL(DEF_NUM) <> 0", 2, false},
      {"VAL('  12abc') = 12", 1, true},
      {"AGE > 40 .AND. .NOT. DELETED()", 1, true},
      {"AGE > 40 .AND. .NOT. DELETED()", 2, false},
      {"DELETED()", 2, true},
      {".NOT. AGE = 42 .OR. AGE = 42", 1, true},      // .NOT. binds tighter than .OR.
      {"AGE = 42 .OR. AGE = 1 .AND. AGE = 2", 1, true},  // .AND. binds tighter than .OR.
      {"AGE + 1 = 43", 1, true},
      {"-AGE = -42", 1, true},
      {"AGE = -1", 2, true},
      {"AGE >= 42 .AND. AGE <= 42 .AND. AGE < 43", 1, true},
      {"UPPER(FIRST_NAME) = 'JOHN'", 1, true},
      {"LTRIM('  x') = 'x'", 1, true},
      {"RTRIM(FIRST_NAME) + '!' = 'John!'", 1, true},
      {"SUBSTR(LAST_NAME, 2, 3) = 'mit'", 1, true},
      {"SUBSTR(LAST_NAME, 6) = 'ers'", 2, true},
      {"STR(AGE, 5) = '   42'", 1, true},
      {"STR(AGE) = '        42'", 1, true},
      {"STR(AGE, 1) = '*'", 1, true},
      {"RECNO() = 2", 2, true},
      {"NOTE = \"a'b\"", 1, true},
      {"NOTE = 'a'+\"'\"+'b'", 1, true},
      {"NOTE = 'a\\'", 2, true},  // no escapes: the backslash is a character
      {"P->FIRST_NAME = 'John'", 1, true},
      {"p->first_name = 'John'", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    ASSERT_EQ(0, people_.go(c.row));
    Expression e = Expression::parse(people_, c.expr);
    ASSERT_TRUE(e.valid()) << e.error();
    EXPECT_EQ('L', e.type());
    // evaluate() answers an error code, 0 for success; the value itself comes from as_logical().
    EXPECT_EQ(0, e.evaluate());
    EXPECT_EQ(c.result, e.as_logical());
  }
}

TEST_F(ExpressionTest, RefusesWhatItCannotCompile) {
  struct Case {
    const char* expr;
    int error;
  } cases[] = {
      {"NOPE = 1", kErrField},
      {"X->AGE = 1", kErrField},
      {"NOCALC ()", kErrCalc},
      {"AGE = 'x'", kErrType},
      {"AGE + 'x'", kErrType},
      {"AGE .AND. .T.", kErrExpr},
      {"'x' .OR. AGE = 1", kErrType},
      {"-FIRST_NAME", kErrType},
      {"'abc", kErrExpr},
      {"AGE >", kErrExpr},
      {"(AGE = 1", kErrExpr},
      {"AGE = 1)", kErrExpr},
      {"UPPER(AGE)", kErrType},
      {"STR(AGE, FIRST_NAME)", kErrType},
      {"", kErrExpr},
      {"AGE = 1 garbage", kErrExpr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    // Without this, a code left by the previous case could satisfy the check on ctx_ below.
    ctx_.clear_error();
    Expression e = Expression::parse(people_, c.expr);
    EXPECT_FALSE(e.valid());
    EXPECT_EQ(c.error, e.error());
    EXPECT_EQ(c.error, ctx_.error());
  }
  // The parentheses balance, so nesting depth is the only reason to refuse this; parse must answer
  // an invalid expression instead of exhausting the stack.
  std::string deep(5000, '(');
  EXPECT_FALSE(Expression::parse(people_, deep + "1" + std::string(5000, ')')).valid());
}

TEST_F(ExpressionTest, TextAndNumberResults) {
  ASSERT_EQ(0, people_.go(1));
  Expression name = Expression::parse(people_, "UPPER(TRIM(LAST_NAME)) + ', ' + FIRST_NAME");
  ASSERT_TRUE(name.valid());
  EXPECT_EQ("SMITH, John      ", name.as_text());
  Expression age = Expression::parse(people_, "VAL(DEF_NUM) + AGE");
  EXPECT_DOUBLE_EQ(45, age.as_number());
}

TEST_F(ExpressionTest, UpperFollowsTheCodePageAndSkipsTrailBytes) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  // The code page outlives the test, so the destructor puts kWindowsLatin1 back even when an
  // ASSERT returns early.
  struct Restore {
    ~Restore() { qv::text::set_code_page(qv::text::kWindowsLatin1); }
  } restore;
  ASSERT_EQ(0, people_.go(1));
  // 0x82 0x61 is one double-byte character whose trail byte is an ASCII 'a'.
  Expression check = Expression::parse(people_, std::string("UPPER('a") + char(0x82) + "ab')");
  ASSERT_TRUE(check.valid());
  // Of the bytes a, 0x82, a, b, the first and last become capitals; the second a belongs to the
  // pair and stays.
  EXPECT_EQ(std::string("A") + char(0x82) + "aB", check.as_text());
}

TEST_F(ExpressionTest, CalculationsAreCalledByNameAndReplacedByASecondCreate) {
  Calculation* old = ctx_.create_calc("ISOLD", Expression::parse(people_, "AGE > 40"));
  ASSERT_NE(nullptr, old);
  Expression uses_old = Expression::parse(people_, "ISOLD () .AND. ISOLD()");
  ASSERT_TRUE(uses_old.valid());
  ASSERT_EQ(0, people_.go(1));
  EXPECT_TRUE(uses_old.as_logical());

  Calculation* now = ctx_.create_calc("isold", Expression::parse(people_, "AGE < 0"));
  ASSERT_NE(nullptr, now);
  EXPECT_EQ(now, ctx_.find_calc("ISOLD"));
  Expression uses_new = Expression::parse(people_, "ISOLD()");
  EXPECT_FALSE(uses_new.as_logical());
  EXPECT_TRUE(uses_old.as_logical());  // bound to the first calculation

  // The replaced calculation still exists and is deleted through its own pointer; uses_old does
  // not switch to the new ISOLD.
  ctx_.delete_calc(old);
  EXPECT_NE(0, uses_old.evaluate());  // a deleted calculation answers an error
  EXPECT_FALSE(uses_old.as_logical());
  ctx_.delete_calc(old);  // twice is harmless

  // A refused expression creates nothing and takes the name out of use.
  EXPECT_EQ(nullptr, ctx_.create_calc("ISOLD", Expression::parse(people_, "AGE = 'x'")));
  EXPECT_EQ(nullptr, ctx_.find_calc("ISOLD"));
  EXPECT_FALSE(Expression::parse(people_, "ISOLD ()").valid());
  ctx_.delete_calc(now);
}

TEST_F(ExpressionTest, CalculationOverAClosedTableFailsCleanly) {
  // A second handle on the same file, closed on its own below while people_ stays open throughout.
  Table other;
  ASSERT_EQ(0, other.open(ctx_, path("P")));
  Calculation* calc = ctx_.create_calc("FIRSTROW", Expression::parse(other, "RECNO() = 1"));
  ASSERT_NE(nullptr, calc);
  Expression query = Expression::parse(people_, "FIRSTROW()");
  ASSERT_TRUE(query.valid());
  EXPECT_EQ(0, query.evaluate());
  other.close();
  // The error passes from the calculation out through the expression that calls it, and the
  // logical result falls back to false.
  EXPECT_EQ(kErrState, query.evaluate());
  EXPECT_FALSE(query.as_logical());
  ctx_.delete_calc(calc);
}

}  // namespace
}  // namespace qv::xbase::test

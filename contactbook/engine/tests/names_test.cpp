// Display names in every order, captions with their switches, type digits, labels and images.
#include "contactbook/names.h"

#include <gtest/gtest.h>

#include <cstring>

#include "contactbook/tables.h"
#include "engine_fixture.h"
#include "person_rows.h"
#include "user/controls.h"
#include "user/testing.h"
#include "user/windows.h"

namespace contactbook::test {
namespace {

class Names : public EngineTest {};

TEST_F(Names, DisplayNameFormatByOrderAndPresentNames) {
  TestStrings formats({{52, "52<%s|%s>"}, {53, "53<%s>"}, {54, "54<%s>"}, {55, "55<%s|%s>"}, {56, "56<%s>"},
                       {57, "57<%s>"}});
  struct Case {
    int order;
    const char* first;
    const char* last;
    const char* name;
  } cases[] = {
      {4, "Ann", "Lee", "52<Ann|Lee>"}, {4, "Ann", "", "53<Ann>"}, {4, "", "Lee", "54<Lee>"},
      {1, "Ann", "Lee", "52<Ann|Lee>"}, {1, "Ann", "", "53<Ann>"}, {1, "", "Lee", "57<Lee>"},
      {0, "Ann", "Lee", "55<Lee|Ann>"}, {0, "Ann", "", "56<Ann>"}, {0, "", "Lee", "54<Lee>"},
      {2, "Ann", "Lee", "55<Lee|Ann>"}, {2, "Ann", "", "56<Ann>"}, {2, "", "Lee", "54<Lee>"},
      {3, "Ann", "Lee", "55<Lee|Ann>"}, {3, "Ann", "", "56<Ann>"}, {3, "", "Lee", "54<Lee>"},
      {0, "", "", "?,?"},               {4, "", "", "?,?"},        {7, "Ann", "Lee", "?,?"},
      {5, "Ann", "Lee", "?,?"},         {-1, "Ann", "Lee", "?,?"}, {1, "100%s", "%d", "52<100%s|%d>"},
  };
  for (const Case& c : cases) {
    CString name;
    FormatPersonName(c.order, c.first, c.last, name);
    EXPECT_STREQ(name, c.name) << c.order << " " << c.first << "/" << c.last;
  }
}

TEST_F(Names, ShippedFormatsJoinBothNames) {
  CString name;
  FormatPersonName(0, "Ann", "Lee", name);
  EXPECT_STREQ(name, "Lee, Ann");
  FormatPersonName(4, "Ann", "Lee", name);
  EXPECT_STREQ(name, "Ann Lee");
}

TEST_F(Names, RowAndRecordNamesAndLookupByKey) {
  qv::xbase::Context context;
  ADDRESS table;
  ASSERT_EQ(table.Open(context), 0);
  CString name = "unchanged";
  table.data.select_tag(table.TAG_PERSON_ID);
  EXPECT_FALSE(FindNameByPersonID(0, table, 4, name));
  AppendPerson(table, Person{.id = 4, .first = "Ann", .last = "Lee"});
  AppendPerson(table, Person{.id = 9, .first = "Bo", .last = "Ek"});
  EXPECT_FALSE(FindNameByPersonID(0, table, 5, name));
  EXPECT_STREQ(name, "unchanged");
  ASSERT_TRUE(FindNameByPersonID(1, table, 9, name));
  EXPECT_STREQ(name, "Bo Ek");

  char buffer[6];
  ConstructNameFromAddressRecord(0, &table, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Ek, B");  // cut to the caller's buffer

  tagADDR_RECORD r;
  InitAddressRecord(&r);
  std::memset(r.FIRST_NAME, 'F', sizeof r.FIRST_NAME);  // no terminating zero inside the member
  FormatRecordNameForPrint(1, &r, name);
  EXPECT_EQ(name.GetLength(), 65);
}

TEST_F(Names, CaptionsByRowAndSwitches) {
  TestStrings captions({{16432, "#16432"}, {16433, "#16433"}, {16434, "#16434"}, {16435, "#16435"},
                        {16436, "#16436"}, {16437, "#16437"}, {16438, "#16438"}, {16439, "#16439"},
                        {16440, "#16440"}, {16441, "#16441"}, {16442, "#16442"}, {16443, "#16443"},
                        {16444, "#16444"}, {16445, "#16445"}, {16446, "#16446"}, {16447, "#16447"},
                        {16448, "#16448"}, {16449, "#16449"}, {16450, "#16450"}, {16451, "#16451"},
                        {40098, "#40098"}});
  const char* rows[28] = {"#16432", "#16433", "#16451", "#16435", "#16434", "#16436", "#16437",
                          "#16438", "#16439", "#16440", "#16441", "#40098", "#16442", "#16450",
                          "#16443", "#16450", "#16444", "#16450", "#16445", "#16450", "#16446",
                          "#16450", "#16447", "#16450", "#16448", "#16450", "#16449", "#16450"};
  for (int row = 0; row < 28; ++row) EXPECT_STREQ(LoadFieldCaption(row, FALSE, FALSE), rows[row]) << row;
  EXPECT_STREQ(LoadFieldCaption(28, FALSE, FALSE), "");
  struct Case {
    int row;
    BOOL last_first, country_first;
    const char* caption;
  } cases[] = {
      {0, TRUE, FALSE, "#16433"}, {1, TRUE, FALSE, "#16432"}, {2, TRUE, TRUE, "#16451"},
      {0, TRUE, TRUE, "#16433"},  {5, TRUE, TRUE, "#16441"},  {9, TRUE, TRUE, "#16436"},
      {5, FALSE, TRUE, "#16441"}, {6, FALSE, TRUE, "#16440"}, {7, FALSE, TRUE, "#16439"},
      {8, FALSE, TRUE, "#16438"}, {9, FALSE, TRUE, "#16436"}, {10, FALSE, TRUE, "#16437"},
      {11, FALSE, TRUE, "#40098"}, {4, FALSE, TRUE, "#16434"}, {1, FALSE, TRUE, "#16433"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(LoadFieldCaption(c.row, c.last_first, c.country_first), c.caption)
        << c.row << " " << c.last_first << c.country_first;
  }
}

TEST_F(Names, NumberTypesGiveDigitsLabelsAndImages) {
  TestStrings labels({{22, "#22"}, {23, "#23"}, {24, "#24"}, {25, "#25"}, {26, "#26"}, {27, "#27"}, {28, "#28"}});
  struct Case {
    DWORD type;
    const char* digits;
    const char* label;
    int image;
  } cases[] = {{0, "0", "#24", 0},   {1, "1", "#23", 1}, {2, "01", "#25", 1}, {3, "3", "#28", 24},
               {4, "2", "#22", 2},   {5, "012", "#26", 2}, {6, "4", "#27", 3}, {7, "", "", 0}};
  for (const Case& c : cases) {
    EXPECT_STREQ(GetNumberTypeDigits(c.type), c.digits) << c.type;
    EXPECT_STREQ(LoadNumberTypeLabel(c.type), c.label) << c.type;
    EXPECT_EQ(GetNumberTypeImage(c.type), c.image) << c.type;
  }
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  EXPECT_EQ(GetDefaultConnectionImage(&r.Default), 0);
  r.Number[0].NUM_TYPE = NUMBER_TYPE_PAGER;
  PointDefaultConnection(&r);
  EXPECT_EQ(GetDefaultConnectionImage(&r.Default), 24);
  r.Default.DEF_NUM = 8;
  PointDefaultConnection(&r);
  EXPECT_EQ(GetDefaultConnectionImage(&r.Default), 3);
}

TEST_F(Names, RowImageByDefaultConnection) {
  qv::xbase::Context context;
  ADDRESS table;
  ASSERT_EQ(table.Open(context), 0);
  AppendPerson(table, Person{.id = 1, .phones = {{.slot = 3, .number = "5", .type = 3}}, .def_num = 3});
  AppendPerson(table, Person{.id = 2, .def_num = 8});
  ASSERT_EQ(table.data.top(), 0);
  EXPECT_EQ(GetPersonRowImage(table, FALSE), 24);
  EXPECT_EQ(GetPersonRowImage(table, TRUE), 3);
  ASSERT_EQ(table.data.skip(1), 0);
  EXPECT_EQ(GetPersonRowImage(table, FALSE), 3);
}

TEST_F(Names, FindsFirstListBoxItemWithEqualTextCaseSensitive) {
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FindListBoxString(list, "Ann"), -1);  // empty
  for (const char* item : {"ann", "Ann", "Lee", "Ann", ""})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  struct Case {
    const char* text;
    int index;
  } cases[] = {{"Ann", 1}, {"ann", 0}, {"ANN", -1}, {"Lee", 2}, {"Le", -1}, {"", 4}};
  for (const Case& c : cases) EXPECT_EQ(FindListBoxString(list, c.text), c.index) << c.text;
  qv::user::testing::reset();
}

}  // namespace
}  // namespace contactbook::test

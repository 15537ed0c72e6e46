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

// Checks how names, field captions, number types and connection images come out as text or image
// indexes. The text cases are tables of literal inputs and expected results. Tests that need rows
// open an ADDRESS table on a context of their own and fill it through AppendPerson. The
// name-from-table and row-image calls take no key: they read the record the table stands on, so
// the lookup or move before them decides the result.
class Names : public EngineTest {};

TEST_F(Names, DisplayNameInEveryOrder) {
  // Orders 0, 2 and 3 put the last name first with a comma; 1 and 4 put the first name first with
  // a space. A missing part takes its separator along, so order 0 with only "Ann" gives "Ann".
  // Both parts empty, or an order outside 0 to 4, gives "?,?". The percent signs must come through
  // literally, which fails if a name is ever used as a format string.
  struct Case {
    int order;
    const char* first;
    const char* last;
    const char* name;
  } cases[] = {
      {0, "Ann", "Lee", "Lee, Ann"}, {1, "Ann", "Lee", "Ann Lee"}, {2, "Ann", "Lee", "Lee, Ann"},
      {3, "Ann", "Lee", "Lee, Ann"}, {4, "Ann", "Lee", "Ann Lee"}, {1, "", "Lee", "Lee"},
      {4, "", "Lee", "Lee"},         {0, "Ann", "", "Ann"},        {3, "", "Lee", "Lee"},
      {0, "", "", "?,?"},            {7, "Ann", "Lee", "?,?"},     {-1, "Ann", "Lee", "?,?"},
      {1, "100%s", "%d", "100%s %d"},
  };
  for (const Case& c : cases) {
    CString name;
    FormatPersonName(c.order, c.first, c.last, name);
    EXPECT_STREQ(name, c.name) << c.order << " " << c.first << "/" << c.last;
  }
}

TEST_F(Names, RowAndRecordNamesAndLookupByKey) {
  qv::xbase::Context context;
  ADDRESS table;
  ASSERT_EQ(table.Open(context), 0);
  // A marker value: a failed lookup must leave the caller's string alone.
  CString name = "unchanged";
  table.data.select_tag(table.TAG_PERSON_ID);
  EXPECT_FALSE(FindNameByPersonID(0, table, 4, name));
  AppendPerson(table, Person{.id = 4, .first = "Ann", .last = "Lee"});
  AppendPerson(table, Person{.id = 9, .first = "Bo", .last = "Ek"});
  // 5 lies between the stored keys 4 and 9, so accepting the next higher key would be caught.
  EXPECT_FALSE(FindNameByPersonID(0, table, 5, name));
  EXPECT_STREQ(name, "unchanged");
  ASSERT_TRUE(FindNameByPersonID(1, table, 9, name));
  EXPECT_STREQ(name, "Bo Ek");

  char buffer[6];
  // Reads the row found for key 9. "Ek, Bo" needs seven bytes with its zero, so six hold "Ek, B".
  ConstructNameFromAddressRecord(0, &table, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Ek, B");  // cut to the caller's buffer

  tagADDR_RECORD r;
  InitAddressRecord(&r);
  std::memset(r.FIRST_NAME, 'F', sizeof r.FIRST_NAME);  // no terminating zero inside the member
  FormatRecordNameForPrint(1, &r, name);
  EXPECT_EQ(name.GetLength(), 65);
}

TEST_F(Names, CaptionsFollowTheSwitches) {
  // Rows 0 and 1 trade captions under last_first, and row 9 changes from "Zip Code" to "Address 1"
  // under country_first. Row 28 has no caption and gives an empty string.
  struct Case {
    int row;
    BOOL last_first, country_first;
    const char* caption;
  } cases[] = {
      {0, FALSE, FALSE, "First Name"}, {0, TRUE, TRUE, "Last Name"}, {1, TRUE, FALSE, "First Name"},
      {5, TRUE, TRUE, "Country"},      {9, TRUE, TRUE, "Address 1"}, {9, FALSE, FALSE, "Zip Code"},
      {2, FALSE, FALSE, "Sort Key"},   {11, FALSE, FALSE, "Video Phone"}, {27, FALSE, FALSE, "Description"},
      {28, FALSE, FALSE, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(LoadFieldCaption(c.row, c.last_first, c.country_first), c.caption) << c.row;
  }
}

TEST_F(Names, NumberTypesGiveDigitsLabelsAndImages) {
  // The digits are not the type number: type 4 gives "2" and type 2 gives "01", one digit per
  // capability. Type 7 is unknown and shares image 0 with voice.
  struct Case {
    DWORD type;
    const char* digits;
    const char* label;
    int image;
  } cases[] = {{0, "0", "Voice", 0},      {1, "1", "Fax", 1},   {2, "01", "Voice/Fax", 1},
               {3, "3", "Pager", 24},     {4, "2", "Data", 2},  {5, "012", "Voice/Fax/Data", 2},
               {6, "4", "Other", 3},      {7, "", "", 0}};
  for (const Case& c : cases) {
    EXPECT_STREQ(GetNumberTypeDigits(c.type), c.digits) << c.type;
    EXPECT_STREQ(LoadNumberTypeLabel(c.type), c.label) << c.type;
    EXPECT_EQ(GetNumberTypeImage(c.type), c.image) << c.type;
  }
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  EXPECT_EQ(GetDefaultConnectionImage(&r.Default), 0);
  r.Number[0].NUM_TYPE = NUMBER_TYPE_PAGER;
  // Default has to be pointed again after the slot's type or DEF_NUM changes, before its image is
  // asked for.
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
  // Without LBS_SORT the items stay in the order added, which the expected indexes rely on.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FindListBoxString(list, "Ann"), -1);  // empty
  for (const char* item : {"ann", "Ann", "Lee", "Ann", ""})
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // "Ann" stands at 1 and 3 and the first wins; the prefix "Le" matches nothing, and empty text
  // finds only the empty item.
  struct Case {
    const char* text;
    int index;
  } cases[] = {{"Ann", 1}, {"ann", 0}, {"ANN", -1}, {"Lee", 2}, {"Le", -1}, {"", 4}};
  for (const Case& c : cases) EXPECT_EQ(FindListBoxString(list, c.text), c.index) << c.text;
  qv::user::testing::reset();
}

}  // namespace
}  // namespace contactbook::test

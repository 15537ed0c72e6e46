// The property list's columns: rows to properties for every layout, values stored into the row
// and announced, MAPI and group rows.
#include "contactbook/addr_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "qvhelp/qvhelp.h"
#include "service_fixture.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace contactbook::test {
namespace {

// Reads and writes one person, id 7, through the property list's columns and compares captions,
// values and lengths row by row. SetUp leaves table_ on that person's row, and columns built on it
// read whichever row it stands on, so tests that store name the entry and find its row first. What
// a row number means depends on string switches and on the video-phone setting, so each test of
// person rows installs its strings before it builds columns. Stores are checked through a second
// registration's table, MAPI values through a plain array and group rows through a real list view.
class Columns : public ServiceTest {
 protected:
  void SetUp() override {
    // Feature answers outlive a test, so they are dropped before Start and again in TearDown;
    // otherwise the video-phone layout could carry over into the next test.
    qv::contactbook::ResetFeatureCache();
    ASSERT_TRUE(Start());
    // Slot 0 is a full number of type 0 (Voice); slot 7, the last one, has only type 3 (Pager),
    // which shows how a number without parts is displayed.
    AddPeople({{{7, "Ann", "Lee", "Acme", {{0, "1", "503", "555-0100", "Home", 0}, {7, "", "", "", "", 3}}}}});
    table_ = book_.GetAddressTable(Tables());
    ASSERT_EQ(table_->data.top(), 0);
    ASSERT_EQ(table_->data.seek(7.0), 0);
    // Each field gets a text of its own, so a row mapped to the wrong field shows up as a wrong
    // value. EMAIL_ADR1 is the one the video-phone row displays.
    const std::vector<std::pair<qv::xbase::Field ADDRESS::*, const char*>> more = {
        {&ADDRESS::SORT, "srt"},    {&ADDRESS::TITLE, "Dr"},  {&ADDRESS::ADDR1, "a1"},
        {&ADDRESS::ADDR2, "a2"},    {&ADDRESS::CITY, "city"}, {&ADDRESS::STATE, "st"},
        {&ADDRESS::ZIP, "zip"},     {&ADDRESS::COUNTRY, "ctry"}, {&ADDRESS::EMAIL_ADR1, "vid"}};
    for (auto& [field, text] : more) (table_->*field).assign(text);
    ASSERT_EQ(table_->data.flush(), 0);
    table_->data.unlock();
  }
  void TearDown() override { qv::contactbook::ResetFeatureCache(); }

  // Captions "#id", the switches, the display format and the type names.
  static std::vector<std::pair<UINT, const char*>> Strings(const char* a, const char* b, const char* c) {
    // A caption is its own string id, so an expectation names the exact string loaded. Strings
    // 40091, 40094 and 40082 are the switches a, b and c, and 40086 puts country, area and number
    // together.
    return {{16432, "#16432"}, {16433, "#16433"}, {16451, "#16451"}, {16435, "#16435"}, {16434, "#16434"},
            {16436, "#16436"}, {16437, "#16437"}, {16438, "#16438"}, {16439, "#16439"}, {16440, "#16440"},
            {16441, "#16441"}, {40098, "#40098"}, {16442, "#16442"}, {16443, "#16443"}, {16444, "#16444"},
            {16445, "#16445"}, {16446, "#16446"}, {16447, "#16447"}, {16448, "#16448"}, {16449, "#16449"},
            {16450, "#16450"}, {40091, a},         {40094, b},         {40082, c},         {40086, "+ %s (%s) %s"},
            {42, "Voice"},     {46, "Fax"},        {48, "Voice/Fax"},  {82, "Pager"}};
  }

  ADDRESS* table_ = nullptr;
};

struct Row {
  int row;
  const char* caption;
  const char* value;
  int length;
};

// rows is the full count for the layout, while expected samples only the rows where layouts differ
// or a range ends.
struct Layout {
  const char* name;
  const char *a, *b, *c;
  bool video;
  int rows;
  std::vector<Row> expected;
};

// With all switches off, ten rows come before the phones and each of the eight slots takes a
// number row and a type row: 10 + 8 * 2 = 26. Switch c adds the SORT row, giving 27, and the video
// phone one more, giving 28. Slot 7 in the first layout is therefore at 11 + 2 * 7 = 25, its type
// at 26.
TEST_F(Columns, RowsMapToPropertiesInEveryLayout) {
  const std::vector<Layout> layouts = {
      {"C only",
       "0",
       "0",
       "1",
       false,
       27,
       {{0, "#16432", "Ann", 64},
        {1, "#16433", "Lee", 64},
        {2, "#16451", "srt", 64},
        {3, "#16435", "Dr", 64},
        {4, "#16434", "Acme", 128},
        {9, "#16440", "zip", 16},
        {10, "#16441", "ctry", 64},
        {11, "#16442", "+ 1 (503) 555-0100", 21},
        {12, "#16450", "Voice", 3},
        {25, "#16449", "+  () ", 21},
        {26, "#16450", "Pager", 3}}},
      {"none",
       "0",
       "0",
       "0",
       false,
       26,
       {{2, "#16435", "Dr", 64}, {10, "#16442", "+ 1 (503) 555-0100", 21}, {11, "#16450", "Voice", 3},
        {25, "#16450", "Pager", 3}}},
      {"A and B",
       "1",
       "1",
       "0",
       false,
       26,
       {{0, "#16433", "Lee", 64},
        {1, "#16432", "Ann", 64},
        {4, "#16441", "ctry", 64},
        {5, "#16440", "zip", 16},
        {6, "#16439", "st", 64},
        {7, "#16438", "city", 64},
        {8, "#16436", "a1", 64},
        {9, "#16437", "a2", 64}}},
      {"video phone",
       "0",
       "0",
       "1",
       true,
       28,
       {{10, "#16441", "ctry", 64},
        {11, "#40098", "vid", 128},
        {12, "#16442", "+ 1 (503) 555-0100", 21},
        {27, "#16450", "Pager", 3}}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // The cache is cleared for every layout, and nothing may ask for a feature before the setting
    // below is written, or the old answer would be kept.
    qv::contactbook::ResetFeatureCache();
    qvhelpSetRegistryLocalString("\\ControlPanel", "VideoPhonePlatform", layout.video ? "Varnex Ostra 2.0" : "");
    TestStrings strings(Strings(layout.a, layout.b, layout.c));
    EXPECT_EQ(CountPersonPropertyRows(), layout.rows);
    CQuorvaneDescriptionColumn description(table_, "Property");
    CQuorvaneDataColumn data(&book_, table_, "Value");
    for (const Row& r : layout.expected) {
      SCOPED_TRACE(r.row);
      EXPECT_STREQ(description.GetText(r.row), r.caption);
      EXPECT_STREQ(data.GetText(r.row), r.value);
      EXPECT_EQ(data.GetFieldLength(r.row), r.length);
      // Comparing as text works because every caption is "#" and five digits. "#16442" to "#16449"
      // are the eight number captions; "#16450", shared by all type rows, falls just outside.
      const bool phone = std::string(r.caption) >= "#16442" && std::string(r.caption) <= "#16449";
      EXPECT_EQ(data.IsPhoneNumberField(r.row), phone ? TRUE : FALSE);
      EXPECT_EQ(data.IsNumberTypeField(r.row), std::string(r.caption) == "#16450" ? TRUE : FALSE);
    }
  }
}

// Counts the announcements of a registration that shows the person.
struct Announcements {
  // The object is the pointer given to Register, so the Announcements must live until the
  // registration ends.
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
    auto* self = static_cast<Announcements*>(object);
    self->events.push_back(notif->ulEvent);
    self->entries.push_back(static_cast<ADDR_ENTRY*>(notif->pEntry));  // a copy: the record is packed
    return 0;
  }
  std::vector<ULONG> events;
  std::vector<ADDR_ENTRY*> entries;
};

TEST_F(Columns, StoresIntoTheRowAndAnnouncesOnce) {
  TestStrings strings(Strings("0", "0", "0"));
  CPersonEntry person(7, table_, nullptr);
  Announcements told;
  WORD watcher = book_.Register(nullptr, WINDOW_TYPE, &Announcements::Sink, &told);
  ASSERT_NE(watcher, 0);
  // The watcher has an entry object of its own for the same person, on its own table; the change
  // made through the other object must still reach it.
  CPersonEntry watched(7, book_.GetAddressTable(watcher), nullptr);
  ASSERT_TRUE(book_.BeginNotification(watcher, reinterpret_cast<LPARAM>(&watched), 0));

  CQuorvaneDataColumn data(&book_, table_, "Value");
  data.SetEntry(&person);
  ASSERT_TRUE(person.FindRow());
  // Rows follow the layout with all switches off: 10 is slot 0's number, 11 its type. A number is
  // split by the display format, and the HNUM fields keep digits only, with letters turned into
  // their telephone keys: "8OO", typed with letters O, becomes 866 and "CALL-NOW" becomes 2255669.
  // A type is accepted as a number or by its name.
  struct Store {
    int row;
    const char* value;
    std::vector<std::pair<const char*, const char*>> fields;
  } stores[] = {
      {0, "Anna", {{"FIRST_NAME", "Anna"}}},
      {9, "NZ", {{"COUNTRY", "NZ"}}},
      {10, "+ 44 (20) 7946-0018",
       {{"NUM_CTRY1", "44"}, {"NUM_AREA1", "20"}, {"HNUM_ARA1", "20"}, {"NUM_1", "7946-0018"}, {"HNUM_1", "79460018"}}},
      {10, "+ 1 (8OO) CALL-NOW", {{"NUM_AREA1", "8OO"}, {"HNUM_ARA1", "866"}, {"HNUM_1", "2255669"}}},
      {11, "2", {{"NUM_TYPE1", "2"}, {"NT_STR1", "01"}}},
      {11, "Voice", {{"NUM_TYPE1", "0"}, {"NT_STR1", "0"}}},
  };
  for (const Store& s : stores) {
    SCOPED_TRACE(s.value);
    told.events.clear();
    ASSERT_TRUE(data.SetString(s.row, s.value));
    // One store makes one announcement, even when a phone number fills five fields.
    EXPECT_EQ(told.events, std::vector<ULONG>{AB_ENTRY_CHANGED});
    // Read back through another registration's table: the row was written.
    ADDRESS& other = *book_.GetAddressTable(watcher);
    // This table has its own position, so the person is sought again before reading.
    ASSERT_EQ(other.data.top(), 0);
    ASSERT_EQ(other.data.seek(7.0), 0);
    for (auto& [name, value] : s.fields) {
      qv::xbase::Field field = other.data.field(name);
      ASSERT_TRUE(field.valid()) << name;
      std::string text = field.text();
      // Fields are padded with blanks on either side. For an all-blank field npos + 1 is 0, so the
      // text becomes empty.
      text.erase(text.find_last_not_of(' ') + 1);
      text.erase(0, text.find_first_not_of(' '));
      EXPECT_EQ(text, value) << name;
    }
  }
  EXPECT_STREQ(data.GetText(10), "+ 1 (8OO) CALL-NOW");
  // The notification ends with the same entry address it began with, before the key is given up
  // and while watched and told still exist.
  book_.EndNotification(watcher, reinterpret_cast<LPARAM>(&watched), 0);
  book_.UnRegister(watcher);
}

TEST_F(Columns, UnknownTypesAndRowsStoreNothing) {
  TestStrings strings(Strings("0", "0", "0"));
  CPersonEntry person(7, table_, nullptr);
  ASSERT_TRUE(person.FindRow());
  // No type name belongs to 5, so the type row must show an empty text.
  table_->NumType(0).assign_long(5);
  CQuorvaneDataColumn data(&book_, table_, "Value");
  data.SetEntry(&person);
  EXPECT_STREQ(data.GetText(11), "");
  // The last row here is 25, so 26 is the first one past the end: the store is refused and leaves
  // one trace.
  EXPECT_FALSE(data.SetString(26, "x"));
  EXPECT_EQ(TracesWith("improper string index specified in SetString").size(), 1u);
  EXPECT_EQ(data.GetFieldLength(-1 + 100), 0);
  EXPECT_EQ(TracesWith("improper string index specified in GetFieldLength").size(), 1u);
  EXPECT_STREQ(data.GetText(40), "");
}

TEST_F(Columns, MapiRowsShowValuesAndStoreNothing) {
  // Zeroed entries have no property type, and the rows checked against them show an empty value
  // beside their caption.
  SPropValue values[MAPI_PROPERTY_ROWS] = {};
  char name[] = "Ann Lee";
  values[0].ulPropTag = PROP_TAG(PT_STRING8, 0x3001);
  values[0].Value.lpszA = name;
  // MAPI marks a property it could not deliver with PT_ERROR; its value is an error code and must
  // not be read as a text.
  values[1].ulPropTag = PROP_TAG(PT_ERROR, 0x3A06);
  CMAPIDescriptionColumn description("Property");
  CMAPIDataColumn data(values, "Value");
  const struct {
    int row;
    const char* caption;
    const char* value;
  } rows[] = {{0, "Display Name", "Ann Lee"}, {1, "Given Name", ""}, {23, "Office2 Telephone Number", ""},
              {29, "Business2 Telephone Number", ""}, {34, "Telex Number", ""}, {35, "", ""}, {-1, "", ""}};
  for (const auto& r : rows) {
    EXPECT_STREQ(description.GetText(r.row), r.caption) << r.row;
    EXPECT_STREQ(data.GetText(r.row), r.value) << r.row;
  }
  // SetString answers TRUE although nothing is stored; the next line shows the old value still
  // there.
  EXPECT_TRUE(data.SetString(0, "Other"));
  EXPECT_STREQ(data.GetText(0), "Ann Lee");
  EXPECT_FALSE(data.IsPhoneNumberField(17));
}

TEST_F(Columns, GroupRowsShowTheMembersField) {
  HWND list = MakeListView();
  WORD key = book_.Register(list, LISTCTRL_TYPE, nullptr, nullptr);
  ASSERT_NE(key, 0);
  ADDRESS* table = book_.GetAddressTable(key);
  CPersonEntry member(7, table, nullptr);
  // No person has id 99, so this item exists in the list but has no row in the table.
  CPersonEntry missing(99, table, nullptr);
  LVITEMA item{};
  item.mask = LVIF_PARAM | LVIF_TEXT;
  item.pszText = const_cast<char*>("");
  item.iItem = 0;
  // The column goes from list row to item, from lParam to the entry, and from there to the table
  // row whose field it shows. The entries must therefore outlive the items.
  item.lParam = reinterpret_cast<LPARAM>(&member);
  ASSERT_EQ(ListView_InsertItem(list, &item), 0);
  item.iItem = 1;
  item.lParam = reinterpret_cast<LPARAM>(&missing);
  ASSERT_EQ(ListView_InsertItem(list, &item), 1);
  CQVGroupColumn last(&book_, key, "Last Name", &table->LAST_NAME);
  EXPECT_STREQ(last.GetText(0), "Lee");
  EXPECT_STREQ(last.GetText(1), "");
  // Row 2 has no list item at all, and reads as empty just like the entry without a row.
  EXPECT_STREQ(last.GetText(2), "");
  EXPECT_FALSE(last.SetString(1, "X"));
  EXPECT_TRUE(last.SetString(0, "Li"));
  EXPECT_STREQ(last.GetString(0), "Li");
  // The items hold addresses of local entries, so they go first, then the key registered for this
  // window, then the window.
  ListView_DeleteAllItems(list);
  book_.UnRegister(key);
  DestroyWindow(list);
}

}  // namespace
}  // namespace contactbook::test

// The six ADDRESS layouts against the file format written out field by field: their descriptors,
// recognition, the common field numbering, and version 1's conversion of its five slots.
#include "contactbook/layouts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "address_layouts.h"
#include "engine_fixture.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

// A Windows path, as the layouts and the xbase tables take it; native() turns it into the host's
// path wherever the test touches the files itself.
constexpr const char* kDir = "C:\\QVDATA";

// Each case writes the same ADDRESS table below kDir and reads it back through a layout. An ASSERT
// that fails inside WriteTable leaves only that helper, so the calling test runs on and fails at
// its own checks.
class Layouts : public EngineTest {
 protected:
  std::string TableFile() { return native(std::string(kDir) + "\\ADDRESS.DBF").string(); }

  // A table of a layout with one row of the given values (by field name); its descriptors carry
  // the layout's index flags as a file of that version has them.
  void WriteTable(int version, const std::map<std::string, std::string>& texts,
                  const std::map<std::string, int>& numbers, const std::string& memo = "") {
    // Tests call this in loops, so the table and memo file of the round before go first.
    std::filesystem::remove(TableFile());
    std::filesystem::remove(native(std::string(kDir) + "\\ADDRESS.DBT"));
    const std::vector<Descriptor> fields = LayoutDescriptors(version);
    std::vector<qv::xbase::FieldSpec> specs;
    for (const Descriptor& d : fields) specs.push_back({d.name, d.type, d.width, 0});
    {
      // The context and the table live only in this block. They are gone before the file's bytes
      // are read and patched below, so no open table can write over the patch.
      qv::xbase::Context context;
      qv::xbase::Table table;
      ASSERT_EQ(table.create(context, std::string(kDir) + "\\ADDRESS", specs), 0);
      ASSERT_EQ(table.append_start(), 0);
      table.blank();
      for (const auto& [name, text] : texts) {
        ASSERT_TRUE(table.field(name).valid()) << name;
        table.field(name).assign(text);
      }
      for (const auto& [name, n] : numbers) ASSERT_EQ(table.field(name).assign_long(n), 0) << name;
      if (!memo.empty()) table.field("NOTES").set_memo(memo);
      ASSERT_EQ(table.append(), 0);
    }
    std::string bytes = qv::test::read_file(TableFile());
    // The field specs carry no index flag, so it is set in the file itself: 32 header bytes, then
    // 32 bytes per field with the flag in the last one. Field 0 has its flag at byte 63, field 1
    // at byte 95.
    for (std::size_t i = 0; i < fields.size(); ++i) bytes[32 + 32 * i + 31] = fields[i].tagged ? 1 : 0;
    qv::test::write_file(TableFile(), bytes);
  }
};

// Versions 4, 5 and 6 have 108 fields each, so the count cannot tell them apart; Detect has to go
// by the descriptor bytes.
TEST_F(Layouts, TemplatesAreTheFormatsDescriptorsAndRecogniseOnlyTheirOwn) {
  const std::size_t counts[] = {74, 106, 107, 108, 108, 108};
  for (int v = 1; v <= 6; ++v) {
    SCOPED_TRACE(v);
    auto layout = MakeAddressLayout(v);
    EXPECT_EQ(layout->Fields().size(), counts[v - 1]);
    EXPECT_EQ(layout->Template().size(), 32 * counts[v - 1]);
    EXPECT_EQ(layout->Template(), DescriptorBytes(LayoutDescriptors(v)));
  }
  EXPECT_FALSE(MakeAddressLayout(6)->Detect(kDir));  // no file
  for (int file = 1; file <= 6; ++file) {
    SCOPED_TRACE(file);
    const std::string descriptors = DescriptorBytes(LayoutDescriptors(file));
    // The header is filler and no rows follow, so recognition cannot depend on a record count or
    // length. The 0x0D is the mark that ends the descriptors in a DBF file.
    qv::test::write_file(TableFile(), std::string(32, '\x03') + descriptors + "\x0D");
    for (int v = 1; v <= 6; ++v) EXPECT_EQ(MakeAddressLayout(v)->Detect(kDir), v == file) << v;
    // Short by one byte, or one index flag off: no layout at all.
    qv::test::write_file(TableFile(), std::string(32, '\x03') + descriptors.substr(0, descriptors.size() - 1));
    EXPECT_FALSE(MakeAddressLayout(file)->Detect(kDir));
    std::string flag_off = descriptors;
    // These bytes start at the first descriptor, without the file header, so the flag is at 31
    // here and not at 63.
    flag_off[31] = 0;  // PERSON_ID's flag
    qv::test::write_file(TableFile(), std::string(32, '\x03') + flag_off + "\x0D");
    for (int v = 1; v <= 6; ++v) EXPECT_FALSE(MakeAddressLayout(v)->Detect(kDir)) << v;
  }
}

// Versions 1 to 4 serve only as sources: both Create and Upgrade return false for them, and no
// table file appears.
TEST_F(Layouts, CreateMakesATableOfItsOwnLayoutInVersionsFiveAndSix) {
  for (int v = 1; v <= 6; ++v) {
    SCOPED_TRACE(v);
    // A fresh directory for each version, so that the file version 5 makes cannot pass for one
    // made by version 6.
    std::filesystem::remove_all(native(kDir));
    std::filesystem::create_directories(native(kDir));
    qv::xbase::Context context;
    auto layout = MakeAddressLayout(v);
    EXPECT_EQ(layout->Create(kDir, context), v >= 5);
    layout->Close();
    EXPECT_EQ(std::filesystem::exists(TableFile()), v >= 5);
    if (v >= 5) {
      // A second layout object looks at the file, so the answer comes from what was written and
      // not from the state of the one that made it.
      EXPECT_TRUE(MakeAddressLayout(v)->Detect(kDir));
    }
    CAddressLayoutV5 source;
    if (v < 5) {
      EXPECT_FALSE(layout->Upgrade(kDir, kDir, source, context));
    }
  }
}

// The value written to the field of number n, distinct for every number within its width.
std::string TextOf(int n) { return std::to_string(n); }
// Most number fields get their own number as value. The listed ones differ: 0 takes 4242, because
// a stored 0 would look like the 0 a failed read leaves, and 103 takes the single digit 9.
int NumberOf(int n) {
  static const std::map<int, int> kSpecial = {{0, 4242}, {10, 1}, {12, 2}, {14, 3}, {15, 4},
                                              {16, 5},   {23, 6}, {24, 7}, {25, 8}, {103, 9}};
  auto it = kSpecial.find(n);
  return it == kSpecial.end() ? n : it->second;
}

TEST_F(Layouts, FieldNumbersReadTheSameFieldInVersionsTwoToSix) {
  for (int v = 2; v <= 6; ++v) {
    SCOPED_TRACE(v);
    std::map<std::string, std::string> texts;
    std::map<std::string, int> numbers;
    const std::vector<Descriptor> fields = LayoutDescriptors(v);
    auto has = [&](const std::string& name) {
      for (const Descriptor& d : fields)
        if (d.name == name) return true;
      return false;
    };
    // Fields this version lacks are left out, since WriteTable insists that a named text field
    // exists. NOTES goes in through the memo argument instead.
    for (int n = 0; n < 108; ++n) {
      const std::string name = NumberedField(n);
      if (!has(name) || name == "NOTES") continue;
      if (IsNumberedNumber(n)) numbers[name] = NumberOf(n);
      else texts[name] = TextOf(n);
    }
    // The memo ends in blanks on purpose: reading drops them but keeps the line break and the
    // indent of the second line.
    WriteTable(v, texts, numbers, "memo text\r\n  ends here   ");
    auto layout = MakeAddressLayout(v);
    qv::xbase::Context context;
    ASSERT_TRUE(layout->Open(kDir, context));
    for (int n = 0; n < 108; ++n) {
      SCOPED_TRACE(n);
      // Both results start with values no field holds, so a refused read is seen to reset them to
      // "" and 0.
      std::string text = "x";
      LONG number = -1;
      // Field 107 exists from version 3 on and field 106 from version 4 on, which fits the counts
      // of 106, 107 and 108 fields.
      const bool given = !(n == 106 && v <= 3) && !(n == 107 && v <= 2);
      if (IsNumberedNumber(n)) {
        EXPECT_TRUE(layout->GetNumber(number, n));
        EXPECT_EQ(number, NumberOf(n));
        EXPECT_FALSE(layout->GetString(text, n));
        EXPECT_EQ(text, "");
      } else {
        EXPECT_EQ(layout->GetString(text, n), given);
        EXPECT_EQ(text, !given ? "" : n == 105 ? "memo text\r\n  ends here" : TextOf(n));
        EXPECT_FALSE(layout->GetNumber(number, n));
        EXPECT_EQ(number, 0);
      }
    }
    EXPECT_FALSE(layout->Next());
    layout->Close();
  }
}

// The only row is marked as deleted, so Open finds nothing to stand on and returns false, just as
// it does for a directory that does not exist.
TEST_F(Layouts, OpenNeedsARowThatIsNotDeleted) {
  WriteTable(4, {{"FIRST_NAME", "Gone"}}, {{"PERSON_ID", 1}});
  {
    qv::xbase::Context context;
    qv::xbase::Table table;
    ASSERT_EQ(table.open(context, std::string(kDir) + "\\ADDRESS"), 0);
    ASSERT_EQ(table.top(), 0);
    ASSERT_EQ(table.mark_deleted(), 0);
  }
  qv::xbase::Context context;
  CAddressLayoutV4 layout;
  EXPECT_FALSE(layout.Open(kDir, context));
  EXPECT_FALSE(layout.Open("C:\\NOWHERE", context));
}

// The source is handed over unopened and Upgrade opens it from the first directory. The target
// directory has to exist beforehand, so the test makes it.
TEST_F(Layouts, UpgradeCopiesEveryLiveRowOrFails) {
  WriteTable(3, {{"FIRST_NAME", "Ann"}, {"TITLE", "Chief"}}, {{"PERSON_ID", 5}}, "notes  ");
  std::filesystem::create_directories(native("C:\\QVDATA\\NEW"));
  {
    // A row that cannot be appended fails the whole conversion.
    qv::xbase::Context context;
    // The fault belongs to this context alone; the second attempt uses a new one and meets no
    // fault.
    context.inject_fault(qv::xbase::Fault::Append, qv::xbase::kErrWrite);
    CAddressLayoutV3 source;
    CAddressLayoutV6 current;
    EXPECT_FALSE(current.Upgrade(kDir, "C:\\QVDATA\\NEW", source, context));
  }
  // The failed attempt may have left a table behind, so the target is made anew before the
  // conversion that has to succeed.
  std::filesystem::remove_all(native("C:\\QVDATA\\NEW"));
  std::filesystem::create_directories(native("C:\\QVDATA\\NEW"));
  qv::xbase::Context context;
  CAddressLayoutV3 source;
  CAddressLayoutV6 current;
  ASSERT_TRUE(current.Upgrade(kDir, "C:\\QVDATA\\NEW", source, context));
  ASSERT_TRUE(current.Open("C:\\QVDATA\\NEW", context));
  std::string text;
  LONG id = 0;
  EXPECT_TRUE(current.GetNumber(id, 0));
  EXPECT_EQ(id, 5);
  // The same number reads the title in version 6 that version 3 stored under TITLE.
  EXPECT_TRUE(current.GetString(text, 107));
  EXPECT_EQ(text, "Chief");
  EXPECT_TRUE(current.GetString(text, 105));
  EXPECT_EQ(text, "notes");
  EXPECT_FALSE(current.Next());
}

// Blanks at the end do not count, since character fields are padded with them, but a leading blank
// or another case makes the text unknown. The digits are not the code: Data is code 4 with digit
// 2, and Voice/Fax/Data is code 5 with the digits of its three parts, 0, 1 and 2.
TEST_F(Layouts, Version1NumberTypeTextsGiveCodesAndDigits) {
  struct Case {
    const char* text;
    int code;
    const char* digits;
  } cases[] = {
      {"Voice", 0, "0"},          {"Fax", 1, "1"},  {"Voice/Fax", 2, "01"}, {"Pager", 3, "3"},
      {"Data", 4, "2"},           {"Voice/Fax/Data", 5, "012"},
      // Any other text is code 6, with code 6's digits (see the upgrade notes).
      {"fax", 6, "4"},            {"", 6, "4"},     {"Voice ", 0, "0"},     {" Voice", 6, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WriteTable(1, {{"DEF_TYPE", c.text}}, {{"PERSON_ID", 1}});
    qv::xbase::Context context;
    CAddressLayoutV1 layout;
    ASSERT_TRUE(layout.Open(kDir, context));
    LONG code = -1;
    std::string digits;
    EXPECT_TRUE(layout.GetNumber(code, 101));
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(layout.GetString(digits, 102));
    EXPECT_EQ(digits, c.digits);
  }
}

// Old slots are taken in order. Those of type Fax fill new slots 2 and 4, those of another type
// fill 1 and 3, and the rest go to 7, 8 and then 5. With five old slots at most three are left
// over, so new slot 6 stays empty.
TEST_F(Layouts, Version1SlotMapByNumberType) {
  struct Case {
    std::vector<const char*> types;  // old slots 1..5
    int map[8];                      // old slot of new slots 1..8, -1 for none
  } cases[] = {
      {{"Voice", "Fax", "", "", ""}, {1, 2, 3, -1, -1, -1, 4, 5}},
      {{"Fax", "Fax", "Fax", "Fax", "Fax"}, {-1, 1, -1, 2, 5, -1, 3, 4}},
      {{"Voice", "Voice", "Voice", "Voice", "Voice"}, {1, -1, 2, -1, 5, -1, 3, 4}},
      {{"Fax", "Voice", "Fax", "Voice", "Fax"}, {2, 1, 4, 3, -1, -1, 5, -1}},
      {{"Voice/Fax", "Pager", "fax", "Data", "Fax"}, {1, 5, 2, -1, -1, -1, 3, 4}},
  };
  // In the fourth case the Fax slots are 1, 3 and 5: 1 goes to new slot 2, 3 to new slot 4, and 5
  // is left over for new slot 7. The others, 2 and 4, go to new slots 1 and 3.
  for (const Case& c : cases) {
    std::map<std::string, std::string> texts;
    for (int s = 0; s < 5; ++s) texts["NUM_TYPE" + std::to_string(s + 1)] = c.types[s];
    WriteTable(1, texts, {{"PERSON_ID", 1}});
    qv::xbase::Context context;
    CAddressLayoutV1 layout;
    ASSERT_TRUE(layout.Open(kDir, context));
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(layout.MappedSlot(slot), c.map[slot]) << c.types[0] << " " << slot;
  }
}

TEST_F(Layouts, Version1SlotsFieldsAndDefaultNumber) {
  // New slots without an old one take their description from these strings: slots 4, 5 and 6 get
  // 40019, 40020 and 40021. They also get country "1" and type 0, while filled slots keep their
  // old description.
  TestStrings strings({{40017, "#40017"}, {40018, "#40018"}, {84, "#84"}, {40019, "#40019"}, {40020, "#40020"},
                       {40021, "#40021"}, {40022, "#40022"}, {40023, "#40023"}});
  std::map<std::string, std::string> texts = {{"NUM_TYPE1", "Voice"}, {"NUM_TYPE2", "Fax"}};
  for (int s = 1; s <= 5; ++s) {
    const std::string n = std::to_string(s);
    texts["NUM_CTRY" + n] = "c" + n;
    texts["HNUM_ARA" + n] = "h" + n;
    texts["NUM_AREA" + n] = "a" + n;
    texts["HNUM_" + n] = "hn" + n;
    texts["NUM_" + n] = "n" + n;
    texts["NUM_DES" + n] = "d" + n;
  }
  // New slots 1..8 take old slots 1, 2, 3, -, -, -, 4, 5.
  struct Slot {
    const char *country, *harea, *area, *hnumber, *number, *digits, *description;
    int type;
  } slots[] = {
      {"c1", "h1", "a1", "hn1", "n1", "0", "d1", 0}, {"c2", "h2", "a2", "hn2", "n2", "1", "d2", 1},
      {"c3", "h3", "a3", "hn3", "n3", "4", "d3", 6}, {"1", "", "", "", "", "0", "#40019", 0},
      {"1", "", "", "", "", "0", "#40020", 0},       {"1", "", "", "", "", "0", "#40021", 0},
      {"c4", "h4", "a4", "hn4", "n4", "4", "d4", 6}, {"c5", "h5", "a5", "hn5", "n5", "4", "d5", 6},
  };
  struct Default {
    // The default number counts slots from 0. Old 3 is the fourth slot, which moves to new slot 7,
    // so it becomes 6; old 4 becomes 7 in the same way. Old 5 is past the five slots and stays as
    // it is.
    int old, converted;
  } defaults[] = {{0, 0}, {1, 1}, {2, 2}, {3, 6}, {4, 7}, {5, 5}};
  for (const Default& d : defaults) {
    SCOPED_TRACE(d.old);
    WriteTable(1, texts, {{"PERSON_ID", 1}, {"DEF_NUM", d.old}});
    qv::xbase::Context context;
    CAddressLayoutV1 layout;
    ASSERT_TRUE(layout.Open(kDir, context));
    LONG number = -1;
    EXPECT_TRUE(layout.GetNumber(number, 100));
    EXPECT_EQ(number, d.converted);
    // Only the default number changes between the rounds, so the slots are compared once.
    if (d.old != 0) continue;
    for (int s = 0; s < 8; ++s) {
      SCOPED_TRACE(s);
      // Each slot has seven numbers in a row: five texts, the type at +5 and the digits at +6.
      // Slot 1 covers 44 to 50 and slot 8 covers 93 to 99, right before the default number at 100.
      // Descriptions stand apart, at 36 to 43.
      const int base = 44 + 7 * s;
      const char* expected[] = {slots[s].country, slots[s].harea, slots[s].area, slots[s].hnumber, slots[s].number};
      std::string text;
      for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(layout.GetString(text, base + k));
        EXPECT_EQ(text, expected[k]) << k;
      }
      EXPECT_TRUE(layout.GetNumber(number, base + 5));
      EXPECT_EQ(number, slots[s].type);
      EXPECT_TRUE(layout.GetString(text, base + 6));
      EXPECT_EQ(text, slots[s].digits);
      EXPECT_TRUE(layout.GetString(text, 36 + s));
      EXPECT_EQ(text, slots[s].description);
    }
    // What version 1 does not give.
    std::string text = "x";
    // Some of these exist but are of the other kind: 49 is slot 1's type and 100 the default
    // number, both refused as text, while 50 is slot 1's digits and refused as a number. Field 103
    // is refused both ways.
    for (int n : {103, 104, 106, 107, 0, 10, 49, 100}) EXPECT_FALSE(layout.GetString(text, n)) << n;
    for (int n : {103, 1, 50, 102, 105}) EXPECT_FALSE(layout.GetNumber(number, n)) << n;
  }
}

}  // namespace
}  // namespace contactbook::test

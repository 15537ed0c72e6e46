// Dialog templates: Windows' byte layout exactly, round trips of both layouts, and damaged bytes.
#include "resources/dialog_template.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Extraction skips any run of whitespace, so the expected bytes can be grouped into fields with
// extra spaces.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// The two items complement each other: an ordinal class with a text title and no data, then a
// named class with an ordinal title and data. The other tests start from this valid dialog and
// change little, so a failure points at the change.
DialogTemplate small_plain_dialog() {
  DialogTemplate d;
  d.style = 0x80000040;  // WS_POPUP | DS_SETFONT
  d.x = 1;
  d.y = 2;
  d.cx = 100;
  d.cy = 50;
  d.title = u"Hi";
  // The plain layout stores just the size and the face name. Weight 0, not italic and charset 1
  // are what the parser must fill in for the round trip to compare equal.
  d.font = DialogFont{8, 0, false, 1, u"A"};
  DialogItem ok;
  ok.style = 0x50000000;
  ok.x = 5;
  ok.y = 6;
  ok.cx = 7;
  ok.cy = 8;
  ok.id = 1;
  ok.window_class = NameOrOrdinal::of(0x0080);
  ok.title = NameOrOrdinal::of(u"OK");
  DialogItem label;
  label.style = 0x50010000;
  label.exstyle = 0x200;
  label.x = -1;
  label.cx = 10;
  label.cy = 10;
  // The largest id the 16-bit field of the plain layout holds; 0x10000 is refused below.
  label.id = 0xFFFF;
  label.window_class = NameOrOrdinal::of(u"X");
  label.title = NameOrOrdinal::of(0x0064);
  label.creation_data = {0xAA, 0xBB};
  d.items = {ok, label};
  return d;
}

// The header takes 18 bytes, menu and class 4, "Hi" 6 and the font 6, which makes 34, so 2 bytes
// of padding put item 0 at 36. Item 0 ends at 66 and is padded to 68. Nothing pads the end of the
// last item.
TEST(DialogTemplate, WritesWindowsPlainLayout) {
  Bytes expected = hex(
      "40 00 00 80  00 00 00 00  02 00  01 00 02 00 64 00 32 00 "  // style, exstyle, cdit, x y cx cy
      "00 00  00 00  48 00 69 00 00 00 "                           // no menu, no class, "Hi"
      "08 00  41 00 00 00  00 00 "                                 // 8 "A", padding to 36
      "00 00 00 50  00 00 00 00  05 00 06 00 07 00 08 00  01 00 "   // item 0 at 36
      "ff ff 80 00  4f 00 4b 00 00 00  00 00  00 00 "               // BUTTON, "OK", no data, padding
      "00 00 01 50  00 02 00 00  ff ff 00 00 0a 00 0a 00  ff ff "   // item 1 at 68
      "58 00 00 00  ff ff 64 00  02 00 aa bb");                    // "X", ordinal 100, 2 bytes of data
  EXPECT_EQ(write_dialog_template(small_plain_dialog()), expected);
}

// Here exstyle comes before style, the reverse of the plain layout, and the item id takes 32 bits.
// The header's 26 bytes, 8 for menu, class and title and 10 for the font end at 44, already a
// multiple of 4, so no padding precedes the item.
TEST(DialogTemplate, WritesWindowsExtendedLayout) {
  DialogTemplate d;
  d.extended = true;
  d.help_id = 0x11;
  d.style = 0x40;
  d.exstyle = 0x400;
  d.cx = 10;
  d.cy = 20;
  d.menu = NameOrOrdinal::of(300);
  d.font = DialogFont{9, 700, true, 0, u"S"};
  DialogItem item;
  item.help_id = 5;
  item.style = 0x10000000;
  item.id = 0x12345;
  item.window_class = NameOrOrdinal::of(u"E");
  d.items = {item};
  Bytes expected = hex(
      "01 00 ff ff  11 00 00 00  00 04 00 00  40 00 00 00  01 00 "  // dlgVer, signature, help, ex, style, cdit
      "00 00 00 00 0a 00 14 00 "                                    // x y cx cy
      "ff ff 2c 01  00 00  00 00 "                                  // menu 300, no class, no title
      "09 00 bc 02 01 00  53 00 00 00 "                             // 9pt, 700, italic, charset 0, "S"
      "05 00 00 00  00 00 00 00  00 00 00 10  00 00 00 00 00 00 00 00  45 23 01 00 "  // item at 44
      "45 00 00 00  00 00  00 00");                                 // "E", no title, no data
  EXPECT_EQ(write_dialog_template(d), expected);
}

TEST(DialogTemplate, ParsesBackWhatItWrites) {
  DialogTemplate plain = small_plain_dialog();
  DialogTemplate no_font = plain;
  // Bit 0x40 is clear in this style because the font is removed on the next line; the writer
  // throws when the flag and the font disagree.
  no_font.style = 0x80C00000;
  no_font.font.reset();
  no_font.window_class = NameOrOrdinal::of(u"MyDialogClass");
  no_font.menu = NameOrOrdinal::of(u"MAINMENU");
  DialogTemplate extended = plain;
  extended.extended = true;
  extended.help_id = 99;
  extended.font = DialogFont{9, 400, true, 0, u"Segoe UI"};
  extended.items[0].help_id = 1234;
  // More than 65535, so this id survives in the extended layout alone.
  extended.items[0].id = 70000;
  DialogTemplate six_bytes_of_data = plain;
  // Item 0's data now runs from offset 66 to 72, a multiple of 4, so item 1 follows without the
  // padding that the unchanged dialog needs.
  six_bytes_of_data.items[0].creation_data = {1, 2, 3, 4, 5, 6};
  DialogTemplate empty;

  for (const DialogTemplate& d : {plain, no_font, extended, six_bytes_of_data, empty}) {
    Bytes bytes = write_dialog_template(d);
    auto parsed = parse_dialog_template(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, d);
  }
}

// The item count is fixed in the header and the last item ends in its data, so no shorter prefix
// is a complete template. The same dialog serves both layouts because its ids fit in 16 bits.
TEST(DialogTemplate, RejectsEveryTruncation) {
  for (bool extended : {false, true}) {
    DialogTemplate d = small_plain_dialog();
    d.extended = extended;
    Bytes bytes = write_dialog_template(d);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_FALSE(parse_dialog_template(std::span(bytes).first(n))) << "extended " << extended << " length " << n;
    }
  }
}

TEST(DialogTemplate, RejectsHostileBytes) {
  Bytes many_items = write_dialog_template(DialogTemplate{});
  // The count follows the 4-byte style and exstyle, hence offsets 8 and 9.
  many_items[8] = 0xFF;  // item count 65535, no items
  many_items[9] = 0xFF;
  EXPECT_FALSE(parse_dialog_template(many_items));

  Bytes unterminated = write_dialog_template(small_plain_dialog());
  unterminated.resize(26);  // ends inside the title, whose NUL is never found
  EXPECT_FALSE(parse_dialog_template(unterminated));

  Bytes long_data = write_dialog_template(small_plain_dialog());
  // The template ends in 02 00 aa bb, so size - 4 is the low byte of the data count.
  long_data[long_data.size() - 4] = 0x03;  // creation data claims 3 bytes, 2 remain
  EXPECT_FALSE(parse_dialog_template(long_data));
}

TEST(DialogTemplate, WriterRefusesWhatCannotBeStored) {
  DialogTemplate font_without_flag = small_plain_dialog();
  // The flag is what tells a reader that font fields follow, so a font without it would be read as
  // something else.
  font_without_flag.style &= ~kDialogSetFont;
  DialogTemplate flag_without_font = small_plain_dialog();
  flag_without_font.font.reset();
  DialogTemplate wide_id = small_plain_dialog();
  wide_id.items[0].id = 0x10000;
  DialogTemplate nul_title = small_plain_dialog();
  // The explicit length keeps the NUL and the b; stored text ends at its first NUL, so this title
  // would come back as "a".
  nul_title.title = std::u16string(u"a\0b", 3);
  DialogTemplate ffff_class = small_plain_dialog();
  // A leading 0xFFFF unit marks an ordinal in the stored bytes, so a name that starts with it
  // could not be told from one. The x is no hex digit and ends the escape.
  ffff_class.items[0].window_class = NameOrOrdinal::of(u"\xFFFFx");
  for (const DialogTemplate& d : {font_without_flag, flag_without_font, wide_id, nul_title, ffff_class}) {
    EXPECT_THROW(write_dialog_template(d), std::invalid_argument);
  }
}

TEST(DialogTemplate, NamesThePredefinedClasses) {
  const std::pair<WORD, const char*> classes[] = {{0x80, "BUTTON"},  {0x81, "EDIT"},      {0x82, "STATIC"},
                                                  {0x83, "LISTBOX"}, {0x84, "SCROLLBAR"}, {0x85, "COMBOBOX"}};
  for (auto [ordinal, name] : classes) {
    EXPECT_STREQ(predefined_class_name(ordinal), name);
    EXPECT_EQ(predefined_class_ordinal(name), ordinal);
  }
  // Names match in any case.
  EXPECT_EQ(predefined_class_ordinal("ComboBox"), 0x85);
  // 0x7F and 0x86 lie just outside the two ends of the table.
  EXPECT_EQ(predefined_class_name(0x7F), nullptr);
  EXPECT_EQ(predefined_class_name(0x86), nullptr);
  EXPECT_FALSE(predefined_class_ordinal("SysTreeView32"));
}

}  // namespace
}  // namespace qv::resources

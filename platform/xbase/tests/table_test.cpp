// Table files: golden header bytes, field round trips, create rules and hostile headers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "address_tables.h"
#include "text/codepage.h"
#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

// A descriptor as the address book's layout check compares it.
std::string descriptor(const FieldSpec& f, bool tagged) {
  // Name from byte 0, type at 11, width at 16 and the tag flag at 31; the rest stays zero. The
  // width has a single byte, which is enough for the widest field here, 254.
  std::string d(32, '\0');
  std::memcpy(d.data(), f.name.data(), f.name.size());
  d[11] = f.type;
  d[16] = char(f.width);
  d[31] = tagged ? 1 : 0;
  return d;
}

using TableFileTest = XbaseTest;

TEST_F(TableFileTest, WritesTheAddressBookHeadersByteForByte) {
  struct Case {
    const char* base;
    TableSpec spec;
    unsigned char version;
  };
  for (Case c : {Case{"ADDRESS", address_table(), 0x8B}, Case{"GROUPINF", group_info_table(), 0x03},
                 Case{"GROUPDAT", group_data_table(), 0x03}}) {
    SCOPED_TRACE(c.base);
    Table t;
    ASSERT_EQ(0, t.create(ctx_, path(c.base), c.spec.fields, c.spec.tags));
    ASSERT_EQ(0, t.close());
    std::string bytes = qv::test::read_file(native(std::string(c.base) + ".DBF"));
    std::size_t n = c.spec.fields.size();
    // A 32-byte prefix, 32 bytes per field and one terminator. GROUPDAT has two fields, so 97
    // bytes; ADDRESS has 108, so 3489.
    std::size_t header = 32 + 32 * n + 1;
    // Starts at 1 for the deletion mark in front of the fields. GROUPDAT rows are therefore 1 + 20
    // + 20 = 41 bytes.
    int record = 1;
    for (const auto& f : c.spec.fields) record += f.width;
    // With no rows, only the end mark follows the header.
    ASSERT_EQ(header + 1, bytes.size());
    EXPECT_EQ(c.version, static_cast<unsigned char>(bytes[0]));
    EXPECT_EQ(std::string(4, '\0'), bytes.substr(4, 4));  // no rows
    // Stored low byte first: 3489 is A1 0D. The casts matter, because where char is signed, A1
    // would widen to a negative number and spoil the sum.
    EXPECT_EQ(header, std::size_t(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8));
    EXPECT_EQ(record, static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8);
    EXPECT_EQ(0, bytes[28]);
    EXPECT_EQ(0x03, bytes[29]);
    std::string expected;
    for (const auto& f : c.spec.fields) {
      bool tagged = false;
      // The flag follows from a tag with the same name as the field, not from the tag's
      // expression.
      for (const auto& tag : c.spec.tags) tagged = tagged || tag.name == f.name;
      expected += descriptor(f, tagged);
    }
    EXPECT_EQ(expected, bytes.substr(32, 32 * n));
    EXPECT_EQ('\x0D', bytes[header - 1]);
    EXPECT_EQ('\x1A', bytes.back());
  }
}

TEST_F(TableFileTest, CreateRefusesAnExistingFile) {
  Table t;
  std::vector<FieldSpec> fields = {{"NAME", 'C', 10, 0}};
  ASSERT_EQ(0, t.create(ctx_, path("T"), fields));
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("NAME").assign("kept"));
  ASSERT_EQ(0, t.append());
  t.close();
  Table again;
  // The lower-case name must reach the existing T, so the refusal does not depend on case. The
  // reopen below shows that the row in it survived.
  EXPECT_EQ(kErrCreate, again.create(ctx_, path("t"), fields));
  EXPECT_EQ(kErrCreate, ctx_.error());
  // The context keeps the error after the failed call, so it is cleared before the file is opened
  // again.
  ctx_.clear_error();
  ASSERT_EQ(0, again.open(ctx_, path("T")));
  EXPECT_EQ(1u, again.record_count());
  EXPECT_EQ("kept", again.field("NAME").text());
}

TEST_F(TableFileTest, TextIsBlankPaddedAndCutAtTheWidth) {
  Table t;
  make_table(t, "T", {{"NAME", 'C', 5, 0}}, {});
  ASSERT_EQ(0, t.append_start());
  Field f = t.field("NAME");
  struct Case {
    const char* in;
    const char* raw;
  } cases[] = {{"ab", "ab   "}, {"abcde", "abcde"}, {"abcdefgh", "abcde"}, {"", "     "}, {" a  ", " a   "}};
  // raw() is as wide as the field whatever goes in: short text is padded on the right, long text
  // loses its end, and leading blanks stay.
  for (const auto& c : cases) {
    ASSERT_EQ(0, f.assign(c.in));
    EXPECT_EQ(c.raw, f.raw()) << c.in;
  }
  // The field still holds the last case, " a   ". Reading it as text drops the blanks behind but
  // keeps the one in front.
  EXPECT_EQ(" a", f.text());
}

// Text reads without its trailing blanks, however many there are; blanks inside stay.
TEST_F(TableFileTest, TextReadsWithoutItsTrailingBlanks) {
  Table t;
  make_table(t, "T", {{"NAME", 'C', 20, 0}}, {});
  ASSERT_EQ(0, t.append_start());
  Field f = t.field("NAME");
  struct Case {
    const char* in;
    const char* text;
  } cases[] = {{"a", "a"},
               {"", ""},
               {"abcdefgh        ", "abcdefgh"},
               {"abcdefghi       x", "abcdefghi       x"},
               {"12345678901234567890", "12345678901234567890"},
               {"        a        b", "        a        b"},
               {"a       b", "a       b"}};
  // The cases cover runs of eight blanks at the end, inside and in front, and a text that fills
  // all 20 places and so has no blank to drop.
  for (const auto& c : cases) {
    ASSERT_EQ(0, f.assign(c.in));
    EXPECT_EQ(c.text, f.text()) << c.in;
  }
}

TEST_F(TableFileTest, CuttingNeverSplitsADoubleByteCharacter) {
  ASSERT_TRUE(qv::text::set_code_page(qv::text::kShiftJis));
  // The code page outlives this test. A destructor puts it back even when an ASSERT returns early,
  // so later tests do not run under Shift-JIS.
  struct Restore {
    ~Restore() { qv::text::set_code_page(qv::text::kWindowsLatin1); }
  } restore;
  Table t;
  make_table(t, "T", {{"NAME", 'C', 4, 0}}, {});
  ASSERT_EQ(0, t.append_start());
  // "a" then two double-byte characters: the second would straddle the width.
  ASSERT_EQ(0, t.field("NAME").assign("a\x82\xA0\x82\xA2"));
  // The "a" and the first character take three of the four bytes. The second needs two, so the
  // last byte is blank rather than half a character.
  EXPECT_EQ(std::string("a\x82\xA0 "), t.field("NAME").raw());
}

TEST_F(TableFileTest, NumbersRoundTripAndTooWideIsRefused) {
  Table t;
  make_table(t, "T", {{"N", 'N', 3, 0}, {"D", 'N', 6, 2}}, {});
  ASSERT_EQ(0, t.append_start());
  Field n = t.field("N"), d = t.field("D");
  EXPECT_EQ(0, n.as_long());  // blank reads 0
  ASSERT_EQ(0, n.assign_long(-1));
  EXPECT_EQ(" -1", n.raw());
  EXPECT_EQ(-1, n.as_long());
  ASSERT_EQ(0, n.assign_long(999));
  // Three places hold -99 to 999, as the minus sign takes one. Both 1000 and -100 need four.
  EXPECT_EQ(kErrWidth, n.assign_long(1000));
  EXPECT_EQ(kErrWidth, n.assign_long(-100));
  EXPECT_EQ("999", n.raw());  // unchanged, never cut
  ASSERT_EQ(0, d.assign_double(-1.5));
  EXPECT_EQ(" -1.50", d.raw());
  // With two decimals this would be 1000.00, seven characters for six places. -1.50 takes five and
  // is padded on the left.
  EXPECT_EQ(kErrWidth, d.assign_double(1000.0));
  ASSERT_EQ(0, t.append());
  ASSERT_EQ(0, t.top());
  EXPECT_EQ(999, t.field("N").as_long());
  EXPECT_DOUBLE_EQ(-1.5, t.field("D").as_double());
}

TEST_F(TableFileTest, NumbersAsOtherProgramsWroteThemReadAsTheirValues) {
  struct Case {
    const char* raw;  // the field's bytes, as another program left them
    double value;
    std::int32_t as_long;
  } cases[] = {
      {"                  42", 42, 42},
      {"-17                 ", -17, -17},
      {"+7                  ", 7, 7},
      {"                3.75", 3.75, 3},
      {"               -0.50", -0.5, 0},
      {"                    ", 0, 0},
      {"                   -", 0, 0},
      {"      12abc         ", 12, 12},
      {"     999999999999999", 999999999999999.0, 0},  // fifteen digits: exact, past a long
      {"  12345678901234567", 12345678901234567.0, 0},  // seventeen: as near as a double comes
      {"         -2147483648", -2147483648.0, -2147483647 - 1},
      {"           123456789", 123456789, 123456789},
      {"          -123456789", -123456789, -123456789},
      {"          2147483647", 2147483647.0, 2147483647},
      {"          2147483648", 2147483648.0, 0},
      {"00000000000000000042", 42, 42},
      {"                 42 ", 42, 42},
  };
  Table t;
  make_table(t, "T", {{"N", 'N', 20, 0}}, {});
  ASSERT_EQ(0, t.append_start());
  for (const Case& c : cases) {
    // Assigning as text puts the bytes into the numeric field just as they are, so the reading
    // side is tested without the number formatting.
    ASSERT_EQ(0, t.field("N").assign(c.raw)) << c.raw;
    EXPECT_EQ(c.value, t.field("N").as_double()) << c.raw;
    // The long drops the fraction towards zero, so 3.75 reads 3 and -0.50 reads 0. A value outside
    // 32 bits reads 0 instead of wrapping: 2147483647 is kept, 2147483648 is not.
    EXPECT_EQ(c.as_long, t.field("N").as_long()) << c.raw;
  }
  ASSERT_EQ(0, t.field("N").assign("                  -0"));
  // A plain comparison would pass for 0 as well, because -0.0 equals 0.0. Only the sign bit tells
  // them apart.
  EXPECT_TRUE(std::signbit(t.field("N").as_double()));
}

TEST_F(TableFileTest, DatesAndLogicalsRoundTrip) {
  Table t;
  make_table(t, "T", {{"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}}, {});
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("BORN").assign("20010203"));
  ASSERT_EQ(0, t.field("OK").assign_logical(true));
  ASSERT_EQ(0, t.append());
  t.close();
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  EXPECT_EQ("20010203", t.field("BORN").text());
  EXPECT_TRUE(t.field("OK").as_logical());
  EXPECT_EQ('D', t.field("BORN").type());
  EXPECT_EQ(8, t.field("BORN").width());
}

TEST_F(TableFileTest, HostileHeadersOpenWithAnErrorCode) {
  Table t;
  make_table(t, "GOOD", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}}, {{"ann", "7"}, {"bob", "9"}});
  t.close();
  // The intact file is 97 bytes of header, two rows of 14 and an end mark, 126 in all. The first
  // descriptor starts at 32, which puts its type at 43 and its width at 48; the terminator is at
  // 96.
  const std::string good = qv::test::read_file(native("GOOD.DBF"));
  // Writes a 16-bit value low byte first, so 0x7FFF becomes FF 7F. The text is taken by value,
  // which leaves the good bytes intact for the next case.
  auto set16 = [](std::string s, std::size_t at, int v) {
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short prefix", good.substr(0, 20)},
      {"truncated descriptors", good.substr(0, 50)},
      {"truncated rows", good.substr(0, good.size() - 8)},
      {"unknown version", std::string(1, '\x30') + good.substr(1)},
      {"header length too small", set16(good, 8, 40)},
      {"header length past the descriptors", set16(good, 8, 0x7FFF)},
      {"record length mismatch", set16(good, 10, 12)},
      {"count beyond the file", set16(good, 4, 0xFFFF)},
      {"no terminator", [&] { std::string s = good; s[32 + 64] = 'X'; return s; }()},
      {"zero width", [&] { std::string s = good; s[32 + 16] = 0; return s; }()},
      {"bad type", [&] { std::string s = good; s[32 + 11] = 'Q'; return s; }()},
      {"empty name", [&] { std::string s = good; s[32] = 0; return s; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same name is written again for each case. The open must judge the new bytes and not what
    // it learned from the last round.
    qv::test::write_file(native("BAD.DBF"), c.bytes);
    Table bad;
    EXPECT_EQ(kErrFormat, bad.open(ctx_, path("BAD")));
    EXPECT_EQ(kErrFormat, ctx_.error());
    // Cleared in each round, or the error of one case would satisfy the check of the next.
    ctx_.clear_error();
    EXPECT_FALSE(bad.is_open());
  }
}

TEST_F(TableFileTest, MissingTableFailsToOpen) {
  Table t;
  // A missing file has its own code, apart from the kErrFormat of a file that is there but
  // malformed.
  EXPECT_EQ(kErrOpen, t.open(ctx_, path("NONE")));
  EXPECT_EQ(kErrOpen, ctx_.error());
}

TEST_F(TableFileTest, AnAppendToATableWhoseCountCannotGrowIsRefused) {
  Table t;
  make_table(t, "T", {{"F", 'C', 1, 0}}, {{"a"}});
  t.close();
  // The header counts 0xFFFFFFFF rows, and the (sparse) file is as long as that many.
  std::string dbf = qv::test::read_file(native("T.DBF"));
  // Low byte first again. One field gives 32 + 32 + 1 = 65.
  const std::uint64_t header = std::uint8_t(dbf[8]) | (std::uint8_t(dbf[9]) << 8);
  dbf.replace(4, 4, "\xFF\xFF\xFF\xFF");
  qv::test::write_file(native("T.DBF"), dbf);
  // Each row is two bytes, the deletion mark and F, and the end mark adds one. The ull suffix
  // makes this 64-bit arithmetic; in 32 bits the product would wrap. The size comes to 8589934656.
  const std::uint64_t size = header + 0xFFFFFFFFull * 2 + 1;
  std::filesystem::resize_file(native("T.DBF"), size);

  // The open succeeds only because the length fits the count; a count beyond the file is refused
  // as a format error.
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  EXPECT_EQ(0xFFFFFFFFu, t.record_count());
  ASSERT_EQ(0, t.append_start());
  ASSERT_EQ(0, t.field("F").assign("b"));
  // One more row would turn the 32-bit count into 0 and make the table look empty. The refusal
  // comes from append() itself, after append_start and the assignment went through.
  EXPECT_EQ(kErrFull, t.append());
  ASSERT_EQ(0, t.unlock());
  t.close();
  EXPECT_EQ(size, std::filesystem::file_size(native("T.DBF")));
  std::string head(32, '\0');
  {
    // Only the header is read back, as the file is about 8 GiB long.
    std::ifstream in(native("T.DBF"), std::ios::binary);
    in.read(head.data(), 32);
  }
  EXPECT_EQ(dbf.substr(0, 32), head);  // the count and the rest of the header as they were
  ASSERT_EQ(0, t.open(ctx_, path("T")));
  ASSERT_EQ(0, t.go(1));
  EXPECT_EQ("a", t.field("F").text());
}

// A new row's bytes taken from one row and given whole to the next appends: they land as given,
// and bytes of another length, or with text in a memo field, are refused and change nothing.
TEST_F(TableFileTest, RowBytesGivenWholeToAppendsLandAsGiven) {
  const std::vector<FieldSpec> kFields = {{"F", 'C', 4, 0}, {"N", 'N', 5, 0}, {"NOTE", 'M', 10, 0}};
  Table t;
  ASSERT_EQ(0, t.create(ctx_, path("ROWS"), kFields));
  ASSERT_EQ(0, t.append_start());
  t.blank();
  ASSERT_EQ(0, t.field("F").assign("ab"));
  ASSERT_EQ(0, t.field("N").assign_long(42));
  const auto made = t.row_bytes();
  // Copied before append(), because the bytes are used again after the table has left this row.
  const std::vector<std::uint8_t> image(made.begin(), made.end());
  ASSERT_EQ(image.size(), 1u + 4 + 5 + 10);
  ASSERT_EQ(0, t.append());
  std::vector<std::uint8_t> longer = image, with_memo = image;
  longer.push_back(' ');
  // NOTE is the last field, so the last byte of the row belongs to it.
  with_memo.back() = '7';
  ASSERT_EQ(0, t.append_start());
  EXPECT_EQ(kErrArgument, t.assign_row_bytes(longer));
  EXPECT_EQ(kErrArgument, t.assign_row_bytes(with_memo));
  // The two refusals must leave the started append usable: the right bytes still go in, and single
  // fields can be changed on top of them, as N is next.
  ASSERT_EQ(0, t.assign_row_bytes(image));
  ASSERT_EQ(0, t.field("N").assign_long(43));
  ASSERT_EQ(0, t.append());
  t.unlock();
  ASSERT_EQ(2u, t.record_count());
  for (std::uint32_t r : {1u, 2u}) {
    ASSERT_EQ(0, t.go(r));
    EXPECT_EQ("ab", t.field("F").text());
    // Row 1 has 42 from the image and row 2 has 43, so changing the second row did not reach the
    // first.
    EXPECT_EQ(41 + int(r), t.field("N").as_long());
    EXPECT_EQ("", t.field("NOTE").memo());
  }
}

// A context keeps a closed table's files for the next open; that open still finds the files as
// a fresh context would.
TEST_F(TableFileTest, AReopenInTheSameContextSeesTheFilesAsTheyAreNow) {
  const std::vector<FieldSpec> kFields = {{"F", 'C', 4, 0}, {"NOTE", 'M', 10, 0}};
  const std::vector<TagSpec> kTags = {{"F", "F", "", false, false}};
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void(Table&, int)> check;  // the table and the result of its open
  };
  // Works through a context of its own, so the files that ctx_ keeps learn nothing of the change.
  // Both objects are gone on return, before ctx_ opens the table again.
  auto other_table = [&](const char* base, std::vector<FieldSpec> fields) {
    Context other;
    Table u;
    ASSERT_EQ(0, u.create(other, path(base), fields));
  };
  const Case cases[] = {
      {"rows appended by another context",
       [&] {
         Context other;
         Table u;
         ASSERT_EQ(0, u.open(other, path("T")));
         // The index is opened before the append so that the new row gets its key. The check seeks
         // "c" and needs it to find record 3.
         ASSERT_EQ(0, u.open_index());
         ASSERT_EQ(0, u.append_start());
         ASSERT_EQ(0, u.field("F").assign("c"));
         ASSERT_EQ(0, u.append());
         ASSERT_EQ(0, u.unlock());
       },
       [&](Table& t, int rc) {
         ASSERT_EQ(0, rc);
         ASSERT_EQ(0, t.open_index());
         EXPECT_EQ(3u, t.record_count());
         ASSERT_EQ(0, t.seek("c"));
         EXPECT_EQ(3u, t.recno());
       }},
      {"the table made anew with other fields",
       [&] {
         // The memo and index files go too, since the new table has neither a memo field nor a
         // tag.
         for (const char* f : {"T.DBF", "T.DBT", "T.MDX"}) std::filesystem::remove(native(f));
         other_table("T", {{"G", 'N', 5, 0}});
       },
       [&](Table& t, int rc) {
         ASSERT_EQ(0, rc);
         EXPECT_TRUE(t.field("G").valid());
         EXPECT_FALSE(t.field("F").valid());
         EXPECT_EQ(0u, t.record_count());
       }},
      {"the table file written over in place with other fields",
       [&] {
         // Made as U and then copied over T.DBF, so the path still leads to a file that was never
         // removed and only its contents differ. Field definitions kept from the earlier open
         // would show F here.
         other_table("U", {{"G", 'N', 5, 0}, {"NOTE", 'M', 10, 0}});
         qv::test::write_file(native("T.DBF"), qv::test::read_file(native("U.DBF")));
       },
       [&](Table& t, int rc) {
         ASSERT_EQ(0, rc);
         EXPECT_TRUE(t.field("G").valid());
         EXPECT_FALSE(t.field("F").valid());
       }},
      {"the index removed",
       [&] { std::filesystem::remove(native("T.MDX")); },
       [&](Table& t, int rc) {
         ASSERT_EQ(0, rc);
         EXPECT_EQ(kErrOpen, t.open_index());
       }},
      {"the memo file removed",
       [&] { std::filesystem::remove(native("T.DBT")); },
       [&](Table&, int rc) { EXPECT_NE(0, rc); }},
      {"the last row cut off the file",
       [&] {
         const std::uintmax_t size = std::filesystem::file_size(native("T.DBF"));
         // A row is 1 + 4 + 10 = 15 bytes. Cutting six takes the end mark and five bytes of row 2,
         // while the header still counts two rows.
         std::filesystem::resize_file(native("T.DBF"), size - 6);
       },
       [&](Table&, int rc) { EXPECT_EQ(kErrFormat, rc); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // create refuses an existing file, so leftovers of the round before must go first. Removing a
    // file that is not there is no error.
    for (const char* f : {"T.DBF", "T.DBT", "T.MDX", "U.DBF", "U.DBT"}) std::filesystem::remove(native(f));
    Table t;
    make_table(t, "T", kFields, {{"a", "one"}, {"b", "two"}}, kTags);
    // Closed before the change, so that ctx_ holds only what it keeps for a later open. Opening in
    // the same context afterwards is the point of the test.
    t.close();
    c.change();
    ctx_.clear_error();
    const int rc = t.open(ctx_, path("T"));
    c.check(t, rc);
    t.close();
  }
}

// An open table tells whether its path still names its file: rows written by another context
// keep the file; a file removed, or removed and made anew, does not.
TEST_F(TableFileTest, AnOpenTableTellsWhetherItsPathStillNamesItsFile) {
  const std::vector<FieldSpec> kFields = {{"F", 'C', 4, 0}};
  Table t;
  // A table that was never opened names no file, and the last check expects the same after close.
  EXPECT_FALSE(t.names_its_file());
  ASSERT_EQ(0, t.create(ctx_, path("T"), kFields));
  EXPECT_TRUE(t.names_its_file());
  {
    Context other;
    Table u;
    ASSERT_EQ(0, u.open(other, path("T")));
    ASSERT_EQ(0, u.append_start());
    ASSERT_EQ(0, u.append());
    ASSERT_EQ(0, u.unlock());
  }
  EXPECT_TRUE(t.names_its_file());
  // Removed while t still has it open, so t must look at the path and not just at its own handle.
  std::filesystem::remove(native("T.DBF"));
  EXPECT_FALSE(t.names_its_file());
  {
    Context other;
    Table u;
    ASSERT_EQ(0, u.create(other, path("T"), kFields));
  }
  // The new file has the same name and the same fields, so neither can serve as the test: it has
  // to be the very file that t opened.
  EXPECT_FALSE(t.names_its_file());
  ASSERT_EQ(0, t.close());
  EXPECT_FALSE(t.names_its_file());
}

}  // namespace
}  // namespace qv::xbase::test

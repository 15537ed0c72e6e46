// The hive file format: what the writer produces, what the reader accepts, and what it skips.
#include "regedit_format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "registry/registry.h"
#include "registry_helpers.h"

namespace qv::registry {
namespace {

using namespace std::string_literals;

// Both write_hive and parse_hive take this root name. It stands in front of each path between the
// brackets, and the reader matches it in any case, since [hkey_local_machine\...] below lands in
// the same tree.
constexpr std::string_view kMachine = "HKEY_LOCAL_MACHINE";

using qv::test::dword_bytes;

// Whether any key of the tree holds a value of that name.
bool holds_value(const Key& k, std::string_view name) {
  // value() gives a pointer, so a value with empty data still counts as held. The search goes
  // depth first and stops at the first hit.
  if (k.value(name)) return true;
  for (const Key& sub : k.subkeys)
    if (holds_value(sub, name)) return true;
  return false;
}

// Compares the whole text, so a change of order, spacing, comment or mark fails here. The values
// are chosen so that each one forces a different decision of the writer about the form to use.
TEST(RegeditFormat, WritesEachValueFormAsDocumented) {
  Key root;
  Key& product = root.ensure_subkey("SOFTWARE").ensure_subkey("Varnex Corporation");
  // The s suffix keeps the NUL as a data byte. As a plain literal the text would end before it,
  // and the value would then take the hex form that Greeting takes.
  product.set_value("DefaultDir", REG_SZ, "C:\\QV\0"s);
  product.set_value("", REG_SZ, "say \"hi\"\0"s);
  product.set_value("Count", REG_DWORD, dword_bytes(0x1f));
  product.set_value("Record", REG_BINARY, "\x01\x02\xff"s);
  // There is no NUL here. The quoted form reads back with a NUL added, so the writer has to use
  // hex(1) to keep the five bytes exact, and shows the text in a comment above.
  product.set_value("Greeting", REG_SZ, "Hello");
  // A CR or LF inside quotes would end the line, so this text goes out as hex although it does end
  // in a NUL.
  product.set_value("Notes", REG_SZ, "a\r\nb\0"s);
  // Only REG_SZ has a quoted form. Expandable and list texts are written as hex(2) and hex(7),
  // each with a readable comment.
  product.set_value("Path", REG_EXPAND_SZ, "%W%\\x\0"s);
  product.set_value("List", REG_MULTI_SZ, "a\0b\0\0"s);
  product.set_value("Empty", REG_NONE, "");
  // The type is REG_DWORD but the data is two bytes, which dword: cannot express, so it becomes
  // hex(4) with just those bytes.
  product.set_value("Short", REG_DWORD, "\x01\x02"s);
  product.set_value("Caf\xe9", REG_SZ, "cr\xe8me\0"s);
  // The number in the parentheses is the type in hexadecimal: 0x12345 gives hex(12345), and a type
  // without a name still survives.
  product.set_value("Big", 0x12345, "\x07"s);
  // A key without values gets its section line too. Without that line, reading the file back would
  // lose the key.
  product.ensure_subkey("Empty Key");

  // The comments escape what they show: a backslash is doubled, CR LF becomes \r\n, and a NUL
  // becomes \0. The final NUL is left out, so the five bytes of List show as a\0b\0. High bytes
  // such as 0xe9 go out unescaped.
  EXPECT_EQ(write_hive(root, kMachine),
            "REGEDIT4\n"
            "; hive written whole: its last line is \"; end of hive\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnex Corporation]\n"
            "\"DefaultDir\"=\"C:\\\\QV\"\n"
            "@=\"say \\\"hi\\\"\"\n"
            "\"Count\"=dword:0000001f\n"
            "\"Record\"=hex:01,02,ff\n"
            "; Greeting (REG_SZ, no NUL): Hello\n"
            "\"Greeting\"=hex(1):48,65,6c,6c,6f\n"
            "; Notes (REG_SZ): a\\r\\nb\n"
            "\"Notes\"=hex(1):61,0d,0a,62,00\n"
            "; Path (REG_EXPAND_SZ): %W%\\\\x\n"
            "\"Path\"=hex(2):25,57,25,5c,78,00\n"
            "; List (REG_MULTI_SZ): a\\0b\\0\n"
            "\"List\"=hex(7):61,00,62,00,00\n"
            "\"Empty\"=hex(0):\n"
            "\"Short\"=hex(4):01,02\n"
            "\"Caf\xe9\"=\"cr\xe8me\"\n"
            "\"Big\"=hex(12345):07\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnex Corporation\\Empty Key]\n"
            "\n"
            "; end of hive\n");
}

// Covers what the reader tolerates beyond the writer's own output: CR LF line ends, blanks around
// names and data, keywords in any case, short dword digits, and sections and values that come back
// under another spelling.
TEST(RegeditFormat, ReadsHandEditedFile) {
  // In the file itself DefaultDir holds single backslashes. A backslash that does not precede a
  // quote or another backslash stands for itself, so C:\Program Files\QV reads as typed, while
  // \\o/ in Quote reads as \o/.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "; edited by hand\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnex Corporation\\Phone]\r\n"
      "\"DefaultDir\" = \"C:\\Program Files\\QV\"\r\n"
      "@=\"Default\"   \r\n"
      "  \"Count\"=DWORD:1f\r\n"
      "\"Blob\"=hex:01, 02,\\\r\n"
      "    03,04\r\n"
      "\"Quote\"=\"He said \\\"yes\\\" \\\\o/\"\r\n"
      "\"count\"=dword:00000002\r\n"
      "\r\n"
      "[hkey_local_machine\\software\\VARNEX CORPORATION\\phone\\\\Lines]\r\n"
      "\"Line\"=hex(2):25,00\r\n"
      "[HKEY_CURRENT_USER\\Other]\r\n"
      "\"Skipped\"=\"x\"\r\n";
  const ParsedHive parsed = parse_hive(text, kMachine);
  // The section under HKEY_CURRENT_USER is left out of the tree but does not count as skipped: it
  // is well formed and simply belongs to another root.
  EXPECT_EQ(parsed.skipped_lines, 0u);
  EXPECT_FALSE(holds_value(parsed.root, "Skipped"));

  const std::vector<std::string> phone_path = {"SOFTWARE", "Varnex Corporation", "Phone"};
  const Key* phone = find_key(parsed.root, phone_path);
  ASSERT_NE(phone, nullptr);
  EXPECT_EQ(phone->name, "Phone");  // the later "phone" merged into the first spelling
  // Quoted texts gain a NUL that the file does not show. The hex list of Blob runs over the line
  // end after its backslash, and the blanks inside it are ignored, giving four bytes.
  const std::vector<Value> expected = {
      {"DefaultDir", REG_SZ, "C:\\Program Files\\QV\0"s},
      {"", REG_SZ, "Default\0"s},
      {"Count", REG_DWORD, dword_bytes(2)},  // the second "count" replaced the data in place
      {"Blob", REG_BINARY, "\x01\x02\x03\x04"s},
      {"Quote", REG_SZ, "He said \"yes\" \\o/\0"s},
  };
  EXPECT_EQ(phone->values, expected);
  ASSERT_EQ(phone->subkeys.size(), 1u);
  // The file has two backslashes before Lines. The empty component between them is dropped and
  // makes no key with an empty name.
  EXPECT_EQ(phone->subkeys[0].name, "Lines");
  // Hex data is taken byte for byte: 25,00 is '%' and a NUL, and nothing is added.
  EXPECT_EQ(phone->subkeys[0].values, (std::vector<Value>{{"Line", REG_EXPAND_SZ, "%\0"s}}));
}

TEST(RegeditFormat, RoundTripsEveryTypeAndByteLayout) {
  // Each row is a value that a careless choice of form would change. For example, two NULs as
  // REG_SZ written as "" would come back as one NUL, and empty data written as "" would come back
  // one byte longer.
  const std::vector<Value> cases = {
      {"text with NUL", REG_SZ, "plain\0"s},
      {"text without NUL", REG_SZ, "plain"},
      {"empty text without NUL", REG_SZ, ""},
      {"empty text", REG_SZ, "\0"s},
      {"embedded NUL", REG_SZ, "a\0b\0"s},
      {"CR LF", REG_SZ, "line 1\r\nline 2\0"s},
      {"lone CR, no NUL", REG_SZ, "a\rb"},
      {"quotes and backslashes", REG_SZ, "\\\"\\\\\"\0"s},
      {"trailing backslash", REG_SZ, "C:\\\0"s},
      {"control and high bytes", REG_SZ, "\t\x01\x1a\x7f\x80\xff\0"s},
      {"double NUL", REG_SZ, "\0\0"s},
      {"expand", REG_EXPAND_SZ, "%TEMP%\0"s},
      {"multi", REG_MULTI_SZ, "one\0two\0\0"s},
      {"binary", REG_BINARY, "\x00\xff\x10"s},
      {"empty binary", REG_BINARY, ""},
      {"dword", REG_DWORD, dword_bytes(0xdeadbeef)},
      {"dword of 3 bytes", REG_DWORD, "\x01\x02\x03"s},
      {"none", REG_NONE, "\x01"s},
      {"qword", REG_QWORD, "12345678"},
      {"odd type", 0xffffffffu, "x"},
      {"", REG_SZ, "default\0"s},
      {"@", REG_SZ, "a value named @\0"s},
      {"name \"quoted\" \\ ", REG_DWORD, dword_bytes(1)},
      {" spaced ", REG_SZ, "  \0"s},
  };
  Key root;
  // The name holds a ']' of its own, so the reader cannot end the section at the first one it
  // meets.
  Key& k = root.ensure_subkey("Key ] with [ odd \"chars\"");
  for (const Value& v : cases) k.set_value(v.name, v.type, v.data);
  // Names match without regard to case, so two rows with equal names would merge into one value
  // and shift every index used below.
  ASSERT_EQ(k.values.size(), cases.size());

  const std::string text = write_hive(root, kMachine);
  const ParsedHive back = parse_hive(text, kMachine);
  EXPECT_EQ(back.skipped_lines, 0u);
  ASSERT_EQ(back.root.subkeys.size(), 1u);
  // Comparing value by value names the row that failed; the comparison of whole trees after the
  // loop also covers key names and anything extra.
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    // Stops before the index runs past the end when a value went missing.
    ASSERT_LT(i, back.root.subkeys[0].values.size());
    EXPECT_EQ(back.root.subkeys[0].values[i], cases[i]);
  }
  EXPECT_EQ(back.root, root);
}

TEST(RegeditFormat, WrapsLongHexWithinEightyColumns) {
  std::string bytes;
  // The cast wraps at 256, so each byte value occurs at least once and 0 to 43 occur twice.
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i));
  Key root;
  // The quotes, the 70 letters and =hex: take 77 columns. A first byte with its comma and
  // backslash would reach 81, so the writer has to break the line before any data.
  root.ensure_subkey("K").set_value(std::string(70, 'n'), REG_BINARY, bytes);
  // These bytes begin with a NUL and end in 0x2b, so as text they need the hex(1) form and a
  // comment line above it, which may be longer than 80 columns.
  root.ensure_subkey("K").set_value("t", REG_SZ, bytes);
  const std::string text = write_hive(root, kMachine);

  size_t lines = 0, start = 0;
  // The loop step also runs after the continue below, so comment lines are counted in lines but
  // not measured. The width leaves out the line end itself.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    if (text[start] == ';') continue;  // a comment shows its text whole
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
  // Without wrapping this hive would take 9 lines, so the count proves that both values were
  // broken up.
  EXPECT_GT(lines, 25u);
  // A continued list ends its line with a comma and a backslash, and the next line is indented by
  // two blanks.
  EXPECT_NE(text.find(",\\\n  "), std::string::npos);
  EXPECT_EQ(parse_hive(text, kMachine).root, root);
}

// Each bad line stands between a good section and a good value. It must leave no value behind, not
// even half of one, and must not take the next line with it.
TEST(RegeditFormat, SkipsMalformedValueLinesAndKeepsTheRest) {
  // The rows break one rule each: an open quote, text after the closing one, nine dword digits, an
  // odd count of hex digits, an empty list item, a type beyond 32 bits, an unknown form, a missing
  // name or data, a name too long or with a CR or NUL in it.
  const std::vector<std::string> bad_lines = {
      "\"unterminated=dword:1",
      "\"a\"=\"no closing quote",
      "\"a\"=\"text\" trailing",
      "\"a\"=dword:123456789",
      "\"a\"=dword:",
      "\"a\"=dword:xyz",
      "\"a\"=hex:0g",
      "\"a\"=hex:123",
      "\"a\"=hex:01,,02",
      "\"a\"=hex(:00",
      "\"a\"=hex(123456789):00",
      "\"a\"=hex(1)00",
      "\"a\"=str:\"x\"",
      "\"a\"",
      "@",
      "\"a\"=hex:01,\\",  // continues onto a line that is no hex list
      "\"" + std::string(kMaxValueNameLength + 1, 'x') + "\"=dword:1",
      "\"a\rb\"=dword:1",
      "\"a\0b\"=dword:1"s,
      "hex:01",
      "=\"x\"",
  };
  for (const std::string& bad : bad_lines) {
    // Cut to 40 characters because one row carries a name longer than kMaxValueNameLength.
    SCOPED_TRACE(bad.substr(0, 40));
    const std::string text = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n" + bad + "\n\"ok\"=dword:00000001\n";
    const ParsedHive parsed = parse_hive(text, kMachine);
    // Only a lower bound: the test does not fix how many lines a broken continuation counts for.
    EXPECT_GE(parsed.skipped_lines, 1u);
    ASSERT_EQ(parsed.root.subkeys.size(), 1u);
    // Equality with a single value shows both that "a" was not stored and that "ok" was still
    // read. For the row ending in a backslash, this means the line after it is read again as a
    // value.
    EXPECT_EQ(parsed.root.subkeys[0].values, (std::vector<Value>{{"ok", REG_DWORD, dword_bytes(1)}}));
  }
}

TEST(RegeditFormat, SkipsBadSectionsWithTheirValues) {
  std::string deep = "[HKEY_LOCAL_MACHINE";
  // The bound is inclusive, so the path gets kMaxKeyDepth + 1 components, one more than allowed.
  for (size_t i = 0; i <= kMaxKeyDepth; ++i) deep += "\\k";
  deep += "]";
  // HKEY_LOCAL_MACHINEX begins with the right root name but goes on without a backslash, so a bare
  // prefix comparison would wrongly accept it.
  const std::vector<std::string> bad_sections = {
      "[HKEY_LOCAL_MACHINE\\" + std::string(kMaxKeyNameLength + 1, 'k') + "]",
      deep,
      "[HKEY_LOCAL_MACHINE\\K",
      "[",
      "[]",
      "[HKEY_LOCAL_MACHINE\\K]junk",
      "[HKEY_CURRENT_USER\\K]",
      "[HKEY_LOCAL_MACHINEX\\K]",
  };
  for (const std::string& bad : bad_sections) {
    SCOPED_TRACE(bad.substr(0, 40));
    // The value "lost" follows the bad section directly. It has to go with that section rather
    // than fall into the root or an earlier key.
    const std::string text = "REGEDIT4\n\n" + bad +
                             "\n\"lost\"=dword:00000001\n[HKEY_LOCAL_MACHINE\\Good]\n\"kept\"=dword:00000002\n";
    const ParsedHive parsed = parse_hive(text, kMachine);
    EXPECT_FALSE(holds_value(parsed.root, "lost"));
    const Key* good = parsed.root.subkey("Good");
    ASSERT_NE(good, nullptr);
    EXPECT_NE(good->value("kept"), nullptr);
  }
}

TEST(RegeditFormat, EveryTruncationOfAHiveParsesToWhatItWrites) {
  Key root;
  Key& k = root.ensure_subkey("SOFTWARE").ensure_subkey("Product");
  k.set_value("Dir", REG_SZ, "C:\\QV\0"s);
  k.set_value("Raw", REG_SZ, "no NUL\r\n");
  // Forty bytes need more than 80 columns, so the list wraps and some cuts fall inside a
  // continuation.
  k.set_value("Blob", REG_BINARY, std::string(40, '\x5a'));
  k.set_value("N", REG_DWORD, dword_bytes(7));
  const std::string text = write_hive(root, kMachine);
  // Runs from the empty text to the whole one, both included.
  for (size_t n = 0; n <= text.size(); ++n) {
    const ParsedHive part = parse_hive(std::string_view(text).substr(0, n), kMachine);
    // The result of a cut need not equal the original. What is required is that any tree the
    // reader builds from damaged text can be written and read again unchanged.
    const std::string again = write_hive(part.root, kMachine);
    ASSERT_EQ(parse_hive(again, kMachine).root, part.root) << "cut at " << n;
  }
}

// A cut at a line end leaves lines that parse: only the marks tell that the end is missing.
TEST(RegeditFormat, AMarkedHiveCutAnywhereIsNotWhole) {
  Key root;
  Key& k = root.ensure_subkey("SOFTWARE").ensure_subkey("Product");
  k.set_value("Dir", REG_SZ, "C:\\QV\0"s);
  k.set_value("Blob", REG_BINARY, std::string(40, '\x5a'));
  root.ensure_subkey("Other").set_value("N", REG_DWORD, dword_bytes(7));
  const std::string text = write_hive(root, kMachine);
  // The uncut hive has to read as whole first, or the failures expected below would prove nothing.
  ASSERT_TRUE(parse_hive(text, kMachine).whole());
  size_t line_ends = 0;
  // Cut at the header's line end, nothing follows the header; cut inside the head mark, the mark
  // was cut.
  const size_t head_mark = text.find("; hive");
  EXPECT_STREQ(parse_hive(std::string_view(text).substr(0, head_mark), kMachine).problem,
               "cut short after its header: neither the head mark nor a section follows");
  for (const char* only_header : {"REGEDIT4\r\n\r\n", "REGEDIT4\n; a note\n"})
    EXPECT_FALSE(parse_hive(only_header, kMachine).whole()) << only_header;
  // The last cut leaves "; end of hiv". Removing only the final line end is not tried, because the
  // end mark would then still be complete.
  for (size_t n = head_mark + 1; n + 1 < text.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const ParsedHive part = parse_hive(std::string_view(text).substr(0, n), kMachine);
    EXPECT_FALSE(part.whole());
    // Holds for cuts before the head mark's last character is in. From its line end on, the
    // promise of an end mark stands and another message applies.
    if (n < text.find('\n', head_mark)) {
      EXPECT_STREQ(part.problem, "cut short inside its head mark");
    }
    // A cut after a backslash and line end leaves an open hex list, for which the message is not
    // fixed here. n is at least 10, so n - 2 stays in range.
    if (text[n - 1] == '\n' && text[n - 2] != '\\') {  // a line end outside a wrapped hex list
      ++line_ends;
      EXPECT_STREQ(part.problem, "cut short: the end mark \"; end of hive\" that its head promises is missing");
    }
  }
  // Makes sure the check on line ends was really reached and not skipped by its condition.
  EXPECT_GE(line_ends, 8u);
}

// A file without the head mark (by hand, by another program, by an earlier writer) reads as it
// always did; blank lines after the end mark are a file's usual end.
TEST(RegeditFormat, HivesWithoutTheHeadMarkAndMarkedOnesWithTrailingBlanksReadWhole) {
  // The rows cover an end mark without a head mark, a lone ';' at the very end after a section,
  // and a marked file with CR LF and extra blank lines. The last one shows that the marks are
  // recognised with either line end.
  const std::string cases[] = {
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000001\n",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000001\n\n; end of hive\n",
      // Comments that begin as the head mark does, with their line ends: no mark cut short.
      "REGEDIT4\n; hive\n;\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000001\n; hive\n",
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"v\"=dword:00000001\n;",
      "REGEDIT4\r\n; hive written whole: its last line is \"; end of hive\"\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n"
      "\"v\"=dword:00000001\r\n\r\n; end of hive\r\n\r\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const ParsedHive parsed = parse_hive(text, kMachine);
    EXPECT_TRUE(parsed.whole()) << parsed.problem;
    ASSERT_NE(parsed.root.subkey("K"), nullptr);
    EXPECT_NE(parsed.root.subkey("K")->value("v"), nullptr);
  }
}

// A text value's comment whose line end was damaged runs on into the value it shows: the value
// would be read as part of the comment. That is damage, told on the comment's line.
TEST(RegeditFormat, ACommentRunningOnIntoItsValueIsNotWhole) {
  const std::string head = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n\"N\"=dword:00000001\n";
  // The odd characters are a line feed, 0x0a, with one bit flipped: 0x0b, '*' (0x2a), 'J' (0x4a)
  // and 0x8a. Damage is told only if the comment names a value with its type and the same name
  // then follows as a value line, so the last three rows stay whole.
  struct Case {
    const char* what;
    std::string line;  // the third line of the file
    bool whole;
  } cases[] = {
      {"vertical tab for the line end", "; City (REG_SZ, no NUL): London\x0b\"City\"=hex(1):4c,6f", false},
      {"'*' for the line end", "; City (REG_SZ, no NUL): London*\"City\"=hex(1):4c,6f", false},
      {"a byte past 0x7f", "; City (REG_SZ, no NUL): London\x8a\"City\"=hex(1):4c,6f", false},
      {"with its NUL", "; Notes (REG_SZ): a\\r\\nbJ\"Notes\"=hex(1):61,0d,0a,62,00", false},
      {"expandable", "; Path (REG_EXPAND_SZ): %W%J\"Path\"=hex(2):25,57,25,00", false},
      {"list", "; List (REG_MULTI_SZ): a\\0J\"List\"=hex(7):61,00,00", false},
      {"the default value", "; @ (REG_SZ, no NUL): hiJ@=hex(1):68,69", false},
      {"a name with a quote", "; say \"hi\" (REG_SZ, no NUL): xJ\"say \\\"hi\\\"\"=hex(1):78", false},
      {"a comment naming another value", "; City (REG_SZ, no NUL): see \"Town\"=hex(1):4c", true},
      {"a comment of one's own", "; \"City\"=hex(1):4c was London", true},
      {"a comment showing the default value's line", "; City (REG_SZ, no NUL): see @=hex(1):4c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedHive parsed = parse_hive(head + c.line + "\n", kMachine);
    EXPECT_EQ(parsed.whole(), c.whole);
    if (!c.whole) {
      EXPECT_EQ(parsed.first_bad_line, 5u);
      EXPECT_STREQ(parsed.problem, "a comment runs on into the value it shows (a damaged line end)");
    }
    ASSERT_NE(parsed.root.subkey("K"), nullptr);
    // The value read before the damage stays in the tree; the problem is reported beside the
    // result and does not empty it.
    EXPECT_NE(parsed.root.subkey("K")->value("N"), nullptr);
  }
}

// A hive the writer made holds each key's section and each value's line once: a second one is a
// name damaged into a sibling's. A file without the head mark reads as it always did.
TEST(RegeditFormat, AMarkedHiveHoldingAKeyOrAValueTwiceIsNotWhole) {
  const std::string marked = "REGEDIT4\n; hive written whole: its last line is \"; end of hive\"\n\n";
  const std::string end = "\n; end of hive\n";
  // The repeated names differ in case from the first ones, so the check for duplicates has to
  // compare as the tree does. The same value name in two different sections is no duplicate.
  struct Case {
    const char* what;
    std::string text;
    size_t bad_line;  // 0: whole
    const char* problem;
  } cases[] = {
      {"a section twice", marked + "[HKEY_LOCAL_MACHINE\\R\\Ring0]\n\"N\"=dword:00000001\n\n"
                               "[HKEY_LOCAL_MACHINE\\R\\ring0]\n\"M\"=dword:00000002\n" + end,
       7, "a key's section stands twice (a hive written whole holds each key once)"},
      {"a value twice", marked + "[HKEY_LOCAL_MACHINE\\R]\n\"Width0\"=dword:00000001\n\"WIDTH0\"=dword:00000002\n" + end,
       6, "a value stands twice in its section (a hive written whole holds each value once)"},
      {"one name in two sections", marked + "[HKEY_LOCAL_MACHINE\\A]\n\"N\"=dword:00000001\n\n"
                                        "[HKEY_LOCAL_MACHINE\\B]\n\"N\"=dword:00000002\n" + end,
       0, nullptr},
      {"unmarked, a section twice", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\R]\n\"N\"=dword:00000001\n\n"
                                    "[HKEY_LOCAL_MACHINE\\R]\n\"N\"=dword:00000002\n",
       0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ParsedHive parsed = parse_hive(c.text, kMachine);
    EXPECT_EQ(parsed.first_bad_line, c.bad_line);
    if (c.problem) {
      EXPECT_STREQ(parsed.problem, c.problem);
    }
  }
  // The unmarked file keeps the first place and the last data, as it always did.
  const ParsedHive unmarked = parse_hive(cases[3].text, kMachine);
  ASSERT_NE(unmarked.root.subkey("R"), nullptr);
  EXPECT_EQ(unmarked.root.subkey("R")->value("N")->data, dword_bytes(2));
}

// One flipped bit anywhere in a hive the writer made is told as damage, or the hive still holds
// every key and value: changed, perhaps, as a hand edit changes them, but none lost in silence.
// Some names here are one bit from a sibling's.
TEST(RegeditFormat, EveryFlippedBitOfAWrittenHiveIsToldOrLosesNothing) {
  Key root;
  Key& product = root.ensure_subkey("SOFTWARE").ensure_subkey("Varnex Corporation");
  product.set_value("DefaultDir", REG_SZ, "C:\\QV\0"s);
  product.set_value("", REG_SZ, "say \"hi\"\0"s);
  product.set_value("Count", REG_DWORD, dword_bytes(0x1f));
  product.set_value("Greeting", REG_SZ, "Hello");
  product.set_value("Notes", REG_SZ, "a\r\nb\0"s);
  product.set_value("Path", REG_EXPAND_SZ, "%W%\\x\0"s);
  product.set_value("List", REG_MULTI_SZ, "a\0b\0\0"s);
  product.set_value("Blob", REG_BINARY, std::string(40, '\x5a'));
  product.set_value("Width0", REG_DWORD, dword_bytes(27));
  product.set_value("Width1", REG_DWORD, dword_bytes(110));
  product.ensure_subkey("Ring0").set_value("AnswerRings", REG_DWORD, dword_bytes(3));
  product.ensure_subkey("Ring1").set_value("AnswerRings", REG_DWORD, dword_bytes(4));
  root.ensure_subkey("Classes").set_value("Handler", REG_SZ, "PrintText");
  const std::string text = write_hive(root, kMachine);
  // A lambda cannot name itself, so it is passed to itself as self. The result is the number of
  // keys, this one included, and of values in the whole subtree.
  auto count = [](const Key& k, auto& self) -> std::pair<size_t, size_t> {
    std::pair<size_t, size_t> n{1, k.values.size()};
    for (const Key& sub : k.subkeys) {
      const auto [keys, values] = self(sub, self);
      n.first += keys;
      n.second += values;
    }
    return n;
  };
  // For this tree the counts are 6 keys, the root among them, and 13 values.
  const auto whole = count(parse_hive(text, kMachine).root, count);
  size_t told = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = text;
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      const ParsedHive parsed = parse_hive(flipped, kMachine);
      // Damage that is told is enough, whatever the tree then holds. Only results that claim to be
      // whole are counted.
      if (!parsed.whole()) {
        ++told;
        continue;
      }
      const auto now = count(parsed.root, count);
      // At least, not equal: a flip can add keys. 'T' (0x54) becomes a backslash (0x5c) with bit 3
      // flipped, which splits a path component of one section in two while the other sections
      // still name the old key.
      EXPECT_GE(now.first, whole.first) << "a key lost in silence: bit " << bit << " of byte " << at;
      EXPECT_GE(now.second, whole.second) << "a value lost in silence: bit " << bit << " of byte " << at;
    }
  }
  // Asks for more than one told flip per byte on average, so a reader that calls nearly everything
  // whole cannot pass.
  EXPECT_GT(told, text.size());
}

}  // namespace
}  // namespace qv::registry

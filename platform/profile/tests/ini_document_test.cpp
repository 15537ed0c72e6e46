// The INI line model: how lines read, and what edits leave of a file.
#include "profile/ini_file.h"

#include <functional>
#include <gtest/gtest.h>

using qv::profile::IniDocument;

namespace {

// The file is a std::string so that it can hold NUL bytes. An expected nullopt means the key is
// not found, which differs from "", a key found with an empty value.
struct ReadCase {
  const char* what;
  std::string file;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniDocument, ReadsValuesByTheLineRules) {
  // The case with a comment after blanks asks for ";k", the name that line would have if it were
  // wrongly read as a key. The NUL case gives its length of 10, because a plain literal would end
  // at the NUL and lose the rest of the line. In the Windows-1252 case the bytes C4 and E4 are the
  // upper and lower case of one letter, so folding ASCII alone would miss the section.
  const ReadCase cases[] = {
      {"semicolon inside a value is kept", "[Quorvane]\r\nConfigs=Home;Office;\r\n", "Quorvane", "Configs", "Home;Office;"},
      {"comment at line start", "[s]\n;k=1\n", "s", "k", std::nullopt},
      {"comment after leading blanks", "[s]\n   ;k=1\n", "s", ";k", std::nullopt},
      {"value and name trimmed", "[s]\n  k \t=  a b  \n", "s", "k", "a b"},
      {"double quotes stripped", "[s]\nk=\" padded \"\n", "s", "k", " padded "},
      {"single quotes stripped", "[s]\nk='x'\n", "s", "k", "x"},
      {"unmatched quotes kept", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
      {"lone quote kept", "[s]\nk=\"\n", "s", "k", "\""},
      {"names case-insensitive", "[Database]\nDebugLevel=4\n", "DATABASE", "debuglevel", "4"},
      {"names asked for are trimmed", "[s]\nk=1\n", " s ", " k ", "1"},
      {"first duplicate key wins", "[s]\nk=1\nk=2\n", "s", "k", "1"},
      {"repeated section reads as one", "[s]\na=1\n[t]\n[S]\nb=2\n", "s", "b", "2"},
      {"key before any header is not found", "k=1\n[s]\n", "s", "k", std::nullopt},
      {"line without '=' is not a key", "[s]\nk\n", "s", "k", std::nullopt},
      {"empty value", "[s]\nk=\n", "s", "k", ""},
      {"first '=' splits", "[s]\nk=a=b\n", "s", "k", "a=b"},
      {"header without ']'", "[open\nk=1\n", "open", "k", "1"},
      {"text after ']' ignored", "[s] trailing\nk=1\n", "s", "k", "1"},
      {"line with NUL is not a key", std::string("[s]\nk=1\0x\n", 10), "s", "k", std::nullopt},
      {"last line without newline", "[s]\nk=1", "s", "k", "1"},
      {"Windows-1252 letters fold", "[\xC4rger]\nk=1\n", "\xE4RGER", "k", "1"},
      {"missing section", "[s]\nk=1\n", "t", "k", std::nullopt},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(IniDocument::parse(c.file).value(c.section, c.key), c.expected) << c.what;
}

TEST(IniDocument, GivesBackOddFilesByteForByte) {
  // Every byte value from 0 to 255 appears in order, and the string is used twice over below, so
  // lines also begin and end around control bytes and high bytes.
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  // The files mix line endings, leave out the last one, or hold lone carriage returns, so a parser
  // that normalises anything fails here. The length 9 of the NUL case takes in the literal's own
  // terminator, which leaves a last line made of one NUL and no newline.
  const std::string files[] = {
      "",
      "\n",
      "\r\n\r\n",
      "[s]\r\nk=1",
      "[s]\nk=1\r\nj=2\n\rlone\rcr",
      std::string(100000, 'x') + "=" + std::string(100000, 'y'),
      binary + binary,
      std::string("[\0]\n\0=\0\n", 9),
      "[[[]]]\n=\n;\n[",
  };
  for (const std::string& f : files) {
    IniDocument doc = IniDocument::parse(f);
    EXPECT_EQ(doc.serialize(), f);
    // The results are not compared: these calls only have to get through such input without
    // crashing.
    doc.section_names();
    doc.section_entries("s");
  }
}

// The edit returns whether it changed the document, and after holds the complete text expected, so
// a stray change to any other line shows up.
struct EditCase {
  const char* what;
  std::string before;
  std::function<bool(IniDocument&)> edit;
  std::string after;
};

TEST(IniDocument, EditsKeepEveryOtherLineAndTheLineEndings) {
  // The blank line and the comment stand after the last key of Quorvane and before the next
  // header. They show where a new key goes and what deleting Quorvane must leave behind.
  const std::string file =
      "; settings\r\n"
      "[Quorvane]\r\n"
      "Configs=Home;Office;\r\n"
      "LastConfig=Home\r\n"
      "\r\n"
      "; the home configuration\r\n"
      "[Config:Home]\r\n"
      "PollingPeriod = 15\r\n";
  // A new key goes right after the section's last key, or right after the header when there is
  // none, so DefaultDir lands before the blank line. Added lines take the file's own line ending,
  // and CRLF when it has none, as with "" or "[s]". In the replace case " y = 8" becomes "y= 8",
  // with the name trimmed and the value's blank kept, and "z" becomes "z=". Setting k to 1 where
  // "k = 1" stands keeps the spaces, because the value read is already the same.
  const EditCase cases[] = {
      {"change a value", file, [](IniDocument& d) { return d.set_value("quorvane", "lastconfig", "Office"); },
       "; settings\r\n[Quorvane]\r\nConfigs=Home;Office;\r\nLastConfig=Office\r\n\r\n"
       "; the home configuration\r\n[Config:Home]\r\nPollingPeriod = 15\r\n"},
      {"add a key after the section's last key", file, [](IniDocument& d) { return d.set_value("Quorvane", "DefaultDir", "C:\\DATA"); },
       "; settings\r\n[Quorvane]\r\nConfigs=Home;Office;\r\nLastConfig=Home\r\nDefaultDir=C:\\DATA\r\n\r\n"
       "; the home configuration\r\n[Config:Home]\r\nPollingPeriod = 15\r\n"},
      {"add a section after a blank line", file, [](IniDocument& d) { return d.set_value("database", "DebugLevel", "4"); },
       file + "\r\n[database]\r\nDebugLevel=4\r\n"},
      {"delete a key", file, [](IniDocument& d) { return d.remove_key("Quorvane", "Configs"); },
       "; settings\r\n[Quorvane]\r\nLastConfig=Home\r\n\r\n"
       "; the home configuration\r\n[Config:Home]\r\nPollingPeriod = 15\r\n"},
      {"delete a section, keeping the comment of the next one", file, [](IniDocument& d) { return d.remove_section("QUORVANE"); },
       "; settings\r\n\r\n; the home configuration\r\n[Config:Home]\r\nPollingPeriod = 15\r\n"},
      {"delete the last section", file, [](IniDocument& d) { return d.remove_section("Config:Home"); },
       "; settings\r\n[Quorvane]\r\nConfigs=Home;Office;\r\nLastConfig=Home\r\n\r\n; the home configuration\r\n"},
      {"LF file gets LF lines", "[s]\nk=1\n", [](IniDocument& d) { return d.set_value("t", "j", "2"); },
       "[s]\nk=1\n\n[t]\nj=2\n"},
      {"file without final newline", "[s]\r\nk=1", [](IniDocument& d) { return d.set_value("s", "j", "2"); },
       "[s]\r\nk=1\r\nj=2\r\n"},
      {"new file is CRLF", "", [](IniDocument& d) { return d.set_value("s", "k", "v"); }, "[s]\r\nk=v\r\n"},
      {"key added right after a header without keys", "[s]\n; note\n\n[t]\n", [](IniDocument& d) { return d.set_value("s", "k", "1"); },
       "[s]\nk=1\n; note\n\n[t]\n"},
      {"delete every copy of a key", "[s]\nk=1\n[x]\nk=0\n[S]\nK=2\n", [](IniDocument& d) { return d.remove_key("s", "k"); },
       "[s]\n[x]\nk=0\n[S]\n"},
      {"delete every copy of a section", "[s]\nk=1\n[x]\n[S]\nj=2\n", [](IniDocument& d) { return d.remove_section("s"); },
       "[x]\n"},
      {"same value writes nothing", "[s]\nk = 1\n", [](IniDocument& d) { return d.set_value("s", "k", "1"); }, "[s]\nk = 1\n"},
      {"missing key deletes nothing", file, [](IniDocument& d) { return d.remove_key("Quorvane", "Nope"); }, file},
      {"replace a section's keys, comments stay", "[s]\n; c\na=1\nb=2\n[t]\n",
       [](IniDocument& d) { return d.replace_section("s", {"x=9", " y = 8", "z"}); },
       "[s]\n; c\nx=9\ny= 8\nz=\n[t]\n"},
      {"replace a missing section appends it", "[s]\n", [](IniDocument& d) { return d.replace_section("t", {"x=1"}); },
       "[s]\n\n[t]\nx=1\n"},
      {"replace the last section without final newline", "[s]", [](IniDocument& d) { return d.replace_section("s", {"x=1"}); },
       "[s]\r\nx=1\r\n"},
  };
  for (const EditCase& c : cases) {
    IniDocument doc = IniDocument::parse(c.before);
    bool changed = c.edit(doc);
    EXPECT_EQ(doc.serialize(), c.after) << c.what;
    // The expected flag comes from the two texts, so setting the same value or deleting a missing
    // key must return false. The profile API returns the same flag from its callbacks to
    // edit_file.
    EXPECT_EQ(changed, c.before != c.after) << c.what;
  }
}

TEST(IniDocument, ListsNamesOnceInFileOrder) {
  // The input holds lines that must not be listed: a key before the first header, a line without
  // '=', a second configs in other case and a header with an empty name.
  IniDocument doc = IniDocument::parse(
      "k=before\n[Quorvane]\nConfigs=Home;\n\"q\"='x'\nnokey\n[Config:Home]\nA=1\n[QUORVANE]\nconfigs=2\nLast=3\n[]\n");
  // QUORVANE joins the first section, whose spelling and place are the ones kept.
  EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"Quorvane", "Config:Home"}));
  EXPECT_EQ(doc.key_names("quorvane"), (std::vector<std::string>{"Configs", "\"q\"", "Last"}));
  // Entries keep the quotes around a value, so 'x' stays quoted here although value() would strip
  // them. The second configs=2 is left out, as a lookup would never reach it.
  EXPECT_EQ(doc.section_entries("quorvane"), (std::vector<std::string>{"Configs=Home;", "\"q\"='x'", "Last=3"}));
  EXPECT_TRUE(doc.key_names("missing").empty());
}

TEST(IniDocument, ReadsLeadingNumbersOnly) {
  // Text with no leading digits gives 0, but an empty string gives nullopt, which lets the caller
  // use its default. Reading stops at the first character that doesn't fit, so 0x10 gives 0.
  // 4294967295 is one less than 2 to the 32nd and wraps to -1.
  const struct {
    const char* value;
    std::optional<INT> expected;
  } cases[] = {
      {"12abc", 12}, {"abc", 0},  {"-5", -5}, {"+7", 7},       {"0x10", 0},
      {"", std::nullopt},       {"-", 0},   {"4294967295", -1}, {"180", 180}, {"  3 ", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::profile::parse_int(c.value), c.expected) << c.value;
}

TEST(IniDocument, RefusesNamesAndValuesThatWouldAddLines) {
  using namespace qv::profile;
  EXPECT_TRUE(valid_section_name("Config:Home"));
  EXPECT_TRUE(valid_key_name("DebugLevel"));
  // These characters do no harm in a value, because the line is split at its first '=' and the
  // rest is taken as it stands.
  EXPECT_TRUE(valid_value("Home;Office; [x] =y"));
  // A line break would start a new line, and a ']' would end the name early, so "a]b" would read
  // back as section "a".
  for (const char* bad : {"a\nb", "a\rb", "a]b"}) EXPECT_FALSE(valid_section_name(bad)) << bad;
  // A blank name can't be looked up, "a=b" would split into key a, and a leading '[' or ';' would
  // turn the line into a header or a comment.
  for (const char* bad : {"", "  ", "a=b", "[s", ";c", "a\r\nb"}) EXPECT_FALSE(valid_key_name(bad)) << bad;
  for (const char* bad : {"1\n[evil]", "1\r"}) EXPECT_FALSE(valid_value(bad)) << bad;
}

}  // namespace

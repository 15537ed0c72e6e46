// The delimited text file: fields by every delimiter and qualifier, lines read forward and
// backward with their count, long lines, whole-file writing, and files Python's csv module reads
// and writes.
#include "delimited_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "code_page_scope.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture object for each test, so each one starts with its own root and
// no files of another. The class under test is given Windows paths, while the checks reach the
// same files through Native.
class DelimitedFileTest : public ::testing::Test {
 protected:
  // A file under C:\DATA with these bytes; its Windows path.
  std::string Make(const std::string& name, const std::string& bytes) {
    qv::test::write_file(root_.drive_c() / "DATA" / name, bytes);
    return "C:\\DATA\\" + name;
  }
  fs::path Native(const std::string& name) const { return root_.drive_c() / "DATA" / name; }
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_.drive_c() / "DATA")) names.push_back(e.path().filename().string());
    // directory_iterator gives names in no fixed order; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  qv::test::TempRoot root_;
};

// Only standard output is collected, and neither a failed start nor an exit status is reported.
// Callers notice a failure by what is missing: an output file that is not there, or text that does
// not match. The command goes through the shell, which is why callers put paths in single quotes.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// GetNextField takes each field off the front of rest and returns FALSE when none is left. Both
// strings are built with an explicit length, so a null byte inside the line reaches the parser and
// does not end the text early.
std::vector<std::string> Fields(CDelimitedFile& file, std::string line) {
  CString rest(line.data(), static_cast<int>(line.size())), field;
  std::vector<std::string> out;
  while (file.GetNextField(rest, field)) out.emplace_back(static_cast<LPCTSTR>(field), field.GetLength());
  return out;
}

TEST(DelimitedFileFields, SplitByEveryDelimiterAndQualifier) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string delimiters;
    char quote;  // 0: quoting off
    // A std::string rather than a char pointer, because one case holds a null byte and gives its
    // length, 17, by hand; change that text and the number must change too. Some literals are
    // split, as in "\xA7" "b", because a hex escape would otherwise swallow the following b as
    // another digit.
    std::string line;
    V fields;
  } cases[] = {
      {"comma", ",", 0, "a,b,c\r\n", {"a", "b", "c"}},
      {"empty field between delimiters", ",", 0, "a,,b", {"a", "", "b"}},
      {"trailing delimiter gives no empty field", ",", 0, "a,b,\r\n", {"a", "b"}},
      {"leading delimiter gives an empty field", ",", 0, ",a\r\n", {"", "a"}},
      {"comma and semicolon", ",;", 0, "a;b,c", {"a", "b", "c"}},
      {"tab", "\t", 0, "a\tb c\r\n", {"a", "b c"}},
      {"space", " ", 0, "a b\tc\r\n", {"a", "b\tc"}},
      {"other delimiter above 127", "\xA7", 0, "a\xA7" "b\r\n", {"a", "b"}},
      {"double quote keeps delimiters", ",", '"', "\"x,y\",z", {"x,y", "z"}},
      {"quoting off keeps the quotes", ",", 0, "\"x,y\",z", {"\"x", "y\"", "z"}},
      {"single quote", ",", '\'', "'x,y',z\r\n", {"x,y", "z"}},
      {"doubled qualifier inside quotes is one", ",", '"', "\"ab\"\"cd\",e\r\n", {"ab\"cd", "e"}},
      {"qualifier only at the start of a value", ",", '"', "\"\"\"a\"\r\n", {"\"a"}},
      {"quoted empty fields", ",", '"', "\"\",\"\"\r\n", {"", ""}},
      {"line breaks inside quoted text belong to the value", ",", '"', "\"a,b\r\nc\nd\re\",f\r\n", {"a,b\r\nc\nd\re", "f"}},
      {"LF alone ends the record", ",", 0, "a,b\n", {"a", "b"}},
      {"CR alone ends the record", ",", 0, "a\rb,c\r\n", {"a"}},
      {"control characters are dropped, tabs kept", ",", '"', std::string("a\x01" "b\0c,\x7F d\tx,\"\x1B\"\r\n", 17), {"abc", " d\tx", ""}},
      {"empty line has no field", ",", 0, "\r\n", {}},
      {"empty text has no field", ",", 0, "", {}},
      {"no delimiter: one field", "", 0, "a,b;c\r\n", {"a,b;c"}},
  };
  for (const Case& c : cases) {
    CDelimitedFile file;
    // Without the cast to BYTE a delimiter above 127 would be negative where char is signed: 0xA7
    // would arrive as -89 and not as 167.
    for (char d : c.delimiters) file.AddDelimiter(static_cast<BYTE>(d));
    if (c.quote) file.SetQuoteChar(c.quote);
    // The fields are compared as a whole list, so a missing or extra empty field fails the case.
    // That matters at the line's ends: ",a" starts with an empty field, while "a,b," gives only
    // two.
    EXPECT_EQ(c.fields, Fields(file, c.line)) << c.name;
  }
}

TEST(DelimitedFileFields, SettingsAfterConstruction) {
  CDelimitedFile file;
  EXPECT_STREQ("CDelimitedFile", file.GetRuntimeClass()->m_lpszClassName);
  // 0xFFFF is the schema number MFC gives a class that has runtime type information but cannot be
  // serialized.
  EXPECT_EQ(0xFFFFu, file.GetRuntimeClass()->m_wSchema);
  EXPECT_TRUE(file.IsKindOf(RUNTIME_CLASS(CStdioFile)));
  EXPECT_EQ(0, file.GetLineCount());
  EXPECT_EQ(0, file.GetDelimiters().GetSize());
  EXPECT_STREQ("0", file.GetQuoteChar());
  EXPECT_TRUE(file.IsQuoteChar('0'));
  // Quoting starts off: the '0' is an ordinary character.
  file.AddDelimiter(',');
  // If '0' worked as a qualifier here, the first field would come out as "a".
  EXPECT_EQ((std::vector<std::string>{"0a0", "b"}), Fields(file, "0a0,b"));
  // SetQuoteChar also turns quoting on, so EnableQuotes(FALSE) is needed to get the state tested
  // here: the character is remembered but has no effect, and the comma between the quotes splits
  // the text.
  file.SetQuoteChar('"');
  file.EnableQuotes(FALSE);
  EXPECT_STREQ("\"", file.GetQuoteChar());
  EXPECT_EQ((std::vector<std::string>{"\"a", "b\""}), Fields(file, "\"a,b\""));
  file.AddDelimiter(',');  // duplicates are allowed
  EXPECT_EQ(2, file.GetDelimiters().GetSize());
  file.ClearDelimiters();
  // The comma was added twice, so clearing has to remove both entries before IsDelimiter says no.
  EXPECT_FALSE(file.IsDelimiter(','));
}

TEST_F(DelimitedFileTest, ReadsForwardAndBackwardWithTheLineCount) {
  const std::string bytes = "AB\r\nCD\r\nEF\r\nGH";  // the last line has no line end
  CDelimitedFile file(Make("LINES.TXT", bytes).c_str(), CFile::modeRead | CFile::typeBinary);
  EXPECT_EQ(4, file.GetLineCount());
  EXPECT_EQ(static_cast<DWORD>(bytes.size()), file.GetPosition());  // counting leaves the file at its end

  CString line;
  // ReadRecord returns the offset just after the record, which is where the next one starts. The
  // text keeps its line end, so lengths and offsets agree: 4 bytes from 0 lead to 4, and the last
  // line's 2 bytes lead from 12 to 14.
  struct Step {
    LONG at, next;
    const char* line;
  } forward[] = {{0, 4, "AB\r\n"}, {4, 8, "CD\r\n"}, {8, 12, "EF\r\n"}, {12, 14, "GH"}};
  for (const Step& s : forward) {
    EXPECT_EQ(s.next, file.ReadRecord(line, s.at)) << s.at;
    EXPECT_STREQ(s.line, line) << s.at;
  }
  // At the end the caller's string is emptied as well, so the text of the last record is not left
  // behind to be taken for a new one.
  EXPECT_EQ(-1, file.ReadRecord(line));  // at the end
  EXPECT_STREQ("", line);

  // Going back from 14 and from 12 both give the record at 8: the unfinished last line "GH" is not
  // returned as a previous record. From 0 there is nothing earlier, and the first record comes
  // again with start 0, so a caller cannot detect the beginning by a -1.
  struct Back {
    LONG from, start;
    const char* line;
  } backward[] = {{14, 8, "EF\r\n"}, {12, 8, "EF\r\n"}, {8, 4, "CD\r\n"}, {4, 0, "AB\r\n"}, {0, 0, "AB\r\n"}};
  for (const Back& b : backward) {
    EXPECT_EQ(b.start, file.GetPreviousRecord(line, b.from)) << b.from;
    EXPECT_STREQ(b.line, line) << b.from;
  }
  // -1 is the current position: just after the line read last.
  file.ReadRecord(line, 4);
  EXPECT_EQ(4, file.GetPreviousRecord(line));
  EXPECT_STREQ("CD\r\n", line);
  // This read starts at 8, which shows that going back leaves the position after the record it
  // returned and not at its start.
  EXPECT_EQ(12, file.ReadRecord(line));
  EXPECT_STREQ("EF\r\n", line);
}

// After a record is read, the file is where that record ends for every way of using it.
TEST_F(DelimitedFileTest, EveryUseOfTheFileAfterARecordStartsWhereTheRecordEnds) {
  const std::string bytes = "AB\r\nCD\r\nEF\r\nGH";
  const std::string name = Make("AFTER.TXT", bytes);
  // Each case uses the file in its own way after reading the record at 4, which ends at 8. A
  // relative seek of 2 must therefore give 10, and a plain Read must give "EF". ReadString drops
  // the LF but keeps the CR, because the file is open in binary mode.
  struct Case {
    const char* what;
    std::function<std::string(CDelimitedFile&)> use;
    const char* expected;
  } cases[] = {
      {"GetPosition", [](CDelimitedFile& f) { return std::to_string(f.GetPosition()); }, "8"},
      {"Seek from the current position", [](CDelimitedFile& f) { return std::to_string(f.Seek(2, CFile::current)); }, "10"},
      {"Read", [](CDelimitedFile& f) {
         char b[2] = {};
         return std::string(b, f.Read(b, 2));
       }, "EF"},
      {"ReadString", [](CDelimitedFile& f) {
         CString s;
         f.ReadString(s);
         return std::string(static_cast<LPCSTR>(s));
       }, "EF\r"},
      {"ReadRecord at the current position", [](CDelimitedFile& f) {
         CString s;
         f.ReadRecord(s);
         return std::string(static_cast<LPCSTR>(s));
       }, "EF\r\n"},
      {"a seek from the start first", [](CDelimitedFile& f) {
         f.Seek(12, CFile::begin);
         return std::to_string(f.GetPosition());
       }, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is opened anew for each case, since the use before it has moved the position.
    CDelimitedFile file(name.c_str(), CFile::modeRead | CFile::typeBinary);
    CString line;
    ASSERT_EQ(8, file.ReadRecord(line, 4));
    EXPECT_EQ(c.expected, c.use(file));
  }
}

TEST_F(DelimitedFileTest, BackwardScanCrossesBlocksOfTheFile) {
  std::string bytes;
  std::vector<LONG> starts;
  // The padding runs from 0 to 36 characters and starts over, so the 400 lines differ in length
  // and make up about 11,000 bytes. Line ends thus fall at many different distances from any block
  // border the backward scan may meet.
  for (int i = 0; i < 400; ++i) {
    starts.push_back(static_cast<LONG>(bytes.size()));
    bytes += "line " + std::to_string(i) + std::string(i % 37, 'x') + "\r\n";
  }
  CDelimitedFile file(Make("MANY.TXT", bytes).c_str(), CFile::modeRead | CFile::typeBinary);
  EXPECT_EQ(400, file.GetLineCount());
  CString line;
  // From the end of the file back to the first line, one line a step.
  LONG at = static_cast<LONG>(bytes.size());
  for (int i = 399; i >= 0; --i) {
    at = file.GetPreviousRecord(line, at);
    // ASSERT and not EXPECT: the start found here is where the next step begins, so one wrong
    // offset would make the remaining steps fail too.
    ASSERT_EQ(starts[i], at) << i;
    ASSERT_EQ("line " + std::to_string(i) + std::string(i % 37, 'x') + "\r\n", std::string(line)) << i;
  }
}

TEST_F(DelimitedFileTest, CountsAndReadsFilesOfEveryShape) {
  // The count and the records read are checked against each other's expectation for the same
  // bytes. Empty lines are records, CR LF is one line end and not two, and a last line without an
  // end still counts, as "d" does in the mixed case.
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", 0, {}},
      {"one line without line end", "a,b", 1, {"a,b"}},
      {"empty lines", "\r\n\r\n", 2, {"\r\n", "\r\n"}},
      {"LF line ends", "a\nb\n", 2, {"a\n", "b\n"}},
      {"CR line ends", "a\rb\r", 2, {"a\r", "b\r"}},
      {"mixed line ends", "a\r\nb\nc\rd", 4, {"a\r\n", "b\n", "c\r", "d"}},
      {"a byte-order mark is no data", "\xEF\xBB\xBF" "a,b\r\n", 1, {"a,b\r\n"}},
      {"a byte-order mark alone is an empty file", "\xEF\xBB\xBF", 0, {}},
  };
  for (const Case& c : cases) {
    CDelimitedFile file(Make("SHAPE.TXT", c.bytes).c_str(), CFile::modeRead | CFile::typeBinary);
    EXPECT_EQ(c.count, file.GetLineCount()) << c.name;
    std::vector<std::string> lines;
    CString line;
    // Position 0 also works for a file with a byte-order mark: the read steps over its three bytes
    // and the first record starts with "a".
    for (LONG pos = file.ReadRecord(line, 0); pos != -1; pos = file.ReadRecord(line, pos)) lines.emplace_back(line);
    EXPECT_EQ(c.lines, lines) << c.name;
  }
  // Lines ending in LF or CR alone go back one record at a time, as CR LF lines do.
  struct Back {
    LONG from, start;
    const char* line;
  };
  for (const char* end : {"\n", "\r"}) {
    const std::string e = end;
    CDelimitedFile file(Make("LF.TXT", "one" + e + "two" + e + "three" + e).c_str(), CFile::modeRead | CFile::typeBinary);
    CString line;
    // With line ends of one byte the records start at 0, 4 and 8 and the file ends at 14. A scan
    // that expected two bytes would be one byte off at each step.
    for (const Back& b : {Back{4, 0, "one"}, Back{8, 4, "two"}, Back{14, 8, "three"}}) {
      EXPECT_EQ(b.start, file.GetPreviousRecord(line, b.from)) << b.from;
      EXPECT_EQ(b.line + e, std::string(line)) << b.from;
    }
  }
}

// What a record could not keep as the file has it is told per record: a qualifier the file never
// closes (the record then ends at its line end, and the field takes the qualifier as text, so the
// rest of the file stays records of their own), and characters of a UTF-8 file that have no form
// in the code page (each stored as "?"); a closed qualifier and characters of the code page are
// no loss.
TEST_F(DelimitedFileTest, TellsUnclosedQualifiersAndCharactersOutsideTheCodePage) {
  using V = std::vector<std::string>;
  struct Record {
    V fields;
    bool unclosed;
    int unmapped;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Record> records;
  } cases[] = {
      {"a closed qualifier over a line break", "\"Lee\r\nBob\",Ray\r\nCy\r\n",
       {{{"Lee\r\nBob", "Ray"}, false, 0}, {{"Cy"}, false, 0}}},
      {"a qualifier never closed", "Ann,Lee\r\n\"Lee Bob,Ray Cy,Zed\r\nDot,Eve\r\n",
       {{{"Ann", "Lee"}, false, 0}, {{"\"Lee Bob", "Ray Cy", "Zed"}, true, 0}, {{"Dot", "Eve"}, false, 0}}},
      {"a qualifier never closed in the last record", "Ann\r\n\"Bob", {{{"Ann"}, false, 0}, {{"\"Bob"}, true, 0}}},
      {"UTF-8 inside the code page", "\xEF\xBB\xBF" "Caf\xC3\xA9\r\n", {{{"Caf\xE9"}, false, 0}}},
      {"UTF-8 with one character outside", "\xEF\xBB\xBF" "\xC5\x81ukasz,Nowak\r\n", {{{"?ukasz", "Nowak"}, false, 1}}},
      {"UTF-8 with three outside", "\xEF\xBB\xBF" "\xC5\x81ukasz,\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n",
       {{{"?ukasz", "?\xF3" "d?"}, false, 3}}},
      {"a character beyond 16 bits (a \"?\" for each half)", "\xEF\xBB\xBF" "A\xF0\x9F\x93\x9E" "B\r\n", {{{"A??B"}, false, 1}}},
  };
  for (const Case& c : cases) {
    CDelimitedFile file(Make("LOSS.TXT", c.bytes).c_str(), CFile::modeRead | CFile::typeBinary);
    // The delimiter and the qualifier are set before the count is asked for, because the count
    // follows them: the first case has three lines of text but two records, as the break inside
    // the quotes belongs to a value.
    file.AddDelimiter(',');
    file.SetQuoteChar('"');
    EXPECT_EQ(static_cast<int>(c.records.size()), file.GetLineCount()) << c.name;
    std::vector<Record> seen;
    CString line;
    // Both loss answers are about the record read last, so they are taken inside the loop, before
    // the next ReadRecord replaces them.
    for (LONG pos = file.ReadRecord(line, 0); pos != -1; pos = file.ReadRecord(line, pos))
      seen.push_back({Fields(file, std::string(line, static_cast<size_t>(line.GetLength()))),
                      file.WasQualifierUnclosed() != FALSE, file.GetUnmappedCount()});
    // The sizes have to match before the loop below uses the same index in both lists.
    ASSERT_EQ(seen.size(), c.records.size()) << c.name;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].fields, c.records[i].fields) << c.name << " record " << i;
      EXPECT_EQ(seen[i].unclosed, c.records[i].unclosed) << c.name << " record " << i;
      EXPECT_EQ(seen[i].unmapped, c.records[i].unmapped) << c.name << " record " << i;
    }
  }
}

// Records as other programs write them: Python's csv module with each line end, quoted values
// holding delimiters, doubled quotes and line breaks, and a UTF-8 file with its byte-order mark.
TEST_F(DelimitedFileTest, ReadsTheRecordsPythonsCsvModuleWrites) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // The script takes the output path, the line end, the encoding and the quoting mode as
  // arguments. The line end arrives as backslash text and is decoded in the script, so no control
  // character has to pass through the shell.
  qv::test::write_file(Native("make.py"),
                       "import csv, sys\n"
                       "rows = [['Two\\nLines Ltd', 'Ann'], ['a,b', 'say \"hi\"'], ['', 'x\\r\\ny'], ['Caf\\u00e9', 'end']]\n"
                       "with open(sys.argv[1], 'w', newline='', encoding=sys.argv[3]) as f:\n"
                       "    csv.writer(f, lineterminator=sys.argv[2].encode().decode('unicode_escape'), quoting=int(sys.argv[4])).writerows(rows)\n");
  // One expected table serves all four cases: the UTF-8 file must also give the single code page
  // byte \xE9 for the accented letter, as the cp1252 files do.
  const std::vector<std::vector<std::string>> rows = {
      {"Two\nLines Ltd", "Ann"}, {"a,b", "say \"hi\""}, {"", "x\r\ny"}, {"Caf\xE9", "end"}};
  // Python quotes a value only for the characters of its own line end, so with CR alone every
  // value is quoted (csv.QUOTE_ALL, 1; else csv.QUOTE_MINIMAL, 0).
  struct Case {
    const char* terminator;
    const char* encoding;
    const char* quoting;
  } cases[] = {{"\\r\\n", "cp1252", "0"}, {"\\n", "cp1252", "0"}, {"\\r", "cp1252", "1"}, {"\\r\\n", "utf-8-sig", "0"}};
  for (const Case& c : cases) {
    const std::string label = std::string(c.terminator) + " " + c.encoding;
    // Without this a failed run of Python would leave the file of the case before, and the checks
    // would pass on old data.
    fs::remove(Native("PY.CSV"));
    RunCommand("/usr/bin/python3 '" + Native("make.py").string() + "' '" + Native("PY.CSV").string() + "' '" +
               c.terminator + "' " + c.encoding + " " + c.quoting);
    ASSERT_TRUE(fs::exists(Native("PY.CSV"))) << label;
    CDelimitedFile in("C:\\DATA\\PY.CSV", CFile::modeRead | CFile::typeBinary);
    in.AddDelimiter(',');
    in.SetQuoteChar('"');
    EXPECT_EQ(4, in.GetLineCount()) << label;
    CString line;
    std::vector<std::vector<std::string>> read;
    std::vector<LONG> starts;
    for (LONG pos = 0, next; (next = in.ReadRecord(line, pos)) != -1; pos = next) {
      starts.push_back(pos);
      read.push_back(Fields(in, std::string(line)));
    }
    EXPECT_EQ(rows, read) << label;
    // The line breaks inside quoted values are data, so they must not be counted among the dropped
    // characters.
    EXPECT_EQ(0, in.GetDroppedCount()) << label;
    // Back from the end, one record a step.
    ASSERT_EQ(4u, starts.size()) << label;
    LONG at = static_cast<LONG>(in.GetLength());
    // Each start found going back must equal the one noted going forward. For the UTF-8 file the
    // first start is 0 in both directions, the place before the byte-order mark and not the one
    // after it.
    for (int i = 3; i >= 0; --i) {
      at = in.GetPreviousRecord(line, at);
      EXPECT_EQ(starts[static_cast<size_t>(i)], at) << label << " " << i;
    }
  }
}

TEST_F(DelimitedFileTest, OpeningFailuresAndWriteOnlyFiles) {
  Make("OUT.TXT", "old\r\nlines\r\n");
  try {
    // The opening constructor reports failure by throwing a CFileException pointer, which the
    // catcher has to free with Delete. Should it not throw, ADD_FAILURE marks the test as failed.
    CDelimitedFile missing("C:\\DATA\\NONE.TXT", CFile::modeRead | CFile::typeBinary);
    ADD_FAILURE() << "opened a missing file";
  } catch (CFileException* e) {
    EXPECT_EQ(CFileException::fileNotFound, e->m_cause);
    e->Delete();
  }
  CDelimitedFile out("C:\\DATA\\OUT.TXT", CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
  // modeCreate has emptied the file, and it is open for writing only, so there is nothing to
  // count; asking must give 0 and leave the file usable for the write that follows.
  EXPECT_EQ(0, out.GetLineCount());
  out.Write("a\r\n", 3);
  out.Close();
  EXPECT_EQ("a\r\n", qv::test::read_file(Native("OUT.TXT")));
}

TEST_F(DelimitedFileTest, LongLinesAreReadWholeAndAnOverlongOneIsCutOnlyWithNotice) {
  std::string long_line(600, 'x');
  // Ten bytes over the limit are enough for a cut, while the 600 byte line before it has to come
  // through whole.
  std::string huge(CDelimitedFile::kMaxLineLength + 10, 'y');
  CDelimitedFile file(Make("LONG.TXT", long_line + "\r\n" + huge + "\r\nnext\r\n").c_str(),
                      CFile::modeRead | CFile::typeBinary);
  EXPECT_EQ(3, file.GetLineCount());
  CString line;
  LONG pos = file.ReadRecord(line, 0);
  EXPECT_EQ(long_line + "\r\n", std::string(line));
  EXPECT_FALSE(file.WasLineCut());
  pos = file.ReadRecord(line, pos);
  EXPECT_TRUE(file.WasLineCut());
  EXPECT_EQ(static_cast<size_t>(CDelimitedFile::kMaxLineLength), std::string(line).size());
  // 602 is the first line with its CR LF, and the other 2 are the line end of the cut one. The
  // returned position covers the skipped rest as well, so the tail is not read as a record of its
  // own; the count of 3 above agrees.
  EXPECT_EQ(static_cast<LONG>(602 + huge.size() + 2), pos);  // the rest of the cut line is skipped
  file.ReadRecord(line, pos);
  EXPECT_STREQ("next\r\n", line);
  EXPECT_FALSE(file.WasLineCut());
}

TEST_F(DelimitedFileTest, ACutNeverSplitsADoubleByteCharacter) {
  qv::test::CodePageScope sjis(932);
  // Single bytes up to one before the limit, then a two-byte character across it.
  std::string bytes(CDelimitedFile::kMaxLineLength - 1, 'a');
  // In code page 932 the byte 0x82 leads a two-byte character. The limit falls between it and
  // 0xA0, so the cut moves back one byte and the record ends with the last 'a', one below the
  // limit. The character and "tail" are skipped together.
  bytes += "\x82\xA0";
  bytes += "tail\r\nnext\r\n";
  CDelimitedFile file(Make("DBCS.TXT", bytes).c_str(), CFile::modeRead | CFile::typeBinary);
  CString line;
  LONG pos = file.ReadRecord(line, 0);
  EXPECT_TRUE(file.WasLineCut());
  EXPECT_EQ(std::string(CDelimitedFile::kMaxLineLength - 1, 'a'), std::string(line));
  file.ReadRecord(line, pos);
  EXPECT_STREQ("next\r\n", line);
}

TEST_F(DelimitedFileTest, ReplacingWritesWholeOrLeavesTheOldFile) {
  const std::string old_bytes = "\"kept\",\"file\"\r\n";
  std::string name = Make("EXPORT.TXT", old_bytes);
  {  // abandoned: closed without commit
    CDelimitedFile file;
    ASSERT_TRUE(file.OpenForReplace(name.c_str()));
    EXPECT_EQ(old_bytes, qv::test::read_file(Native("EXPORT.TXT")));  // nothing truncated at the start
    file.Write("half", 4);
    file.Close();
  }
  {  // destroyed part way
    // No Close and no commit: the destructor alone has to drop the half-written data and leave the
    // old file as it was.
    CDelimitedFile file;
    ASSERT_TRUE(file.OpenForReplace(name.c_str()));
    file.Write("half", 4);
  }
  EXPECT_EQ(old_bytes, qv::test::read_file(Native("EXPORT.TXT")));
  {
    CDelimitedFile file;
    ASSERT_TRUE(file.OpenForReplace(name.c_str()));
    file.Write("a,b\r\n", 5);
    file.Write("c,d\r\n", 5);
    EXPECT_TRUE(file.CommitReplace());
  }
  EXPECT_EQ("a,b\r\nc,d\r\n", qv::test::read_file(Native("EXPORT.TXT")));
  // The two abandoned attempts are covered too, as their temporary files would still be listed
  // here.
  EXPECT_EQ(std::vector<std::string>{"EXPORT.TXT"}, DirectoryEntries());  // no temporary file stays

  CDelimitedFile fresh;  // a new file appears only on commit
  ASSERT_TRUE(fresh.OpenForReplace("C:\\DATA\\NEW.TXT"));
  EXPECT_FALSE(fs::exists(Native("NEW.TXT")));
  // Nothing was written before this commit, so the result is an empty file and not a missing one.
  EXPECT_TRUE(fresh.CommitReplace());
  EXPECT_EQ("", qv::test::read_file(Native("NEW.TXT")));
}

TEST_F(DelimitedFileTest, ReplacingRefusesWhatCannotBeWritten) {
  Make("READONLY.TXT", "keep\r\n");
  fs::permissions(Native("READONLY.TXT"), fs::perms::owner_read);
  fs::create_directories(Native("FOLDER"));
  // Each refusal has to come when the file is opened, before a caller writes any data, and with
  // the cause that fits: badPath for a directory that does not exist, accessDenied for a target
  // that exists but cannot be replaced.
  struct Case {
    const char* name;
    const char* path;
    int cause;
  } cases[] = {
      {"missing directory", "C:\\NOWHERE\\OUT.TXT", CFileException::badPath},
      {"trailing backslash names the directory", "C:\\DATA\\", CFileException::accessDenied},
      {"a directory", "C:\\DATA\\FOLDER", CFileException::accessDenied},
      {"read-only file", "C:\\DATA\\READONLY.TXT", CFileException::accessDenied},
  };
  for (const Case& c : cases) {
    if (::geteuid() == 0 && std::string(c.path) == "C:\\DATA\\READONLY.TXT") continue;  // root writes anyway
    CDelimitedFile file;
    CFileException error;
    EXPECT_FALSE(file.OpenForReplace(c.path, &error)) << c.name;
    EXPECT_EQ(c.cause, error.m_cause) << c.name;
    // A refused open must not leave the object in the replacing state, where it would seem to have
    // a file waiting for its commit.
    EXPECT_FALSE(file.IsReplacing()) << c.name;
  }
  // The missing directory must not be created as a side effect of the attempt.
  EXPECT_FALSE(fs::exists(root_.drive_c() / "NOWHERE"));
  fs::permissions(Native("READONLY.TXT"), fs::perms::owner_all);
  EXPECT_EQ("keep\r\n", qv::test::read_file(Native("READONLY.TXT")));
}

TEST(DelimitedFileFields, QuoteFieldDoublesOnlyTheQualifierAndQualifiesLineBreaks) {
  // Only the qualifier in use is doubled: O'Neil becomes 'O''Neil' between single quotes but stays
  // as it is between double ones. With qualifier 0 a value is written bare, unless it holds a line
  // break; then double quotes are put around it and its own are doubled, since the break would
  // otherwise end the record.
  struct Case {
    const char* value;
    char qualifier;
    const char* written;
  } cases[] = {
      {"Smith", '"', "\"Smith\""},
      {"", '"', "\"\""},
      {"say \"hi\", then", '"', "\"say \"\"hi\"\", then\""},
      {"O'Neil", '\'', "'O''Neil'"},
      {"O'Neil", '"', "\"O'Neil\""},
      {"as \"it\" stands", 0, "as \"it\" stands"},
      {"two\r\nlines, \"quoted\"", 0, "\"two\r\nlines, \"\"quoted\"\"\""},
      {"lf\nonly", 0, "\"lf\nonly\""},
      {"two\r\nlines", '\'', "'two\r\nlines'"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.written, CDelimitedFile::QuoteField(c.value, c.qualifier)) << c.value;
}

TEST_F(DelimitedFileTest, PythonCsvReadsWhatWeWriteAndWeReadWhatItWrites) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  // The last row is the hard one: values made only of qualifiers, and one that is only a
  // delimiter. A single quote mark is written as four, a pair as six, and the comma as "," in
  // quotes.
  const std::vector<std::vector<std::string>> rows = {
      {"Smith", "John", ""},
      {"say \"hi\"", "a,b", "O'Neil"},
      {"\"", "\"\"", ","},
  };
  std::string name = Make("ROUND.TXT", "");
  {
    CDelimitedFile out;
    ASSERT_TRUE(out.OpenForReplace(name.c_str()));
    for (const auto& row : rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) {
        line += static_cast<LPCTSTR>(CDelimitedFile::QuoteField(row[i].c_str(), '"'));
        // The delimiter stands between fields and the line end follows the last one, so an empty
        // last value, as in the first row, still shows as a pair of quotes.
        line += i + 1 < row.size() ? "," : "\r\n";
      }
      out.Write(line.data(), static_cast<UINT>(line.size()));
    }
    ASSERT_TRUE(out.CommitReplace());
  }
  qv::test::write_file(Native("read.py"),
                       "import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                       "    print(json.dumps(list(csv.reader(f))))\n");
  // The text json.dumps prints for the rows, with the line end print adds. It is compared
  // character for character, so the spaces after the commas count.
  std::string want = "[[\"Smith\", \"John\", \"\"], [\"say \\\"hi\\\"\", \"a,b\", \"O'Neil\"], "
                     "[\"\\\"\", \"\\\"\\\"\", \",\"]]\n";
  // Standard error is joined to the output here, so that a Python error appears in the failed
  // comparison and not as an empty string.
  EXPECT_EQ(want, RunCommand("/usr/bin/python3 '" + Native("read.py").string() + "' '" + Native("ROUND.TXT").string() + "' 2>&1"));

  // And back: Python's writer, every field quoted, read by the field parser.
  qv::test::write_file(Native("write.py"),
                       "import csv, json, sys\n"
                       "rows = json.load(open(sys.argv[2]))\n"
                       "with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:\n"
                       "    csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator='\\r\\n').writerows(rows)\n");
  // The expected text of the first half is the input of the second, so both directions are checked
  // on the same rows.
  qv::test::write_file(Native("rows.json"), want);
  RunCommand("/usr/bin/python3 '" + Native("write.py").string() + "' '" + Native("PY.TXT").string() + "' '" +
             Native("rows.json").string() + "'");
  CDelimitedFile in("C:\\DATA\\PY.TXT", CFile::modeRead | CFile::typeBinary);
  in.AddDelimiter(',');
  in.SetQuoteChar('"');
  EXPECT_EQ(3, in.GetLineCount());
  CString line;
  std::vector<std::vector<std::string>> read;
  for (LONG pos = in.ReadRecord(line, 0); pos != -1; pos = in.ReadRecord(line, pos))
    read.push_back(Fields(in, std::string(line)));
  EXPECT_EQ(rows, read);
}

}  // namespace

// Other programs read what we write, and we read what they write: shapelib's dbfdump, Python's
// dbfread and Python's dbf (its dBASE III writer) through Debian's /usr/bin/python3.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "xbase_fixture.h"

namespace qv::xbase::test {
namespace {

// Has other programs read tables this engine wrote, and reads one that Python wrote, by running
// each tool through the shell and checking what it prints. run() collects the command's standard
// output and drops its exit status, so the tests judge by the text; it answers an empty string
// when the pipe cannot be opened. A test whose tool is absent is skipped. Each table is closed
// before a tool opens its file, and the commands take the on-disk path from native() while open()
// takes path().
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool python_has(const char* module) {
  if (!std::filesystem::exists("/usr/bin/python3")) return false;
  // The module counts as present only when the output is exactly yes; with errors sent to the same
  // stream, a traceback or even a warning on import makes it absent.
  return run(std::string("/usr/bin/python3 -c 'import ") + module + "' 2>&1 && echo yes") == "yes\n";
}

using ExternalTest = XbaseTest;

TEST_F(ExternalTest, DbfdumpListsOurFieldsAndValues) {
  if (!std::filesystem::exists("/usr/bin/dbfdump")) GTEST_SKIP() << "shapelib's dbfdump is not installed";
  Table t;
  make_table(t, "DUMP", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 5, 0}, {"BORN", 'D', 8, 0}},
             {{"Ann", "42", "20010203"}, {"Bob", "-1", ""}});
  t.close();
  std::string out = run("/usr/bin/dbfdump -h -r -m '" + native("DUMP.DBF").string() + "' 2>&1");
  // Looks for each name and value anywhere in the output, so the tool's layout does not matter.
  for (const char* want : {"NAME", "AGE", "BORN", "Ann", "42", "20010203", "Bob", "-1"})
    EXPECT_NE(std::string::npos, out.find(want)) << want << " in\n" << out;
}

TEST_F(ExternalTest, DbfreadReadsRowsAndMemoTextExactly) {
  if (!python_has("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  Table t;
  make_table(t, "READ", {{"NAME", 'C', 10, 0}, {"ID", 'N', 20, 0}, {"NOTES", 'M', 10, 0}},
             {{"Ann", "1", "line one\r\nline two  \r\n"}, {"Bob", "-7", ""}, {"Cid", "3", std::string(700, 'z')}});
  t.close();
  std::string script =
      "import dbfread, json, sys\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1252')\n"
      "print(t.dbversion)\n"
      "for r in t:\n"
      "    print(json.dumps([r['NAME'], r['ID'], r['NOTES']]))\n";
  std::filesystem::path py = native("read.py");
  qv::test::write_file(py, script);
  std::string out = run("/usr/bin/python3 '" + py.string() + "' '" + native("READ.DBF").string() + "' 2>&1");
  // json.dumps escapes the line breaks, which keeps each row on one line and shows the two blanks
  // before the last break; Bob's empty memo comes back as null.
  std::string want = "dBASE IV with memo\n"
                     "[\"Ann\", 1, \"line one\\r\\nline two  \\r\\n\"]\n"
                     "[\"Bob\", -7, null]\n"
                     "[\"Cid\", 3, \"" + std::string(700, 'z') + "\"]\n";
  EXPECT_EQ(want, out);
}

TEST_F(ExternalTest, OpensADbaseThreeTableWithMemoWrittenByPythonDbf) {
  if (!python_has("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  std::string script =
      "import dbf, sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "t = dbf.Table(sys.argv[1], 'NAME C(20); AGE N(5,0); NOTES M; BORN D; OK L', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('Alice', 30, 'first\\r\\nsecond  ', dbf.Date(2001, 2, 3), True))\n"
      "t.append(('Bob', -4, '', None, False))\n"
      "t.append(('Cy', 7, 'x' * 1200, None, False))\n"
      "t.close()\n";
  std::filesystem::path py = native("write.py");
  qv::test::write_file(py, script);
  std::string out = run("/usr/bin/python3 -W ignore '" + py.string() + "' '" + native("PYDB3.dbf").string() + "' 2>&1");
  // run() gives no exit status, so the file's existence tells whether the script got that far; out
  // carries any traceback.
  ASSERT_TRUE(std::filesystem::exists(native("PYDB3.dbf"))) << out;
  // 0x83 marks dBASE III with a memo file; without the cast a signed char would compare as -125.
  EXPECT_EQ(0x83, static_cast<unsigned char>(qv::test::read_file(native("PYDB3.dbf"))[0]));
  Table t;
  ASSERT_EQ(0, t.open(ctx_, path("PYDB3"))) << out;
  EXPECT_EQ(3u, t.record_count());
  struct Row {
    const char* name;
    int age;
    std::string notes;
    const char* born;
    bool ok;
  } rows[] = {{"Alice", 30, "first\r\nsecond  ", "20010203", true}, {"Bob", -4, "", "", false},
              {"Cy", 7, std::string(1200, 'x'), "", false}};
  ASSERT_EQ(0, t.top());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.name, t.field("NAME").text());
    EXPECT_EQ(r.age, t.field("AGE").as_long());
    EXPECT_EQ(r.notes, t.field("NOTES").memo());
    EXPECT_EQ(r.born, t.field("BORN").text());
    EXPECT_EQ(r.ok, t.field("OK").as_logical());
    // The skip after the third row runs past the end, which the eof check relies on.
    t.skip(1);
  }
  EXPECT_TRUE(t.eof());
  // We may append to it, and Python's dbf reads the row back.
  ASSERT_EQ(0, t.append_start());
  t.blank();
  ASSERT_EQ(0, t.field("NAME").assign("Dee"));
  ASSERT_EQ(0, t.field("NOTES").set_memo("ours"));
  ASSERT_EQ(0, t.append());
  t.close();
  std::string check =
      "import dbf, sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "t = dbf.Table(sys.argv[1])\n"
      "t.open()\n"
      "print(len(t), t[3].name.strip(), repr(t[3].notes), repr(t[0].notes))\n";
  qv::test::write_file(py, check);
  out = run("/usr/bin/python3 -W ignore '" + py.string() + "' '" + native("PYDB3.dbf").string() + "' 2>&1");
  // t[3] counts from 0, so it is the row just appended; t[0] is read again to show that adding a
  // memo left the first one whole.
  EXPECT_EQ("4 Dee 'ours' 'first\\r\\nsecond  '\n", out);
}

}  // namespace
}  // namespace qv::xbase::test

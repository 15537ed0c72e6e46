// ShellExecute: the results of 32 or less, text files printed on the default printer, and
// commands run from their argument list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "pdf_tools.h"
#include "registry/registry.h"
#include "shell/shell.h"

namespace {

// Runs ShellExecuteA with the print verb on documents under the test's drive, then checks the
// returned code and what came out. The fixture adds a printer, registers the text file entries and
// makes the DOCS directory before each test; tests that need other classes add them through
// set_default. Printed text is checked through the logged PDF job, and a command through the file
// it leaves behind.
class Shell : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    ASSERT_TRUE(qv::gdi::add_printer("Office"));
    ASSERT_TRUE(qv::shell::register_text_files());
    std::filesystem::create_directories(root_.drive_c() / "DOCS");
  }
  static INT_PTR print(const char* file) {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "print", file, nullptr, nullptr, 0));
  }
  // A null value name writes the key's default value, which is where classes and commands are
  // looked up.
  void set_default(const char* path, const char* value, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
  }
};

TEST_F(Shell, FailuresGiveWindowsResults) {
  qv::test::write_file(root_.drive_c() / "DOCS" / "photo.xyz", "x");
  qv::test::write_file(root_.drive_c() / "DOCS" / "sheet.csv", "x");
  set_default(".csv", nullptr, "csvfile");
  // Only open is registered, so asking for print finds the class but neither a handler nor a
  // command.
  set_default("csvfile\\shell\\open\\command", nullptr, "/bin/true");
  struct Case {
    const char* file;
    INT_PTR result;
  } cases[] = {
      {"C:\\DOCS\\missing.txt", SE_ERR_FNF},
      {"C:\\NOWHERE\\note.txt", SE_ERR_PNF},
      {"C:\\DOCS\\photo.xyz", SE_ERR_NOASSOC},  // no class for the extension
      {"C:\\DOCS\\sheet.csv", SE_ERR_NOASSOC},  // a class without the verb
  };
  for (const Case& c : cases) EXPECT_EQ(print(c.file), c.result) << c.file;
}

TEST_F(Shell, PrintsTextFilesOnTheDefaultPrinterPageByPage) {
  qv::test::write_file(root_.drive_c() / "DOCS" / "note.txt", "Dear reader,\r\n\tindented line\r\n\fSecond page\r\n");
  qv::test::JobLog log;
  // The path is given in capitals, while the job below must carry the name as it stands on disk.
  EXPECT_GT(print("C:\\DOCS\\NOTE.TXT"), 32);
  ASSERT_TRUE(log.wait_for(1));
  const auto job = log.jobs().front();
  EXPECT_EQ(job.printer, "Office");
  EXPECT_EQ(job.document, "note.txt");
  EXPECT_EQ(qv::test::pdf_pages(job.file), 2);
  const std::string text = qv::test::pdf_text(job.file);
  EXPECT_NE(text.find("Dear reader,"), std::string::npos) << text;
  EXPECT_NE(text.find("indented line"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page"), std::string::npos) << text;
}

TEST_F(Shell, CommandsRunFromTheirArgumentsNotAShell) {
  // A name that a shell would take as two commands.
  const auto document = root_.drive_c() / "DOCS" / "a;touch pwned.log";
  qv::test::write_file(document, "payload");
  const auto copy = root_.drive_c() / "DOCS" / "copy.out";
  set_default(".log", nullptr, "logfile");
  // The document fills one argument despite its semicolon and blank; copy goes in unquoted, so its
  // path must hold no blanks.
  set_default("logfile\\shell\\print\\command", nullptr, ("\"/bin/cp\" \"%1\" " + copy.string()).c_str());
  EXPECT_GT(print("C:\\DOCS\\a;touch pwned.log"), 32);
  // ShellExecuteA may return before cp is done, so the copy is polled for up to about five
  // seconds.
  for (int i = 0; i < 500 && qv::test::read_file(copy).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(qv::test::read_file(copy), "payload");
  // A shell would have split the name at the semicolon and run touch, leaving pwned.log in the
  // working directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned.log"));
}

}  // namespace

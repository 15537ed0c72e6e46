// GenerateFaxImages against the fax printer: a printed text becomes DRV<n>.TIF and DRV<n>.TXT,
// and every other result leaves the default printer as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>

#include "fax_client.h"
#include "fax_client_fixture.h"
#include "fax_files.h"
#include "faxutil/fax_driver.h"
#include "faxutil/fax_pages.h"
#include "gdi/printers.h"
#include "imaging/imaging.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "registry/registry.h"
#include "user/windows.h"

namespace {

// Runs GenerateFaxImages from start to end: it prints a document through the fax printer, waits
// for the driver's messages to the registered client, and returns a result code with the names of
// the files made. Some tests print real text and inspect the TIFF and text files. Others use a
// print command that prints nothing and post messages beforehand, which the waiting call then
// dispatches on the same thread. Handlers reached that way report through globals, which each test
// sets before posting.
int WINAPI Ignore(FaxDriverMessage*) { return 0; }

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Gives each test a registered client whose callback ignores everything, so results can come only
// from the block passed to GenerateFaxImages.
class GenerateFaxImagesTest : public qv::test::FaxClientTest {
 protected:
  void SetUp() override {
    FaxClientTest::SetUp();
    ASSERT_TRUE(install("Quorvane"));
    client_ = RegisterFaxDriver("Quorvane", Ignore);
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    // Checked after every test of this fixture, failures and timeouts included, since generating
    // switches the default printer for a while. The unregistering below must give 1, which a
    // client still holding a job would refuse.
    EXPECT_EQ(default_printer(), "Office") << "the default printer is restored";
    EXPECT_EQ(UnregisterFaxDriver(client_), 1);
    FaxClientTest::TearDown();
  }
  // Asks for both files. The timeout is in seconds, and the document path is copied without a
  // length check, so it must fit szDocument.
  FaxImageJob job(const char* document, DWORD timeout = 30) {
    FaxImageJob j{};
    j.dwTimeout = timeout;
    std::strcpy(j.szDocument, document);
    j.files.dwFlags = FAXFILE_TEXT | FAXFILE_IMAGE;
    return j;
  }
  // C:\DOCS\quiet.nop, whose "print" command prints nothing, and a window of this thread whose
  // procedure meddles while GenerateFaxImages waits.
  HWND quiet_document_and_window(const char* class_name, WNDPROC procedure) {
    qv::test::write_file(root_.drive_c() / "DOCS" / "quiet.nop", "x");
    // The command succeeds at once and sends no driver message, so GenerateFaxImages gets past the
    // shell step and stays in its wait until the test's own messages or the timeout end it.
    associate(".nop", "/bin/true");
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = class_name;
    RegisterClassA(&wc);
    return CreateWindowExA(0, class_name, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  HWND client_ = nullptr;
};

TEST_F(GenerateFaxImagesTest, PrintedTextBecomesAGroup3FaxAndItsText) {
  // The form feed before "Page two" starts a new page, hence the two pages and two TIFF
  // directories expected below.
  qv::test::write_file(root_.drive_c() / "DOCS" / "memo.txt", "To: Accounts\r\nInvoices attached.\r\n\fPage two\r\n");
  FaxImageJob j = job("C:\\DOCS\\memo.txt");
  ASSERT_EQ(GenerateFaxImages(client_, &j), FAXGEN_DONE);
  EXPECT_STREQ(j.files.szTitle, "memo.txt");
  ASSERT_STRNE(j.files.szImageFile, "");
  const std::string image = j.files.szImageFile;
  EXPECT_EQ(image.rfind("C:\\FAX\\DRV", 0), 0u) << image;
  EXPECT_EQ(image.substr(image.size() - 4), ".TIF");
  EXPECT_EQ(CountFaxPages(j.files.szImageFile), 2);

  const auto native = fax_dir() / image.substr(std::strlen("C:\\FAX\\"));
  const std::string info = qv::test::tiffinfo(native);
  EXPECT_EQ(occurrences(info, "TIFF Directory at offset"), 2u) << info;
  EXPECT_EQ(occurrences(info, "Compression Scheme: CCITT Group 3"), 2u) << info;
  EXPECT_EQ(occurrences(info, "Resolution: 204, 196 pixels/inch"), 2u) << info;
  EXPECT_EQ(occurrences(info, "Bits/Sample: 1"), 2u) << info;
  EXPECT_NE(info.find("DocumentName: memo.txt"), std::string::npos) << info;

  // The text is drawn on the page: ink near the top-left margin.
  IMGIMAGE page{};
  ASSERT_EQ(ImgLoadFile(j.files.szImageFile, &page, 1, IMG_ORDER_BGR), IMG_SUCCESS);
  int ink = 0;
  // Only the top quarter of the rows is scanned, and bytes with a bit set are counted, not pixels.
  for (int y = 0; y < page.nHeight / 4; ++y)
    for (int x = 0; x < page.nBytesPerLine; ++x) ink += page.pPixels[y * page.nBytesPerLine + x] != 0;
  ImgFree(&page);
  EXPECT_GT(ink, 50);

  // Cuts the bare name out of the path: "C:\FAX\DRV3.TIF" has 15 characters, so 4 are taken from
  // position 7, giving "DRV3".
  const std::string text = qv::test::read_file(fax_dir() / (image.substr(7, image.size() - 11) + ".TXT"));
  EXPECT_NE(text.find("To: Accounts"), std::string::npos) << text;
  EXPECT_NE(text.find("Page two"), std::string::npos) << text;
  EXPECT_STREQ(j.files.szTextFile, (image.substr(0, image.size() - 4) + ".TXT").c_str());
  EXPECT_EQ(IsFaxDriverBusy(client_), 0);
}

// The client's files are in the product's default directory, wherever the id was installed.
using GenerateFaxImagesFolder = qv::test::FaxClientTest;

TEST_F(GenerateFaxImagesFolder, DriverWritesWhereTheClientLooks) {
  // Installed at another folder; the default directory holds files of others.
  std::filesystem::create_directories(root_.drive_c() / "ELSEWHERE");
  ASSERT_EQ(InstallFaxApplication("Quorvane", "C:\\APP\\FAXAPP.EXE", "C:\\ELSEWHERE", 0, 0, 0), FAXINST_DONE);
  HWND client = RegisterFaxDriver("Quorvane", Ignore);
  ASSERT_NE(client, nullptr);
  // Number 1 is taken by an image alone and number 2 by a text alone. The driver has to pass over
  // both: choosing 2 would overwrite the text that is compared further down.
  qv::test::TiffPage planted;
  planted.document_name = "Planted";
  ASSERT_TRUE(qv::test::write_tiff(fax_dir() / "DRV1.TIF", {planted}));
  qv::test::write_file(fax_dir() / "DRV2.TXT", "unrelated");
  qv::test::write_file(root_.drive_c() / "DOCS" / "memo.txt", "To: Accounts\r\n");
  FaxImageJob j{};
  j.dwTimeout = 30;
  std::strcpy(j.szDocument, "C:\\DOCS\\memo.txt");
  j.files.dwFlags = FAXFILE_TEXT | FAXFILE_IMAGE;
  EXPECT_EQ(GenerateFaxImages(client, &j), FAXGEN_DONE);
  EXPECT_STREQ(j.files.szTitle, "memo.txt");
  EXPECT_EQ(std::string(j.files.szImageFile).rfind("C:\\FAX\\DRV", 0), 0u) << j.files.szImageFile;
  EXPECT_STRNE(j.files.szImageFile, "C:\\FAX\\DRV1.TIF");
  EXPECT_EQ(CountFaxPages(j.files.szImageFile), 1);
  char title[256] = "";
  GetFaxDocumentTitle(j.files.szImageFile, title, sizeof title);
  EXPECT_STREQ(title, "memo.txt");
  // What others left there is theirs; the id's own folder gets nothing.
  EXPECT_EQ(qv::test::read_file(fax_dir() / "DRV2.TXT"), "unrelated");
  GetFaxDocumentTitle("C:\\FAX\\DRV1.TIF", title, sizeof title);
  EXPECT_STREQ(title, "Planted");
  EXPECT_TRUE(std::filesystem::is_empty(root_.drive_c() / "ELSEWHERE"));
  // The job's files are the owner's alone.
  for (const char* path : {j.files.szImageFile, j.files.szTextFile}) {
    struct stat st{};
    ASSERT_EQ(::stat(qv::kernel::to_native(path).c_str(), &st), 0) << path;
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
  EXPECT_EQ(UnregisterFaxDriver(client), 1);
}

// Calls GenerateFaxImages from a message handler while the outer one waits.
HWND g_nested_client = nullptr;
int g_nested_result = -1;
// Runs inside the outer call's message loop, on the same client. The inner timeout of one second
// keeps the test short if the second wait is wrongly let in.
LRESULT CALLBACK NestedGenerate(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    FaxImageJob inner{};
    inner.dwTimeout = 1;
    std::strcpy(inner.szDocument, "C:\\DOCS\\quiet.nop");
    g_nested_result = GenerateFaxImages(g_nested_client, &inner);
    // Had the inner wait taken the outer job's end, the outer one would wait for ever.
    if (g_nested_result != FAXGEN_NOT_READY) {
      HANDLE end = OpenEventA(EVENT_MODIFY_STATE, FALSE, "PELLAM FAX DEALLOC ID: Quorvane");
      SetEvent(end);
      CloseHandle(end);
    }
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(GenerateFaxImagesTest, SecondWaitOnTheClientIsRefused) {
  HWND nested = quiet_document_and_window("FaxTestNested", NestedGenerate);
  g_nested_client = client_;
  g_nested_result = -1;
  // The driver's messages of the outer job, with the nested call after its start.
  PostMessageA(client_, FDM_JOBSTART, 0, 50);
  // Posted messages stay queued until the outer call dispatches them, in posting order: job 50
  // starts and takes the block, the nested call is tried while the job runs, then the job ends.
  PostMessageA(nested, WM_USER + 1, 0, 0);
  PostMessageA(client_, FDM_JOBEND, 0, 50);
  FaxImageJob j = job("C:\\DOCS\\quiet.nop", 30);
  // No files message was sent for job 50; the end of the job alone completes the wait.
  EXPECT_EQ(GenerateFaxImages(client_, &j), FAXGEN_DONE);
  EXPECT_EQ(g_nested_result, FAXGEN_NOT_READY);
  EXPECT_EQ(SendMessageA(client_, FDM_ISTRAPPED, 0, 0), 0) << "no block is left with the client";
  EXPECT_EQ(IsFaxDriverBusy(client_), 0);
  DestroyWindow(nested);
}

TEST_F(GenerateFaxImagesTest, UnwantedFileGoesWithTheJob) {
  qv::test::write_file(root_.drive_c() / "DOCS" / "short.txt", "One line\r\n");
  FaxImageJob j = job("C:\\DOCS\\short.txt");
  // The driver still writes a text for the job. As the block does not ask for it, it is not named
  // to the caller and has to be deleted when the job ends.
  j.files.dwFlags = FAXFILE_IMAGE;
  ASSERT_EQ(GenerateFaxImages(client_, &j), FAXGEN_DONE);
  EXPECT_EQ(CountFaxPages(j.files.szImageFile), 1);
  EXPECT_STREQ(j.files.szTextFile, "");
  size_t texts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fax_dir()))
    texts += entry.path().extension() == ".TXT";
  EXPECT_EQ(texts, 0u);
}

TEST_F(GenerateFaxImagesTest, EventLeftSetByAnEarlierJobDoesNotEndTheWait) {
  HANDLE stale = OpenEventA(EVENT_MODIFY_STATE, FALSE, "PELLAM FAX DEALLOC ID: Quorvane");
  ASSERT_NE(stale, nullptr);
  // The event already exists because the client is registered, so it stays set after this handle
  // is closed. A wait that did not clear it first would return before the print job had made its
  // files.
  SetEvent(stale);
  CloseHandle(stale);
  qv::test::write_file(root_.drive_c() / "DOCS" / "late.txt", "Late\r\n");
  FaxImageJob j = job("C:\\DOCS\\late.txt");
  ASSERT_EQ(GenerateFaxImages(client_, &j), FAXGEN_DONE);
  EXPECT_EQ(CountFaxPages(j.files.szImageFile), 1);
}

TEST_F(GenerateFaxImagesTest, ShellFailures) {
  qv::test::write_file(root_.drive_c() / "DOCS" / "photo.xyz", "x");
  struct Case {
    // The first document exists but its extension has no print command; the second has a printable
    // extension but no file. The two must give different codes.
    const char* document;
    int result;
  } cases[] = {{"C:\\DOCS\\photo.xyz", FAXGEN_NO_ASSOCIATION}, {"C:\\DOCS\\missing.txt", FAXGEN_SHELL_FAILED}};
  for (const Case& c : cases) {
    FaxImageJob j = job(c.document);
    EXPECT_EQ(GenerateFaxImages(client_, &j), c.result) << c.document;
    EXPECT_EQ(default_printer(), "Office");
  }
  FaxImageTrap trap{};
  // A client holds one block at a time, so a trap is accepted only if the failed call took its own
  // back. It is removed again because the client would otherwise keep a pointer to this local.
  EXPECT_EQ(TrapFaxImages(client_, &trap), 1) << "the failed generation left no block behind";
  UntrapFaxImages(client_);
}

// ShellExecute reports success with values above 32, so 32 is the highest failure and is tested as
// the boundary. Values without a code of their own, 0 among them, become FAXGEN_SHELL_FAILED.
TEST(GenerateFaxImagesCodes, PrintCommandFailuresMapToTheirCodes) {
  const struct {
    INT_PTR shell;
    int code;
  } cases[] = {{31, FAXGEN_NO_ASSOCIATION}, {8, FAXGEN_OUT_OF_MEMORY}, {16, FAXGEN_SHELL_16},
               {2, FAXGEN_SHELL_FAILED},    {0, FAXGEN_SHELL_FAILED},  {32, FAXGEN_SHELL_FAILED}};
  for (const auto& c : cases) EXPECT_EQ(qv::faxutil::ShellResultCode(c.shell), c.code) << c.shell;
}

// Unregisters the client when it gets a message: a host doing so while GenerateFaxImages waits.
HWND g_victim = nullptr;
int g_unregister_result = -1;
// Reached only through the message loop of the waiting call, so the unregistering is tried exactly
// while the client is in use.
LRESULT CALLBACK Meddler(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    g_unregister_result = UnregisterFaxDriver(g_victim);
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

TEST_F(GenerateFaxImagesTest, TimesOutWhenNoJobStartsAndCannotBeUnregisteredMeanwhile) {
  HWND meddler = quiet_document_and_window("FaxTestMeddler", Meddler);
  g_victim = client_;
  // Neither answer of UnregisterFaxDriver, 0 for refused or 1 for done, so a handler that never
  // ran cannot pass as a refusal.
  g_unregister_result = -1;
  PostMessageA(meddler, WM_USER + 1, 0, 0);

  FaxImageJob j = job("C:\\DOCS\\quiet.nop", 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GenerateFaxImages(client_, &j), FAXGEN_TIMEOUT);
  // Only a lower bound, on a clock that never steps back: the call must wait its full second,
  // while a slow machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(g_unregister_result, 0);
  DestroyWindow(meddler);
  FaxImageTrap trap{};
  EXPECT_EQ(TrapFaxImages(client_, &trap), 1);
  UntrapFaxImages(client_);
}

TEST_F(GenerateFaxImagesTest, PrinterProblems) {
  qv::test::write_file(root_.drive_c() / "DOCS" / "memo.txt", "x\r\n");
  FaxImageJob j = job("C:\\DOCS\\memo.txt");
  // A fax printer whose driver module is missing makes no device context.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Print\\Printers\\Varnex Fax 2.0",
                          0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const char* missing = "/nonexistent/libfaxdriver.so";
  // The size of a REG_SZ value includes the terminating null, hence the one added to the length.
  RegSetValueExA(key, "Driver Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing),
                 static_cast<DWORD>(std::strlen(missing) + 1));
  RegCloseKey(key);
  EXPECT_EQ(GenerateFaxImages(client_, &j), FAXGEN_NO_DC);
  EXPECT_EQ(default_printer(), "Office");
  // Without the fax printer it cannot become the default.
  ASSERT_TRUE(qv::gdi::remove_printer("Varnex Fax 2.0"));
  // The same block is used again after the earlier failure. This case has to come second, since
  // removing the printer also takes away the entry with the broken driver path.
  EXPECT_EQ(GenerateFaxImages(client_, &j), FAXGEN_NO_DEFAULT);
}

}  // namespace

// The driver client's side of the protocol, with the driver's messages sent by the test: the
// callback road, traps, refusals, "SendFaxOpen" answers and messages for unknown jobs.
#include <gtest/gtest.h>

#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "fax_client_fixture.h"
#include "faxutil/fax_driver.h"
#include "imaging/fax_document.h"
#include "imaging/imaging.h"
#include "user/windows.h"

namespace {

struct Call {
  int code;
  DWORD user;
  FaxImageFiles files;  // for FAXMSG_JOBFILES
  FaxSendChoice choice;  // for FAXMSG_SENDOPEN
};

std::vector<Call> g_calls;
int g_start_answer = 1;
int g_open_answer = FAXDRV_ACCEPT_FILES;
DWORD g_open_keep = FAXFILE_TEXT | FAXFILE_IMAGE;

int WINAPI Record(FaxDriverMessage* m) {
  Call c{m->nCode, m->dwUserData, {}, {}};
  if (m->nCode == FAXMSG_JOBFILES) c.files = *static_cast<FaxImageFiles*>(m->pData);
  if (m->nCode == FAXMSG_SENDOPEN) {
    auto* choice = static_cast<FaxSendChoice*>(m->pData);
    c.choice = *choice;
    choice->dwFlags &= g_open_keep;
  }
  g_calls.push_back(c);
  m->dwUserData = m->dwUserData + 10;
  if (m->nCode == FAXMSG_JOBSTART) return g_start_answer;
  if (m->nCode == FAXMSG_SENDOPEN) return g_open_answer;
  return 0;
}

class FaxDriverClient : public qv::test::FaxClientTest {
 protected:
  void SetUp() override {
    FaxClientTest::SetUp();
    g_calls.clear();
    g_start_answer = 1;
    g_open_answer = FAXDRV_ACCEPT_FILES;
    g_open_keep = FAXFILE_TEXT | FAXFILE_IMAGE;
    ASSERT_TRUE(install("Quorvane"));
    client_ = RegisterFaxDriver("Quorvane", Record);
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    UnregisterFaxDriver(client_);
    FaxClientTest::TearDown();
  }
  // What the driver writes for job n before FDM_JOBFILES.
  void write_job(int n, const char* title) {
    qv::test::write_file(file(n, "TXT"), "job text");
    IMGIMAGE page{};
    ASSERT_EQ(ImgCreate(&page, 32, 16, 1), IMG_SUCCESS);
    ASSERT_EQ(ImgAllocate(&page, IMG_ALLOC_ZEROED), IMG_SUCCESS);
    std::string error;
    EXPECT_TRUE(qv::imaging::write_fax_document(file(n, "TIF"), {&page}, title, &error)) << error;
    ImgFree(&page);
  }
  std::filesystem::path file(int n, const char* ext) const {
    return fax_dir() / ("DRV" + std::to_string(n) + "." + ext);
  }
  LRESULT send(UINT message, int n, WPARAM w = 0) { return SendMessageA(client_, message, w, n); }
  LRESULT send_open(int n, WPARAM value = 5) { return send(RegisterWindowMessageA("SendFaxOpen"), n, value); }
  // The "SendFaxClose" posted to this process's windows: {wParam, lParam}, or {-1, -1}.
  std::pair<long, long> posted_close() {
    const UINT close = RegisterWindowMessageA("SendFaxClose");
    MSG msg;
    std::pair<long, long> first{-1, -1};
    while (PeekMessageA(&msg, nullptr, close, close, PM_REMOVE))
      if (first.first == -1) first = {static_cast<long>(msg.wParam), static_cast<long>(msg.lParam)};
    return first;
  }

  HWND client_ = nullptr;
};

TEST_F(FaxDriverClient, RegistersOneWindowPerInstalledId) {
  EXPECT_EQ(FindWindowA("FaxDriverClient", "VARNEX FAX ID: Quorvane"), client_);
  EXPECT_EQ(RegisterFaxDriver("Quorvane", Record), nullptr);      // already registered
  EXPECT_EQ(RegisterFaxDriver("Not Installed", Record), nullptr);
  ASSERT_TRUE(install("Other"));
  EXPECT_EQ(RegisterFaxDriver("Other", nullptr), nullptr);
  HWND other = RegisterFaxDriver("Other", Record);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(UnregisterFaxDriver(other), 1);
  EXPECT_EQ(FindWindowA("FaxDriverClient", "VARNEX FAX ID: Other"), nullptr);
  EXPECT_EQ(UnregisterFaxDriver(other), 0);
}

TEST_F(FaxDriverClient, CallbackHearsTheJobAndKeepsItsFiles) {
  EXPECT_EQ(send(FDM_JOBSTART, 5), 1);
  EXPECT_EQ(IsFaxDriverBusy(client_), 1);
  write_job(5, "Quarterly report");
  EXPECT_EQ(send(FDM_JOBFILES, 5), 0);
  g_open_keep = FAXFILE_TEXT;  // the image is not wanted
  EXPECT_EQ(send_open(5, 3), 1);
  EXPECT_EQ(posted_close(), std::make_pair(1L, 2L));
  EXPECT_EQ(send(FDM_JOBEND, 5), 1);
  EXPECT_EQ(IsFaxDriverBusy(client_), 0);

  ASSERT_EQ(g_calls.size(), 4u);
  const int codes[] = {FAXMSG_JOBSTART, FAXMSG_JOBFILES, FAXMSG_SENDOPEN, FAXMSG_JOBEND};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_calls[i].code, codes[i]);
    EXPECT_EQ(g_calls[i].user, 10 * i) << "the user value stays with the job";
  }
  EXPECT_EQ(g_calls[1].files.dwFlags, 3u);
  EXPECT_STREQ(g_calls[1].files.szTitle, "Quarterly report");
  EXPECT_STREQ(g_calls[1].files.szTextFile, "C:\\FAX\\DRV5.TXT");
  EXPECT_STREQ(g_calls[1].files.szImageFile, "C:\\FAX\\DRV5.TIF");
  EXPECT_EQ(g_calls[2].choice.dwFlags, 3u);
  EXPECT_EQ(g_calls[2].choice.dwValue, 3u);
  // Handed over with the files message: the host's now, kept after the job ends.
  EXPECT_TRUE(std::filesystem::exists(file(5, "TXT")));
  EXPECT_TRUE(std::filesystem::exists(file(5, "TIF")));
}

TEST_F(FaxDriverClient, SendFaxOpenAnswers) {
  struct Case {
    int answer;
    DWORD keep;
    std::pair<long, long> posted;
  } cases[] = {
      {FAXDRV_ACCEPT_FILES, FAXFILE_TEXT | FAXFILE_IMAGE, {1, 3}},  // both files: both named
      {FAXDRV_ACCEPT_FILES, FAXFILE_IMAGE, {1, 1}},
      {FAXDRV_ACCEPT_FILES, FAXFILE_TEXT, {1, 2}},
      {0, FAXFILE_TEXT | FAXFILE_IMAGE, {2, 0}},
  };
  int n = 20;
  for (const Case& c : cases) {
    g_open_answer = c.answer;
    g_open_keep = c.keep;
    ASSERT_EQ(send(FDM_JOBSTART, ++n), 1);
    send_open(n);
    EXPECT_EQ(posted_close(), c.posted) << c.answer << " " << c.keep;
    send(FDM_JOBEND, n);
  }
}

TEST_F(FaxDriverClient, RefusedJobStaysUntilItsEnd) {
  g_start_answer = FAXDRV_REFUSE_JOB;
  EXPECT_EQ(send(FDM_JOBSTART, 7), 0);
  EXPECT_EQ(IsFaxDriverBusy(client_), 1);
  EXPECT_EQ(UnregisterFaxDriver(client_), 0);
  write_job(7, "Refused");
  EXPECT_EQ(send(FDM_JOBEND, 7), 1);
  // Files never handed over go with the job.
  EXPECT_FALSE(std::filesystem::exists(file(7, "TXT")));
  EXPECT_FALSE(std::filesystem::exists(file(7, "TIF")));
  EXPECT_EQ(UnregisterFaxDriver(client_), 1);
  client_ = nullptr;
}

TEST_F(FaxDriverClient, StartForAHeldNumberIsRefused) {
  ASSERT_EQ(send(FDM_JOBSTART, 5), 1);
  write_job(5, "First");
  send(FDM_JOBFILES, 5);
  EXPECT_EQ(send(FDM_JOBSTART, 5), 0) << "job 5 is held";
  EXPECT_EQ(send(FDM_JOBEND, 5), 1);
  EXPECT_EQ(IsFaxDriverBusy(client_), 0) << "the refused start made no job";
  EXPECT_EQ(send(FDM_JOBEND, 5), 1);
  // The host's files of the first job stay; the callback heard one job.
  EXPECT_TRUE(std::filesystem::exists(file(5, "TXT")));
  EXPECT_TRUE(std::filesystem::exists(file(5, "TIF")));
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0].code, FAXMSG_JOBSTART);
  EXPECT_EQ(g_calls[1].code, FAXMSG_JOBFILES);
  EXPECT_EQ(g_calls[2].code, FAXMSG_JOBEND);
}

TEST_F(FaxDriverClient, JobEndLeavesFilesThatWereThereBeforeItsStart) {
  // DRV6 was handed to the host by an earlier job; a new start for 6 cannot make them its own.
  write_job(6, "Host's");
  EXPECT_EQ(send(FDM_JOBSTART, 6), 0);
  EXPECT_EQ(send(FDM_JOBEND, 6), 1);
  EXPECT_EQ(qv::test::read_file(file(6, "TXT")), "job text");
  EXPECT_TRUE(std::filesystem::exists(file(6, "TIF")));
  EXPECT_TRUE(g_calls.empty());
  // The driver's empty reservation, the image held under its lock: the job takes it.
  qv::test::write_file(file(7, "TIF"), "");
  qv::test::write_file(file(7, "TXT"), "");
  {
    const int held = ::open(file(7, "TIF").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(send(FDM_JOBSTART, 7), 1);
    EXPECT_EQ(send(FDM_JOBEND, 7), 1);
    ::close(held);
  }
  EXPECT_FALSE(std::filesystem::exists(file(7, "TIF")));
  EXPECT_FALSE(std::filesystem::exists(file(7, "TXT")));
  // Empty files that no driver holds were left by someone else: each, alone or with the other,
  // stays, and the start is refused.
  struct Case {
    bool text, image;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  int n = 10;
  for (const Case& c : cases) {
    ++n;
    if (c.text) qv::test::write_file(file(n, "TXT"), "");
    if (c.image) qv::test::write_file(file(n, "TIF"), "");
    EXPECT_EQ(send(FDM_JOBSTART, n), 0) << n;
    EXPECT_EQ(send(FDM_JOBEND, n), 1);
    EXPECT_EQ(std::filesystem::exists(file(n, "TXT")), c.text) << n;
    EXPECT_EQ(std::filesystem::exists(file(n, "TIF")), c.image) << n;
  }
  EXPECT_EQ(g_calls.size(), 2u) << "job 7's start and end alone";
}

// A second FDM_JOBFILES for a job names no new files: it is ignored, and whoever received the
// first keeps its names (the trap, the generation's block, the callback heard once).
TEST_F(FaxDriverClient, ASecondFilesMessageKeepsTheNamesGiven) {
  FaxImageTrap trap{};
  trap.files.dwFlags = FAXFILE_TEXT | FAXFILE_IMAGE;
  ASSERT_EQ(TrapFaxImages(client_, &trap), 1);
  ASSERT_EQ(send(FDM_JOBSTART, 3), 1);
  write_job(3, "Trapped");
  send(FDM_JOBFILES, 3);
  send(FDM_JOBFILES, 3);
  EXPECT_STREQ(trap.files.szTitle, "Trapped");
  EXPECT_STREQ(trap.files.szTextFile, "C:\\FAX\\DRV3.TXT");
  EXPECT_STREQ(trap.files.szImageFile, "C:\\FAX\\DRV3.TIF");
  send(FDM_JOBEND, 3);
  EXPECT_TRUE(std::filesystem::exists(file(3, "TXT")));
  EXPECT_TRUE(std::filesystem::exists(file(3, "TIF")));

  ASSERT_EQ(send(FDM_JOBSTART, 4), 1);
  write_job(4, "Called");
  send(FDM_JOBFILES, 4);
  send(FDM_JOBFILES, 4);
  send(FDM_JOBEND, 4);
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[1].code, FAXMSG_JOBFILES);
  EXPECT_STREQ(g_calls[1].files.szImageFile, "C:\\FAX\\DRV4.TIF");
  EXPECT_EQ(g_calls[2].code, FAXMSG_JOBEND);
  EXPECT_TRUE(std::filesystem::exists(file(4, "TIF")));
}

// The callback runs the host's code, which may dispatch messages: inside each callback the
// driver's FDM_JOBEND for the job (sent after 30 s without an answer to its start) may arrive and
// free the job, or a second FDM_JOBFILES. The client then keeps no user value for a freed job,
// hands the files over once, and goes on.
TEST_F(FaxDriverClient, DriverMessagesInsideEveryCallback) {
  static HWND s_client;
  static UINT s_inside;  // the message the host's loop delivers inside the next callback
  static int s_files;    // FAXMSG_JOBFILES heard
  auto host = [](FaxDriverMessage* m) -> int {
    if (m->nCode == FAXMSG_JOBFILES) ++s_files;
    if (m->nCode != FAXMSG_JOBEND && s_inside) SendMessageA(s_client, std::exchange(s_inside, 0u), 0, 9);
    m->dwUserData = 77;
    return 0;
  };
  UnregisterFaxDriver(client_);
  client_ = RegisterFaxDriver("Quorvane", host);
  ASSERT_NE(client_, nullptr);
  s_client = client_;
  const UINT open = RegisterWindowMessageA("SendFaxOpen");
  for (const UINT inside : {UINT{FDM_JOBEND}, UINT{FDM_JOBFILES}}) {
    for (const UINT code : {UINT{FDM_JOBSTART}, UINT{FDM_JOBFILES}, open}) {
      SCOPED_TRACE(std::to_string(inside) + " inside the callback of " + std::to_string(code));
      s_inside = 0;  // the job starts undisturbed
      s_files = 0;
      if (code != FDM_JOBSTART) {
        ASSERT_EQ(send(FDM_JOBSTART, 9), 1);
        write_job(9, "Ended");
      }
      s_inside = inside;
      send(code, 9);
      if (code == FDM_JOBSTART) write_job(9, "Ended");
      if (inside == FDM_JOBEND) {
        EXPECT_EQ(IsFaxDriverBusy(client_), 0) << "the job ended inside the callback";
      } else {
        send(FDM_JOBFILES, 9);
        EXPECT_EQ(s_files, 1) << "the files were handed over once";
      }
      EXPECT_EQ(send(FDM_JOBEND, 9), 1);
      EXPECT_EQ(IsFaxDriverBusy(client_), 0);
      posted_close();
      std::error_code ec;
      std::filesystem::remove(file(9, "TXT"), ec);
      std::filesystem::remove(file(9, "TIF"), ec);
    }
  }
}

TEST_F(FaxDriverClient, MessagesForUnknownJobsAreIgnored) {
  EXPECT_EQ(send(FDM_JOBFILES, 99), 0);
  EXPECT_EQ(send_open(99), 1);
  EXPECT_EQ(send(FDM_JOBEND, 99), 1);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(posted_close(), std::make_pair(-1L, -1L));
}

TEST_F(FaxDriverClient, AnotherClientsJobLeavesTheTrapAlone) {
  ASSERT_TRUE(install("Other"));
  HWND other = RegisterFaxDriver("Other", Record);
  ASSERT_NE(other, nullptr);
  FaxImageTrap trap{};
  trap.files.dwFlags = FAXFILE_IMAGE;
  ASSERT_EQ(TrapFaxImages(client_, &trap), 1);
  EXPECT_EQ(SendMessageA(other, FDM_JOBSTART, 0, 8), 1);
  ASSERT_EQ(g_calls.size(), 1u);  // the other client's callback took its job
  EXPECT_EQ(send(FDM_ISTRAPPED, 0), 1);
  EXPECT_EQ(IsFaxDriverBusy(client_), 0);
  EXPECT_EQ(SendMessageA(other, FDM_JOBEND, 0, 8), 1);
  EXPECT_EQ(UnregisterFaxDriver(other), 1);
  EXPECT_EQ(trap.bDone, 0u);
}

TEST_F(FaxDriverClient, TrapTakesTheNextJobsWantedFiles) {
  FaxImageTrap trap{};
  trap.files.dwFlags = FAXFILE_IMAGE;
  EXPECT_EQ(send(FDM_ISTRAPPED, 0), 0);
  ASSERT_EQ(TrapFaxImages(client_, &trap), 1);
  EXPECT_EQ(send(FDM_ISTRAPPED, 0), 1);
  FaxImageTrap second{};
  EXPECT_EQ(TrapFaxImages(client_, &second), 0);
  FaxImageJob job{};
  EXPECT_EQ(GenerateFaxImages(client_, &job), FAXGEN_NOT_READY);

  EXPECT_EQ(send(FDM_JOBSTART, 3), 1);
  EXPECT_EQ(send(FDM_ISTRAPPED, 0), 0);  // the job took the trap
  EXPECT_EQ(UntrapFaxImages(client_), 0);
  write_job(3, "Trapped");
  send(FDM_JOBFILES, 3);
  EXPECT_EQ(trap.bDone, 1u);
  EXPECT_STREQ(trap.files.szTitle, "Trapped");
  EXPECT_STREQ(trap.files.szImageFile, "C:\\FAX\\DRV3.TIF");
  EXPECT_STREQ(trap.files.szTextFile, "");
  send_open(3);
  EXPECT_EQ(posted_close(), std::make_pair(1L, 1L));  // the image file is 1 to the driver
  send(FDM_JOBEND, 3);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(std::filesystem::exists(file(3, "TIF")));
  EXPECT_FALSE(std::filesystem::exists(file(3, "TXT")));

  // A text-only trap is named 2 to the driver.
  FaxImageTrap text{};
  text.files.dwFlags = FAXFILE_TEXT;
  ASSERT_EQ(TrapFaxImages(client_, &text), 1);
  send(FDM_JOBSTART, 4);
  send_open(4);
  EXPECT_EQ(posted_close(), std::make_pair(1L, 2L));
  send(FDM_JOBEND, 4);
  ASSERT_EQ(TrapFaxImages(client_, &text), 1);
  EXPECT_EQ(UntrapFaxImages(client_), 1);
  EXPECT_EQ(UntrapFaxImages(client_), 0);
}

}  // namespace

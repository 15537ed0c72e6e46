// The fax printer's driver as a client window meets it: the messages of a job, sent from the
// spooler thread, and the files it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "content_hash.h"
#include "gdi/fax_printer.h"
#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "imaging/imaging.h"
#include "kernel/atoms.h"
#include "kernel/threads.h"
#include "registry/registry.h"
#include "user/windows.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  int pages_on_disk;  // at FDM_JOBFILES: pages of DRV<n>.TIF
  std::string text;   // at FDM_JOBFILES: DRV<n>.TXT
  uint64_t tif_hash = 0;  // at FDM_JOBFILES: DRV<n>.TIF's bytes
};

std::vector<Seen> g_seen;
LRESULT g_start_answer = 1;
std::filesystem::path g_dir;

LRESULT CALLBACK Client(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  using namespace qv::gdi::fax;
  const UINT open = RegisterWindowMessageA(kSendFaxOpen);
  if (message == kJobStart || message == kJobFiles || message == kJobEnd || message == open) {
    Seen s{message, wParam, lParam, -1, ""};
    if (message == kJobFiles) {
      const std::string stem = "DRV" + std::to_string(lParam);
      IMGFILEINFO info{};
      if (ImgGetFileInfo((g_dir / (stem + ".TIF")).c_str(), &info) == IMG_SUCCESS) s.pages_on_disk = info.nTotalPages;
      s.text = qv::test::read_file(g_dir / (stem + ".TXT"));
      s.tif_hash = qv::test::file_hash(g_dir / (stem + ".TIF"));
    }
    g_seen.push_back(s);
    return message == kJobStart ? g_start_answer : 0;
  }
  if (message == kIsTrapped) return 0;
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

class FaxPrinter : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    g_seen.clear();
    g_start_answer = 1;
    g_dir = root_.drive_c() / "FAX";
    std::filesystem::create_directories(g_dir);
    ASSERT_TRUE(qv::gdi::add_printer("Office"));
    ASSERT_TRUE(qv::gdi::fax::install_fax_printer());
  }
  void TearDown() override {
    if (window_) DestroyWindow(window_);
    if (folder_) GlobalDeleteAtom(folder_);
    GdiTest::TearDown();
  }
  // A client window naming C:\FAX as its folder (or none).
  void open_client(bool names_folder = true) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Client;
    wc.lpszClassName = qv::gdi::fax::kClientClass;
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, qv::gdi::fax::kClientClass, "VARNEX FAX ID: T", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    if (!names_folder) return;
    folder_ = GlobalAddAtomA("C:\\FAX");
    ASSERT_TRUE(SetPropA(window_, qv::gdi::fax::kClientDirectoryProperty,
                         reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(folder_))));
  }
  // Prints pages with a line of text each on the fax printer.
  static void print(int pages) {
    HDC dc = CreateDCA(nullptr, qv::gdi::fax::kFaxPrinterName, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 204);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 196);
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = "Price list";
    ASSERT_GT(StartDocA(dc, &info), 0);
    for (int i = 1; i <= pages; ++i) {
      StartPage(dc);
      const std::string line = "Page " + std::to_string(i);
      TextOutA(dc, 100, 100, line.c_str(), static_cast<int>(line.size()));
      EndPage(dc);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
  }
  // Dispatches this thread's messages until the job's end has come (bounded).
  static void pump_until_end() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           (g_seen.empty() || g_seen.back().message != qv::gdi::fax::kJobEnd)) {
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
      else
        Sleep(5);
    }
  }
  HWND window_ = nullptr;
  ATOM folder_ = 0;
};

TEST_F(FaxPrinter, JobReachesTheClientAsStartFilesOpenAndEnd) {
  open_client();
  print(2);
  pump_until_end();
  using namespace qv::gdi::fax;
  ASSERT_EQ(g_seen.size(), 4u);
  const LPARAM n = g_seen[0].lParam;
  EXPECT_GT(n, 0);
  const UINT expected[] = {kJobStart, kJobFiles, RegisterWindowMessageA(kSendFaxOpen), kJobEnd};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(g_seen[i].message, expected[i]) << i;
    EXPECT_EQ(g_seen[i].lParam, n) << i;
  }
  EXPECT_EQ(g_seen[1].pages_on_disk, 2);
  EXPECT_EQ(g_seen[1].text, "Page 1\r\n\fPage 2\r\n\f");
  EXPECT_EQ(g_seen[2].wParam, 2u);  // the page count
  EXPECT_EQ(qv::gdi::default_printer(), "Office");
}

TEST_F(FaxPrinter, ReservationsOfKilledDriversGoWithTheNextJob) {
  // A driver killed after reserving DRV1 (while writing its image), and one at work on DRV2.
  qv::test::write_file(g_dir / "DRV1.TIF", "");
  qv::test::write_file(g_dir / "DRV1.TXT", "Page 1\r\n");
  qv::test::write_file(g_dir / "DRV1.TIF.tmp-999999-1", "II*");
  qv::test::write_file(g_dir / "DRV2.TIF", "");
  qv::test::write_file(g_dir / "DRV2.TXT", "");
  const int working = ::open((g_dir / "DRV2.TIF").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(working, 0);
  ASSERT_EQ(::flock(working, LOCK_EX), 0);
  // Files a host took earlier are the host's.
  qv::test::write_file(g_dir / "DRV3.TIF", "II*-taken");
  open_client();
  print(1);
  pump_until_end();
  ::close(working);
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[1].pages_on_disk, 1);
  EXPECT_EQ(g_seen[1].text, "Page 1\r\n\f");
  if (g_seen[0].lParam != 1) {
    EXPECT_FALSE(std::filesystem::exists(g_dir / "DRV1.TIF"));
    EXPECT_FALSE(std::filesystem::exists(g_dir / "DRV1.TXT"));
  }
  EXPECT_FALSE(std::filesystem::exists(g_dir / "DRV1.TIF.tmp-999999-1"));
  EXPECT_TRUE(std::filesystem::exists(g_dir / "DRV2.TIF"));
  EXPECT_TRUE(std::filesystem::exists(g_dir / "DRV2.TXT"));
  EXPECT_EQ(qv::test::read_file(g_dir / "DRV3.TIF"), "II*-taken");
}

TEST_F(FaxPrinter, PageImagesAreFaxWideCentredOnThePage) {
  // A letter page at 204 dpi is 1,734 pixels across; a fax line (ITU-T T.4) is 1,728.
  open_client();
  HDC dc = CreateDCA(nullptr, qv::gdi::fax::kFaxPrinterName, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1734);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "Edges";
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  // Ink in single columns of the page, the first and the last of the fax line among them.
  const int columns[] = {3, 500, 1000, 1500, 1730};
  for (int x : columns) {
    const RECT r{x, 500, x + 1, 600};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  pump_until_end();
  ASSERT_EQ(g_seen.size(), 4u);
  IMGIMAGE page{};
  const auto file = g_dir / ("DRV" + std::to_string(g_seen[0].lParam) + ".TIF");
  ASSERT_EQ(ImgLoadFile(file.c_str(), &page, 1, IMG_ORDER_BGR), IMG_SUCCESS);
  EXPECT_EQ(page.nWidth, 1728);
  auto black = [&](int x, int y) { return (page.pPixels[y * page.nBytesPerLine + x / 8] >> (7 - x % 8)) & 1; };
  // Each column of the page is one column of the image, three to the left.
  std::vector<int> inked;
  for (int x = 0; x < page.nWidth; ++x)
    if (black(x, 550)) inked.push_back(x);
  EXPECT_EQ(inked, (std::vector<int>{0, 497, 997, 1497, 1727}));
  ImgFree(&page);
}

TEST_F(FaxPrinter, RefusedJobEndsAtOnceWithoutFiles) {
  open_client();
  g_start_answer = 0;
  print(1);
  pump_until_end();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, qv::gdi::fax::kJobStart);
  EXPECT_EQ(g_seen[1].message, qv::gdi::fax::kJobEnd);
  qv::gdi::fax::wait_for_spooler();
  EXPECT_TRUE(std::filesystem::is_empty(g_dir));
}

TEST_F(FaxPrinter, JobWithoutAClientIsDropped) {
  print(1);
  qv::gdi::fax::wait_for_spooler();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(std::filesystem::is_empty(g_dir));
}

// A client that goes (its window destroyed, as UnregisterFaxDriver does) while the driver waits for
// its thread to take a message, a thread that meanwhile takes none, ends the driver's wait at once:
// the job is dropped well within the driver's 30 s for the client, and no file is left.
TEST_F(FaxPrinter, AClientThatGoesWhileTheDriverWaitsOnItEndsTheWaitAtOnce) {
  open_client();
  print(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) && std::chrono::steady_clock::now() < until)
    Sleep(1);
  ASSERT_TRUE(GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) << "the driver asks the client window";
  const auto gone = std::chrono::steady_clock::now();
  ASSERT_TRUE(DestroyWindow(window_));
  window_ = nullptr;
  qv::gdi::fax::wait_for_spooler();  // this thread takes no message meanwhile
  EXPECT_LT(std::chrono::steady_clock::now() - gone, std::chrono::seconds(2)) << "the driver waited on a client that went";
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(std::filesystem::is_empty(g_dir));
}

TEST_F(FaxPrinter, ClientNamingNoFolderGetsNoJob) {
  open_client(false);
  print(1);
  // The driver asks the window for its title first: this thread answers while it waits.
  std::atomic<bool> idle{false};
  std::thread waiter([&] {
    qv::gdi::fax::wait_for_spooler();
    idle = true;
  });
  while (!idle) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    else
      Sleep(5);
  }
  waiter.join();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_TRUE(std::filesystem::is_empty(g_dir));
}

TEST_F(FaxPrinter, PagesKeepTheirBytes) {
  // Pinned from the driver as it stood before its pages were made faster: text, a grey fill and
  // coloured lines, drawn with antialiasing and reduced to one bit by luminance.
  open_client();
  HDC dc = CreateDCA(nullptr, qv::gdi::fax::kFaxPrinterName, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = "Pinned";
  ASSERT_GT(StartDocA(dc, &info), 0);
  for (int page = 0; page < 2; ++page) {
    StartPage(dc);
    HFONT font = CreateFontA(40 + 10 * page, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    HGDIOBJ old_font = SelectObject(dc, font);
    TextOutA(dc, 100, 100, "Quarterly figures", 17);
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Ellipse(dc, 300, 400, 900, 800);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(200, 40, 40));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    for (int i = 0; i < 8; ++i) {
      MoveToEx(dc, 100 + 40 * i, 1000, nullptr);
      LineTo(dc, 400 + 90 * i, 1900);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_font);
    DeleteObject(pen);
    DeleteObject(font);
    EndPage(dc);
  }
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  pump_until_end();
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[1].pages_on_disk, 2);
  // Pinned again when the pages became 1,728 pixels wide, each drawn pixel in its place.
  EXPECT_EQ(g_seen[1].tif_hash, 0x0ff60788d886c9ffull);
}

}  // namespace

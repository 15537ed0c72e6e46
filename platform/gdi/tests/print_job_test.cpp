// Print jobs on the PDF printers, read back with pdfinfo and pdftotext: pages, titles, unique
// files for jobs that run at once, aborted and empty jobs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gdi/gdi.h"
#include "kernel/errors.h"
#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "pdf_tools.h"

namespace {

using qv::test::pdf_info;
using qv::test::pdf_pages;
using qv::test::pdf_text;

class PrintJobs : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    ASSERT_TRUE(qv::gdi::add_printer("Test PDF"));
  }
};

// Prints `pages` pages, each with one line of text, as the document `name`.
int print(HDC dc, const char* name, int pages) {
  DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
  int job = StartDocA(dc, &info);
  if (job <= 0) return job;
  HFONT font = qv::test::make_font(-(12 * GetDeviceCaps(dc, LOGPIXELSY) / 72));  // 12 points
  for (int p = 1; p <= pages; ++p) {
    StartPage(dc);
    HGDIOBJ old = SelectObject(dc, font);
    std::string line = "Page number " + std::to_string(p);
    TextOutA(dc, 300, 300, line.c_str(), static_cast<int>(line.size()));
    Rectangle(dc, 100, 100, 2450, 3200);
    SelectObject(dc, old);
    EndPage(dc);
  }
  DeleteObject(font);
  EndDoc(dc);
  return job;
}

TEST_F(PrintJobs, AJobBecomesAPdfInThePrintersSpoolDirectory) {
  qv::test::JobLog log;
  HDC dc = CreateDCA(nullptr, "Test PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(print(dc, "Quarterly report", 2), 0);
  DeleteDC(dc);
  ASSERT_TRUE(log.wait_for(1));
  auto job = log.jobs().at(0);
  EXPECT_EQ(job.printer, "Test PDF");
  EXPECT_EQ(job.pages, 2);
  EXPECT_FALSE(job.aborted);
  EXPECT_EQ(job.file.parent_path(), qv::gdi::spool_directory("Test PDF"));
  EXPECT_EQ(job.file.parent_path(), root_.path() / "spool" / "Test PDF");
  EXPECT_EQ(job.file.extension(), ".pdf");
  auto info = pdf_info(job.file);
  EXPECT_EQ(info["Title"], "Quarterly report");
  EXPECT_EQ(info["Pages"], "2");
  EXPECT_EQ(info["Page size"].substr(0, 15), "612 x 792 pts (");  // letter
  std::string text = pdf_text(job.file);
  EXPECT_NE(text.find("Page number 1"), std::string::npos);
  EXPECT_NE(text.find("Page number 2"), std::string::npos);
  // Nothing but the finished PDF is left in the spool directory.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(job.file.parent_path())) {
    EXPECT_EQ(entry.path().extension(), ".pdf");
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(PrintJobs, TheDocumentNameIsTheTitleEvenWhenItIsAPath) {
  qv::test::JobLog log;
  struct Case {
    const char* name;
    const char* title;  // UTF-8
  } cases[] = {
      {"C:\\FAX\\IN\\0001.TIF", "C:\\FAX\\IN\\0001.TIF"},
      {"../../escape", "../../escape"},
      {"Caf\xE9 menu", "Caf\xC3\xA9 menu"},  // Windows-1252 e-acute
  };
  for (auto c : cases) {
    HDC dc = CreateDCA(nullptr, "Test PDF", nullptr, nullptr);
    print(dc, c.name, 1);
    DeleteDC(dc);
  }
  ASSERT_TRUE(log.wait_for(3));
  std::set<std::filesystem::path> files;
  for (size_t i = 0; i < 3; ++i) {
    auto job = log.jobs()[i];
    EXPECT_EQ(job.document, cases[i].name);
    EXPECT_EQ(pdf_info(job.file)["Title"], cases[i].title);
    EXPECT_EQ(job.file.parent_path(), qv::gdi::spool_directory("Test PDF"));
    files.insert(job.file);
  }
  EXPECT_EQ(files.size(), 3u);
}

TEST_F(PrintJobs, JobsThatRunAtOnceGetFilesOfTheirOwn) {
  qv::test::JobLog log;
  constexpr int kJobs = 6;
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i)
    threads.emplace_back([i] {
      HDC dc = CreateDCA(nullptr, "Test PDF", nullptr, nullptr);
      std::string name = "job " + std::to_string(i);
      print(dc, name.c_str(), 1 + i % 3);
      DeleteDC(dc);
    });
  for (auto& t : threads) t.join();
  ASSERT_TRUE(log.wait_for(kJobs));
  std::set<std::filesystem::path> files;
  for (const auto& job : log.jobs()) {
    files.insert(job.file);
    int n = std::stoi(job.document.substr(4));
    EXPECT_EQ(pdf_pages(job.file), 1 + n % 3) << job.document;
    EXPECT_EQ(pdf_info(job.file)["Title"], job.document);
  }
  EXPECT_EQ(files.size(), static_cast<size_t>(kJobs));
}

TEST_F(PrintJobs, AbortedAndEmptyJobsLeaveNoFile) {
  qv::test::JobLog log;
  HDC dc = CreateDCA(nullptr, "Test PDF", nullptr, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "dropped", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);  // one job at a time
  StartPage(dc);
  Rectangle(dc, 0, 0, 100, 100);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  info.lpszDocName = "empty";
  ASSERT_GT(StartDocA(dc, &info), 0);
  EXPECT_GT(EndDoc(dc), 0);
  // A DC deleted with a job open drops the job.
  info.lpszDocName = "left open";
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  DeleteDC(dc);
  ASSERT_TRUE(log.wait_for(3));
  auto jobs = log.jobs();
  EXPECT_TRUE(jobs[0].aborted);
  EXPECT_EQ(jobs[1].document, "empty");
  EXPECT_FALSE(jobs[1].aborted);
  EXPECT_EQ(jobs[1].pages, 0);
  EXPECT_TRUE(jobs[2].aborted);
  for (const auto& job : jobs) EXPECT_TRUE(job.file.empty());
  std::error_code ec;
  auto dir = qv::gdi::spool_directory("Test PDF");
  EXPECT_TRUE(!std::filesystem::exists(dir, ec) || std::filesystem::is_empty(dir, ec));
}

TEST_F(PrintJobs, PagesFollowTheSettingsAndAnOutputFileTakesTheJob) {
  qv::test::JobLog log;
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmCopies = 2;
  HDC dc = CreateDCA("WINSPOOL", "test pdf", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "to a file", "C:\\out\\printed.pdf", nullptr, 0};
  std::filesystem::create_directories(root_.drive_c() / "out");
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  EndPage(dc);
  EndDoc(dc);
  DeleteDC(dc);
  ASSERT_TRUE(log.wait_for(1));
  auto job = log.jobs()[0];
  EXPECT_EQ(job.file, root_.drive_c() / "out" / "printed.pdf");
  EXPECT_EQ(job.copies, 2);
  std::string size = pdf_info(job.file)["Page size"];
  EXPECT_EQ(size.substr(0, 3), "841") << size;  // A4 landscape, 842 x 595 points
  EXPECT_NE(size.find("(A4)"), std::string::npos) << size;
}

}  // namespace

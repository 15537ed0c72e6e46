// Page counts of fax image files and printing page ranges on the worker thread to the PDF
// printer, checked with pdfinfo and with pages rendered back by pdftoppm.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "fax_files.h"
#include "fax_print.h"
#include "faxutil/fax_pages.h"
#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "imaging/imaging.h"
#include "pdf_tools.h"

namespace {

using qv::test::TiffPage;

// SetUp puts a C:\FAX folder and a printer called "Fax Out" in place for each test. native() and
// win() give the same file in two forms: a host path for writing files and running tools, and a
// DOS path for the functions under test.
class FaxPages : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    std::filesystem::create_directories(root_.drive_c() / "FAX");
    ASSERT_TRUE(qv::gdi::add_printer("Fax Out"));
  }
  std::filesystem::path native(const std::string& name) const { return root_.drive_c() / "FAX" / name; }
  static std::string win(const std::string& name) { return "C:\\FAX\\" + name; }
  // The file gets `pages` copies of one page. A failed ASSERT_TRUE in here ends only this helper;
  // the test is marked failed but its body carries on.
  void write(const std::string& name, int pages, TiffPage page = {}) {
    ASSERT_TRUE(qv::test::write_tiff(native(name), std::vector<TiffPage>(static_cast<size_t>(pages), page)));
  }
};

// The black area of a printed page rendered at 20 dots per inch, as width / height.
double ink_aspect(const std::filesystem::path& pdf, int page) {
  // pdftoppm takes this as a prefix and adds the page number and ".pgm" itself. The padding of
  // that number depends on the document's page count, so the result is found by its extension, not
  // by a name built here.
  std::filesystem::path out = pdf.parent_path() / "render";
  std::string command = "pdftoppm -gray -r 20 -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                        pdf.string() + "' '" + out.string() + "'";
  // -1 keeps a failed rendering apart from 0, which means a page without ink.
  if (qv::test::run_command(command) != 0) return -1;
  std::filesystem::path pgm;
  for (const auto& entry : std::filesystem::directory_iterator(pdf.parent_path()))
    if (entry.path().extension() == ".pgm") pgm = entry.path();
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // A binary PGM has exactly one whitespace byte between the header and the pixels. Only that one
  // may be skipped, because a pixel can have the value of a whitespace character too.
  in.get();
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  // The picture must go before the next call, since the search above takes whatever .pgm file it
  // finds in the folder.
  std::filesystem::remove(pgm);
  // The box starts inside out, so the first dark pixel sets all four sides; if there is none,
  // `right` stays -1.
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[static_cast<size_t>(y) * w + x] < 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return 0;
  // Both edges belong to the box, hence the + 1: columns 10 to 19 and rows 5 to 24 give 10 / 20 =
  // 0.5.
  return static_cast<double>(right - left + 1) / (bottom - top + 1);
}

TEST_F(FaxPages, CountsThePagesOfFilesFromLibtiffAndTiffcp) {
  write("one.tif", 1);
  write("three.tif", 3);
  // tiffcp joins its inputs, so the result has 1 + 3 = 4 pages.
  ASSERT_EQ(qv::test::run_command("tiffcp '" + native("one.tif").string() + "' '" + native("three.tif").string() +
                                  "' '" + native("four.tif").string() + "'"),
            0);
  qv::test::write_file(native("broken.tif"), "II*\0garbage");
  // "FOUR.TIF" has to find the file created as four.tif, so the case of the name must not matter.
  // An unreadable file and a missing one both count as -1.
  struct Case {
    const char* file;
    int pages;
  } cases[] = {{"one.tif", 1}, {"three.tif", 3}, {"FOUR.TIF", 4}, {"broken.tif", -1}, {"missing.tif", -1}};
  for (auto c : cases) EXPECT_EQ(CountFaxPages(win(c.file).c_str()), c.pages) << c.file;
  EXPECT_EQ(CountFaxPages(nullptr), -1);
  // Counting leaves the calling thread's page selector as it was.
  IMGLOADOPTIONS options{2};
  ImgSetLoadOptions(&options);
  CountFaxPages(win("three.tif").c_str());
  ImgGetLoadOptions(&options);
  EXPECT_EQ(options.nPage, 2);
  ImgSetLoadOptions(nullptr);
}

TEST_F(FaxPages, AllPagesPrintAsOneDocumentNamedByThePathOnAWorkerThread) {
  write("three.tif", 3);
  qv::test::JobLog log;
  // -1, -1 asks for every page. The 1 returned does not mean that anything has been printed yet,
  // so the outcome is taken from the log after waiting for it.
  ASSERT_EQ(PrintFaxPages("Fax Out", win("three.tif").c_str(), -1, -1), 1);
  ASSERT_TRUE(log.wait_for(1));
  auto job = log.jobs()[0];
  EXPECT_EQ(job.printer, "Fax Out");
  EXPECT_EQ(job.document, win("three.tif"));
  EXPECT_EQ(job.pages, 3);
  auto info = qv::test::pdf_info(job.file);
  EXPECT_EQ(info["Pages"], "3");
  EXPECT_EQ(info["Title"], "C:\\FAX\\three.tif");
}

TEST_F(FaxPages, RangesPrintAsGivenWithUnreadablePagesBlank) {
  write("three.tif", 3);
  qv::test::write_file(native("unreadable.tif"), "not a fax");
  qv::test::JobLog log;
  // A given range prints last - first + 1 pages whatever the file holds: 2..5 of three pages gives
  // 4, and 1..1 of a missing file gives one blank page. With -1, -1 the file's own count decides,
  // so an unreadable file gives none.
  struct Case {
    const char* file;
    int first, last;
    int pages;
  } cases[] = {
      {"three.tif", 2, 3, 2},
      {"three.tif", 2, 5, 4},      // pages 4 and 5 come out blank
      {"three.tif", 3, 2, 0},      // an empty document
      {"unreadable.tif", -1, -1, 0},
      {"missing.tif", 1, 1, 1},
  };
  for (const auto& c : cases) {
    // Each case waits for one more job than before it began, so only one job runs at a time and
    // back() is the job of this case.
    size_t before = log.jobs().size();
    ASSERT_EQ(PrintFaxPages("Fax Out", win(c.file).c_str(), c.first, c.last), 1);
    ASSERT_TRUE(log.wait_for(before + 1));
    auto job = log.jobs().back();
    EXPECT_FALSE(job.aborted) << c.file << " " << c.first << ".." << c.last;
    EXPECT_EQ(job.pages, c.pages) << c.file << " " << c.first << ".." << c.last;
    if (c.pages > 0) {
      EXPECT_EQ(qv::test::pdf_pages(job.file), c.pages);
    } else {
      EXPECT_TRUE(job.file.empty()) << "an empty document leaves no file";
    }
  }
  auto jobs = log.jobs();
  // The blank pages of 2..5 have no ink; the others do.
  EXPECT_GT(ink_aspect(jobs[1].file, 2), 0);
  // jobs[1] is the range 2..5. Its second printed page is fax page 3, the last real one, and its
  // third is fax page 4, the first past the end.
  EXPECT_EQ(ink_aspect(jobs[1].file, 3), 0);
}

TEST_F(FaxPages, StandardResolutionPagesKeepTheirProportions) {
  TiffPage solid;
  // With every pixel black, the ink box is the whole printed image, so its aspect is that of the
  // page.
  solid.black = [](int, int) { return true; };
  TiffPage fine = solid, standard = solid;
  fine.height = 2200;
  standard.height = 1100;
  // Half the rows at a lower vertical resolution must print as tall as the fine page. Going by
  // pixels alone, the page would come out at 1728 / 1100 = 1.57 instead of about 0.79.
  standard.y_resolution = 98;
  ASSERT_TRUE(qv::test::write_tiff(native("mixed.tif"), {fine, standard}));
  qv::test::JobLog log;
  ASSERT_EQ(PrintFaxPages("Fax Out", win("mixed.tif").c_str(), -1, -1), 1);
  ASSERT_TRUE(log.wait_for(1));
  auto file = log.jobs()[0].file;
  double fine_aspect = ink_aspect(file, 1), standard_aspect = ink_aspect(file, 2);
  EXPECT_NEAR(fine_aspect, 1728.0 / 2200.0, 0.05);
  EXPECT_NEAR(standard_aspect, fine_aspect, 0.05);
}

TEST_F(FaxPages, ArgumentsThatCannotBePrintedStartNoThread) {
  write("one.tif", 1);
  EXPECT_EQ(PrintFaxPages(nullptr, win("one.tif").c_str(), 1, 1), 0);
  EXPECT_EQ(PrintFaxPages("Fax Out", nullptr, 1, 1), 0);
  // 3 + 300 + 4 = 307 characters, more than the 260 of MAX_PATH.
  std::string long_path = "C:\\" + std::string(300, 'a') + ".tif";
  EXPECT_EQ(PrintFaxPages("Fax Out", long_path.c_str(), 1, 1), 0);
  EXPECT_EQ(PrintFaxPages(std::string(256, 'p').c_str(), win("one.tif").c_str(), 1, 1), 0);
  // Absurd ranges are bounded; ordinary ones are not.
  using qv::faxutil::BoundedLastPage;
  EXPECT_EQ(BoundedLastPage(1, INT_MAX), qv::faxutil::kMaxPrintPages);
  // The limit counts pages with both ends included, hence the - 1. The length of INT_MIN..5 does
  // not fit in an int, so it cannot be worked out by a plain int subtraction.
  EXPECT_EQ(BoundedLastPage(INT_MIN, 5), INT_MIN + qv::faxutil::kMaxPrintPages - 1);
  EXPECT_EQ(BoundedLastPage(1, 300), 300);
  // A last page before the first is passed through unchanged; such a range prints as an empty
  // document.
  EXPECT_EQ(BoundedLastPage(3, 2), 2);
}

TEST_F(FaxPages, SeveralJobsPrintAtOnce) {
  write("a.tif", 1);
  write("b.tif", 2);
  write("c.tif", 3);
  qv::test::JobLog log;
  // The jobs are started without waiting in between and may end in any order, so each is
  // recognised below by its document name.
  for (const char* f : {"a.tif", "b.tif", "c.tif"}) ASSERT_EQ(PrintFaxPages("Fax Out", win(f).c_str(), -1, -1), 1);
  ASSERT_TRUE(log.wait_for(3));
  std::set<std::filesystem::path> files;
  for (const auto& job : log.jobs()) {
    files.insert(job.file);
    int expected = job.document == win("a.tif") ? 1 : job.document == win("b.tif") ? 2 : 3;
    EXPECT_EQ(qv::test::pdf_pages(job.file), expected) << job.document;
  }
  // Two jobs sharing an output file would collapse into one entry of the set.
  EXPECT_EQ(files.size(), 3u);
}

TEST_F(FaxPages, AnUnknownPrinterPrintsNothing) {
  write("one.tif", 1);
  qv::test::JobLog log;
  // Still 1: the return value does not tell whether the printer exists.
  ASSERT_EQ(PrintFaxPages("No Such Printer", win("one.tif").c_str(), 1, 1), 1);
  // A job on a known printer afterwards is the only one that ends.
  ASSERT_EQ(PrintFaxPages("Fax Out", win("one.tif").c_str(), 1, 1), 1);
  ASSERT_TRUE(log.wait_for(1));
  // The extra time lets a late job from the unknown printer show up before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(log.jobs().size(), 1u);
  EXPECT_EQ(log.jobs()[0].printer, "Fax Out");
}

}  // namespace

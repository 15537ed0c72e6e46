// Times a fax page (1728 x 2200, mixed text and shapes) drawn into a one-bit bitmap and saved as
// Group 3 TIFF, a cover page rendered through CreateFaxCoverPage, and counting the pages of a
// 50-page fax file; then the same page written by ghostscript's tiffg3 device from an equivalent
// PostScript page, for a ratio. Times are CPU time (ours: this process; ghostscript: its
// process), so other work on the machine and waiting for the disk do not count; seven rounds of
// both sides in turn, 200 pages a round, and the medians. Each side writes a file of the round's
// pages and one of a single page, whole and closed, and the single page's run is taken from the
// round's (what starting, opening and closing cost); both files are then checked: ours holds the
// same bytes as before, and both hold the pages at the size and depth asked for.
//
//   qv_fax_page_bench [pages]      (pages a round; default 200)
// Needs `gs` on the PATH for the comparison. Prints the times and ratios; never run as a test.
// QV_BENCH_KEEP=1 keeps the files it wrote; QV_BENCH_ONLY=page (or cover) times that case alone.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "faxutil/cover_page.h"
#include "gdi/fonts.h"
#include "gdi/gdi.h"
#include "imaging/imaging.h"
#include "kernel/platform_root.h"
#include "mfc/archive.h"
#include "mfc/collections.h"
#include "mfc/file.h"

namespace {

// CPU seconds of this process, and of its waited-for children.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}
double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto seconds = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

constexpr int kWidth = 1728, kHeight = 2200;
constexpr int kLines = 40, kLineHeight = 40, kTextTop = 420, kTextLeft = 120;

std::string line_text(int i) {
  return "Line " + std::to_string(i + 1) + ": The quick brown fox jumps over the lazy dog 0123456789";
}

// The page through GDI: a framed heading, a rounded box, ellipses, a grid and lines of text.
void draw_page(HDC dc, HFONT heading, HFONT body) {
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN thick = CreatePen(PS_SOLID, 6, RGB(0, 0, 0));
  HGDIOBJ old_pen = SelectObject(dc, thick);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 80, 80, kWidth - 80, 300);
  RoundRect(dc, 100, 320, kWidth - 100, 400, 57, 57);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  for (int i = 0; i < 6; ++i) Ellipse(dc, 1200 + i * 40, 1900, 1500 + i * 40, 2100);
  for (int x = 100; x <= 700; x += 50) {
    MoveToEx(dc, x, 1900, nullptr);
    LineTo(dc, x, 2100);
  }
  for (int y = 1900; y <= 2100; y += 50) {
    MoveToEx(dc, 100, y, nullptr);
    LineTo(dc, 700, y);
  }
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old_font = SelectObject(dc, heading);
  TextOutA(dc, 120, 140, "FACSIMILE TRANSMISSION", 22);
  SelectObject(dc, body);
  for (int i = 0; i < kLines; ++i) {
    std::string s = line_text(i);
    TextOutA(dc, kTextLeft, kTextTop + i * kLineHeight, s.c_str(), static_cast<int>(s.size()));
  }
  SelectObject(dc, old_font);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(thick);
}

// CPU seconds per page for a file of `pages` pages drawn and saved, the file closed: the saving
// thread keeps its last file open for more pages, and closes it when it ends.
double render_and_save(int pages, const std::string& out) {
  HFONT heading = CreateFontA(64, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  HFONT body = CreateFontA(33, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
  double start = cpu_now();
  std::thread saving([&] {
    for (int p = 0; p < pages; ++p) {
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 1, nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      draw_page(dc, heading, body);
      SelectObject(dc, old);
      IMGIMAGE image;
      ImgCreate(&image, 0, 0, 0);
      ImgFromBitmap(dc, &image, bitmap, nullptr);
      ImgSetResolution(&image, 204, 196);
      if (ImgSaveFile(out.c_str(), &image, IMG_FORMAT_FAX_G3, 1, p ? IMG_SAVE_APPEND : 0) != IMG_SUCCESS) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
      }
      ImgFree(&image);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
  });
  saving.join();
  double seconds = cpu_now() - start;
  DeleteObject(heading);
  DeleteObject(body);
  return seconds / pages;
}

// A file's bytes, FNV-1a.
uint64_t file_hash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c; in.get(c);) hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
  return hash;
}

// What a fax file holds, as the imaging library reads it: pages, the first one's size, depth and
// format, and its black pixels.
struct FaxFile {
  int pages = 0, width = 0, height = 0, bits = 0, format = 0;
  long long black = 0;
};
FaxFile look_at(const std::string& path) {
  FaxFile f;
  IMGLOADOPTIONS first{1};
  ImgSetLoadOptions(&first);
  IMGFILEINFO info{};
  if (ImgGetFileInfo(path.c_str(), &info) != IMG_SUCCESS) return f;
  f = {info.nTotalPages, info.nWidth, info.nHeight, info.nBitsPerPixel, info.nFormat, 0};
  IMGIMAGE image;
  ImgCreate(&image, 0, 0, 0);
  if (ImgLoadFile(path.c_str(), &image, 1, IMG_ORDER_BGR) != IMG_SUCCESS) return f;
  for (int y = 0; y < image.nHeight; ++y)
    for (int x = 0; x < image.nWidth; ++x) {
      const int index = (image.pPixels[y * image.nBytesPerLine + x / 8] >> (7 - x % 8)) & 1;
      f.black += image.Palette[index].rgbRed < 128;
    }
  ImgFree(&image);
  return f;
}

// The same page in PostScript, in device pixels (y down) at 204 x 196 dots per inch.
void write_postscript(const std::filesystem::path& file, int pages) {
  std::ofstream ps(file);
  ps << "%!PS-Adobe-3.0\n<< /PageSize [" << kWidth * 72.0 / 204 << " " << kHeight * 72.0 / 196 << "] >> setpagedevice\n"
     << "/page {\n"
     << "  0 " << kHeight * 72.0 / 196 << " translate " << 72.0 / 204 << " " << -72.0 / 196 << " scale\n"
     << "  1 setgray 0 0 " << kWidth << " " << kHeight << " rectfill 0 setgray\n"
     << "  6 setlinewidth 80 80 " << kWidth - 160 << " 220 rectstroke\n"
     << "  newpath 128 320 moveto " << kWidth - 128 << " 320 " << kWidth - 100 << " 348 28 arct " << kWidth - 100
     << " 400 " << kWidth - 128 << " 400 28 arct 128 400 100 372 28 arct 100 320 128 320 28 arct closepath stroke\n"
     << "  1 setlinewidth\n";
  for (int i = 0; i < 6; ++i)
    ps << "  matrix currentmatrix newpath " << 1350 + 40 * i
       << " 2000 translate 150 100 scale 0 0 1 0 360 arc closepath setmatrix stroke\n";
  ps
     << "  100 50 700 { dup 1900 moveto 2100 lineto stroke } for\n"
     << "  1900 50 2100 { dup 100 exch moveto 700 exch lineto stroke } for\n"
     << "  /Helvetica-Bold findfont [64 0 0 -64 0 0] makefont setfont 120 188 moveto (FACSIMILE TRANSMISSION) show\n"
     << "  /Helvetica findfont [28 0 0 -28 0 0] makefont setfont\n";
  for (int i = 0; i < kLines; ++i)
    ps << "  " << kTextLeft << " " << kTextTop + i * kLineHeight + 26 << " moveto (" << line_text(i) << ") show\n";
  ps << "} def\n";
  for (int p = 0; p < pages; ++p) ps << "gsave page grestore showpage\n";
}

// A cover page as a cover-page editor stores one: a grey rounded frame, rules, a seal, a title
// and ten field boxes.
bool write_cover(const char* path) {
  CObList objects;
  CRectInfo frame(1, 2.0, PS_SOLID, LTGRAY_BRUSH, COVER_SHAPE_ROUNDED, CPoint(80, 1650));
  frame.m_ptEnd = {1648, 2120};
  CLineInfo rule(2, 3.0, PS_SOLID, CPoint(80, 290));
  rule.m_ptEnd = {1648, 290};
  CEllipseInfo seal(3, 2.0, PS_SOLID, GRAY_BRUSH, COVER_SHAPE_PLAIN, CPoint(1380, 60));
  seal.m_ptEnd = {1620, 250};
  CTextInfo title(4, 0.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_NO_OUTLINE, 0, 0, CPoint(80, 70));
  title.m_ptEnd = {1300, 250};
  title.m_lfFont.lfWeight = FW_BOLD;
  std::strcpy(title.m_lfFont.lfFaceName, "DejaVu Sans");
  title.m_dPointSize = 40;
  title.m_strText = "FACSIMILE";
  for (CObject* o : {static_cast<CObject*>(&frame), static_cast<CObject*>(&rule), static_cast<CObject*>(&seal),
                     static_cast<CObject*>(&title)})
    objects.AddTail(o);
  CTextInfo fields[10];
  for (int i = 0; i < 10; ++i) {
    CTextInfo& t = fields[i];
    t.m_nShape = i == 9 ? COVER_SHAPE_NO_OUTLINE : COVER_SHAPE_PLAIN;
    t.m_nFill = NULL_BRUSH;
    t.m_ptStart = {80 + (i % 2) * 790, 340 + (i / 2) * 250};
    t.m_ptEnd = {t.m_ptStart.x + 770, t.m_ptStart.y + 200};
    if (i == 9) t.m_ptStart = {100, 1670}, t.m_ptEnd = {1620, 2100};
    std::strcpy(t.m_lfFont.lfFaceName, "DejaVu Sans");
    t.m_dPointSize = i == 9 ? 12 : 16;
    t.m_dMargin = 12;
    t.m_nFieldKind = 32820 + i;
    if (i == 9) t.m_nFieldKind = 32837;
    objects.AddTail(&t);
  }
  CFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
  CArchive ar(&file, CArchive::store);
  ar << CString("Pellam Development Corp.") << static_cast<DWORD>(0x00010000) << static_cast<DWORD>(kWidth)
     << static_cast<DWORD>(kHeight) << static_cast<WORD>(objects.GetCount());
  for (POSITION pos = objects.GetHeadPosition(); pos;) ar << objects.GetNext(pos);
  ar.Close();
  file.Close();
  return true;
}

// CPU seconds per cover page, the median of five runs of `pages`.
double cover_pages(int pages) {
  if (!write_cover("C:\\cover.qvp")) return -1;
  CoverPageFields fields;
  for (int i = 0; i < 26; ++i) fields.Field[i] = ("Field value " + std::to_string(i + 1)).c_str();
  fields.Field[25] =
      "The figures you asked for follow on the next pages. The tables were checked twice; the notes on the "
      "second quarter are attached, with the summary the board asked for.";
  CreateFaxCoverPage("C:\\cover.qvp", "C:\\cover.tif", &fields);
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    double start = cpu_now();
    for (int p = 0; p < pages; ++p)
      if (!CreateFaxCoverPage("C:\\cover.qvp", "C:\\cover.tif", &fields)) return -1;
    runs.push_back((cpu_now() - start) / pages);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

// CPU seconds for one run of a command (its process and whatever it waits for), or -1.
double child_run(const std::string& command) {
  const double start = children_cpu();
  if (std::system(command.c_str()) != 0) return -1;
  return children_cpu() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Ghostscript's CPU time per page in one round: a run of `pages` pages less a run of one page
// (which holds ghostscript's start-up), over pages - 1; -1 when it did not run.
struct Ghostscript {
  std::filesystem::path dir;
  int pages;
  Ghostscript(std::filesystem::path d, int n) : dir(std::move(d)), pages(n) {
    write_postscript(dir / "page.ps", pages);
    write_postscript(dir / "one.ps", 1);
  }
  std::string command(const char* ps, const char* tif) const {
    return "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg3 -r204x196 -o '" + (dir / tif).string() + "' '" +
           (dir / ps).string() + "' > /dev/null 2>&1";
  }
  double round() const {
    const double single = child_run(command("one.ps", "gs1.tif"));
    const double all = child_run(command("page.ps", "gs.tif"));
    if (single < 0 || all < 0) return -1;
    return (all - single) / (pages - 1);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int pages = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv-fax-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "drive_c");
  qv::kernel::set_platform_root(dir);
  qv::gdi::pin_fonts();

  render_and_save(1, "C:\\warm.tif");
  // QV_BENCH_ONLY=page or =cover runs that loop alone (for a profiler) and stops.
  if (const char* only = std::getenv("QV_BENCH_ONLY")) {
    if (std::strcmp(only, "cover") == 0)
      std::printf("cover page: %.2f ms\n", cover_pages(pages) * 1000);
    else
      std::printf("fax page: %.2f ms\n", render_and_save(pages, "C:\\pages.tif") * 1000);
    std::filesystem::remove_all(dir);
    return 0;
  }
  // Rounds of ours and ghostscript's in turn, so that a busy spell of the machine falls on both
  // sides of a round; each side a file of `pages` pages less a file of one (what a file costs to
  // start and finish), over pages - 1. The medians of each side and of the rounds' ratios.
  constexpr int kRounds = 7;
  const Ghostscript gs(dir / "drive_c", pages);  // its files on C: too, for the check below
  std::vector<double> ours_rounds, gs_rounds, ratios;
  for (int i = 0; i < kRounds; ++i) {
    const double all = render_and_save(pages, "C:\\pages.tif") * pages, one = render_and_save(1, "C:\\one.tif");
    ours_rounds.push_back((all - one) / (pages - 1));
    const double theirs = gs.round();
    if (theirs > 0) {
      gs_rounds.push_back(theirs);
      ratios.push_back(ours_rounds.back() / theirs);
    }
  }
  const double ours = median(ours_rounds);
  std::printf("render + save Group 3, 1728x2200, one bit: %.2f ms per page (%d pages a round less one page, the "
              "median of %d rounds)\n",
              ours * 1000, pages, kRounds);
  std::printf("ours: the page drawn through GDI and saved as a one-bit Group 3 TIFF page through the imaging "
              "library, a file of %d pages less a file of one, each file closed and flushed to the disk; "
              "ghostscript: gs -sDEVICE=tiffg3 -r204x196 of a PostScript file of %d pages less a run of one page "
              "(its start-up and its file's opening and closing); both CPU time, ours of this process, "
              "ghostscript's of its process; the rounds of the two sides in turn\n",
              pages, pages);
  if (!ratios.empty())
    std::printf("fax page: ours %.2f ms, ghostscript tiffg3 %.2f ms per page (medians of %d rounds of %d pages); "
                "ours / ghostscript = %.2f, the median of the rounds' ratios (target 0.5)\n",
                ours * 1000, median(gs_rounds) * 1000, kRounds, pages, median(ratios));
  else
    std::printf("ghostscript not available: no comparison\n");
  // The files each side wrote: ours the same bytes as before it was made faster, both the pages
  // asked for at fax size and one bit.
  constexpr uint64_t kPinnedPage = 0xc0ba820f70c3a1cfull;
  const uint64_t page_hash = file_hash(dir / "drive_c" / "one.tif");
  std::printf("our one-page file: %016" PRIx64 " (FNV-1a), %s\n", page_hash,
              page_hash == kPinnedPage ? "the bytes pinned before" : "NOT the bytes pinned before");
  const FaxFile mine = look_at("C:\\pages.tif");
  std::printf("ours: %d pages, %d x %d, %d bit, %s; %lld black pixels on page 1\n", mine.pages, mine.width,
              mine.height, mine.bits, mine.format == IMG_FORMAT_FAX_G3 ? "Group 3" : "not Group 3", mine.black);
  if (!ratios.empty()) {
    const FaxFile theirs = look_at("C:\\gs.tif");
    std::printf("ghostscript: %d pages, %d x %d, %d bit, %s; %lld black pixels on page 1\n", theirs.pages,
                theirs.width, theirs.height, theirs.bits,
                theirs.format == IMG_FORMAT_FAX_G3 ? "Group 3" : "not Group 3", theirs.black);
    const bool alike = mine.pages == pages && theirs.pages == pages && mine.width == kWidth &&
                       theirs.width == kWidth && mine.height == kHeight && theirs.height == kHeight &&
                       mine.bits == 1 && theirs.bits == 1 && mine.format == IMG_FORMAT_FAX_G3 &&
                       theirs.format == IMG_FORMAT_FAX_G3;
    std::printf("both files %s\n", alike ? "hold the pages asked for" : "do NOT hold the pages asked for");
  }
  double cover = cover_pages(pages);
  if (cover > 0)
    std::printf("cover page through CreateFaxCoverPage: %.2f ms per page (the median of 5 runs); cover / fax page = "
                "%.2f (target 2.0)\n",
                cover * 1000, cover / ours);
  else
    std::printf("cover page failed\n");

  // Counting the pages of a 50-page file.
  for (int p = 0; p < 50; ++p) {
    IMGIMAGE image;
    ImgCreate(&image, kWidth, kHeight, 1);
    ImgAllocate(&image, IMG_ALLOC_ZEROED);
    ImgSaveFile("C:\\fifty.tif", &image, IMG_FORMAT_FAX_G3, 1, p ? IMG_SAVE_APPEND : 0);
    ImgFree(&image);
  }
  IMGLOADOPTIONS options{10000};
  ImgSetLoadOptions(&options);
  constexpr int kCounts = 200;
  IMGFILEINFO info{};
  double start = cpu_now();
  for (int i = 0; i < kCounts; ++i) ImgGetFileInfo("C:\\fifty.tif", &info);
  double count = (cpu_now() - start) / kCounts;
  std::printf("page count of a 50-page fax file: %.3f ms (%d pages found)\n", count * 1000, info.nTotalPages);

  // QV_BENCH_KEEP=1 keeps the files (pages.tif, gs.tif) for a look.
  if (std::getenv("QV_BENCH_KEEP"))
    std::printf("files kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}

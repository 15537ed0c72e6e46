// The fax utility's cover-page road: a sample cover page stored with the library's own drawing
// objects, recognised as a cover page, rendered with the host's 26 field values into a fax
// image, and drawn as a thumbnail into a memory bitmap saved as a BMP file.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "faxutil/cover_page.h"
#include "faxutil/fax_pages.h"
#include "gdi/printers.h"
#include "gdi/testing.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/threads.h"
#include "kernel/whole_file.h"
#include "mfc/archive.h"
#include "mfc/collections.h"
#include "mfc/dc.h"
#include "mfc/file.h"
#include "qvhelp/qvhelp.h"
#include "road.h"
#include "root_lock.h"

namespace qvhost {
namespace {

// A one-page fax prints in well under a second; this bounds the wait for a printer that hangs.
constexpr std::chrono::seconds kPrintWait{60};

// A cover-page file: the signature, the header values and the objects in the archive's form,
// as the cover-page editor writes one.
bool WriteSampleCover(const std::string& path) {
  CLineInfo rule(1, 1.0, PS_SOLID, CPoint(100, 300));
  rule.m_ptEnd = {1628, 300};
  CRectInfo box(2, 2.0, PS_SOLID, LTGRAY_BRUSH, COVER_SHAPE_ROUNDED, CPoint(100, 1700));
  box.m_ptEnd = {1628, 2100};
  CEllipseInfo seal(3, 1.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_PLAIN, CPoint(1350, 60));
  seal.m_ptEnd = {1600, 260};
  CPolyInfo tick(4, 3.0, PS_SOLID, CPoint(1400, 160));
  tick.m_pPoints[1] = {1460, 220};
  tick.AddToArray(CPoint(1560, 90));

  CTextInfo title(5, 0.0, PS_SOLID, NULL_BRUSH, COVER_SHAPE_NO_OUTLINE, 0, 0, CPoint(100, 80));
  title.m_ptEnd = {1300, 260};
  title.m_lfFont.lfWeight = FW_BOLD;
  std::strcpy(title.m_lfFont.lfFaceName, "DejaVu Sans");
  title.m_dPointSize = 36;
  title.m_strText = "FAX";

  CObList objects;
  objects.AddTail(&rule);
  objects.AddTail(&box);
  objects.AddTail(&seal);
  objects.AddTail(&tick);
  objects.AddTail(&title);
  // Field texts: recipient, sender, subject and the note, each in a frame of its own.
  static constexpr int kFields[][2] = {{32820, 400}, {32829, 600}, {32822, 800}, {32837, 1750}};
  CTextInfo fields[4];
  for (int i = 0; i < 4; ++i) {
    CTextInfo& t = fields[i];
    t.m_nShape = i == 3 ? COVER_SHAPE_NO_OUTLINE : COVER_SHAPE_PLAIN;
    t.m_nFill = NULL_BRUSH;
    t.m_ptStart = {100, kFields[i][1]};
    t.m_ptEnd = {1628, kFields[i][1] + (i == 3 ? 300 : 150)};
    std::strcpy(t.m_lfFont.lfFaceName, "DejaVu Sans");
    t.m_dPointSize = i == 3 ? 12 : 16;
    t.m_dMargin = 12;
    t.m_nFieldKind = kFields[i][0];
    objects.AddTail(&t);
  }

  CMemFile memory;
  CArchive ar(&memory, CArchive::store);
  ar << CString("Pellam Development Corp.") << static_cast<DWORD>(0x00010000) << static_cast<DWORD>(1728)
     << static_cast<DWORD>(2200) << static_cast<WORD>(objects.GetCount());
  for (POSITION pos = objects.GetHeadPosition(); pos;) ar << objects.GetNext(pos);
  ar.Close();
  std::string bytes(memory.GetLength(), '\0');
  memory.SeekToBegin();
  memory.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return qv::kernel::replace_file_atomically(native(path), bytes);
}

// A thumbnail of the cover page in a white 24-bit bitmap of w x h, written as a BMP file.
bool SaveThumbnail(const std::string& cover, const std::string& path, int w, int h, CoverPageFields* fields) {
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return false;
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc.GetSafeHdc(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
  PatBlt(dc.GetSafeHdc(), 0, 0, w, h, WHITENESS);
  const bool drawn = DrawFaxCoverPageThumbnail(&dc, cover.c_str(), w, h, fields) == 1;
  GdiFlush();
  SelectObject(dc.GetSafeHdc(), old);

  const DWORD row = static_cast<DWORD>((w * 3 + 3) & ~3), size = row * static_cast<DWORD>(h);
  BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) + size, 0,
                          0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
  std::string bytes;
  if (drawn) {
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(&bmi.bmiHeader), sizeof bmi.bmiHeader);
    bytes.append(static_cast<const char*>(bits), size);
  }
  DeleteObject(bitmap);
  if (!drawn) return false;
  return qv::kernel::replace_file_atomically(native(path), bytes);
}

// Threads of this process; the print thread is not handed to its caller, so the host sees it
// end by the count going down.
std::size_t ThreadCount() {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Prints the fax image on the default printer through the fax utility and waits (bounded) for
// the job, whose PDF lies in the printer's spool directory.
void PrintFaxImage(Road& road, const std::string& image) {
  // The default printer is shared by the hosts on a root, and the fax driver's road changes it
  // for a while: take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for printing", turn.reason())) return;
  char printer[MAX_PATH];
  if (!road.attempt("read the default printer", [&] { return qvhelpGetDefaultPrinter(printer, sizeof printer); }))
    return;
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<qv::gdi::testing::PrintedJob> job;
  qv::gdi::testing::set_job_observer([&](const qv::gdi::testing::PrintedJob& done) {
    std::lock_guard<std::mutex> hold(mutex);
    if (!job) job = done;
    ended.notify_all();
  });
  const std::size_t threads = ThreadCount();
  const bool started = road.attempt("start printing " + native(image) + " on \"" + printer + "\"",
                                    [&] { return PrintFaxPages(printer, image.c_str(), -1, -1) == 1; });
  {
    std::unique_lock<std::mutex> hold(mutex);
    if (started) ended.wait_for(hold, kPrintWait, [&] { return job.has_value(); });
  }
  qv::gdi::testing::set_job_observer({});
  if (!started) return;
  // The job has ended; its thread only frees its block after that.
  for (int i = 0; job && i < 500 && ThreadCount() > threads; ++i) Sleep(10);
  if (!road.check(job.has_value(), "print the fax image",
                  "no print job ended within " + std::to_string(kPrintWait.count()) + " s"))
    return;
  if (road.check(!job->aborted && !job->file.empty() && job->pages > 0, "print the fax image",
                 "the job on \"" + job->printer + "\" " + (job->aborted ? "was aborted" : "printed no page"))) {
    road.step("printed on \"%s\": %s, %d page(s)", job->printer.c_str(), job->file.string().c_str(), job->pages);
    road.file("printed fax image", job->file.string());
  }
}

// Print jobs already in the printer's spool directory.
int SpooledJobs(const std::string& printer) {
  std::error_code ec;
  int n = 0;
  for (std::filesystem::directory_iterator it(qv::gdi::spool_directory(printer), ec), end; !ec && it != end;
       it.increment(ec))
    n += it->path().extension() == ".pdf";
  return n;
}

}  // namespace

bool demo_faxutil(Road& road) {
  road.section("faxutil: cover pages and fax images");
  const std::string dir = std::string(kInstallDir) + "\\COVERS";
  const std::string cover = dir + "\\SAMPLE.QVP";
  const std::string image = std::string(kInstallDir) + "\\COVER.TIF";
  if (auto printer = qv::gdi::default_printer()) {
    if (int jobs = SpooledJobs(*printer); jobs > 0) road.found(std::to_string(jobs) + " printed job(s) in spool/");
  }
  if (!road.attempt("create the directory " + native(dir), [&] {
        return CreateDirectoryA(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
      }))
    return false;
  if (!road.attempt("write the sample cover page " + native(cover), [&] { return WriteSampleCover(cover); }))
    return false;
  road.step("sample cover page %s: IsQVPFile %d", native(cover).c_str(), IsQVPFile(cover.c_str()));
  road.file("cover page", native(cover));

  CoverPageFields values;
  const char* texts[26] = {"Ada Lovelace", "Charles Babbage", "Quarterly figures", "Analytical Engines Ltd.",
                           "+44 20 7946 0000", "+44 20 7946 0001", "London", "Difference Engines plc",
                           "+44 20 7946 0100", "+44 20 7946 0101", "2", "18 December 2026", "Marylebone",
                           "Dorset Street", "NW1", "United Kingdom", "ada@example.org", "charles@example.org",
                           "Ref. 1843", "Urgent", "Please reply", "For review", "Confidential", "Page 1 of 2",
                           "Sent by the demo host",
                           "The figures you asked for follow on the next page. The engine's tables were "
                           "checked twice; the notes on the Bernoulli numbers are attached."};
  for (int i = 0; i < 26; ++i) values.Field[i] = texts[i];
  if (road.attempt("render the cover page into " + native(image),
                   [&] { return CreateFaxCoverPage(cover.c_str(), image.c_str(), &values) == 1; })) {
    road.step("fax image (1728 x 2200, one bit, Group 3, 204 x 196 dpi, %d page(s)): %s", CountFaxPages(image.c_str()),
              native(image).c_str());
    road.file("fax image", native(image));
    PrintFaxImage(road, image);
  }
  const std::string thumbnail = std::string(kInstallDir) + "\\COVER.BMP";
  if (road.attempt("draw the thumbnail into " + native(thumbnail),
                   [&] { return SaveThumbnail(cover, thumbnail, 160, 160, &values); })) {
    road.step("thumbnail (fitted into 160 x 160): %s", native(thumbnail).c_str());
    road.file("thumbnail", native(thumbnail));
  }
  return road.ok();
}

}  // namespace qvhost

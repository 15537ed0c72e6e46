// Print jobs and printer DCs: StartDoc ... EndDoc over a cairo PDF surface, CreateDC for
// printers and the display, ResetDC.
#include "print_job.h"

#include <cairo-pdf.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>

#include "device_context.h"
#include "gdi/printers.h"
#include "gdi/testing.h"
#include "kernel/errors.h"
#include "kernel/paths.h"
#include "kernel/whole_file.h"
#include "printer_store.h"
#include "text/codepage.h"

namespace qv::gdi {
namespace {

// Turns GDI printing calls on a DC into print jobs. A job goes either to the printer's driver
// module, as recorded pages and text, or through a cairo PDF surface into a ".part" file that is
// renamed at the end. StartDocA puts the job in dc->job, StartPage and EndPage bracket each page,
// and EndDoc, AbortDoc or a refusing abort procedure goes through finish_job, which empties
// dc->job. The exported calls lock the DC they are given before they touch its job. The job
// counter, the loaded drivers and the job observer are shared by the whole process.
std::mutex& observer_mutex() {
  static std::mutex m;
  return m;
}
// Read or replaced only with observer_mutex() held.
std::function<void(const testing::PrintedJob&)>& observer() {
  static std::function<void(const testing::PrintedJob&)> f;
  return f;
}

// Atomic because DCs on different threads may start jobs at once. Its users take ++next_job, so
// the first id is 1 and an id differs from the 0 of a job not yet numbered.
std::atomic<int> next_job{0};

// "<date>-<time>-<pid>-<job>": unique among the jobs of all processes that print at once.
std::string job_stem(int id) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The stamp takes 8 + 1 + 6 characters and a terminator, 16 bytes in all.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return std::string(stamp) + "-" + std::to_string(getpid()) + "-" + std::to_string(id);
}


// What jobs killed part way left in a directory: "<stem>.pdf.part" in the spool, whose stem is
// "<date>-<time>-<pid>-<job>", or "<output>.<pid>-<job>.part" beside a file of the caller's.
void remove_left_parts(const std::filesystem::path& dir, const std::string& output_name) {
  std::error_code ec;
  // A directory that is missing or cannot be read sets ec and ends the loop: clearing up is
  // optional and does not stop the new job.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string_view pid;
    if (output_name.empty()) {
      constexpr std::string_view suffix = ".pdf.part";
      // The length test comes first because the subtraction is unsigned and would wrap for a
      // shorter name.
      if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      // For a stem "D-T-812-3" the dashes are at a = 1, b = 3 and c = 7, so pid is the 3
      // characters from 4, "812". A dash not found passes npos on to c, and a fifth field rules
      // the name out.
      const std::string_view stem(name.data(), name.size() - suffix.size());
      // date, time, pid, job
      const size_t a = stem.find('-'), b = a == stem.npos ? a : stem.find('-', a + 1),
                   c = b == stem.npos ? b : stem.find('-', b + 1);
      if (c == stem.npos || stem.find('-', c + 1) != stem.npos) continue;
      pid = stem.substr(b + 1, c - b - 1);
    } else {
      const std::string prefix = output_name + ".";
      constexpr std::string_view suffix = ".part";
      if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      // For output "out.pdf", the name "out.pdf.812-3.part" has the middle "812-3" and the pid
      // "812". The digits test on the job number spares files of the caller's that merely look
      // similar.
      const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
      const size_t dash = middle.find('-');
      if (dash == middle.npos || middle.substr(dash + 1).find_first_not_of("0123456789") != middle.npos) continue;
      pid = middle.substr(0, dash);
    }
    // A finished job renamed its file: one whose writer has ended was left by a kill.
    if (!qv::kernel::writer_has_ended(pid)) continue;
    // A separate code, since an error left in ec would end the loop at the first file that cannot
    // be removed.
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

// A printer's driver module, loaded by its absolute path once and kept for the process.
PrintDriver* load_driver(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, PrintDriver*> drivers;
  // A bare name would make dlopen search the library path and perhaps load some other module.
  if (!std::filesystem::path(path).is_absolute()) return nullptr;
  // Held through dlopen and entry(), so two threads cannot load one path at once. The mutex is not
  // recursive: a module's entry must not lead back here.
  std::lock_guard lock(mutex);
  auto it = drivers.find(path);
  if (it != drivers.end()) return it->second;
  PrintDriver* driver = nullptr;
  // RTLD_NOW makes a module with unresolved symbols fail here instead of in the middle of a job.
  if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (auto entry = reinterpret_cast<GetPrintDriverProc>(::dlsym(module, kPrintDriverEntry))) driver = entry();
  }
  // A module that does not load is asked again next time; one without a driver is not.
  if (driver) drivers.emplace(path, driver);
  return driver;
}

}  // namespace

// Cairo's stream callback. A short write also sets failed_, which makes finish() discard the file.
cairo_status_t PrintJob::write(void* closure, const unsigned char* data, unsigned int length) {
  auto* job = static_cast<PrintJob*>(closure);
  if (!job->file_ || std::fwrite(data, 1, length, job->file_) != length) {
    job->failed_ = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::unique_ptr<PrintJob> PrintJob::start(const DeviceContext& dc, const DOCINFOA& info) {
  std::unique_ptr<PrintJob> job(new PrintJob);
  job->document_ = info.lpszDocName ? info.lpszDocName : "";
  job->dpi_x_ = dc.device.dpi_x;
  job->dpi_y_ = dc.device.dpi_y;
  // Points are 1/72 inch: 2550 pixels at 300 dpi give 2550 * 72 / 300 = 612 points.
  job->page_width_pt_ = dc.device.physical_width * 72.0 / dc.device.dpi_x;
  job->page_height_pt_ = dc.device.physical_height * 72.0 / dc.device.dpi_y;
  auto record = read_printer(dc.printer);
  // Without a record or a driver path the job is written as a PDF.
  if (record && !record->driver_path.empty()) {
    PrintDriver* driver = load_driver(record->driver_path);
    PrintDevice device{dc.device.physical_width, dc.device.physical_height, dc.device.dpi_x, dc.device.dpi_y};
    if (driver) job->driver_ = driver->start(record->name, job->document_, device);
    if (!job->driver_) {
      SetLastError(ERROR_CANNOT_MAKE);
      return nullptr;
    }
    // The driver keeps the output, so part_, final_, file_ and pdf_ stay unset, and finish() must
    // leave by its driver branch.
    job->id_ = ++next_job;
    return job;
  }
  std::error_code ec;
  int fd = -1;
  if (info.lpszOutput && *info.lpszOutput) {
    DWORD error = 0;
    job->final_ = qv::kernel::to_native(info.lpszOutput, &error);
    if (job->final_.empty()) {
      SetLastError(error);
      return nullptr;
    }
    remove_left_parts(job->final_.parent_path(), job->final_.filename().string());
    job->id_ = ++next_job;
    // The part lies beside the final file, so the rename at the end stays in one directory. The
    // name must keep the form that remove_left_parts reads.
    job->part_ = job->final_;
    job->part_ += "." + std::to_string(getpid()) + "-" + std::to_string(job->id_) + ".part";
    fd = ::open(job->part_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  } else {
    std::filesystem::path dir = spool_directory(dc.printer);
    std::filesystem::create_directories(dir, ec);
    remove_left_parts(dir, "");
    // Each attempt takes a new id and so a new name; after 100 names already in use the job fails.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      job->id_ = ++next_job;
      std::string stem = job_stem(job->id_);
      job->final_ = dir / (stem + ".pdf");
      job->part_ = dir / (stem + ".pdf.part");
      // O_EXCL guards only the part's name. Without this test the rename at the end would replace
      // a finished job's file.
      if (std::filesystem::exists(job->final_, ec)) continue;
      fd = ::open(job->part_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
      // Only a name already taken is worth another try; a full disk or a denied directory would
      // fail the same way again.
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    SetLastError(ERROR_CANNOT_MAKE);
    return nullptr;
  }
  // From here the stream owns fd, and fclose in finish() closes it.
  job->file_ = ::fdopen(fd, "wb");
  if (!job->file_) {
    ::close(fd);
    // The destructor would not do this: with file_, pdf_ and driver_ all null it skips finish().
    std::filesystem::remove(job->part_, ec);
    return nullptr;
  }
  double width_pt = dc.device.physical_width * 72.0 / dc.device.dpi_x;
  double height_pt = dc.device.physical_height * 72.0 / dc.device.dpi_y;
  // Cairo keeps the job's address and calls write() until the surface is finished, so the job must
  // not move and file_ must stay open until then.
  job->pdf_ = cairo_pdf_surface_create_for_stream(&PrintJob::write, job.get(), width_pt, height_pt);
  if (cairo_surface_status(job->pdf_) != CAIRO_STATUS_SUCCESS) {
    job->finish(true);
    return nullptr;
  }
  // PDF metadata is UTF-8; the document name is ANSI.
  if (!job->document_.empty())
    cairo_pdf_surface_set_metadata(job->pdf_, CAIRO_PDF_METADATA_TITLE, qv::text::ansi_to_utf8(job->document_).c_str());
  cairo_pdf_surface_set_metadata(job->pdf_, CAIRO_PDF_METADATA_CREATOR, "Quorvane PDF printer");
  return job;
}

PrintJob::~PrintJob() {
  // A job dropped without an end is aborted. finish() clears all three members, so one already
  // finished is not finished twice.
  if (pdf_ || file_ || driver_) finish(true);
}

// An earlier page must have been ended, or its recording in page_ would be overwritten and leaked.
// A PDF job needs no new surface, as cairo goes on to the next page after show_page.
void PrintJob::start_page() {
  in_page_ = true;
  if (!driver_) return;
  // The page's drawing comes in points (the DC scales pixels to points for every printer); the
  // recording's device scale takes it back to pixels, where the commands are kept.
  cairo_rectangle_t extents{0, 0, page_width_pt_ * dpi_x_ / 72.0, page_height_pt_ * dpi_y_ / 72.0};
  page_ = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  cairo_surface_set_device_scale(page_, dpi_x_ / 72.0, dpi_y_ / 72.0);
}

void PrintJob::add_text(std::string_view text) {
  if (!driver_ || !in_page_) return;
  text_.append(text);
  text_ += "\r\n";
}

// Null between pages. A context belongs to one page, since a driver job has a new surface for
// each.
cairo_t* PrintJob::page_context() {
  if (!context_ && in_page_ && surface()) context_ = cairo_create(surface());
  return context_;
}

void PrintJob::drop_context() {
  if (context_) cairo_destroy(context_);
  context_ = nullptr;
}

void PrintJob::end_page() {
  if (!in_page_) return;
  drop_context();
  if (driver_) {
    cairo_surface_set_device_scale(page_, 1, 1);  // the driver paints it in pixels
    // One refused page fails the whole job: finish() then tells the driver to drop it.
    if (!driver_->add_page(page_)) failed_ = true;
    cairo_surface_destroy(page_);
    page_ = nullptr;
    // A form feed closes each page's text, even when the page had none.
    text_ += '\f';
    in_page_ = false;
    ++pages_;
    return;
  }
  cairo_surface_show_page(pdf_);
  in_page_ = false;
  ++pages_;
}

std::filesystem::path PrintJob::finish(bool abort) {
  // A page still open at a normal end is completed and counted; on abort it is thrown away.
  if (in_page_ && !abort) end_page();
  drop_context();
  in_page_ = false;
  if (driver_) {
    if (page_) cairo_surface_destroy(page_);
    page_ = nullptr;
    const bool drop = abort || failed_ || pages_ == 0;
    if (!driver_->finish(drop, text_) && !drop) failed_ = true;
    driver_.reset();
    return {};
  }
  if (pdf_) {
    // This writes the rest of the PDF through write(), so it must come before the status test and
    // before file_ is closed.
    cairo_surface_finish(pdf_);
    if (cairo_surface_status(pdf_) != CAIRO_STATUS_SUCCESS) failed_ = true;
    cairo_surface_destroy(pdf_);
    pdf_ = nullptr;
  }
  if (file_) {
    // The data reaches the disk before the rename, so a crash does not leave the final name on a
    // half-written file. Errors held back by buffering show up here or in fclose.
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  std::error_code ec;
  if (abort || failed_ || pages_ == 0) {
    std::filesystem::remove(part_, ec);
    return {};
  }
  // Replaces an existing file of that name in one step, so a reader sees the old file or the
  // complete new one.
  std::filesystem::rename(part_, final_, ec);
  if (ec) {
    std::filesystem::remove(part_, ec);
    return {};
  }
  return final_;
}

void finish_job(DeviceContext& dc, bool abort) {
  if (!dc.job) return;
  // Taken out of the DC first, so the DC has no job from here on, whatever finish() returns.
  std::unique_ptr<PrintJob> job = std::move(dc.job);
  testing::PrintedJob record;
  record.printer = dc.printer;
  record.document = job->document();
  record.copies = dc.devmode.dmCopies > 0 ? dc.devmode.dmCopies : 1;
  record.aborted = abort;
  record.file = job->finish(abort);
  // Read after finish(), which may end an open page and so raise the count.
  record.pages = abort ? 0 : job->pages();
  std::function<void(const testing::PrintedJob&)> notify;
  {
    std::lock_guard lock(observer_mutex());
    // Copied so that the call runs without the mutex; an observer may then call set_job_observer
    // itself.
    notify = observer();
  }
  if (notify) notify(record);
}

namespace testing {
void set_job_observer(std::function<void(const PrintedJob&)> f) {
  std::lock_guard lock(observer_mutex());
  observer() = std::move(f);
}
}  // namespace testing

namespace {

// The device name decides before the driver name: "DISPLAY" with a null device is the display, but
// "DISPLAY" with a printer's name is refused as an invalid parameter.
HDC create_dc(LPCSTR driver, LPCSTR device, const DEVMODEA* pdm, bool info) {
  bool display = (device && qv::text::equals_nocase(device, "DISPLAY")) ||
                 (!device && driver && qv::text::equals_nocase(driver, "DISPLAY"));
  std::shared_ptr<DeviceContext> dc;
  if (display) {
    dc = std::make_shared<DeviceContext>(DcKind::Display, display_device());
  } else {
    if (driver && *driver && !qv::text::equals_nocase(driver, "WINSPOOL")) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto record = device ? read_printer(device) : std::nullopt;
    if (!record) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return nullptr;
    }
    // A printer whose driver module is missing cannot print.
    if (!record->driver_path.empty() && !load_driver(record->driver_path)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    // The caller's valid fields go over the printer's stored settings; a null pdm leaves those as
    // they are.
    DEVMODEA dm = merge_devmode(record->devmode, pdm);
    dc = std::make_shared<DeviceContext>(DcKind::Printer, printer_device(dm));
    dc->printer = record->name;
    dc->devmode = dm;
  }
  // StartDocA refuses a DC with this flag, so it serves for measuring only.
  dc->info_only = info;
  return static_cast<HDC>(register_object(dc));
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

HDC WINAPI CreateDCA(LPCSTR pwszDriver, LPCSTR pwszDevice, LPCSTR, const DEVMODEA* pdm) {
  return create_dc(pwszDriver, pwszDevice, pdm, false);
}

HDC WINAPI CreateICA(LPCSTR pszDriver, LPCSTR pszDevice, LPCSTR, const DEVMODEA* pdm) {
  return create_dc(pszDriver, pszDevice, pdm, true);
}

HDC WINAPI ResetDCA(HDC hdc, const DEVMODEA* lpdm) {
  LockedDc dc(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer || (dc->job && dc->job->page_open())) return nullptr;
  if (lpdm) {
    // Merged over the DC's present settings, not the printer's stored ones, so earlier changes add
    // up.
    dc->devmode = merge_devmode(dc->devmode, lpdm);
    dc->device = printer_device(dc->devmode);
  }
  return hdc;
}

int WINAPI StartDocA(HDC hdc, const DOCINFOA* lpdi) {
  LockedDc dc(hdc);
  // A DC carries one job at a time; a second StartDoc fails and leaves the first running.
  if (!dc || !lpdi || dc->dc_kind != DcKind::Printer || dc->info_only || dc->job) return SP_ERROR;
  dc->job = PrintJob::start(*dc, *lpdi);
  return dc->job ? dc->job->id() : SP_ERROR;
}

int WINAPI StartPage(HDC hdc) {
  LockedDc dc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  // A page left open is ended and counted here, without asking the abort procedure.
  if (dc->job->page_open()) dc->job->end_page();
  dc->job->start_page();
  return 1;
}

int WINAPI EndPage(HDC hdc) {
  LockedDc dc(hdc);
  if (!dc || !dc->job || !dc->job->page_open()) return SP_ERROR;
  dc->job->end_page();
  // Asked after the page is complete. A zero answer discards the whole job, earlier pages
  // included, and leaves the DC free for a new one.
  if (dc->abort_proc && !dc->abort_proc(hdc, 0)) {
    finish_job(*dc, true);
    return SP_APPABORT;
  }
  return 1;
}

int WINAPI EndDoc(HDC hdc) {
  LockedDc dc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  finish_job(*dc, false);
  return 1;
}

int WINAPI AbortDoc(HDC hdc) {
  LockedDc dc(hdc);
  if (!dc || !dc->job) return SP_ERROR;
  finish_job(*dc, true);
  return 1;
}

int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc) {
  LockedDc dc(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer) return SP_ERROR;
  // Kept on the DC, not the job, so it also serves later jobs; null turns the question in EndPage
  // off.
  dc->abort_proc = proc;
  return 1;
}

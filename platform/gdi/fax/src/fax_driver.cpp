// The fax printer's driver: pages rendered to one bit, the spooler thread that writes each job's
// files and tells the registered client window, and the printer's set-up.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gdi/fax_printer.h"
#include "gdi/print_driver.h"
#include "gdi/printers.h"
#include "imaging/fax_document.h"
#include "imaging/imaging.h"
#include "kernel/paths.h"
#include "kernel/atoms.h"
#include "user/windows.h"

namespace qv::gdi::fax {
namespace {

// A one-bit page, freed with the imaging library.
struct Page {
  IMGIMAGE image{};
  Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  ~Page() { ImgFree(&image); }
};

struct FinishedJob {
  std::string document;
  std::string text;
  std::vector<std::unique_ptr<Page>> pages;
};

// The page surface, kept from page to page (each page paints all of it first).
class PageSurface {
 public:
  ~PageSurface() {
    if (surface_) cairo_surface_destroy(surface_);
  }
  cairo_surface_t* get(int width, int height) {
    if (surface_ && (cairo_image_surface_get_width(surface_) != width || cairo_image_surface_get_height(surface_) != height)) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    if (!surface_) surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    return surface_;
  }

 private:
  cairo_surface_t* surface_ = nullptr;
};

// A fax line holds 1,728 pixels (ITU-T T.4 at 204 dots per inch), what every fax receiver
// expects; the page (1,734 pixels across for letter paper) is centred on it.
constexpr int kFaxLineWidth = 1728;

// Paper white, ink where a pixel is darker than mid-grey: where its luminance,
// (299 r + 587 g + 114 b) / 1000 rounded down, is below 128.
std::unique_ptr<Page> render(cairo_surface_t* recording, const PrintDevice& device) {
  auto page = std::make_unique<Page>();
  const int width = kFaxLineWidth;
  if (ImgCreate(&page->image, width, device.height, 1) != IMG_SUCCESS ||
      ImgAllocate(&page->image, IMG_ALLOC_ZEROED) != IMG_SUCCESS)
    return nullptr;
  ImgSetResolution(&page->image, device.dpi_x, device.dpi_y);
  // One surface for every page of the process, never freed: the spooler's one thread renders,
  // and a module that others load and unload keeps no thread-local storage.
  static std::mutex surface_mutex;
  static PageSurface* const kept = new PageSurface;
  std::lock_guard surface_lock(surface_mutex);
  cairo_surface_t* pixels = kept->get(width, device.height);
  cairo_t* cr = cairo_create(pixels);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Whole pixels, so that each column of the page stays one column of the image.
  cairo_set_source_surface(cr, recording, (width - device.width) / 2, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(pixels);
  const bool ok = cairo_surface_status(pixels) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    for (int y = 0; y < device.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      BYTE* out = page->image.pPixels + static_cast<ptrdiff_t>(y) * page->image.nBytesPerLine;
      for (int x0 = 0; x0 < width; x0 += 8) {
        const int n = std::min(8, width - x0);
        unsigned byte = 0;
        for (int k = 0; k < n; ++k) {
          const uint32_t p = row[x0 + k];
          const unsigned weighted = ((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114;
          byte |= static_cast<unsigned>(weighted < 128000) << (7 - k);
        }
        out[x0 / 8] = static_cast<BYTE>(byte);
      }
    }
  }
  return ok ? std::move(page) : nullptr;
}

bool send(HWND client, UINT message, WPARAM wParam, LPARAM lParam, DWORD_PTR* result) {
  return SendMessageTimeoutA(client, message, wParam, lParam, SMTO_NORMAL, kClientTimeoutMs, result) != 0;
}

struct Client {
  HWND window = nullptr;
  std::string id;
  std::string directory;  // where the client looks for its jobs' files; empty when it names none
};

// The folder a client window names in its property: a global atom of the path.
std::string client_directory(HWND window) {
  const auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropA(window, kClientDirectoryProperty)));
  char path[MAX_PATH] = "";
  if (!atom || !GlobalGetAtomNameA(atom, path, sizeof path)) return "";
  return path;
}

// The client window to hand a job to: the first one that waits for a job (a trap or a
// generation), else the first one there is.
std::optional<Client> find_client() {
  std::optional<Client> first;
  for (HWND w = FindWindowExA(nullptr, nullptr, kClientClass, nullptr); w;
       w = FindWindowExA(nullptr, w, kClientClass, nullptr)) {
    char title[300] = "";
    DWORD_PTR length = 0;
    if (!send(w, WM_GETTEXT, sizeof title, reinterpret_cast<LPARAM>(title), &length)) continue;
    const size_t prefix = std::strlen(kClientTitlePrefix);
    if (std::strncmp(title, kClientTitlePrefix, prefix) != 0 || !title[prefix]) continue;
    Client c{w, title + prefix, client_directory(w)};
    DWORD_PTR trapped = 0;
    if (send(w, kIsTrapped, 0, 0, &trapped) && trapped) return c;
    if (!first) first = c;
  }
  return first;
}

std::filesystem::path job_file(const std::filesystem::path& directory, int n, const char* extension) {
  return directory / ("DRV" + std::to_string(n) + extension);
}

// A job's reservation: DRV<n>.TIF made empty and owner-only, with flock(LOCK_EX) on it for as long
// as the job is being delivered, then DRV<n>.TXT. The image replaces the empty file when it is
// written, so an empty DRV<n>.TIF that nobody holds was reserved by a driver that was killed.
class Reservation {
 public:
  ~Reservation() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reservation() = default;
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  int number() const { return n_; }

  // The first n for which neither DRV<n>.TIF nor DRV<n>.TXT exists; false when none can be made.
  bool make(const std::filesystem::path& directory) {
    static std::atomic<int> next{0};
    for (int attempt = 0; attempt < 100000; ++attempt) {
      const int n = ++next;
      const int tif = ::open(job_file(directory, n, ".TIF").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (tif < 0) {
        if (errno != EEXIST) return false;
        continue;
      }
      ::flock(tif, LOCK_EX);  // a new file nobody else can hold yet
      const int txt = ::open(job_file(directory, n, ".TXT").c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
      if (txt < 0) {
        const int error = errno;
        std::error_code ec;
        std::filesystem::remove(job_file(directory, n, ".TIF"), ec);
        ::close(tif);
        if (error != EEXIST) return false;
        continue;
      }
      ::close(txt);
      fd_ = tif;
      n_ = n;
      return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
  int n_ = 0;
};

// Removes the reservations killed drivers left in the directory: each empty DRV<n>.TIF that no
// driver holds, with its DRV<n>.TXT (removed first, so that a kill between leaves the mark).
void remove_left_reservations(const std::filesystem::path& directory) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 8 || name.compare(0, 3, "DRV") != 0 || name.compare(name.size() - 4, 4, ".TIF") != 0) continue;
    const std::string digits = name.substr(3, name.size() - 7);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held{}, named{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_size == 0 &&
        ::stat(it->path().c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      // The image the killed driver was writing, "DRV<n>.TIF.tmp-<pid>-<k>", goes with it.
      std::vector<std::filesystem::path> partial;
      std::error_code scan;
      const std::string temporary = name + ".tmp-";
      for (std::filesystem::directory_iterator t(directory, scan), tend; !scan && t != tend; t.increment(scan))
        if (t->path().filename().string().compare(0, temporary.size(), temporary) == 0) partial.push_back(t->path());
      std::error_code ignored;
      for (const auto& file : partial) std::filesystem::remove(file, ignored);
      std::filesystem::remove(job_file(directory, std::stoi(digits), ".TXT"), ignored);
      std::filesystem::remove(it->path(), ignored);
    }
    ::close(fd);
  }
}

// The job's files are written at their reserved names: the client reads them only once told, and
// deletes what it does not take.
bool write_text(const std::filesystem::path& file, const std::string& text) {
  int fd = ::open(file.c_str(), O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w <= 0) ok = false;
    else done += static_cast<size_t>(w);
  }
  ok = ::fsync(fd) == 0 && ok;
  return ::close(fd) == 0 && ok;
}

bool write_image(const std::filesystem::path& file, const FinishedJob& job) {
  std::vector<const IMGIMAGE*> pages;
  for (const auto& p : job.pages) pages.push_back(&p->image);
  std::string error;
  return qv::imaging::write_fax_document(file, pages, job.document, &error);
}

// The driver's side of one job (README.md): start, files, "SendFaxOpen", end.
void deliver(const FinishedJob& job) {
  auto client = find_client();
  if (!client) return;  // nobody to give the job to: it is dropped
  std::filesystem::path directory = qv::kernel::to_native(client->directory);
  if (client->directory.empty() || directory.empty() || !std::filesystem::is_directory(directory)) return;
  remove_left_reservations(directory);
  Reservation reservation;
  if (!reservation.make(directory)) return;
  const int n = reservation.number();
  const auto tif = job_file(directory, n, ".TIF");
  const auto txt = job_file(directory, n, ".TXT");
  // A start that timed out may still be taken late: the end below matches it either way.
  DWORD_PTR accepted = 0;
  if (!send(client->window, kJobStart, 0, n, &accepted)) accepted = 0;
  DWORD_PTR ignored = 0;
  // A refused job, or one whose files cannot be written, ends at once; the client deletes what
  // its job holds.
  const bool written = accepted && write_text(txt, job.text) && write_image(tif, job);
  if (written) {
    send(client->window, kJobFiles, 0, n, &ignored);
    send(client->window, RegisterWindowMessageA(kSendFaxOpen), job.pages.size(), n, &ignored);
  }
  send(client->window, kJobEnd, 0, n, &ignored);
  if (!written) {
    // The names of a job refused or not written were only reserved; the client deletes its job's
    // files at the end, and what is left is the driver's own.
    std::error_code ec;
    std::filesystem::remove(txt, ec);
    std::filesystem::remove(tif, ec);
  }
}

// One spooler thread per process, started with the first job and joined when the module goes.
class Spooler {
 public:
  Spooler() { ::pthread_atfork(&Spooler::before_fork, &Spooler::after_fork_parent, &Spooler::after_fork_child); }
  ~Spooler() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void submit(std::unique_ptr<FinishedJob> job) {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(job));
    ++submitted_;
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_all();
  }

  void wait_idle() {
    std::unique_lock lock(mutex_);
    const unsigned long long target = submitted_;
    done_.wait(lock, [&] { return finished_ >= target || stopping_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      deliver(*job);
      job.reset();
      lock.lock();
      ++finished_;
      done_.notify_all();
    }
  }

  // A child process (a host that forks) has no spooler thread, and the jobs are the parent's: it
  // starts afresh, with its own thread at its first job.
  static void before_fork();
  static void after_fork_parent();
  static void after_fork_child();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::unique_ptr<FinishedJob>> queue_;
  unsigned long long submitted_ = 0, finished_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

Spooler& spooler() {
  static Spooler s;
  return s;
}

void Spooler::before_fork() { spooler().mutex_.lock(); }
void Spooler::after_fork_parent() { spooler().mutex_.unlock(); }
void Spooler::after_fork_child() {
  Spooler& s = spooler();
  // The thread object names a thread of the parent: it is set aside, never joined or destroyed.
  if (s.thread_.joinable()) new std::thread(std::move(s.thread_));
  s.queue_.clear();
  s.submitted_ = s.finished_ = 0;
  s.mutex_.unlock();
}

class FaxJob : public PrintDriverJob {
 public:
  FaxJob(std::string document, const PrintDevice& device) : device_(device) {
    job_ = std::make_unique<FinishedJob>();
    job_->document = std::move(document);
  }
  bool add_page(cairo_surface_t* recording) override {
    auto page = render(recording, device_);
    if (!page) return false;
    job_->pages.push_back(std::move(page));
    return true;
  }
  bool finish(bool abort, const std::string& text) override {
    if (abort) return false;
    job_->text = text;
    spooler().submit(std::move(job_));
    return true;
  }

 private:
  PrintDevice device_;
  std::unique_ptr<FinishedJob> job_;
};

class FaxDriver : public PrintDriver {
 public:
  std::unique_ptr<PrintDriverJob> start(const std::string&, const std::string& document,
                                        const PrintDevice& device) override {
    if (device.width <= 0 || device.height <= 0) return nullptr;
    return std::make_unique<FaxJob>(document, device);
  }
};

std::string module_path() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&install_fax_printer), &info) || !info.dli_fname) return "";
  std::error_code ec;
  auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? "" : path.string();
}

}  // namespace

bool install_fax_printer() {
  if (find_printer(kFaxPrinterName)) return true;
  PrinterSetup setup;
  setup.comment = "Fax images for the fax client";
  setup.dpi = 204;
  setup.dpi_y = 196;
  setup.monochrome = true;
  setup.driver = kFaxDriverName;
  setup.driver_path = module_path();
  if (setup.driver_path.empty()) return false;
  return add_printer(kFaxPrinterName, setup);
}

bool remove_fax_printer(const std::string& name) { return remove_printer(name); }

void wait_for_spooler() { spooler().wait_idle(); }

}  // namespace qv::gdi::fax

extern "C" __attribute__((visibility("default"))) qv::gdi::PrintDriver* QvGetPrintDriver() {
  static qv::gdi::fax::FaxDriver driver;
  return &driver;
}

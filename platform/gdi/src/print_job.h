// Print jobs (internal): one PDF file per job, written under a temporary name and renamed when
// the job ends with at least one page.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "gdi/print_driver.h"
#include "gdi/printing.h"

namespace qv::gdi {

class DeviceContext;

class PrintJob {
 public:
  // nullptr, with the last error set, when the output file cannot be made.
  static std::unique_ptr<PrintJob> start(const DeviceContext& dc, const DOCINFOA& info);
  ~PrintJob();
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  int id() const { return id_; }
  bool page_open() const { return in_page_; }
  cairo_surface_t* surface() const { return driver_ ? page_ : pdf_; }
  // One context on the open page for every drawing call, each of which saves and restores its
  // state around what it draws (a context made and finished per call costs more than the call).
  cairo_t* page_context();
  void start_page();
  // Text drawn on the open page, for a driver that keeps the job's text.
  void add_text(std::string_view text);
  void end_page();
  // Finishes the file; the final path, or empty when nothing was kept.
  std::filesystem::path finish(bool abort);

  const std::string& document() const { return document_; }
  int pages() const { return pages_; }

 private:
  PrintJob() = default;
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length);

  int id_ = 0;
  std::string document_;
  std::filesystem::path part_, final_;
  std::FILE* file_ = nullptr;
  cairo_surface_t* pdf_ = nullptr;
  // A printer with a driver module: the driver's job, the open page, the job's text.
  std::unique_ptr<PrintDriverJob> driver_;
  cairo_surface_t* page_ = nullptr;
  cairo_t* context_ = nullptr;  // on the open page, made on first use
  void drop_context();
  double page_width_pt_ = 0, page_height_pt_ = 0;
  int dpi_x_ = 72, dpi_y_ = 72;
  std::string text_;
  bool in_page_ = false;
  bool failed_ = false;
  int pages_ = 0;
};

// Ends the DC's job: EndDoc when !abort, AbortDoc (or DeleteDC with a job open) otherwise; tells
// the job observer. The DC is locked by the caller.
void finish_job(DeviceContext& dc, bool abort);

}  // namespace qv::gdi

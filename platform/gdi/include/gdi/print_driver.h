// Printer drivers other than the PDF one (layer-internal C++ interface). A printer whose record
// names a driver module ("Driver Path", an absolute native path of a shared object) hands its
// jobs to that module: the layer loads it once by that path, never unloads it, and asks its
// entry point "QvGetPrintDriver" for the driver. Each page is recorded in device pixels and given
// to the driver when it ends; the driver receives the job's text too.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

namespace qv::gdi {

struct PrintDevice {
  int width = 0, height = 0;  // the page in device pixels
  int dpi_x = 0, dpi_y = 0;
};

class PrintDriverJob {
 public:
  virtual ~PrintDriverJob() = default;
  // A finished page: a cairo recording surface in device pixels (PrintDevice), origin at the
  // page's top-left corner, so that painting it unscaled puts each pixel where it was drawn (a
  // scaled replay moves paths by up to a pixel across a page). False when the page cannot be kept
  // (the job then fails).
  virtual bool add_page(cairo_surface_t* recording) = 0;
  // The end of the job: the text printed on its pages, a line per text call, pages apart by a
  // form feed. With abort the job is dropped. True when the driver took the job.
  virtual bool finish(bool abort, const std::string& text) = 0;
};

class PrintDriver {
 public:
  virtual ~PrintDriver() = default;
  virtual std::unique_ptr<PrintDriverJob> start(const std::string& printer, const std::string& document,
                                                const PrintDevice& device) = 0;
};

// The entry point's type: the module's one driver, which lives as long as the process.
using GetPrintDriverProc = PrintDriver* (*)();
inline constexpr const char* kPrintDriverEntry = "QvGetPrintDriver";

}  // namespace qv::gdi

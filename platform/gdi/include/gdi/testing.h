// Hooks for tests: live GDI object counts for leak checks and the record of finished print jobs.
// Layer-internal C++ interface.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace qv::gdi::testing {

// Objects created and not yet deleted (pens, brushes, fonts, bitmaps, palettes, regions and
// DCs); stock objects are not counted.
std::size_t live_object_count();

struct PrintedJob {
  std::string printer;
  std::string document;          // the DOCINFO's document name, as given (ANSI)
  std::filesystem::path file;    // the PDF; empty when the job had no page or was aborted
  int pages = 0;
  int copies = 1;
  bool aborted = false;
};
// Called on the printing thread at the end of every job (EndDoc, AbortDoc, or a DC deleted with
// a job open). An empty function removes the observer.
void set_job_observer(std::function<void(const PrintedJob&)> observer);

}  // namespace qv::gdi::testing

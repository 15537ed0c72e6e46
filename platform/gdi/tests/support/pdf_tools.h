// Reading printed PDFs back with poppler's pdfinfo and pdftotext, and waiting for print jobs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gdi/testing.h"

namespace qv::test {

// A path as one word of a shell command, and what a command writes to its standard output.
std::string shell_quoted(const std::filesystem::path& p);
std::string command_output(const std::string& command);

// pdfinfo's "Key: value" lines ({} when pdfinfo fails).
std::map<std::string, std::string> pdf_info(const std::filesystem::path& pdf);
// The text of the whole file (pdftotext, layout order).
std::string pdf_text(const std::filesystem::path& pdf);
// Page count and size from pdfinfo ("612 x 792 pts (letter)" gives 612, 792).
int pdf_pages(const std::filesystem::path& pdf);

// Collects the print jobs that end while it exists.
class JobLog {
 public:
  JobLog();
  ~JobLog();
  JobLog(const JobLog&) = delete;
  JobLog& operator=(const JobLog&) = delete;

  // Waits until `count` jobs have ended (false on timeout).
  bool wait_for(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::vector<qv::gdi::testing::PrintedJob> jobs();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<qv::gdi::testing::PrintedJob> jobs_;
};

}  // namespace qv::test

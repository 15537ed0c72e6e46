// Reading printed PDFs back with poppler's tools, and waiting for print jobs.
#include "pdf_tools.h"

#include <cstdio>
#include <memory>

namespace qv::test {

// Inside single quotes the shell leaves everything alone but the quote itself, which is written as
// close, escaped quote, reopen: a'b becomes 'a'\''b'.
std::string shell_quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A pipe that cannot be opened gives the same empty string as a command without output, and the
// exit status is not passed on.
std::string command_output(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

// Splits each line at its first colon, so a value may hold colons itself; lines without one are
// skipped. When pdfinfo cannot read the file it prints no fields, and the map stays empty.
std::map<std::string, std::string> pdf_info(const std::filesystem::path& pdf) {
  std::map<std::string, std::string> info;
  std::string out = command_output("pdfinfo " + shell_quoted(pdf) + " 2>/dev/null");
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t value = line.find_first_not_of(' ', colon + 1);
      info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    start = end + 1;
  }
  return info;
}

std::string pdf_text(const std::filesystem::path& pdf) {
  return command_output("pdftotext -layout " + shell_quoted(pdf) + " - 2>/dev/null");
}

int pdf_pages(const std::filesystem::path& pdf) {
  auto info = pdf_info(pdf);
  auto it = info.find("Pages");
  return it == info.end() ? -1 : std::stoi(it->second);
}

JobLog::JobLog() {
  // The observer holds this object's address, so the destructor has to unset it before the object
  // goes.
  qv::gdi::testing::set_job_observer([this](const qv::gdi::testing::PrintedJob& job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
    changed_.notify_all();
  });
}

JobLog::~JobLog() { qv::gdi::testing::set_job_observer(nullptr); }

bool JobLog::wait_for(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested before waiting, so jobs logged earlier count too; false means the
  // timeout passed with too few.
  return changed_.wait_for(lock, timeout, [&] { return jobs_.size() >= count; });
}

std::vector<qv::gdi::testing::PrintedJob> JobLog::jobs() {
  std::lock_guard lock(mutex_);
  return jobs_;
}

}  // namespace qv::test

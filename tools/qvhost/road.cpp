// Step printing for the demo host, and the summary of what the roads did.
#include "road.h"

#include <cstdio>
#include <filesystem>

#include "kernel/paths.h"
#include "kernel/platform_root.h"
#include "user/snapshot.h"
#include "text/format.h"

namespace qvhost {
namespace {

// Prints the steps to standard output and gathers what the closing summary needs. Every failure
// passes through check, which prints it at once and stores it under the road named by the last
// begin; attempt and picture rely on it too. Files, finds and platform reports go into lists of
// their own, and summary prints them all at the end. Only the list of reports is guarded by a
// mutex; the rest belongs to the thread that runs the roads.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

}  // namespace

std::string error_text(DWORD error) {
  char text[256] = "";
  // Inserts are ignored because no arguments are passed for them. The result is 0 when the system
  // has no text, and then only the code is returned.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ')) text[--n] = '\0';
  // The text for 5, "Access is denied." with its line break trimmed off, becomes "Access is
  // denied. (error 5)".
  const std::string code = "error " + std::to_string(error);
  return n > 0 ? std::string(text) + " (" + code + ")" : code;
}

std::string native(const std::string& windows_path) {
  const auto path = qv::kernel::to_native(windows_path);
  // An empty result means that the path has no native form; the Windows spelling is then shown, so
  // a message still names the file.
  return path.empty() ? windows_path : path.string();
}

void Road::begin(const char* library) {
  current_ = library;
  roads_.push_back(library);
}

void Road::section(const char* title) { print_line(std::string("\n== ") + title); }

void Road::step(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char line[2048];
  // Output longer than 2047 characters is cut to fit, not written past the buffer.
  std::vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  print_line(std::string("  ") + line);
}

bool Road::check(bool ok, const std::string& what, const std::string& reason) {
  if (!ok) {
    // The same text is printed and stored, but only the stored one is given the road's name, as
    // the printed line already stands under its road.
    const std::string failure = reason.empty() ? what : what + ": " + reason;
    print_line("  FAILED: " + failure);
    failures_.push_back(current_ + ": " + failure);
  }
  return ok;
}

void Road::file(const std::string& what, const std::string& native_path) {
  files_.push_back(what + " " + native_path);
}

void Road::found(const std::string& what) { found_.push_back(what); }

void Road::reported(std::string_view note) {
  while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.remove_suffix(1);
  // A note of nothing but line ends is dropped, so it does not add to the number of problems.
  if (note.empty()) return;
  std::lock_guard lock(reported_mutex_);
  // The text is copied, since the view is good only for the length of the call.
  reported_.emplace_back(note);
}

bool Road::picture(HWND window, const std::string& name) {
  const std::filesystem::path dir = qv::kernel::platform_root() / "screens";
  const std::filesystem::path file = dir / (name + ".png");
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!check(!ec, "make the directory " + dir.string() + " for the pictures", ec.message())) return false;
  if (!attempt("save the picture " + file.string(), [&] { return qv::user::save_window_png(window, file); }))
    return false;
  step("picture of the window: %s", file.c_str());
  // The local path named file hides the method, hence this->.
  this->file("picture", file.string());
  return true;
}

void Road::summary() const {
  print_line("\n== summary");
  print_line("  roads run: " + (roads_.empty() ? std::string("none") : joined(roads_, ", ")));
  std::vector<std::string> reported;
  {
    std::lock_guard lock(reported_mutex_);
    // Copied under the lock and printed after its release, so a thread that reports a problem does
    // not wait for the output.
    reported = reported_;
  }
  // Full success is claimed only when there is neither a failure nor a report. With reports alone
  // the line says just that no step failed, and the reports follow.
  if (failures_.empty() && reported.empty()) {
    print_line("  every step succeeded");
  } else if (failures_.empty()) {
    print_line("  no step failed");
  } else {
    print_line("  " + std::to_string(failures_.size()) + " step(s) failed:");
    for (const std::string& failure : failures_) print_line("    " + failure);
  }
  if (!reported.empty()) {
    print_line("  " + std::to_string(reported.size()) + " problem(s) reported with the files they concern:");
    for (const std::string& note : reported) print_line("    " + note);
  }
  if (!found_.empty()) print_line("  found from an earlier run: " + joined(found_, "; "));
  if (!files_.empty()) {
    print_line("  files:");
    for (const std::string& file : files_) print_line("    " + file);
  }
}

}  // namespace qvhost

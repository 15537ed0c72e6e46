// The trace facility: settings from an INI section, the level filter, nesting, and the writers.
#include "contactbook/trace.h"
#include "trace_filter.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "kernel/atoms.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "profile/profile.h"
#include "text/format.h"
#include "user/windows.h"

namespace {

constexpr std::size_t kBufferSize = 1000;  // the format and line buffers
constexpr std::size_t kLogNameSize = 260;
constexpr std::size_t kPrefixSize = 16;
constexpr std::size_t kPrefixChars = 13;
constexpr int kMaxIndent = 10;
constexpr const char* kMonitorTitle = "PelDB32";

// All of the facility's state, behind the trace lock.
struct TraceState {
  std::mutex lock;
  bool active = false;
  std::string ini_file;
  std::string log_file;
  std::string prefix;
  WORD level = 0;
  WORD min_level = 0;
  WORD max_level = 0;
  BOOL debug_output = FALSE;
  BOOL dynamic_levels = FALSE;
  BOOL indent = FALSE;
  LONG depth = 0;
  HWND monitor = nullptr;  // the trace monitor; looked up at start, after a failed post and at the end
  UINT msg_initialize = 0;
  UINT msg_output = 0;
  UINT msg_terminate = 0;
};

TraceState& State() {
  static TraceState state;
  return state;
}

std::string ProfileString(LPCSTR section, LPCSTR key, LPCSTR ini, std::size_t size) {
  std::string buffer(size, '\0');
  DWORD n = GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(size), ini);
  buffer.resize(std::min<std::size_t>(n, size - 1));
  return buffer;
}

bool Passes(const TraceState& s, WORD n) {
  if (!s.debug_output && s.monitor == nullptr) return false;
  if (s.level < 100) return n <= s.level || (s.max_level != 0 && s.min_level <= n && n <= s.max_level);
  if (s.level == 100) return true;
  return n == s.level;
}

HWND FindMonitor() { return FindWindowA(nullptr, kMonitorTitle); }

// Posts the text to the monitor as a global atom, which then belongs to the monitor. A text the
// atom table refuses (over 255 characters) goes as atom 0. When the post fails the atom is taken
// back and the monitor looked up again.
void PostToMonitor(TraceState& s, UINT message, const std::string& text) {
  ATOM atom = GlobalAddAtomA(text.c_str());
  if (PostMessageA(s.monitor, message, static_cast<WPARAM>(atom), 0)) return;
  if (atom != 0) GlobalDeleteAtom(atom);
  s.monitor = FindMonitor();
}

// Appends to an existing log file only; FALSE when it does not open.
bool AppendToLog(const std::string& path, const std::string& line) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  SetFilePointer(file, 0, nullptr, FILE_END);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return true;
}

}  // namespace

int WINAPI DebugInitializeApp(LPCSTR lpszIniFile, LPCSTR lpszSection) {
  TraceState& s = State();
  std::lock_guard guard(s.lock);
  s.active = true;
  s.msg_initialize = RegisterWindowMessageA("peldb32InitializeApp");
  s.msg_output = RegisterWindowMessageA("peldb32OutputString");
  s.msg_terminate = RegisterWindowMessageA("peldb32TerminateApp");
  s.ini_file = lpszIniFile ? lpszIniFile : "";
  LPCSTR ini = s.ini_file.c_str();
  s.log_file = ProfileString(lpszSection, "DebugFile", ini, kLogNameSize);
  UINT append = GetPrivateProfileIntA(lpszSection, "DebugFileAppend", 1, ini);
  s.level = static_cast<WORD>(GetPrivateProfileIntA(lpszSection, "DebugLevel", 0, ini));
  s.min_level = static_cast<WORD>(GetPrivateProfileIntA(lpszSection, "DebugMinLevel", 0, ini));
  s.max_level = static_cast<WORD>(GetPrivateProfileIntA(lpszSection, "DebugMaxLevel", 0, ini));
  s.debug_output = GetPrivateProfileIntA(lpszSection, "OutputDebug", 0, ini) != 0;
  s.dynamic_levels = GetPrivateProfileIntA(lpszSection, "DebugDynamicLevels", 0, ini) != 0;
  s.indent = GetPrivateProfileIntA(lpszSection, "DebugIndent", 0, ini) != 0;
  s.prefix = ProfileString(lpszSection, "DebugPrefix", ini, kPrefixChars + 1);
  static_assert(kPrefixChars + 2 < kPrefixSize);
  s.depth = 0;
  s.monitor = nullptr;
  if (s.max_level != 0 && s.max_level < s.level) s.max_level = s.level;
  if (!s.prefix.empty()) s.prefix += ": ";
  if (s.level == 0 && s.max_level == 0) return 0;

  s.monitor = FindMonitor();
  if (s.monitor != nullptr)
    PostToMonitor(s, s.msg_initialize, qv::text::format("Debug Output Initialized (%s):\n", ini));

  if (!s.log_file.empty()) {
    HANDLE file = CreateFileA(s.log_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  return 0;
}

int WINAPIV DebugOutputString(WORD wLevel, LPCSTR lpszFormat, ...) {
  TraceState& s = State();
  std::lock_guard guard(s.lock);
  if (!s.active) return 0;
  if (Passes(s, wLevel) && lpszFormat != nullptr) {
    // The prefix and the indentation stand in front as they are, never as directives.
    std::string line = s.prefix;
    line.append(static_cast<std::size_t>(std::clamp<LONG>(s.depth, 0, kMaxIndent)) * 3, ' ');
    va_list args;
    va_start(args, lpszFormat);
    line += qv::text::vformat(lpszFormat, args);
    va_end(args);

    const bool to_log = s.debug_output && !s.log_file.empty();
    std::string ending = "\n";
    if (to_log) ending = "\r\n";
    // The line with its ending and terminating zero stays within the line buffer.
    if (line.size() + ending.size() + 1 > kBufferSize) line.resize(kBufferSize - ending.size() - 1);
    std::string with_ending = line + ending;
    if (s.debug_output) {
      if (!to_log || !AppendToLog(s.log_file, with_ending)) {
        with_ending = line + "\n";
        OutputDebugStringA(with_ending.c_str());
      }
    }
    if (s.monitor != nullptr) PostToMonitor(s, s.msg_output, with_ending);
  }
  if (s.indent) {
    if (wLevel == 1) ++s.depth;
    if (wLevel == 3) --s.depth;
  }
  return 0;
}

bool qv::contactbook::TracePasses(WORD wLevel) {
  TraceState& s = State();
  std::lock_guard guard(s.lock);
  return s.active && Passes(s, wLevel);
}

int WINAPI DebugSetDynamicLevel(WORD wLevel) {
  TraceState& s = State();
  std::lock_guard guard(s.lock);
  if (!s.dynamic_levels) return -1;
  s.level = wLevel;
  s.max_level = wLevel;
  return 0;
}

int WINAPI DebugTerminateApp() {
  TraceState& s = State();
  std::lock_guard guard(s.lock);
  if (!s.active) return 0;
  s.monitor = FindMonitor();
  if (s.monitor != nullptr)
    PostToMonitor(s, s.msg_terminate, qv::text::format("Debug Output Terminated (%s):\n", s.ini_file.c_str()));
  s.monitor = nullptr;
  s.active = false;
  return 0;
}

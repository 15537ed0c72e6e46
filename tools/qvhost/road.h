// The demo host's steps: set-up of a platform root and each library's main road.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "kernel/types.h"

namespace qvhost {

// The product name the host gives the libraries; it completes every registry path they use.
inline constexpr const char* kProductName = "Quorvane";
// Where setup installs the product's files: the resource libraries, data and prompts.
inline constexpr const char* kInstallDir = "C:\\QUORVANE";

// The platform's text for an error code ("error N" for one it has no text for).
std::string error_text(DWORD error);
// The native form of a Windows path, for the messages that name a file.
std::string native(const std::string& windows_path);

// Prints the steps of each road (every line flushed at once, so that a pipe or a file keeps
// what was printed when the process dies), and remembers what ran, what failed and which files
// the roads made or found, for the summary.
class Road {
 public:
  // Starts the road of a library (or the set-up): failures from here on are counted to it.
  void begin(const char* library);
  void section(const char* title);
  void step(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Prints "FAILED: what" when !ok. The reason, when the caller has one, follows the colon.
  bool check(bool ok, const std::string& what, const std::string& reason = "");
  // Runs a call with the last error cleared; on failure names what failed with the platform's
  // last error as the reason.
  template <class F>
  bool attempt(const std::string& what, F&& call) {
    SetLastError(ERROR_SUCCESS);
    const bool ok = static_cast<bool>(call());
    const DWORD error = GetLastError();
    return check(ok, what, ok || error == ERROR_SUCCESS ? "" : error_text(error));
  }
  // A file a road made (or found), for the summary; `what` says what it is.
  void file(const std::string& what, const std::string& native_path);
  // Saves a picture of a window the road opened as <root>/screens/<name>.png and prints its path.
  bool picture(HWND window, const std::string& name);
  // Something the road found from an earlier run on this root.
  void found(const std::string& what);
  // A problem the platform reported on its debug output (a damaged file, named with what is
  // wrong with it): the summary counts it, so a run that met damage never reads as clean. Any
  // thread may call it.
  void reported(std::string_view note);

  bool ok() const { return failures_.empty(); }
  // Which roads ran, what failed, where the files are, and what earlier runs had left.
  void summary() const;

 private:
  std::string current_ = "qvhost";
  std::vector<std::string> roads_;
  std::vector<std::string> failures_;
  std::vector<std::string> files_;
  std::vector<std::string> found_;
  mutable std::mutex reported_mutex_;
  std::vector<std::string> reported_;
};

// The main roads, in the order the libraries stand on each other; a road is added with one line
// in the table of demo.cpp.
struct RoadEntry {
  const char* library;
  bool (*run)(Road& road);
};

struct SetupResult {
  bool ok = false;
  bool already = false;  // the root was set up before; nothing was changed
};
// Sets up the platform root under the root's set-up lock. `always` runs every step even when the
// root is set up already (qvhost setup); else a set-up root is left as it is (qvhost demo).
SetupResult run_setup(Road& road, bool always);
// Moves the root's damaged hives aside and starts them afresh, saying what it moved (setup --repair).
bool repair_root(Road& road, const std::filesystem::path& root);
// Writes the telephony simulator's devices, locations and calling card into the platform root.
bool setup_telephony(Road& road);
bool run_demo(Road& road);

// Each library's main road.
bool demo_qvhelp(Road& road);
bool demo_telclass(Road& road);
bool demo_contactbook(Road& road);
bool demo_addressbook(Road& road);
bool demo_property_dialog(Road& road);
bool demo_import_export(Road& road);
// Sets back the address table that a host killed inside the import road left switched.
void mend_table_switch(Road& road);
bool demo_phonelog(Road& road);
bool demo_caller(Road& road);
bool demo_calllog_window(Road& road);
bool demo_faxutil(Road& road);
bool demo_faxdriver(Road& road);
bool demo_phone_list(Road& road);

}  // namespace qvhost

// The demo host's steps: set-up of a platform root and each library's main road.
#pragma once

#include <cstdarg>
#include <filesystem>
#include <string>

namespace qvhost {

// The product name the host gives the libraries; it completes every registry path they use.
inline constexpr const char* kProductName = "Quorvane";
// Where setup installs the product's files: the resource libraries, data and prompts.
inline constexpr const char* kInstallDir = "C:\\QUORVANE";

// Prints numbered steps and remembers whether one failed.
class Road {
 public:
  void section(const char* title);
  void step(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  bool check(bool ok, const char* what);
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

// Moves the root's damaged hives aside and starts them afresh, saying what it moved (setup --repair).
bool repair_root(Road& road, const std::filesystem::path& root);
bool run_setup(Road& road);
// Writes the telephony simulator's devices, locations and calling card into the platform root.
bool setup_telephony(Road& road);
bool run_demo(Road& road);

// Each library's main road, in the order they stand on each other.
bool demo_qvhelp(Road& road);
bool demo_telclass(Road& road);
bool demo_contactbook(Road& road);
bool demo_phonelog(Road& road);
bool demo_faxutil(Road& road);
bool demo_faxdriver(Road& road);

}  // namespace qvhost

// The demo host's steps: set-up of a platform root and each library's main road.
#pragma once

#include <cstdarg>
#include <string>

namespace qvhost {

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

bool run_setup(Road& road);
bool run_demo(Road& road);

}  // namespace qvhost

// Step printing for the demo host.
#include "road.h"

#include <cstdio>

namespace qvhost {

void Road::section(const char* title) { std::printf("\n== %s\n", title); }

void Road::step(const char* fmt, ...) {
  std::printf("  ");
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
  std::printf("\n");
}

bool Road::check(bool ok, const char* what) {
  if (!ok) {
    std::printf("  FAILED: %s\n", what);
    ok_ = false;
  }
  return ok;
}

}  // namespace qvhost

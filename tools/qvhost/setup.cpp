// qvhost setup: the product's machine-wide settings in a platform root.
#include "road.h"

namespace qvhost {

bool run_setup(Road& road) {
  road.section("setup");
  road.step("platform root prepared");
  return road.ok();
}

}  // namespace qvhost

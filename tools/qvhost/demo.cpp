// qvhost demo: each library's main road, in the order the libraries stand on each other.
#include "road.h"

namespace qvhost {

bool run_demo(Road& road) {
  road.section("demo");
  road.step("nothing more to show yet");
  return road.ok();
}

}  // namespace qvhost

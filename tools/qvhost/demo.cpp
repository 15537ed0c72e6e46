// qvhost demo: each library's main road, in the order the libraries stand on each other.
#include "road.h"

namespace qvhost {

bool run_demo(Road& road) {
  demo_qvhelp(road);
  demo_telclass(road);
  demo_contactbook(road);
  demo_phonelog(road);
  demo_faxutil(road);
  demo_faxdriver(road);
  return road.ok();
}

}  // namespace qvhost

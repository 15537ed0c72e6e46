// qvhost demo: each library's main road, in the order the libraries stand on each other.
#include "road.h"

namespace qvhost {
namespace {

constexpr RoadEntry kRoads[] = {
    {"qvhelp", demo_qvhelp},
    {"telclass", demo_telclass},
    {"contactbook", demo_contactbook},
    {"contactbook service", demo_addressbook},
    {"contactbook property dialog", demo_property_dialog},
    {"contactbook import and export", demo_import_export},
    {"phonelog", demo_phonelog},
    {"incoming calls", demo_caller},
    {"faxutil", demo_faxutil},
    {"faxutil driver", demo_faxdriver},
    {"phonelog window", demo_calllog_window},
    {"contactbook phone list", demo_phone_list},
};

}  // namespace

bool run_demo(Road& road) {
  mend_table_switch(road);
  for (const RoadEntry& entry : kRoads) {
    road.begin(entry.library);
    entry.run(road);
  }
  return road.ok();
}

}  // namespace qvhost

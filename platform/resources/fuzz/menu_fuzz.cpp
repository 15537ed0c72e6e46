// Fuzzes the menu-template parser: any bytes are refused or parsed, and what parses writes back to
// a template that parses the same.
#include <cstdint>
#include <cstdlib>

#include "resources/menu_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = qv::resources::parse_menu_template({data, size});
  if (!parsed) return 0;
  auto again = qv::resources::parse_menu_template(qv::resources::write_menu_template(*parsed));
  if (!again || !(*again == *parsed)) std::abort();
  return 0;
}

// Fuzzes the dialog-template parser: any bytes are refused or parsed, and what parses writes back
// to a template that parses the same.
#include <cstdint>
#include <cstdlib>

#include "resources/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parsed = qv::resources::parse_dialog_template({data, size});
  if (!parsed) return 0;
  auto again = qv::resources::parse_dialog_template(qv::resources::write_dialog_template(*parsed));
  if (!again || !(*again == *parsed)) std::abort();
  return 0;
}

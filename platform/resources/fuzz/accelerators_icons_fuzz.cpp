// Fuzzes the accelerator-table, icon-directory and icon-image readers: any bytes are refused or
// read, and what reads writes back to bytes that read the same.
#include <cstdint>
#include <cstdlib>

#include "resources/accelerators_icons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto table = qv::resources::parse_accelerator_table(bytes)) {
    auto again = qv::resources::parse_accelerator_table(qv::resources::write_accelerator_table(*table));
    if (!again || !(*again == *table)) std::abort();
  }
  if (auto group = qv::resources::parse_group_icon(bytes)) {
    auto again = qv::resources::parse_group_icon(qv::resources::write_group_icon(*group));
    if (!again || !(*again == *group)) std::abort();
  }
  if (auto images = qv::resources::parse_ico_file(bytes)) {
    for (const auto& image : *images)
      if (!qv::resources::icon_image_size(image.bytes)) std::abort();
  }
  qv::resources::icon_image_size(bytes);
  return 0;
}

// Accelerator tables and icons: their bytes as Windows lays them out, and damaged bytes refused.
#include <gtest/gtest.h>

#include <vector>

#include "resources/accelerators_icons.h"
#include "resources/module_builder.h"
#include "kernel/modules.h"
#include "resources/lookup.h"
#include "resources/resources.h"

namespace qv::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A .ico file of one 32-bit image of w x h: the 40-byte header (height doubled), the pixels,
// then the mask rows of 4 bytes each (for widths up to 32).
Bytes IcoFile(int w, int h) {
  const std::uint32_t image = 40 + 4 * w * h + 4 * h;
  Bytes ico = {0, 0, 1, 0, 1, 0, static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h), 0, 0, 1, 0, 32, 0};
  for (std::uint32_t v : {image, 22u})
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  Bytes dib = {40, 0, 0, 0, static_cast<std::uint8_t>(w), 0, 0, 0, static_cast<std::uint8_t>(2 * h), 0, 0, 0, 1, 0, 32, 0};
  dib.resize(image, 0);
  ico.insert(ico.end(), dib.begin(), dib.end());
  return ico;
}

TEST(AcceleratorTable, EntriesAreEightBytesAndTheLastIsMarked) {
  const std::vector<Accelerator> table = {{0x09, 'P', 11048}, {0x01, 0x70, 40229}};
  const Bytes bytes = write_accelerator_table(table);
  EXPECT_EQ(bytes, (Bytes{0x09, 0, 'P', 0, 0x28, 0x2B, 0, 0, 0x81, 0, 0x70, 0, 0x25, 0x9D, 0, 0}));
  EXPECT_EQ(parse_accelerator_table(bytes), table);
  // Entries after the marked one are not the table's.
  Bytes longer = bytes;
  longer.insert(longer.end(), {0x01, 0, 'Q', 0, 1, 0, 0, 0});
  EXPECT_EQ(parse_accelerator_table(longer), table);
  EXPECT_FALSE(parse_accelerator_table(Bytes(bytes.begin(), bytes.begin() + 8)));   // no last entry
  EXPECT_FALSE(parse_accelerator_table(Bytes(bytes.begin(), bytes.begin() + 15)));  // cut inside it
  EXPECT_THROW(write_accelerator_table({}), std::invalid_argument);
  EXPECT_THROW(write_accelerator_table(std::vector<Accelerator>{{0x20, 'A', 1}}), std::invalid_argument);
}

TEST(Icons, IcoFileImagesAndTheirChecks) {
  const Bytes ico = IcoFile(16, 16);
  auto images = parse_ico_file(ico);
  ASSERT_TRUE(images);
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].entry, (IconEntry{16, 16, 0, 1, 32, 40 + 1024 + 64, 0}));
  auto size = icon_image_size((*images)[0].bytes);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 16);
  EXPECT_EQ(size->height, 16);

  EXPECT_FALSE(parse_ico_file(Bytes(ico.begin(), ico.end() - 1)));  // the mask cut short
  Bytes odd = ico;
  odd[22 + 8] = 31;  // a DIB height that is not twice a height
  EXPECT_FALSE(parse_ico_file(odd));
  Bytes far = ico;
  far[18] = 0xFF;  // the image offset past the file
  EXPECT_FALSE(parse_ico_file(far));
  EXPECT_FALSE(parse_ico_file(Bytes{0, 0, 1, 0, 0, 0}));  // no images

  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 48, 0, 0, 0, 48};
  size = icon_image_size(png);
  ASSERT_TRUE(size);
  EXPECT_TRUE(size->png);
  EXPECT_EQ(size->width, 48);
}

TEST(Icons, BuilderStoresImagesUnderFreeOrdinalsAndTheirDirectory) {
  ModuleBuilder builder;
  builder.add_raw(kTypeIcon, WORD{1}, kDefaultResourceLanguage, IcoFile(16, 16));  // ordinal 1 is taken
  builder.add_icon(WORD{11111}, IcoFile(32, 32));
  HMODULE module = builder.load();
  ASSERT_TRUE(module);
  auto group = parse_group_icon(find(module, RT_GROUP_ICON, MAKEINTRESOURCE(11111)));
  ASSERT_TRUE(group);
  EXPECT_EQ(*group, (std::vector<IconEntry>{{32, 32, 0, 1, 32, 40 + 4096 + 128, 2}}));
  EXPECT_EQ(find(module, RT_ICON, MAKEINTRESOURCE(2)).size(), 40u + 4096 + 128);
  FreeLibrary(module);
  EXPECT_FALSE(parse_group_icon(Bytes{0, 0, 1, 0, 1, 0, 32, 32}));  // the entry cut short
  EXPECT_THROW(ModuleBuilder().add_icon(WORD{1}, Bytes{1, 2, 3}), std::invalid_argument);
}

}  // namespace
}  // namespace qv::resources

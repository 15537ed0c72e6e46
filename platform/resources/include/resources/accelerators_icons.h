// Accelerator tables (RT_ACCELERATOR) and icons (the .ico file, RT_ICON images and their
// RT_GROUP_ICON directory), in the byte layouts Windows stores in a module. Every parser checks
// each length against the bytes it was given and fails with nullopt.
//
// Accelerator table: 8 bytes per entry: WORD flags (FVIRTKEY 0x01, FNOINVERT 0x02, FSHIFT 0x04,
// FCONTROL 0x08, FALT 0x10; 0x80 marks the last entry), WORD key (a virtual-key code, or a
// character code without FVIRTKEY), WORD command, WORD padding.
//
// .ico file: ICONDIR (WORD 0, WORD type 1, WORD count), count ICONDIRENTRYs of 16 bytes (BYTE
// width, height (0 means 256), colour count, reserved; WORD planes, bit count; DWORD size, DWORD
// offset of the image in the file), then the images: a DIB (BITMAPINFOHEADER whose height is twice
// the icon's, the colour table, the colour bits, then the one-bit mask) or a PNG file.
// RT_GROUP_ICON: the same ICONDIR, then count GRPICONDIRENTRYs of 14 bytes: the entry's first 12
// bytes, then WORD the ordinal of the RT_ICON resource holding the image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/types.h"

namespace qv::resources {

inline constexpr BYTE kAccelFlags = 0x1F;  // the flag bits an entry may carry
inline constexpr BYTE kAccelLast = 0x80;

struct Accelerator {
  BYTE flags = 0;
  WORD key = 0;
  WORD command = 0;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Throws std::invalid_argument for an empty table or flags outside kAccelFlags.
std::vector<std::uint8_t> write_accelerator_table(std::span<const Accelerator> table);
// The entries up to the one marked last; nullopt when no entry is marked within the bytes.
std::optional<std::vector<Accelerator>> parse_accelerator_table(std::span<const std::uint8_t> bytes);

struct IconEntry {
  BYTE width = 0, height = 0, color_count = 0;
  WORD planes = 1, bit_count = 0;
  DWORD size = 0;
  WORD id = 0;  // group directories only: the RT_ICON ordinal
  friend bool operator==(const IconEntry&, const IconEntry&) = default;
};

struct IconImage {
  IconEntry entry;
  std::vector<std::uint8_t> bytes;
};

// The images of a .ico file, each checked with icon_image_size; nullopt for a file without images
// or with an entry or image that does not hold.
std::optional<std::vector<IconImage>> parse_ico_file(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> write_group_icon(std::span<const IconEntry> entries);
std::optional<std::vector<IconEntry>> parse_group_icon(std::span<const std::uint8_t> bytes);

struct IconSize {
  int width = 0, height = 0;
  bool png = false;
};
// The size of one icon image: a DIB whose colour bits and mask lie within the bytes, or a PNG file
// with its IHDR chunk.
std::optional<IconSize> icon_image_size(std::span<const std::uint8_t> bytes);

}  // namespace qv::resources

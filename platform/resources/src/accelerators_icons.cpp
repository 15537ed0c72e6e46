// Accelerator tables and icons: readers and writers of their resource bytes (layouts in
// resources/accelerators_icons.h).
#include "resources/accelerators_icons.h"

#include <algorithm>
#include <stdexcept>

#include "byte_io.h"

namespace qv::resources {
namespace {

// Converts accelerator tables and icon directories between their little-endian bytes and structs,
// and measures icon images. Parsers read through a ByteReader, whose first failed read makes later
// ones return 0, so several fields can be read before one ok() test; bad input gives nullopt.
// Writers throw std::invalid_argument instead. The .ico and group parsers share the directory
// header and the first 12 bytes of an entry, and the .ico parser accepts an image only if
// icon_image_size can measure it.
constexpr std::size_t kAccelEntry = 8;
constexpr std::size_t kGroupEntry = 14;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Does no bounds check: the caller must ensure that at + 3 lies inside the span.
std::uint32_t big_endian32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// ICONDIR: reserved 0, type 1, then the count (at least one).
std::optional<WORD> directory_count(detail::ByteReader& in) {
  const WORD reserved = in.u16(), type = in.u16(), count = in.u16();
  if (!in.ok() || reserved != 0 || type != 1 || count == 0) return std::nullopt;
  return count;
}

// Reads the 12 bytes both directory forms share. The caller must then read what follows: a 32-bit
// file offset in an .ico file, or a 16-bit id in a group, which makes up kGroupEntry's 14.
IconEntry read_entry_head(detail::ByteReader& in) {
  IconEntry e;
  e.width = in.u8();
  e.height = in.u8();
  e.color_count = in.u8();
  in.u8();
  e.planes = in.u16();
  e.bit_count = in.u16();
  e.size = in.u32();
  return e;
}

}  // namespace

std::vector<std::uint8_t> write_accelerator_table(std::span<const Accelerator> table) {
  if (table.empty()) throw std::invalid_argument("an accelerator table without entries");
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].flags & ~kAccelFlags) throw std::invalid_argument("invalid accelerator flags");
    // Only the final entry gets the end mark, which is where parse_accelerator_table stops.
    put16(out, table[i].flags | (i + 1 == table.size() ? kAccelLast : 0));
    put16(out, table[i].key);
    put16(out, table[i].command);
    put16(out, 0);
  }
  return out;
}

// The table ends at the first entry marked last, and bytes after it are ignored. Running out of
// whole entries before a mark gives nullopt, so empty input does too.
std::optional<std::vector<Accelerator>> parse_accelerator_table(std::span<const std::uint8_t> bytes) {
  std::vector<Accelerator> table;
  detail::ByteReader in(bytes);
  while (in.remaining() >= kAccelEntry) {
    const WORD flags = in.u16();
    Accelerator a;
    a.flags = static_cast<BYTE>(flags & kAccelFlags);
    a.key = in.u16();
    a.command = in.u16();
    in.u16();
    table.push_back(a);
    if (flags & kAccelLast) return table;
  }
  return std::nullopt;
}

std::optional<IconSize> icon_image_size(std::span<const std::uint8_t> bytes) {
  // 24 bytes reach just past the height: 8 of signature, 8 of chunk length and type, then 4 each
  // for width and height.
  if (bytes.size() >= 24 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin())) {
    // The first chunk is IHDR: length, "IHDR", width, height (big-endian).
    if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return std::nullopt;
    const std::uint32_t w = big_endian32(bytes, 16), h = big_endian32(bytes, 20);
    if (w == 0 || h == 0 || w > 256 || h > 256) return std::nullopt;
    return IconSize{static_cast<int>(w), static_cast<int>(h), true};
  }
  detail::ByteReader in(bytes);
  const std::uint32_t header = in.u32();
  const auto width = static_cast<std::int32_t>(in.u32());
  const auto height = static_cast<std::int32_t>(in.u32());
  const WORD planes = in.u16(), bits = in.u16();
  const std::uint32_t compression = in.u32();
  in.u32();
  in.u32();
  in.u32();
  const std::uint32_t used = in.u32();
  if (!in.ok() || header < 40 || header > bytes.size() || planes != 1 || compression != 0) return std::nullopt;
  // The stored height covers the colour rows and the mask rows together, so it must be even: a
  // 32-pixel icon stores 64.
  if (width <= 0 || width > 256 || height <= 0 || height > 512 || height % 2 != 0) return std::nullopt;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
  // With up to 8 bits per pixel, a used count of 0 means the full palette, such as 16 colours at 4
  // bits.
  const std::uint64_t colors = bits <= 8 ? (used ? used : (1u << bits)) : used;
  if (colors > 256) return std::nullopt;
  const int rows = height / 2;
  // Rows are padded to 4 bytes. At 32x32 and 4 bits, a colour row takes 16 bytes and a mask row 4,
  // so a 40-byte header needs 40 + 64 + 20 * 32 = 744 bytes.
  const std::uint64_t color_row = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
  const std::uint64_t mask_row = ((static_cast<std::uint64_t>(width) + 31) / 32) * 4;
  const std::uint64_t needed = header + colors * 4 + (color_row + mask_row) * rows;
  if (needed > bytes.size()) return std::nullopt;
  return IconSize{width, rows, false};
}

std::optional<std::vector<IconImage>> parse_ico_file(std::span<const std::uint8_t> bytes) {
  detail::ByteReader in(bytes);
  const std::optional<WORD> count = directory_count(in);
  if (!count) return std::nullopt;
  std::vector<IconImage> images;
  for (WORD i = 0; i < *count; ++i) {
    IconImage image;
    image.entry = read_entry_head(in);
    const std::uint32_t offset = in.u32();
    // Testing the offset first keeps the subtraction from wrapping; adding offset and size could
    // overflow 32 bits.
    if (!in.ok() || image.entry.size == 0 || offset > bytes.size() || image.entry.size > bytes.size() - offset)
      return std::nullopt;
    const auto data = bytes.subspan(offset, image.entry.size);
    if (!icon_image_size(data)) return std::nullopt;
    image.bytes.assign(data.begin(), data.end());
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<std::uint8_t> write_group_icon(std::span<const IconEntry> entries) {
  if (entries.empty() || entries.size() > 0xFFFF) throw std::invalid_argument("an icon group without images");
  std::vector<std::uint8_t> out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<unsigned>(entries.size()));
  for (const IconEntry& e : entries) {
    out.push_back(e.width);
    out.push_back(e.height);
    out.push_back(e.color_count);
    out.push_back(0);
    put16(out, e.planes);
    put16(out, e.bit_count);
    put32(out, e.size);
    // The id takes the place of the file offset that an .ico entry has here.
    put16(out, e.id);
  }
  return out;
}

std::optional<std::vector<IconEntry>> parse_group_icon(std::span<const std::uint8_t> bytes) {
  detail::ByteReader in(bytes);
  const std::optional<WORD> count = directory_count(in);
  // Checked before the loop, so a large count in short data is refused before any entry is stored:
  // 3 images need 42 bytes after the header.
  if (!count || in.remaining() < static_cast<std::size_t>(*count) * kGroupEntry) return std::nullopt;
  std::vector<IconEntry> entries;
  for (WORD i = 0; i < *count; ++i) {
    IconEntry e = read_entry_head(in);
    e.id = in.u16();
    entries.push_back(e);
  }
  if (!in.ok()) return std::nullopt;
  return entries;
}

}  // namespace qv::resources

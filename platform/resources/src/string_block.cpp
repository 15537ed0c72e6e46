// Encoding and decoding of RT_STRING blocks.
#include "string_block.h"

#include "byte_io.h"

namespace qv::resources::detail {

// An empty string still writes its zero count, so all 16 keep their slot: u"Hi" alone in slot 1
// gives 00 00, 02 00 48 00 69 00, then fourteen zero counts.
std::vector<std::uint8_t> encode_string_block(const std::array<std::u16string, 16>& strings) {
  ByteWriter out;
  for (const std::u16string& s : strings) {
    out.u16(static_cast<std::uint16_t>(s.size()));
    for (char16_t c : s) out.u16(static_cast<std::uint16_t>(c));
  }
  return out.take();
}

std::optional<std::u16string> decode_block_string(std::span<const std::uint8_t> block, unsigned index) {
  ByteReader r(block);
  for (unsigned i = 0; i < index; ++i) {
    std::uint16_t length = r.u16();
    r.bytes(std::size_t{length} * 2);
  }
  std::uint16_t length = r.u16();
  auto units = r.bytes(std::size_t{length} * 2);
  // One check covers the skips and both reads, and must precede the indexing of units. A zero
  // count passes and gives an empty string, not nullopt.
  if (!r.ok()) return std::nullopt;
  std::u16string out(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
  return out;
}

}  // namespace qv::resources::detail

// String tables as Windows stores them: RT_STRING resource id/16 + 1 holds the strings id/16*16 to
// id/16*16 + 15, each a WORD count and that many UTF-16 units, no terminator; absent strings count 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace qv::resources::detail {

// Windows takes string ids as 16-bit values.
inline WORD string_block_id(UINT string_id) { return static_cast<WORD>(((string_id & 0xFFFF) >> 4) + 1); }
inline unsigned string_block_index(UINT string_id) { return string_id & 15; }

std::vector<std::uint8_t> encode_string_block(const std::array<std::u16string, 16>& strings);

// String `index` of a block; nullopt when the block ends before it.
std::optional<std::u16string> decode_block_string(std::span<const std::uint8_t> block, unsigned index);

}  // namespace qv::resources::detail

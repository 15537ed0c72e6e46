// Explicit little- and big-endian reads and writes for the engine's file formats.
#pragma once

#include <cstdint>
#include <cstring>

namespace qv::xbase::detail {

// The shift promotes the bytes to int, so the result is cast back; the bytes 34 12 (hex) read as
// 0x1234 whatever the host's byte order.
inline std::uint16_t get_le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before its shift: as an int, a top byte of 0x80 or more would
// reach the sign bit.
inline std::uint32_t get_le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t get_le64(const std::uint8_t* p) {
  return std::uint64_t(get_le32(p)) | (std::uint64_t(get_le32(p + 4)) << 32);
}
inline void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void put_le64(std::uint8_t* p, std::uint64_t v) {
  put_le32(p, std::uint32_t(v));
  put_le32(p + 4, std::uint32_t(v >> 32));
}
// The most significant byte comes first, so values stored this way and compared byte by byte fall
// in numeric order.
inline std::uint32_t get_be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void put_be32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (24 - 8 * i));
}

}  // namespace qv::xbase::detail

// TIFF structures built byte by byte, for the tests of the document-name reader: directories
// with any entries, in either byte order, with data areas placed after them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct RawEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::string data;  // count <= 4: placed in the value field; else written after the directories
};

struct RawDirectory {
  std::vector<RawEntry> entries;
};

// Header, the directories one after the other (each pointing to the next, the last to 0), then
// the data of entries whose count is above 4.
std::string tiff_bytes(const std::vector<RawDirectory>& directories, bool big_endian = false);

// Little- and big-endian numbers as bytes.
std::string le32(uint32_t v);
std::string be32(uint32_t v);

}  // namespace qv::test

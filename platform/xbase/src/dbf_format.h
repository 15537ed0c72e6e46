// The dBASE table file header: parsing (of outside bytes, every length checked) and writing.
//
// Layout, little-endian:
//   0  version: 0x03 without memo, 0x8B with a dBASE IV memo file, 0x83 with a dBASE III one
//   1  last update: year - 1900, month, day
//   4  u32 record count      8  u16 header length     10  u16 record length
//   28 production-index flag (always written 0: our index is no other program's format)
//   29 language driver (0x03, Windows-1252)
//   32 one 32-byte descriptor per field: 0-10 name, zero-padded; 11 type letter; 12-15 zero;
//      16 width; 17 decimals; 18-30 zero; 31 1 when the production index has a tag of the
//      field's name
//   then 0x0D; records follow at the header length: a deletion flag ('*' or blank) and the
//   fields' bytes; 0x1A after the last record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "xbase/codes.h"

namespace qv::xbase::detail {

struct FieldLayout {
  std::string name;  // upper case
  char type = 'C';
  int width = 0;
  int decimals = 0;
  int offset = 0;  // in the record, after the deletion flag
  bool tag_flag = false;
};

struct TableLayout {
  std::uint8_t version = 0x03;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
  std::uint8_t language_driver = 0x03;
  std::vector<FieldLayout> fields;

  bool has_memo_fields() const;
  bool dbase3_memo() const { return version == 0x83; }
  int find(std::string_view name) const;  // case-insensitive, the first of that name; -1 when absent

 private:
  // The fields by name (first of each), made at the first find after the fields changed.
  mutable std::unordered_map<std::string, int> by_name_;
  mutable std::size_t named_ = 0;
  mutable bool unique_names_ = false;
  mutable std::size_t next_ = 0;  // where the last find ended: fields are mostly asked for in order
};

inline constexpr std::size_t kHeaderPrefix = 32;
inline constexpr std::size_t kMaxHeader = 32 + 32 * 255 + 1 + 263;

// From the first 32 bytes: the header length to read next, or 0 when they are no table header.
std::size_t header_length_of(std::span<const std::uint8_t> prefix);
// Parses the whole header (header_length bytes). 0, or kErrFormat.
int parse_header(std::span<const std::uint8_t> header, TableLayout& out);
// Validates descriptors for a new table and lays the fields out. 0, or kErrArgument.
int layout_fields(std::span<const FieldSpec> fields, TableLayout& out);
// The header bytes of a layout, with today's date.
std::vector<std::uint8_t> serialize_header(const TableLayout& layout);
// Writes the date of today into three header bytes.
void stamp_date(std::uint8_t* three);

}  // namespace qv::xbase::detail

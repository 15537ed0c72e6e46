// Parsing and writing of dBASE table headers.
#include "dbf_format.h"

#include <ctime>
#include <string>
#include <unordered_set>

#include "bytes.h"

namespace qv::xbase::detail {

namespace {

// Turns dBASE table headers into a TableLayout and back, and lays out new tables. Reading takes
// two steps: header_length_of judges the first 32 bytes and gives the full length, and
// parse_header then takes exactly that many bytes. For a new table, layout_fields fills the layout
// and serialize_header writes it out. Both ways in fold names to upper case by ASCII rules, which
// TableLayout::find relies on when it folds only the name asked for.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Ten characters leave a zero byte at the end of the 11-byte name slot. The rule binds new tables
// only; parse_header takes names of up to 11 bytes.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > 10) return false;
  char first = upper_ascii(name[0]);
  if (!(first >= 'A' && first <= 'Z')) return false;
  for (char c : name) {
    char u = upper_ascii(c);
    if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')) return false;
  }
  return true;
}

bool known_version(std::uint8_t v) { return v == 0x03 || v == 0x83 || v == 0x8B || v == 0x8E; }

}  // namespace

bool TableLayout::has_memo_fields() const {
  for (const auto& f : fields)
    if (f.type == 'M') return true;
  return false;
}

int TableLayout::find(std::string_view name) const {
  if (name.size() > 11) return -1;
  // The map is rebuilt, inside this const method, when the field count differs from the one it was
  // made for. emplace keeps the first of a repeated name, so repeats show as a map smaller than
  // the field list.
  if (named_ != fields.size()) {
    by_name_.clear();
    for (std::size_t i = 0; i < fields.size(); ++i) by_name_.emplace(fields[i].name, int(i));
    named_ = fields.size();
    unique_names_ = by_name_.size() == fields.size();
    next_ = 0;
  }
  auto same = [&](const std::string& n) {
    if (n.size() != name.size()) return false;
    for (std::size_t k = 0; k < n.size(); ++k)
      if (upper_ascii(name[k]) != n[k]) return false;
    return true;
  };
  // A caller that walks the fields in order hits the next one here without hashing. With repeated
  // names the guess could land on a later field of the same name, so then the map decides.
  if (unique_names_ && next_ < fields.size() && same(fields[next_].name)) return int(next_++);
  std::string key(name);
  for (char& c : key) c = upper_ascii(c);
  auto it = by_name_.find(key);
  if (it == by_name_.end()) return -1;
  next_ = std::size_t(it->second) + 1;
  return it->second;
}

std::size_t header_length_of(std::span<const std::uint8_t> prefix) {
  if (prefix.size() < kHeaderPrefix || !known_version(prefix[0])) return 0;
  std::size_t len = get_le16(prefix.data() + 8);
  if (len < kHeaderPrefix + 32 + 1 || len > kMaxHeader) return 0;
  return len;
}

int parse_header(std::span<const std::uint8_t> h, TableLayout& out) {
  if (header_length_of(h) != h.size()) return kErrFormat;
  TableLayout t;
  t.version = h[0];
  t.record_count = get_le32(h.data() + 4);
  t.header_length = get_le16(h.data() + 8);
  t.record_length = get_le16(h.data() + 10);
  t.language_driver = h[29];
  std::size_t pos = kHeaderPrefix;
  // Offset 0 is the deletion flag. Widths 10 and 5 give offsets 1 and 11 and a sum of 16, which
  // must equal the stored record length at the end.
  int offset = 1;
  bool terminated = false;
  while (pos < h.size()) {
    if (h[pos] == 0x0D) {
      terminated = true;
      break;
    }
    if (pos + 32 > h.size() || t.fields.size() >= 255) return kErrFormat;
    const std::uint8_t* d = h.data() + pos;
    FieldLayout f;
    for (int i = 0; i < 11 && d[i]; ++i) f.name.push_back(upper_ascii(char(d[i])));
    if (f.name.empty()) return kErrFormat;
    f.type = upper_ascii(char(d[11]));
    if (f.type == 'F') f.type = 'N';
    f.width = d[16];
    f.decimals = d[17];
    f.tag_flag = d[31] != 0;
    switch (f.type) {
      case 'C':
        // Widths above 255 are spread over the decimals byte by some writers; not ours to read.
        if (f.width < 1) return kErrFormat;
        f.decimals = 0;
        break;
      case 'N':
        if (f.width < 1 || f.width > 32 || f.decimals >= f.width) return kErrFormat;
        break;
      case 'D':
        if (f.width != 8) return kErrFormat;
        break;
      case 'L':
        if (f.width != 1) return kErrFormat;
        break;
      case 'M':
        if (f.width != 10) return kErrFormat;
        break;
      default:
        return kErrFormat;
    }
    f.offset = offset;
    offset += f.width;
    t.fields.push_back(std::move(f));
    pos += 32;
  }
  // Bytes behind the 0x0D are ignored. The result moves to out only after this test, so a failure
  // leaves the caller's layout as it was.
  if (!terminated || t.fields.empty() || offset != t.record_length) return kErrFormat;
  out = std::move(t);
  return 0;
}

int layout_fields(std::span<const FieldSpec> fields, TableLayout& out) {
  if (fields.empty() || fields.size() > 255) return kErrArgument;
  TableLayout t;
  int offset = 1;
  // The names seen so far: asking t.find would rebuild its map for every field added.
  std::unordered_set<std::string> names;
  for (const FieldSpec& s : fields) {
    if (!valid_name(s.name)) return kErrArgument;
    FieldLayout f;
    for (char c : s.name) f.name.push_back(upper_ascii(c));
    if (!names.insert(f.name).second) return kErrArgument;
    f.type = upper_ascii(s.type);
    f.width = s.width;
    f.decimals = 0;
    switch (f.type) {
      case 'C':
        if (s.width < 1 || s.width > 254) return kErrArgument;
        break;
      case 'N':
        // Decimals need room for the point and a digit before it: width 5 allows 3, as in 1.234.
        if (s.width < 1 || s.width > 20 || s.decimals < 0 || (s.decimals > 0 && s.decimals > s.width - 2))
          return kErrArgument;
        f.decimals = s.decimals;
        break;
      case 'D': f.width = 8; break;
      case 'L': f.width = 1; break;
      case 'M': f.width = 10; break;
      default: return kErrArgument;
    }
    f.offset = offset;
    offset += f.width;
    t.fields.push_back(std::move(f));
  }
  if (offset > 65535) return kErrArgument;
  t.record_length = std::uint16_t(offset);
  t.header_length = std::uint16_t(kHeaderPrefix + 32 * t.fields.size() + 1);
  t.version = t.has_memo_fields() ? 0x8B : 0x03;
  out = std::move(t);
  return 0;
}

void stamp_date(std::uint8_t* three) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year already counts from 1900, so 2024 is stored as 124; tm_mon starts at 0.
  three[0] = std::uint8_t(tm.tm_year);
  three[1] = std::uint8_t(tm.tm_mon + 1);
  three[2] = std::uint8_t(tm.tm_mday);
}

std::vector<std::uint8_t> serialize_header(const TableLayout& t) {
  // header_length must have room for the descriptors and the 0x0D, as the writes below do not
  // check it. A longer header gets zeros after the 0x0D.
  std::vector<std::uint8_t> h(t.header_length, 0);
  h[0] = t.version;
  stamp_date(&h[1]);
  put_le32(&h[4], t.record_count);
  put_le16(&h[8], t.header_length);
  put_le16(&h[10], t.record_length);
  h[29] = t.language_driver;
  std::size_t pos = kHeaderPrefix;
  for (const FieldLayout& f : t.fields) {
    for (std::size_t i = 0; i < f.name.size() && i < 11; ++i) h[pos + i] = std::uint8_t(f.name[i]);
    h[pos + 11] = std::uint8_t(f.type);
    h[pos + 16] = std::uint8_t(f.width);
    h[pos + 17] = std::uint8_t(f.decimals);
    h[pos + 31] = f.tag_flag ? 1 : 0;
    pos += 32;
  }
  h[pos] = 0x0D;
  return h;
}

}  // namespace qv::xbase::detail

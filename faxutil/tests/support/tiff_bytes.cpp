// TIFF structures built byte by byte.
#include "tiff_bytes.h"

namespace qv::test {
namespace {

// Lays out a TIFF as header, directories and data area, with numbers in the byte order Writer was
// made for. tiff_bytes() first adds up the directory sizes to learn where the data will start,
// then writes the entries while gathering longer data in a second string. Entry data is copied as
// given, so callers order its bytes themselves, for example with be32().
class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  void u16(std::string& s, uint32_t v) const {
    if (big_) {
      s += static_cast<char>((v >> 8) & 0xFF);
      s += static_cast<char>(v & 0xFF);
    } else {
      s += static_cast<char>(v & 0xFF);
      s += static_cast<char>((v >> 8) & 0xFF);
    }
  }
  void u32(std::string& s, uint32_t v) const {
    if (big_) {
      u16(s, v >> 16);
      u16(s, v & 0xFFFF);
    } else {
      u16(s, v & 0xFFFF);
      u16(s, v >> 16);
    }
  }

 private:
  bool big_;
};

}  // namespace

std::string le32(uint32_t v) {
  std::string s;
  Writer(false).u32(s, v);
  return s;
}

std::string be32(uint32_t v) {
  std::string s;
  Writer(true).u32(s, v);
  return s;
}

std::string tiff_bytes(const std::vector<RawDirectory>& directories, bool big_endian) {
  Writer w(big_endian);
  std::string out = big_endian ? "MM" : "II";
  w.u16(out, 42);
  w.u32(out, directories.empty() ? 0 : 8);
  uint32_t data_at = 8;
  // Two count bytes, 12 per entry and 4 for the next offset: a single directory of two entries
  // puts the data at 8 + 2 + 24 + 4 = 38.
  for (const auto& d : directories) data_at += 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
  std::string data;
  uint32_t ifd_at = 8;
  for (size_t i = 0; i < directories.size(); ++i) {
    const auto& d = directories[i];
    w.u16(out, static_cast<uint32_t>(d.entries.size()));
    for (const auto& e : d.entries) {
      w.u16(out, e.tag);
      w.u16(out, e.type);
      w.u32(out, e.count);
      // The length of the data decides here, whatever the count says.
      if (e.data.size() <= 4) {
        out += e.data + std::string(4 - e.data.size(), '\0');
      } else {
        w.u32(out, data_at + static_cast<uint32_t>(data.size()));
        data += e.data;
      }
    }
    ifd_at += 2 + 12 * static_cast<uint32_t>(d.entries.size()) + 4;
    w.u32(out, i + 1 < directories.size() ? ifd_at : 0);
  }
  return out + data;
}

}  // namespace qv::test

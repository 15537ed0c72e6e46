// Tags of a TIFF file read from its bytes, every offset checked.
#include "tiff_tags.h"

#include <unordered_set>

namespace qv::faxutil {
namespace {

// Finds a tag by walking a TIFF file's chain of directories and hands back the bytes its entry
// describes, working on a span of the file without copying it. The reader decodes numbers in the
// file's byte order but checks nothing while doing so, so has() must approve a range before word()
// or dword() touches it. A found entry carries its byte order along, which lets its value field be
// decoded later without the reader.
class Reader {
 public:
  Reader(std::span<const BYTE> file, bool big_endian) : file_(file), big_(big_endian) {}
  // Testing the position first keeps the subtraction from wrapping below zero, and no sum is
  // formed that could overflow.
  bool has(uint64_t at, uint64_t size) const { return at <= file_.size() && size <= file_.size() - at; }
  WORD word(size_t at) const {
    return big_ ? static_cast<WORD>((file_[at] << 8) | file_[at + 1]) : static_cast<WORD>(file_[at] | (file_[at + 1] << 8));
  }
  DWORD dword(size_t at) const {
    return big_ ? (static_cast<DWORD>(word(at)) << 16) | word(at + 2) : word(at) | (static_cast<DWORD>(word(at + 2)) << 16);
  }

 private:
  std::span<const BYTE> file_;
  bool big_;
};

bool big_endian_file(std::span<const BYTE> file) { return file.size() >= 2 && file[0] == 'M' && file[1] == 'M'; }

}  // namespace

// Stored bytes 00 00 01 02 give 258 in a big-endian file and 0x02010000 in a little-endian one.
DWORD TiffEntry::offset() const {
  return big_endian ? (DWORD{value[0]} << 24) | (DWORD{value[1]} << 16) | (DWORD{value[2]} << 8) | value[3]
                    : value[0] | (DWORD{value[1]} << 8) | (DWORD{value[2]} << 16) | (DWORD{value[3]} << 24);
}

std::optional<TiffEntry> FindTiffTag(std::span<const BYTE> file, WORD tag) {
  const bool big = big_endian_file(file);
  Reader r(file, big);
  if (!r.has(0, 8)) return std::nullopt;
  std::unordered_set<DWORD> seen;
  DWORD ifd = r.dword(4);
  for (int steps = 0; ifd != 0 && steps < kMaxDirectories; ++steps) {
    // A directory met a second time means the chain loops, and the search ends with no result.
    if (!seen.insert(ifd).second || !r.has(ifd, 2)) return std::nullopt;
    const WORD entries = r.word(ifd);
    // The entries and the next-directory offset must all be in the file.
    if (!r.has(uint64_t{ifd} + 2, uint64_t{entries} * 12 + 4)) return std::nullopt;
    for (WORD i = 0; i < entries; ++i) {
      const size_t at = ifd + 2 + size_t{i} * 12;
      if (r.word(at) != tag) continue;
      TiffEntry entry;
      entry.tag = tag;
      entry.type = r.word(at + 2);
      entry.count = r.dword(at + 4);
      for (int k = 0; k < 4; ++k) entry.value[k] = file[at + 8 + k];
      entry.big_endian = big;
      return entry;
    }
    ifd = r.dword(ifd + 2 + size_t{entries} * 12);
  }
  return std::nullopt;
}

// For a count of 4 or less the span points into the entry itself, so the entry must outlive the
// result.
std::optional<std::span<const BYTE>> TiffEntryBytes(std::span<const BYTE> file, const TiffEntry& entry) {
  if (entry.count <= 4) return std::span<const BYTE>(entry.value, entry.count);
  const uint64_t at = entry.offset();
  if (at > file.size() || entry.count > file.size() - at) return std::nullopt;
  return file.subspan(static_cast<size_t>(at), entry.count);
}

}  // namespace qv::faxutil

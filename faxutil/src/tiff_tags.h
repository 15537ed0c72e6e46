// Tags of a TIFF file read straight from its bytes, for the document name of a fax image.
// Internal to the fax utility.
//
// A TIFF file starts with its byte order ("II" little-endian, "MM" big-endian; anything else is
// read as little-endian) and a WORD version, then the DWORD offset of the first image file
// directory. A directory is a WORD entry count, that many 12-byte entries (WORD tag, WORD type,
// DWORD count, DWORD value or offset of the value) and the DWORD offset of the next directory,
// 0 for none. Received faxes come from anyone, so every offset and count is checked against the
// file, a chain of directories is followed at most kMaxDirectories steps and never back to a
// directory it has seen, and entry types are not relied on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kernel/types.h"

namespace qv::faxutil {

inline constexpr WORD kDocumentNameTag = 269;
inline constexpr int kMaxDirectories = 1000;

struct TiffEntry {
  WORD tag = 0;
  WORD type = 0;
  DWORD count = 0;
  BYTE value[4] = {};  // the value field as stored
  bool big_endian = false;
  // The value field read as an offset.
  DWORD offset() const;
};

// The first entry with this tag, searching the directories in chain order; none when no
// directory has it or the structure leaves the file.
std::optional<TiffEntry> FindTiffTag(std::span<const BYTE> file, WORD tag);

// The entry's `count` bytes: in its own value field when the count is 4 or less, else at the
// offset the field holds; none when they lie outside the file.
std::optional<std::span<const BYTE>> TiffEntryBytes(std::span<const BYTE> file, const TiffEntry& entry);

}  // namespace qv::faxutil

// Filling the caller's variable-size structures by the API's rules: the fixed part always, each
// variable field only where it fits, dwNeededSize for the whole answer, nothing beyond dwTotalSize.
#pragma once

#include <cstring>
#include <string_view>

#include "tapi/tapi.h"

namespace qv::tapi {

class VarWriter {
 public:
  // The fixed part after the three size fields is zeroed. ok() is false (and nothing is written)
  // when the block is smaller than the fixed part.
  VarWriter(void* block, DWORD fixed_size)
      : base_(static_cast<BYTE*>(block)), fixed_(fixed_size), need_(fixed_size), used_(fixed_size) {
    if (block == nullptr) return;
    std::memcpy(&total_, base_, sizeof(DWORD));
    ok_ = total_ >= fixed_size;
    if (ok_) std::memset(base_ + 3 * sizeof(DWORD), 0, fixed_size - 3 * sizeof(DWORD));
  }

  bool ok() const { return ok_; }
  BYTE* base() const { return base_; }

  // Room for len bytes at the next 4-byte boundary: its offset from the block's start, or 0 when
  // it does not fit (the bytes still count in dwNeededSize).
  DWORD reserve(DWORD len) {
    if (len == 0) return 0;
    need_ = align(need_) + len;
    const unsigned long long start = align(used_);
    if (start + len > total_) return 0;
    used_ = static_cast<DWORD>(start + len);
    return static_cast<DWORD>(start);
  }

  // Places bytes and sets the two fields when they fit; the fields stay 0 otherwise.
  void add(DWORD* size_field, DWORD* offset_field, const void* bytes, DWORD len) {
    const DWORD at = reserve(len);
    if (at == 0) return;
    std::memcpy(base_ + at, bytes, len);
    *size_field = len;
    *offset_field = at;
  }

  // A NUL-terminated text; an empty text is no field at all.
  void add_text(DWORD* size_field, DWORD* offset_field, std::string_view text) {
    if (text.empty()) return;
    const DWORD len = static_cast<DWORD>(text.size() + 1);
    const DWORD at = reserve(len);
    if (at == 0) return;
    std::memcpy(base_ + at, text.data(), text.size());
    base_[at + text.size()] = 0;
    *size_field = len;
    *offset_field = at;
  }

  // Writes dwNeededSize and dwUsedSize.
  void finish() {
    std::memcpy(base_ + sizeof(DWORD), &need_, sizeof(DWORD));
    std::memcpy(base_ + 2 * sizeof(DWORD), &used_, sizeof(DWORD));
  }

 private:
  static DWORD align(DWORD v) { return (v + 3u) & ~3u; }

  BYTE* base_;
  DWORD fixed_;
  DWORD total_ = 0;
  DWORD need_;
  DWORD used_;
  bool ok_ = false;
};

}  // namespace qv::tapi

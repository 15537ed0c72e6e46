// Inside the call log: reading the log file, and whether a log still fits the file's format.
#pragma once

#include <cstddef>
#include <cstring>

#include "mfc/file.h"
#include "phonelog/phonelog.h"

namespace qv::phonelog {

// A record's bytes copied or cleared in 16-byte pieces (n at least 16). For a few hundred bytes
// the string instructions (rep movs, rep stos) that compilers choose for memcpy and memset cost
// several times more; the empty asm keeps the loop from being turned back into one.
inline void copy_record_bytes(void* to, const void* from, size_t n) {
  auto* d = static_cast<BYTE*>(to);
  const auto* s = static_cast<const BYTE*>(from);
  for (size_t at = 0; at + 16 <= n; at += 16) {
    std::memcpy(d + at, s + at, 16);
    asm("" : : "r"(d + at) : "memory");
  }
  std::memcpy(d + n - 16, s + n - 16, 16);
}
inline void zero_record_bytes(void* to, size_t n) {
  static constexpr BYTE kZeros[16] = {};
  auto* d = static_cast<BYTE*>(to);
  for (size_t at = 0; at + 16 <= n; at += 16) {
    std::memcpy(d + at, kZeros, 16);
    asm("" : : "r"(d + at) : "memory");
  }
  std::memcpy(d + n - 16, kZeros, 16);
}

// What an update is about to add: a call at the end of the list, and one activity to the call at
// position activity_call (1-based; the new call's position when it gets the activity; 0: none).
struct LogGrowth {
  bool adds_call = false;
  DWORD activity_call = 0;
};

// Whether the calls, grown so, still make a file that reads back as written: at most 65,535 calls
// and 65,535 activities per call (the file's WORD counts), and every class tag in 16 bits.
bool fits_log_file(CCLogObList& calls, const LogGrowth& growth);

// Reads a log (log.Serialize) from the file as it is laid out in log_file.cpp, accepting nothing
// else. TRUE when the log was read; *pWhole when, besides, nothing followed it. What was read
// before a failure stays in the log.
BOOL read_log(CFile& file, CObject& log, BOOL* pWhole);

}  // namespace qv::phonelog

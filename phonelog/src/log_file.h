// Inside the call log: reading the log file, and whether a log still fits the file's format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mfc/file.h"
#include "phonelog/phonelog.h"

namespace qv::phonelog {

// A record's bytes copied or cleared in 16-byte pieces, written out (N at least 16). For a few
// hundred bytes the string instructions (rep movs, rep stos) that compilers choose for memcpy and
// memset cost several times more.
namespace detail {
template <size_t N, size_t... I>
inline void copy_pieces(BYTE* to, const BYTE* from, std::index_sequence<I...>) {
  (std::memcpy(to + 16 * I, from + 16 * I, 16), ...);
  std::memcpy(to + N - 16, from + N - 16, 16);
}
}  // namespace detail

template <size_t N>
inline void copy_record_bytes(void* to, const void* from) {
  static_assert(N >= 16);
  detail::copy_pieces<N>(static_cast<BYTE*>(to), static_cast<const BYTE*>(from), std::make_index_sequence<N / 16>());
}
template <size_t N>
inline void zero_record_bytes(void* to) {
  static constexpr BYTE kZeros[N] = {};
  copy_record_bytes<N>(to, kZeros);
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

// Why a log file was not read whole, as the archive found it.
enum class Unread { none, ended, other_version, foreign_object, unreadable, too_large, bytes_after };

// Reads a log (log.Serialize) from the file as it is laid out in log_file.cpp, accepting nothing
// else. TRUE when the log was read; *pWhole when, besides, nothing followed it. What was read
// before a failure stays in the log; *pWhy (when given) tells why it stopped.
BOOL read_log(CFile& file, CObject& log, BOOL* pWhole, Unread* pWhy = nullptr);

// What the log file held when a log last read or wrote it. Every save replaces the file with a
// new one, so another host's save since shows as another identity (inode, size, time).
struct LogSync {
  struct Identity {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  bool known = false;  // taken by a load or a save of this log
  Identity file;
  std::string bytes;   // the file's bytes then
  std::string spare;   // the bytes before those, whose memory the next save writes into
  bool whole = false;  // bytes hold every call of the file
  // The calls of the list that stood in the file then, by their position there: the call and its
  // identifier, so that an object made since at a freed address is not taken for one of them
  // (nullptr: the log removed it since).
  struct Place {
    const CCLogInfo* call;
    LONG id;
  };
  std::vector<Place> calls;
  // The places of the file a save is writing, made as it encodes the calls (their memory kept
  // from save to save).
  std::vector<Place> next_calls;
  bool next_calls_made = false;
  std::unordered_set<const CCLogInfo*> changed;  // calls this log changed since
  void forget(const CCLogInfo* call) {
    for (Place& place : calls)
      if (place.call == call) {
        place.call = nullptr;
        break;
      }
    changed.erase(call);
  }
  void touch(const CCLogInfo* call) { changed.insert(call); }
};

// The file's identity now; false when it exists but cannot be asked.
bool log_file_identity(const std::filesystem::path& native, LogSync::Identity& out);

}  // namespace qv::phonelog

// Modified Huffman run codes of ITU-T T.4 and the row coder over them.
#include "g3_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::imaging {
namespace {

struct Code {
  uint16_t bits;
  uint8_t length;
};

// Terminating codes, runs 0 to 63.
constexpr Code kWhiteTerminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
};
constexpr Code kBlackTerminating[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
};
// Make-up codes, runs 64 to 1728 in steps of 64.
constexpr Code kWhiteMakeup[27] = {
    {0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8}, {0x64, 8}, {0x65, 8}, {0x68, 8},
    {0x67, 8}, {0xCC, 9}, {0xCD, 9}, {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
    {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9}, {0x9A, 9}, {0x18, 6}, {0x9B, 9},
};
constexpr Code kBlackMakeup[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13},
};
// Make-up codes of both colours, runs 1792 to 2560 in steps of 64.
constexpr Code kExtendedMakeup[13] = {
    {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12}, {0x14, 12}, {0x15, 12},
    {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
};
constexpr Code kEol{0x001, 12};



}  // namespace

// The codes of a whole run below 2624: its make-up code (from 64) and its terminating code, as
// one code of up to 25 bits.
struct RunCodes {
  struct Joined {
    uint32_t bits;
    uint32_t length;
  };
  Joined runs[2][2624];  // [0] white, [1] black
  RunCodes() {
    for (int run = 0; run < 2624; ++run) {
      for (bool is_black : {false, true}) {
        Joined j{0, 0};
        if (const int step = run >> 6; step > 0) {
          const Code& c = step <= 27 ? (is_black ? kBlackMakeup : kWhiteMakeup)[step - 1] : kExtendedMakeup[step - 28];
          j = {c.bits, c.length};
        }
        const Code& t = (is_black ? kBlackTerminating : kWhiteTerminating)[run & 63];
        j = {(j.bits << t.length) | t.bits, j.length + t.length};
        runs[is_black ? 1 : 0][run] = j;
      }
    }
  }
};

namespace {

const RunCodes& run_codes() {
  static const RunCodes codes;
  return codes;
}

// A word's eight bytes, each with its bits turned round: read little-endian, the row's pixel
// x0 + i is then bit i.
inline uint64_t bits_in_pixel_order(uint64_t bytes) {
  bytes = ((bytes >> 1) & 0x5555555555555555ull) | ((bytes & 0x5555555555555555ull) << 1);
  bytes = ((bytes >> 2) & 0x3333333333333333ull) | ((bytes & 0x3333333333333333ull) << 2);
  return ((bytes >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((bytes & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// Where a row's colour changes, into `changes_at` (room for the width and 72 more); answers how
// many. A word of 64 pixels at a time, a set bit of `changes` a pixel whose colour differs from
// the one before it (before the first pixel: white). The row's whole words are read in place,
// the rest through a copy with zero bytes after it.
__attribute__((always_inline)) inline size_t find_changes(std::span<const uint8_t> row, int width,
                                                          bool clear_is_black, uint32_t* changes_at) {
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  const size_t in_place = std::min(bytes, row.size()), whole_words = in_place / 8;
  uint64_t tail = 0;
  std::memcpy(&tail, row.data() + whole_words * 8, in_place - whole_words * 8);
  const uint64_t flip = clear_is_black ? ~uint64_t{0} : 0;  // past the row's bytes too: past the width
  uint64_t before = 0;   // the colour of the pixel before the word
  uint64_t same = flip;  // a word's bytes when it is all of that colour
  size_t found = 0;
  for (int x0 = 0; x0 < width; x0 += 64) {
    const size_t k = static_cast<size_t>(x0) >> 6;
    uint64_t raw = 0;
    if (k < whole_words)
      std::memcpy(&raw, row.data() + 8 * k, 8);
    else if (k == whole_words)
      raw = tail;
    if (raw == same) continue;  // no change in the word (a page is mostly white)
    const uint64_t word = bits_in_pixel_order(raw) ^ flip;
    uint64_t changes = word ^ ((word << 1) | before);
    before = word >> 63;
    same = before ? ~flip : flip;
    if (width - x0 < 64) changes &= ~uint64_t{0} >> (64 - (width - x0));  // nothing past the row
    // Eight positions stored whatever the word holds (those past its changes are overwritten by
    // the next word's), so that a word of a few changes takes no branch per change.
    const size_t count = static_cast<size_t>(std::popcount(changes));
    uint32_t* at = changes_at + found;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      at[i] = static_cast<uint32_t>(x0 + std::countr_zero(changes));
      changes &= changes - 1;
    }
    for (at += 8; changes; changes &= changes - 1) *at++ = static_cast<uint32_t>(x0 + std::countr_zero(changes));
    found += count;
  }
  changes_at[found] = static_cast<uint32_t>(width);  // the last run ends at the row's end
  return found;
}

// The coded bits: up to 64 pending at the top of `bits`, fewer than eight between codes, and
// those already stored in the byte at `used`.
struct Output {
  uint64_t bits;
  int pending;
  uint8_t* out;
  size_t used;
};

// Codes a row's EOL and its runs, which end at changes_at[0..found], white first.
__attribute__((always_inline)) inline void code_runs(const RunCodes& codes, const uint32_t* changes_at,
                                                     size_t found, int width, Output& to) {
  // Locals, so that the stores into the output cannot be taken to change them.
  uint64_t bits = to.bits;
  int pending = to.pending;
  uint8_t* const out = to.out;
  size_t used = to.used;
  // Appends a code of up to 57 bits and stores the pending bits' eight bytes, moving on by the
  // whole ones. Inlined: a call would take the locals' addresses, and every store into the output
  // would then reload them.
  auto put = [&](uint64_t code, int length) __attribute__((always_inline)) {
    bits |= code << (64 - pending - length);
    pending += length;
    const uint64_t big_endian = __builtin_bswap64(bits);
    std::memcpy(out + used, &big_endian, 8);
    const int whole = pending >> 3;
    used += static_cast<size_t>(whole);
    bits <<= whole * 8;
    pending &= 7;
  };
  put(kEol.bits, kEol.length);
  // The run ending at changes_at[i] is white for even i.
  const size_t runs = found + 1;
  uint32_t last = 0;  // where the current run began
  size_t i = 0;
  if (width < 2624) {
    // No run needs more than one make-up code: a white run and the black one after it as one
    // code of at most 25 + 25 bits.
    for (; i + 2 <= runs; i += 2) {
      const RunCodes::Joined& white = codes.runs[0][changes_at[i] - last];
      const RunCodes::Joined& black = codes.runs[1][changes_at[i + 1] - changes_at[i]];
      last = changes_at[i + 1];
      put((static_cast<uint64_t>(white.bits) << black.length) | black.bits,
          static_cast<int>(white.length + black.length));
    }
  }
  for (; i < runs; ++i) {
    uint32_t run = changes_at[i] - last;
    last = changes_at[i];
    while (run >= 2624) {
      put(kExtendedMakeup[12].bits, kExtendedMakeup[12].length);
      run -= 2560;
    }
    const RunCodes::Joined& j = codes.runs[i & 1][run];
    put(j.bits, static_cast<int>(j.length));
  }
  to = {bits, pending, out, used};
}

// The same row coder twice: for processors with single instructions for counting bits, finding
// the lowest set bit and shifting by a register, and for any other.
__attribute__((target("popcnt,bmi,bmi2"))) void code_row_bmi2(const RunCodes& codes, std::span<const uint8_t> row,
                                                             int width, bool clear_is_black, uint32_t* changes_at,
                                                             Output& to) {
  code_runs(codes, changes_at, find_changes(row, width, clear_is_black, changes_at), width, to);
}
void code_row_plain(const RunCodes& codes, std::span<const uint8_t> row, int width, bool clear_is_black,
                    uint32_t* changes_at, Output& to) {
  code_runs(codes, changes_at, find_changes(row, width, clear_is_black, changes_at), width, to);
}

}  // namespace

void G3Encoder::add_row(std::span<const uint8_t> row, int width, bool clear_is_black) {
  if (!codes_) codes_ = &run_codes();
  // A row of alternating single pixels takes at most 9 bits a pixel pair; then its EOL, and the
  // eight bytes that every store writes.
  const size_t worst = static_cast<size_t>(width) * 9 / 2 / 8 + 24;
  if (out_.size() < used_ + worst) out_.resize(std::max(out_.size() * 2, used_ + worst));
  // Every pixel may change colour; each word stores eight positions whatever it holds.
  if (changes_.size() < static_cast<size_t>(width) + 80) changes_.resize(static_cast<size_t>(width) + 80);
  static const bool bmi2 =
      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  Output to{bits_, count_, out_.data(), used_};
  const auto code_row = bmi2 && build_ == Build::best ? code_row_bmi2 : code_row_plain;
  code_row(*codes_, row, width, clear_is_black, changes_.data(), to);
  bits_ = to.bits;
  count_ = to.pending;
  used_ = to.used;
}

std::vector<uint8_t> G3Encoder::finish() {
  // The pending bits (fewer than eight, zero-padded) are already stored in the byte at used_.
  out_.resize(used_ + (count_ > 0 ? 1 : 0));
  count_ = 0;
  bits_ = 0;
  used_ = 0;
  return std::move(out_);
}

}  // namespace qv::imaging

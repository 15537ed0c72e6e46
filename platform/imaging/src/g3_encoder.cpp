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
  // 63 runs of one pixel each, alternating, the first white [0] or black [1] (dithered greys
  // are made of them): their codes in chunks of at most 32 bits.
  std::vector<Joined> single_pixels[2];
  RunCodes() {
    for (int first = 0; first < 2; ++first) {
      Joined chunk{0, 0};
      for (int k = 0; k < 63; ++k) {
        const Code& c = ((k % 2 == 0) == (first == 1) ? kBlackTerminating : kWhiteTerminating)[1];
        if (chunk.length + c.length > 32) {
          single_pixels[first].push_back(chunk);
          chunk = {0, 0};
        }
        chunk = {(chunk.bits << c.length) | c.bits, chunk.length + c.length};
      }
      single_pixels[first].push_back(chunk);
    }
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

}  // namespace

void G3Encoder::add_row(std::span<const uint8_t> row, int width, bool clear_is_black) {
  if (!codes_) codes_ = &run_codes();
  // A row of alternating single pixels takes at most 9 bits a pixel pair; then its EOL, and the
  // eight bytes that every code stores.
  const size_t worst = static_cast<size_t>(width) * 9 / 2 / 8 + 24;
  if (out_.size() < used_ + worst) out_.resize(std::max(out_.size() * 2, used_ + worst));
  const size_t bytes = (static_cast<size_t>(width) + 7) / 8;
  if (padded_.size() != bytes + 8) padded_.assign(bytes + 8, 0);
  std::memcpy(padded_.data(), row.data(), std::min(bytes, row.size()));

  // The pending bits sit at the top of `bits`, up to 64 of them; when the next code would not fit,
  // their eight bytes are stored and the whole ones left behind. Locals, so that the stores into
  // the output cannot be taken to change them.
  uint64_t bits = bits_;
  int count = count_;
  uint8_t* out = out_.data();
  size_t used = used_;
  // Both lambdas inlined: a call would take the locals' addresses, and every store into the
  // output would then reload them.
  // Stores the pending bits' eight bytes and moves on by the whole ones; fewer than eight bits
  // stay pending, already stored in the byte at `used`.
  auto flush = [&]() __attribute__((always_inline)) {
    const uint64_t big_endian = __builtin_bswap64(bits);
    std::memcpy(out + used, &big_endian, 8);
    const int whole = count >> 3;
    used += static_cast<size_t>(whole);
    bits = whole == 8 ? 0 : bits << (whole * 8);
    count &= 7;
  };
  // Codes are at most 32 bits, so a flush leaves room for the next.
  auto put = [&](uint32_t code, int length) __attribute__((always_inline)) {
    if (count + length > 64) flush();
    bits |= static_cast<uint64_t>(code) << (64 - count - length);
    count += length;
  };
  // Joined codes of up to 37 bits, so a flush leaves room for them too.
  auto put64 = [&](uint64_t code, int length) __attribute__((always_inline)) {
    if (count + length > 64) flush();
    bits |= code << (64 - count - length);
    count += length;
  };
  put(kEol.bits, kEol.length);
  const RunCodes& codes = *codes_;
  unsigned black = 0;
  int last = 0;  // where the current run began
  auto end_run = [&](int at) __attribute__((always_inline)) {
    int run = at - last;
    last = at;
    while (run >= 2624) {
      put(kExtendedMakeup[12].bits, kExtendedMakeup[12].length);
      run -= 2560;
    }
    const RunCodes::Joined& j = codes.runs[black][run];
    put(j.bits, static_cast<int>(j.length));
    black ^= 1;
  };
  // A word of 64 pixels at a time, the first in the top bit (the row's bytes read big-endian); a
  // set bit of `changes` is a pixel whose colour differs from the one before it (before the first
  // pixel: white).
  uint64_t before = 0;
  const uint64_t flip = clear_is_black ? ~uint64_t{0} : 0;  // past the row's bytes too: past the width
  for (int x0 = 0; x0 < width; x0 += 64) {
    uint64_t word;
    std::memcpy(&word, padded_.data() + (x0 >> 3), 8);
    word = __builtin_bswap64(word) ^ flip;
    uint64_t changes = word ^ ((word >> 1) | (before << 63));
    before = word & 1;
    if (width - x0 < 64) changes &= ~uint64_t{0} << (64 - (width - x0));  // nothing past the row
    if (changes == 0) {
      // A word all of one colour: whole words of that colour after it (a page is mostly white) are
      // passed over by their bytes alone.
      const uint64_t same = (before ? ~uint64_t{0} : 0) ^ flip;
      for (uint64_t next; x0 + 128 <= width; x0 += 64) {
        std::memcpy(&next, padded_.data() + ((x0 + 64) >> 3), 8);
        if (next != same) break;
      }
      continue;
    }
    if (changes == ~uint64_t{0}) {
      // Every pixel differs from the one before: after the run that ends here, 63 runs of one.
      end_run(x0);
      for (const RunCodes::Joined& j : codes.single_pixels[black]) put(j.bits, static_cast<int>(j.length));
      black ^= 1;  // an odd number of runs
      last = x0 + 63;
      continue;
    }
    // Two changes at a time where rows are too narrow for a run that needs more than one make-up
    // code: the run ending at the first and the one of fewer than 64 pixels between the two, their
    // codes joined (at most 25 + 12 bits), the colour as it was after both.
    while (changes) {
      const int at = std::countl_zero(changes);
      changes ^= (uint64_t{1} << 63) >> at;
      if (!changes || width >= 2624) {
        end_run(x0 + at);
        continue;
      }
      const int second = std::countl_zero(changes);
      changes ^= (uint64_t{1} << 63) >> second;
      const RunCodes::Joined& a = codes.runs[black][x0 + at - last];
      const RunCodes::Joined& b = codes.runs[black ^ 1][second - at];
      last = x0 + second;
      put64((static_cast<uint64_t>(a.bits) << b.length) | b.bits, static_cast<int>(a.length + b.length));
    }
  }
  end_run(width);
  flush();
  bits_ = bits;
  count_ = count;
  used_ = used;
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

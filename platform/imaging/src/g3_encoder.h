// Group 3 one-dimensional (modified Huffman) coding of fax rows (internal), as a TIFF strip with
// Group3Options 0 holds it: each row an EOL code and then alternating white and black run
// codes starting with white, the strip's last byte padded with zero bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::imaging {

struct RunCodes;

class G3Encoder {
 public:
  // Which build of the row coder codes the rows: the one the processor runs best, or the one for
  // processors without single instructions for counting bits and shifting by a register.
  enum class Build { best, plain };
  explicit G3Encoder(Build build = Build::best) : build_(build) {}

  // Appends one row: `width` pixels, a set bit black (a clear one with `clear_is_black`), the
  // first pixel the top bit of row[0]; bits past the width are ignored.
  void add_row(std::span<const uint8_t> row, int width, bool clear_is_black = false);
  // The coded strip; the encoder is then empty again.
  std::vector<uint8_t> finish();

 private:
  const RunCodes* codes_ = nullptr;
  std::vector<uint8_t> out_;  // the coded bytes up to used_, then room
  size_t used_ = 0;
  std::vector<uint32_t> changes_;  // where the row being coded changes colour
  uint64_t bits_ = 0;  // pending bits, the oldest on top
  int count_ = 0;
  Build build_;
};

}  // namespace qv::imaging

// Group 3 one-dimensional (modified Huffman) coding of fax rows (internal), as a TIFF strip with
// Group3Options 0 holds it: each row an EOL code and then alternating white and black run
// codes starting with white, the strip's last byte padded with zero bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qv::imaging {

class G3Encoder {
 public:
  // Appends one row: `width` pixels, a set bit black, the first pixel the top bit of row[0].
  void add_row(std::span<const uint8_t> row, int width);
  // The coded strip; the encoder is then empty again.
  std::vector<uint8_t> finish();

 private:
  void put(uint32_t code, int length);
  void put_run(int run, bool black);

  std::vector<uint8_t> out_;
  uint64_t bits_ = 0;  // pending bits, the oldest on top of the low `count_`
  int count_ = 0;
};

}  // namespace qv::imaging

// Fuzzes the memo reader: the bytes are a memo file; every block number in the first bytes is read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::uint8_t> file(data, size);
  for (bool dbase3 : {false, true}) {
    std::uint32_t block_size = qv::xbase::detail::memo_block_size(file, dbase3);
    if (!block_size) continue;
    std::string text;
    for (std::uint32_t block = 0; block < 16; ++block)
      qv::xbase::detail::parse_memo(file, block_size, dbase3, block, text);
  }
  return 0;
}

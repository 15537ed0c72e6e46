// Fuzzes the memo file as a table's memo store uses it: the bytes are a memo file, opened in both
// layouts; every block number its first bytes and its header name is read, then two notes are
// appended over whatever the file held, and each must read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

#include "fuzz_input.h"
#include "memo.h"

namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const std::uint8_t> file(data, size);
  const auto path = qv::fuzz::scratch_dir() / "T.DBT";
  for (bool dbase3 : {false, true}) {
    // The reader of a whole file's bytes, as the fuzzing path and the file path share it.
    if (const std::uint32_t block_size = qv::xbase::detail::memo_block_size(file, dbase3)) {
      std::string text;
      for (std::uint32_t block = 0; block < 16; ++block)
        qv::xbase::detail::parse_memo(file, block_size, dbase3, block, text);
    }
    // The store over the file on disk.
    qv::fuzz::write_file(path, file);
    qv::xbase::detail::MemoStore store;
    std::uint64_t counter = 0;
    if (store.open(path, true, dbase3, &counter) != 0) continue;
    (void)store.header_unchanged();
    std::set<std::uint32_t> blocks = {0, 1, 2, le32(file, 0), le32(file, 0) - 1};
    for (std::size_t at = 24; at < 64; at += 4) blocks.insert(le32(file, at) % 4096);
    std::string text;
    for (std::uint32_t block : blocks) store.read(block, text);
    // Appends over whatever the header says: a note that is written reads back whole.
    const std::string notes[] = {std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 300)),
                                 std::string(700, 'n')};
    for (const std::string& note : notes) {
      std::string clean;
      for (char c : note) clean.push_back(c == '\x1a' || c == '\x1f' ? ' ' : c);
      std::uint32_t block = 0;
      if (store.write(clean, block) != 0) break;
      std::string back;
      if (store.read(block, back) != 0 || back != clean) std::abort();
    }
  }
  return 0;
}

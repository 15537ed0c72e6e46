// Fuzzes the index reader and writer: the input is an index file, then (after the part marker)
// operations. Each tag is walked both ways and sought; then each operation inserts or erases an
// entry made of the operation's bytes, and the trees are walked again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "index_file.h"

namespace {

using qv::xbase::detail::IndexFile;

void walk(IndexFile& ix) {
  IndexFile::ReadGuard guard(ix);
  if (guard.status() != 0) return;
  for (int tag = 0; tag < int(ix.tags().size()); ++tag) {
    IndexFile::Cursor c;
    int steps = 0;
    for (int rc = ix.first(tag, c); rc == 0 && c.page && steps < 100000; rc = ix.next(tag, c), ++steps)
      (void)ix.entry(tag, c);
    steps = 0;
    for (int rc = ix.last(tag, c); rc == 0 && c.page && steps < 100000; rc = ix.prev(tag, c), ++steps)
      (void)ix.entry(tag, c);
    for (std::uint8_t fill : {std::uint8_t(0), std::uint8_t(0x41), std::uint8_t(0xFF)}) {
      std::vector<std::uint8_t> key(ix.tags()[std::size_t(tag)].entry_size(), fill);
      ix.lower_bound(tag, key.data(), c);
    }
  }
}

}  // namespace

// Operations: a byte (tag in the low bits, erase when bit 7 is set, repeat count in bits 4-6),
// then a fill byte for the entry's key and the low byte of its record number.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  const auto file = qv::fuzz::scratch_dir() / "T.MDX";
  qv::fuzz::write_file(file, parts[0]);
  IndexFile ix;
  if (ix.open(file, !parts[1].empty(), nullptr) != 0) return 0;
  walk(ix);
  if (parts[1].empty() || ix.tags().empty() || ix.lock_change() != 0) return 0;
  if (ix.mark() != 0) {
    ix.abort_mutation();
    return 0;
  }
  const auto ops = parts[1];
  int done = 0;
  for (std::size_t i = 0; i + 2 < ops.size() && done < 2000; i += 3) {
    const int tag = ops[i] % int(ix.tags().size());
    const bool erase = ops[i] & 0x80;
    const int repeat = 1 + ((ops[i] >> 4) & 7) * 8;
    std::vector<std::uint8_t> entry(ix.tags()[std::size_t(tag)].entry_size(), ops[i + 1]);
    for (int r = 0; r < repeat; ++r, ++done) {
      const std::uint32_t recno = ops[i + 2] + 256u * std::uint32_t(r);
      std::copy_n(reinterpret_cast<const std::uint8_t*>(&recno), 4, entry.end() - 4);
      if (r && entry.size() > 4) entry[std::size_t(r) % (entry.size() - 4)] ^= std::uint8_t(r);
      const int rc = erase ? ix.erase(tag, entry.data()) : ix.insert(tag, entry.data());
      if (rc != 0) break;
    }
  }
  if (ix.end_mutation(0) != 0) return 0;
  walk(ix);
  IndexFile again;
  if (again.open(file, false, nullptr) == 0) walk(again);
  return 0;
}

// Fuzzes the index reader: the bytes become an index file; each tag is walked both ways and sought.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "index_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qv::xbase::detail::IndexFile;
  static const std::filesystem::path file = [] {
    auto d = std::filesystem::temp_directory_path() / ("qvxb-index-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d / "T.MDX";
  }();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  IndexFile ix;
  if (ix.open(file, false, nullptr) != 0) return 0;
  IndexFile::ReadGuard guard(ix);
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
  return 0;
}

// Fuzzes the hive reader: any bytes must parse without a fault, and what was read must come back
// unchanged through the writer (write, read again, write again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "regedit_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const qv::registry::ParsedHive first = qv::registry::parse_hive(input, kRoot);
  const std::string written = qv::registry::write_hive(first.root, kRoot);
  const qv::registry::ParsedHive second = qv::registry::parse_hive(written, kRoot);
  if (!(second.root == first.root) || second.skipped_lines != 0) std::abort();
  if (qv::registry::write_hive(second.root, kRoot) != written) std::abort();
  return 0;
}

// A platform root of this process's own for fuzz targets whose input is files in the root: each
// input gets the root afresh, so that every area rereads what it caches.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "kernel/platform_root.h"

namespace qv::fuzz {

// Empties the root, writes each (relative path, bytes) into it and makes it the platform root.
inline std::filesystem::path fresh_root(
    const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& files) {
  const std::filesystem::path root = scratch_dir() / "root";
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root / "drive_c" / "windows", ec);
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories((root / name).parent_path(), ec);
    write_file(root / name, bytes);
  }
  qv::kernel::set_platform_root(root);
  return root;
}

}  // namespace qv::fuzz

// A platform root of this process's own for fuzz targets whose input is files in the root: either
// the root afresh for each input, so that every area rereads what it caches, or one root set once
// with one folder of it refilled for each input, for targets whose areas cache nothing of it.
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

// The root of this process, made and set at the first call only.
inline const std::filesystem::path& process_root() {
  static const std::filesystem::path root = [] {
    const std::filesystem::path r = scratch_dir() / "root";
    std::error_code ec;
    std::filesystem::remove_all(r, ec);
    std::filesystem::create_directories(r / "drive_c" / "windows", ec);
    qv::kernel::set_platform_root(r);
    return r;
  }();
  return root;
}

// Empties the folder (a path relative to the process's root) and writes each (name, bytes) into it.
// Returns the folder.
inline std::filesystem::path refill_folder(
    const std::string& folder, const std::vector<std::pair<std::string, std::span<const std::uint8_t>>>& files) {
  const std::filesystem::path dir = process_root() / folder;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
  return dir;
}

}  // namespace qv::fuzz

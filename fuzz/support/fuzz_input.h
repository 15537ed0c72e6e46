// Helpers for fuzz targets whose input is several files: splitting one input into parts, and a
// scratch directory per process for the files a reader wants on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qv::fuzz {

// Parts of one input are joined by this marker (the seed generator writes it the same way).
inline constexpr std::string_view kPartMarker = "--QVFZ--";

// Splits the input at the marker into at most max_parts parts; the last part keeps any later
// markers. Missing parts are empty.
inline std::vector<std::span<const std::uint8_t>> split_parts(const std::uint8_t* data, std::size_t size,
                                                               std::size_t max_parts) {
  std::vector<std::span<const std::uint8_t>> parts;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t begin = 0;
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = all.find(kPartMarker, begin);
    if (at == std::string_view::npos) break;
    parts.emplace_back(data + begin, at - begin);
    begin = at + kPartMarker.size();
  }
  parts.emplace_back(data + begin, size - begin);
  parts.resize(max_parts);
  return parts;
}

// A directory of this process's own under the temporary directory, removed at exit.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("qv-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  // Registered after dir, so it runs before dir is destroyed.
  static const bool cleanup = (std::atexit([] {
                                 std::error_code ec;
                                 std::filesystem::remove_all(dir, ec);
                               }),
                               true);
  (void)cleanup;
  return dir;
}

// Writes bytes as the file's whole content; an empty span with remove_if_empty removes the file.
inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                       bool remove_if_empty = false) {
  std::error_code ec;
  if (bytes.empty() && remove_if_empty) {
    std::filesystem::remove(path, ec);
    return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::fuzz

// Gives a test its own empty platform root, removed again when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace qv::test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // drive_c under the root: where C:\ lands.
  std::filesystem::path drive_c() const { return path_ / "drive_c"; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a native file, creating its directories.
void write_file(const std::filesystem::path& p, const std::string& bytes);
// Reads a whole native file ("" when it is missing).
std::string read_file(const std::filesystem::path& p);

}  // namespace qv::test

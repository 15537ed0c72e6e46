// Per-test platform roots.
#include "temp_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "kernel/platform_root.h"

namespace qv::test {

// Builds a directory with a unique name under the system's temporary directory and makes it the
// platform root; the destructor deletes the tree, and two helpers write and read native files.
TempRoot::TempRoot() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qvroot-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path() / "qvroot-fallback";
  qv::kernel::set_platform_root(path_);
}

TempRoot::~TempRoot() {
  // With an error code, a failed removal does not throw from the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  // The stream below creates a file but no directories.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qv::test

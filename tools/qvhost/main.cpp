// qvhost: a small host that sets up a platform root and runs the libraries' main road.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/platform_root.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qvhost demo [--root DIR]\n");
  return 2;
}

int run_demo(const std::filesystem::path& root) {
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::filesystem::create_directories(root, ec);
  qv::kernel::set_platform_root(std::filesystem::absolute(root));
  std::printf("platform root: %s\n", qv::kernel::platform_root().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "demo") != 0) return usage();
  std::filesystem::path root = "demo";
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) root = argv[++i];
    else return usage();
  }
  return run_demo(root);
}

// qvhost: a small host that sets up a platform root and runs the libraries' main road.
//   qvhost setup [ROOT]   make a platform root with the product's machine-wide settings
//   qvhost demo [ROOT]    run setup when ROOT is new, then the main road of every library
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "road.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: qvhost setup [ROOT]\n       qvhost demo [ROOT]\n(ROOT defaults to ./demo)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const std::string command = argv[1];
  if (command != "setup" && command != "demo") return usage();
  const std::filesystem::path root = std::filesystem::absolute(argc == 3 ? argv[2] : "demo");

  std::error_code ec;
  const bool fresh = !std::filesystem::exists(root / "system.reg", ec);
  std::filesystem::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "qvhost: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  qv::kernel::set_platform_root(root);
  qvhelpSetProductName(qvhost::kProductName);
  qvhost::Road road;
  std::printf("platform root: %s\n", qv::kernel::platform_root().c_str());
  std::printf("product: %s\n", qvhost::kProductName);

  if (command == "setup" || fresh) {
    if (!qvhost::run_setup(road)) return 1;
  }
  if (command == "demo" && !qvhost::run_demo(road)) return 1;
  return 0;
}

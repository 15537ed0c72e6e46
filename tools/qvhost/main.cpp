// qvhost: a small host that sets up a platform root and runs the libraries' main road.
//   qvhost setup [ROOT]   make a platform root with the product's machine-wide settings
//   qvhost setup --repair ROOT   move damaged hives aside and start them afresh, then set up
//   qvhost demo [ROOT]    run setup when ROOT is new, then the main road of every library
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kernel/debug.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "road.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qvhost setup [ROOT]\n       qvhost setup --repair ROOT\n       qvhost demo [ROOT]\n"
               "(ROOT defaults to ./demo)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool repair = argc == 4 && std::strcmp(argv[2], "--repair") == 0;
  if (argc < 2 || argc > (repair ? 4 : 3)) return usage();
  const std::string command = argv[1];
  if ((command != "setup" && command != "demo") || (repair && command != "setup")) return usage();
  const std::filesystem::path root = std::filesystem::absolute(argc >= 3 ? argv[argc - 1] : "demo");

  std::error_code ec;
  const bool fresh = !std::filesystem::exists(root / "system.reg", ec);
  std::filesystem::create_directories(root, ec);
  if (ec) {
    std::fprintf(stderr, "qvhost: cannot create %s: %s\n", root.c_str(), ec.message().c_str());
    return 1;
  }
  qv::kernel::set_platform_root(root);
  qv::kernel::set_debug_sink(qv::kernel::stderr_debug_sink());  // what the platform reports, e.g. a damaged hive
  qvhelpSetProductName(qvhost::kProductName);
  qvhost::Road road;
  std::printf("platform root: %s\n", qv::kernel::platform_root().c_str());
  std::printf("product: %s\n", qvhost::kProductName);

  if (repair && !qvhost::repair_root(road, root)) return 1;
  if (command == "setup" || fresh) {
    if (!qvhost::run_setup(road)) return 1;
  }
  if (command == "demo" && !qvhost::run_demo(road)) return 1;
  return 0;
}

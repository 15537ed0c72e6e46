// qvhost: a small host that sets up a platform root and runs the libraries' main road.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kernel/debug.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "road.h"

namespace {

// Turns the command line into a platform root and runs setup, and for the demo command the
// libraries' roads after it, on that root. parse fills Arguments or gives an exit code; main then
// makes the directory and sets root and product name before any road starts. One Road collects the
// outcome of all steps, and the debug sink feeds platform reports into it as well. The exit code
// is 2 for bad arguments, 1 for a failure and 0 otherwise.
constexpr const char* kUsage =
    "usage: qvhost setup [--repair] [ROOT]   set up a platform root with the product's machine-wide settings\n"
    "       qvhost demo [ROOT]               set ROOT up when it is new, then run the main road of every library\n"
    "       qvhost --help                    show this text\n"
    "ROOT is the platform root: $QUORVANE_ROOT when it is set, else ./demo.\n";

struct Arguments {
  std::string command;
  std::string root;
  bool repair = false;
};

int argument_error(const std::string& message) {
  std::fprintf(stderr, "qvhost: %s (qvhost --help shows the usage)\n", message.c_str());
  return 2;
}

// The exit code when the arguments end the program (usage shown: 0; an argument error: 2).
std::optional<int> parse(int argc, char** argv, Arguments& args) {
  // Help is looked for before anything is judged, so it wins wherever it stands: "qvhost nonsense
  // --help" shows the usage and exits with 0.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  args.command = argv[1];
  if (args.command != "setup" && args.command != "demo") return argument_error("unknown command \"" + args.command + "\"");
  std::vector<std::string> roots;
  // After "--" everything counts as a root, so "qvhost setup -- -old" uses the directory "-old". A
  // lone "-" is also taken as a root, as the option test asks for more than one character.
  bool options_end = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && args.command == "setup" && arg == "--repair") {
      args.repair = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return argument_error("unknown option \"" + arg + "\" for " + args.command);
    } else {
      roots.push_back(arg);
    }
  }
  if (roots.size() > 1) return argument_error("one platform root at most, " + std::to_string(roots.size()) + " given");
  if (!roots.empty()) {
    args.root = roots[0];
    // An empty path given by hand is an error, while an empty environment variable counts as not
    // set and leads on to the default.
    if (args.root.empty()) return argument_error("the platform root is an empty path");
  } else if (const char* env = std::getenv("QUORVANE_ROOT"); env && *env) {
    args.root = env;
  } else {
    args.root = "demo";
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Every line reaches a pipe or a file at once, also when the process is killed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  qv::kernel::set_debug_sink(qv::kernel::stderr_debug_sink());
  Arguments args;
  if (const auto code = parse(argc, argv, args)) return *code;

  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(args.root, ec);
  if (ec) return argument_error("cannot use \"" + args.root + "\" as the platform root: " + ec.message());
  std::filesystem::create_directories(root, ec);
  // create_directories reports no error for a directory that already exists. Its error is tested
  // first, because is_directory writes to the same ec and would overwrite it.
  if (ec || !std::filesystem::is_directory(root, ec)) {
    std::fprintf(stderr, "qvhost: cannot make the platform root %s: %s\n", root.c_str(),
                 ec ? ec.message().c_str() : "it is not a directory");
    return 1;
  }
  // Set before the first library call, as the libraries find their files below this root.
  qv::kernel::set_platform_root(root);
  qvhelpSetProductName(qvhost::kProductName);
  qvhost::Road road;
  // What the platform reports (e.g. a damaged hive) goes to stderr as it comes and into the summary.
  qv::kernel::set_debug_sink([&road, to_stderr = qv::kernel::stderr_debug_sink()](std::string_view text) {
    to_stderr(text);
    road.reported(text);
  });
  // Declared after road and so destroyed before it, on every return below: the sink that holds a
  // reference to road is replaced while road still exists.
  struct SinkBack {  // the road goes with main; later notes go to stderr alone
    ~SinkBack() { qv::kernel::set_debug_sink(qv::kernel::stderr_debug_sink()); }
  } sink_back;
  std::printf("platform root: %s\n", qv::kernel::platform_root().c_str());
  std::printf("product: %s\n", qvhost::kProductName);

  // Damage is moved aside before setup runs. When that fails, setup is not started and the summary
  // tells why.
  if (args.repair && !qvhost::repair_root(road, root)) {
    road.summary();
    return 1;
  }
  const qvhost::SetupResult setup = qvhost::run_setup(road, args.command == "setup");
  if (setup.already) {
    std::printf("the platform root was set up by an earlier run; setup skipped\n");
    road.found("a set-up root");
  }
  if (setup.ok && args.command == "demo") qvhost::run_demo(road);
  road.summary();
  // Only failed steps decide the exit code; problems the platform merely reported appear in the
  // summary but leave it at 0.
  return road.ok() ? 0 : 1;
}

// rescomp: compiles a resource script into a resource module.
//   rescomp <script> -o <module>
// Errors go to standard error as "<script>:<line>: error: <message>"; the exit code is then 1 and
// no module is written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "script_compiler.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[2]) != "-o") {
    std::fprintf(stderr, "usage: rescomp <script> -o <module>\n");
    return 2;
  }
  std::filesystem::path script = argv[1];
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: error: cannot read the script\n", argv[1]);
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    qv::resources::ModuleBuilder module = qv::resources::script::compile_script(source, script.parent_path());
    if (!module.write_file(argv[3])) {
      std::fprintf(stderr, "%s: error: cannot write %s\n", argv[1], argv[3]);
      return 1;
    }
  } catch (const qv::resources::script::CompileError& e) {
    std::fprintf(stderr, "%s:%d: error: %s\n", argv[1], e.line(), e.what());
    return 1;
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "%s: error: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}

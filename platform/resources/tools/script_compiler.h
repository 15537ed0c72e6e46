// The resource compiler's front end: resource scripts (described in platform/resources/README.md)
// compiled into a module builder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "resources/module_builder.h"

namespace qv::resources::script {

class CompileError : public std::runtime_error {
 public:
  CompileError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

// Compiles a script; the files it names (bitmaps) are read relative to base_dir. Throws
// CompileError for the first fault, with its line.
ModuleBuilder compile_script(std::string_view source, const std::filesystem::path& base_dir);

// The value of a built-in name (WS_CHILD, BS_PUSHBUTTON, MF_GRAYED, IDOK, ...).
std::optional<std::int64_t> builtin_name(std::string_view name);

}  // namespace qv::resources::script

// Collects what the platform sends to OutputDebugString while it lives (damage reports name their file there).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/debug.h"

namespace qv::test {

class DebugCapture {
 public:
  DebugCapture() : old_(qv::kernel::set_debug_sink([this](std::string_view t) { lines.emplace_back(t); })) {}
  ~DebugCapture() { qv::kernel::set_debug_sink(old_); }
  DebugCapture(const DebugCapture&) = delete;
  DebugCapture& operator=(const DebugCapture&) = delete;

  // The lines that hold every one of the parts.
  std::size_t count(std::initializer_list<std::string_view> parts) const {
    std::size_t n = 0;
    for (const std::string& line : lines) {
      bool all = true;
      for (std::string_view part : parts) all = all && line.find(part) != std::string::npos;
      n += all ? 1 : 0;
    }
    return n;
  }
  std::string all() const {
    std::string s;
    for (const std::string& line : lines) s += line;
    return s;
  }

  std::vector<std::string> lines;

 private:
  qv::kernel::DebugSink old_;
};

}  // namespace qv::test

// The debug output sink.
#include "kernel/debug.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qv::kernel {
namespace {

// Keeps one process-wide debug sink and hands it the text that OutputDebugStringA receives. The
// setter and the output call both reach it through state(), whose mutex guards the pointer and not
// the sink's own run. The output call copies the shared_ptr under the lock, so a sink replaced in
// the meantime stays alive until that call returns.
struct SinkState {
  std::mutex mutex;
  std::shared_ptr<const DebugSink> sink;
};

SinkState& state() {
  static SinkState s;
  return s;
}

// Unicode code points of Windows-1252 bytes 0x80-0x9F (0 where the code page has none).
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string utf8_from_1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    unsigned cp = c;
    // Byte 0x80 maps to U+20AC and comes out as E2 82 AC; 0x81 has no character and becomes '?'.
    // Bytes from 0xA0 up equal their code points, so 0xE9 gives C3 A9.
    if (c >= 0x80 && c < 0xA0) cp = kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : u'?';
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

DebugSink set_debug_sink(DebugSink sink) {
  SinkState& s = state();
  // An empty function is stored as a null pointer, which turns output off.
  auto fresh = sink ? std::make_shared<const DebugSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(s.mutex);
  auto old = std::exchange(s.sink, std::move(fresh));
  return old ? *old : DebugSink{};
}

DebugSink stderr_debug_sink() {
  return [](std::string_view text) {
    const std::string utf8 = utf8_from_1252(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
  };
}

}  // namespace qv::kernel

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  std::shared_ptr<const qv::kernel::DebugSink> sink;
  {
    auto& s = qv::kernel::state();
    std::lock_guard lock(s.mutex);
    sink = s.sink;
  }
  if (sink && lpOutputString) (*sink)(lpOutputString);  // outside the lock: sinks may trace too
}

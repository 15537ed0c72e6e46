// Fuzzes the trace facility's settings: the input is the INI file whose [Debug] section holds them
// (levels, range, prefix, indentation, output). The log file the section names is replaced by one
// in the scratch directory (or none), so that no input writes where it likes; then lines of every
// level are traced, nested, and the facility ends.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "contactbook/trace.h"
#include "fuzz_input.h"
#include "profile/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto dir = qv::fuzz::scratch_dir();
  const std::string ini = (dir / "TRACE.INI").string();
  const std::string log = (dir / "TRACE.LOG").string();
  std::error_code ec;
  std::filesystem::remove(log, ec);
  qv::fuzz::write_file(ini, std::span<const uint8_t>(data + 1, size - 1));
  WritePrivateProfileStringA("Debug", "DebugFile", data[0] & 1 ? log.c_str() : nullptr, ini.c_str());
  DebugInitializeApp(ini.c_str(), "Debug");
  for (WORD level = 0; level < 8; ++level) DebugOutputString(level, "level %d: %s", level, "text");
  DebugOutputString(static_cast<WORD>(data[0] << 4), "%s", "a level from the input");
  DebugSetDynamicLevel(static_cast<WORD>(data[0]));
  DebugOutputString(1, "enter");
  DebugOutputString(3, "leave %s", std::string(1200, 'x').c_str());
  DebugTerminateApp();
  return 0;
}

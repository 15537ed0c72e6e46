// Fuzzes the move of QUORVANE.INI's configurations into the registry: the input is the INI file.
// The platform root is set once; each input writes the INI file and starts from an empty user
// hive. A move that succeeded leaves nothing to move, so a second one must succeed as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fuzz_root.h"
#include "qvhelp/qvhelp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool named = qvhelpSetProductName("Quorvane");
  (void)named;
  const auto& root = qv::fuzz::process_root();
  std::error_code ec;
  for (const char* file : {"user.reg", "user.reg.journal"}) std::filesystem::remove(root / file, ec);
  qv::fuzz::write_file(root / "drive_c" / "windows" / "QUORVANE.INI", std::span<const uint8_t>(data, size));
  const BOOL first = qvhelpMoveConfigurationsToRegistry();
  if (first && !qvhelpMoveConfigurationsToRegistry()) std::abort();
  return 0;
}

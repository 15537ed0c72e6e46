// Fuzzes the move of QUORVANE.INI's configurations into the registry: the input is the INI file.
// The platform root is set once; each input writes the INI file and starts from an empty user
// hive. A move that succeeded leaves nothing to move, so a second one must succeed as well.
// Each configuration moved costs some thirty registry sets: an input listing more than four is
// not taken, so that an input takes milliseconds (fuzz/README.md), and every set goes to the
// hive's journal, which costs one append where a whole write costs a file made and renamed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <span>
#include <string_view>

#include "fuzz_root.h"
#include "hive_file.h"
#include "profile/ini_file.h"
#include "qvhelp/qvhelp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool named = [] {
    // Each set appends to the hive's journal rather than writing the whole hive: the same values
    // reach the registry, at a fraction of the file work per value.
    qv::registry::testing::set_journal_threshold(0);
    return qvhelpSetProductName("Quorvane");
  }();
  (void)named;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto configs = qv::profile::IniDocument::parse(text).value("Quorvane", "Configs").value_or("");
  if (std::count(configs.begin(), configs.end(), ';') > 4) return 0;
  const auto& root = qv::fuzz::process_root();
  std::error_code ec;
  for (const char* file : {"user.reg", "user.reg.journal"}) std::filesystem::remove(root / file, ec);
  qv::fuzz::write_file(root / "drive_c" / "windows" / "QUORVANE.INI", std::span<const uint8_t>(data, size));
  const BOOL first = qvhelpMoveConfigurationsToRegistry();
  if (first && !qvhelpMoveConfigurationsToRegistry()) std::abort();
  return 0;
}

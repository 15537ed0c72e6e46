// Fuzzes the address book's reading of older layouts and its upgrade over a hostile table: the
// input is ADDRESS.DBF, .DBT and .MDX joined by the part marker, in C:\QVDATA. Every layout
// examines the table, the matching one reads its rows field by field, and the upgrade runs; a
// table that was converted must then be the current layout. The platform root is set once; each
// input refills C:\QVDATA only, and the layouts are made once (each builds its field list).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contactbook/layouts.h"
#include "contactbook/upgrade.h"
#include "fuzz_root.h"
#include "xbase/context.h"

namespace {

constexpr const char* kDirectory = "C:\\QVDATA";

void read_rows(CAddressLayout& layout) {
  qv::xbase::Context context;
  context.settings().read_only = true;
  if (!layout.Open(kDirectory, context)) return;
  BOOL row = TRUE;
  for (int n = 0; row && n < 100; ++n, row = layout.Next()) {
    for (int field = 0; field < ADDR_FIELD_COUNT + 2; ++field) {
      std::string text;
      LONG number = 0;
      layout.GetString(text, field);
      layout.GetNumber(number, field);
    }
  }
  layout.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto layouts = [] {
    std::vector<std::unique_ptr<CAddressLayout>> all;
    for (int version = 1; version <= 6; ++version) all.push_back(MakeAddressLayout(version));
    return all;
  }();
  const auto parts = qv::fuzz::split_parts(data, size, 3);
  std::vector<std::pair<std::string, std::span<const std::uint8_t>>> files = {{"ADDRESS.DBF", parts[0]}};
  if (!parts[1].empty()) files.emplace_back("ADDRESS.DBT", parts[1]);
  if (!parts[2].empty()) files.emplace_back("ADDRESS.MDX", parts[2]);
  qv::fuzz::refill_folder("drive_c/QVDATA", files);

  for (const auto& layout : layouts)
    if (layout->Detect(kDirectory)) read_rows(*layout);
  CAddressLayout& current = *layouts.back();
  const bool was_current = current.Detect(kDirectory);
  // A table the upgrade says it converted must then have the current layout.
  if (UpgradeAddressDatabase(kDirectory) && !was_current && !current.Detect(kDirectory)) std::abort();
  return 0;
}

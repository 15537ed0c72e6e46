// Fuzzes the table reader: the bytes become a table file that is opened and walked field by field.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "xbase/context.h"
#include "xbase/table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("qvxb-table-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  {
    std::ofstream out(dir / "T.DBF", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::filesystem::remove(dir / "T.MDX");
  qv::xbase::Context ctx;
  qv::xbase::Table t;
  if (t.open(ctx, (dir / "T").string()) != 0) return 0;
  int rows = 0;
  for (int rc = t.top(); rc == 0 && rows < 1000; rc = t.skip(1), ++rows) {
    for (int i = 0; i < t.field_count(); ++i) {
      qv::xbase::Field f = t.field_at(i);
      (void)f.text();
      (void)f.as_double();
      (void)f.as_logical();
      (void)f.memo();
    }
    (void)t.deleted();
  }
  return 0;
}

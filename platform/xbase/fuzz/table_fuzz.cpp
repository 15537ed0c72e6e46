// Fuzzes the table reader with its memo file and production index beside it: the input is the
// table, memo and index files joined by the part marker. The table is walked field by field, in
// record order and by every tag; then one row is changed and one appended, so that the index and
// the memo file are written over whatever they held.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace {

void walk(qv::xbase::Table& t) {
  int rows = 0;
  for (int rc = t.top(); rc == 0 && !t.eof() && rows < 200; rc = t.skip(1), ++rows) {
    for (int i = 0; i < t.field_count(); ++i) {
      qv::xbase::Field f = t.field_at(i);
      (void)f.text();
      (void)f.as_double();
      (void)f.as_logical();
      (void)f.memo();
    }
    (void)t.deleted();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 3);
  const auto& dir = qv::fuzz::scratch_dir();
  qv::fuzz::write_file(dir / "T.DBF", parts[0]);
  qv::fuzz::write_file(dir / "T.DBT", parts[1], true);
  qv::fuzz::write_file(dir / "T.MDX", parts[2], true);
  qv::xbase::Context ctx;
  qv::xbase::Table t;
  if (t.open(ctx, (dir / "T").string()) != 0) return 0;
  walk(t);
  if (!parts[2].empty() && t.open_index() == 0) {
    for (int i = 0; i < t.tag_count() && i < 4; ++i) {
      t.select_tag(t.tag_at(i));
      walk(t);
      t.seek("A");
      t.seek(1.0);
      t.bottom();
      t.skip(-3);
    }
  }
  if (t.field_count() > 0 && t.go(1) == 0 && t.lock_record() == 0) {
    t.field_at(0).assign("Z");
    for (int i = 0; i < t.field_count(); ++i) t.field_at(i).set_memo("fuzz");
    t.unlock();
  }
  if (t.append_start() == 0) {
    t.field_at(0).assign("A");
    t.append();
    t.unlock();
  }
  walk(t);
  return 0;
}

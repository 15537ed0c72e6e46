// Fuzzes the expression parser: the bytes are an expression over a small fixed table layout,
// compiled and evaluated on a blank and on a filled record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "dbf_format.h"
#include "expr.h"
#include "xbase/codes.h"

namespace {

using namespace qv::xbase::detail;

// Takes the fuzzer's bytes as expression text, compiles it and, if that succeeds, evaluates it
// twice on one record buffer. While compiling, the binder turns names into nodes for the fields of
// a fixed layout; unknown names and calculated fields are answered with an error code. The results
// are not examined.
class FieldsBinder : public Binder {
 public:
  explicit FieldsBinder(const TableLayout& t) : t_(t) {}
  int field(std::string_view alias, std::string_view name, std::unique_ptr<Node>& out) override {
    if (!alias.empty() && alias != "T") return qv::xbase::kErrField;
    int i = t_.find(name);
    if (i < 0) return qv::xbase::kErrField;
    out = make_subject_field(t_.fields[std::size_t(i)], i);
    return 0;
  }
  int calc(std::string_view, std::unique_ptr<Node>&) override { return qv::xbase::kErrCalc; }
  int deleted(std::unique_ptr<Node>& out) override {
    out = make_deleted(nullptr);
    return 0;
  }
  int recno(std::unique_ptr<Node>& out) override {
    out = make_recno(nullptr);
    return 0;
  }

 private:
  const TableLayout& t_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first call and kept, since the layout does not depend on the input and the binder
  // holds a reference to it.
  static const TableLayout layout = [] {
    TableLayout t;
    std::vector<qv::xbase::FieldSpec> f = {
        {"NAME", 'C', 12, 0}, {"ID", 'N', 8, 0}, {"RATE", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};
    layout_fields(f, t);
    return t;
  }();
  FieldsBinder binder(layout);
  std::unique_ptr<Node> root;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text that does not compile is ordinary input.
  if (compile(text, binder, root) != 0) return 0;
  std::vector<std::uint8_t> rec(layout.record_length, ' ');
  EvalEnv env;
  env.subject = rec.data();
  root->eval(env);
  // Byte 0 is the deletion flag and stays blank. The literal fills the fields in order, 12 + 8 + 6
  // + 8 + 1 = 35 bytes, so it must change along with the field list.
  std::memcpy(rec.data() + 1, "Smith       -1234567 12.50" "20010203" "T", layout.record_length - 1);
  root->eval(env);
  return 0;
}

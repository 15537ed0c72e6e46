// The expression compiler's internal interface: a typed tree built once, evaluated per row.
// Field nodes read either a table handle's current record (queries, calculations, relation
// joins) or the record handed to the evaluation (index keys and filters).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::xbase::detail {

struct Handle;
struct CalcState;

struct Value {
  char type = 0;  // 'C', 'N', 'D', 'L'
  double num = 0;
  bool log = false;
  std::string str;  // C and D
};

// What an evaluation reads besides table handles: the record a key is made of.
struct EvalEnv {
  const std::uint8_t* subject = nullptr;
  std::uint32_t subject_recno = 0;
  int error = 0;  // set by a node that could not be evaluated
};

enum class NodeKind {
  Const, SubjectField, HandleField, Deleted, Recno, Upper, Trim, LTrim, Val, Str, Substr,
  Concat, Add, Neg, Compare, Contains, And, Or, Not, Call
};
enum class CompareOp { Eq, Ne, Lt, Le, Gt, Ge };

class Node {
 public:
  virtual ~Node() = default;
  virtual const Value& eval(EvalEnv& env) = 0;

  NodeKind kind{};
  char type = 0;   // static type
  int width = 0;   // static width of a text result
  CompareOp op = CompareOp::Eq;
  std::vector<std::unique_ptr<Node>> kids;
  // Field nodes.
  std::shared_ptr<Handle> handle;  // HandleField, Deleted, Recno bound to a handle
  int field = -1;
  int offset = 0;
  char field_type = 0;
  // Call nodes.
  std::shared_ptr<CalcState> calc;

 protected:
  Value out_;
};

// Resolves names while compiling. Answer 0 and a node, or an error code.
class Binder {
 public:
  virtual ~Binder() = default;
  virtual int field(std::string_view alias, std::string_view name, std::unique_ptr<Node>& out) = 0;
  virtual int calc(std::string_view name, std::unique_ptr<Node>& out) = 0;
  virtual int deleted(std::unique_ptr<Node>& out) = 0;
  virtual int recno(std::unique_ptr<Node>& out) = 0;
};

struct FieldLayout;

// Node factories the binders use.
std::unique_ptr<Node> make_subject_field(const FieldLayout& f, int index);
std::unique_ptr<Node> make_handle_field(std::shared_ptr<Handle> h, const FieldLayout& f, int index);
std::unique_ptr<Node> make_deleted(std::shared_ptr<Handle> h);  // null handle: the subject record
std::unique_ptr<Node> make_recno(std::shared_ptr<Handle> h);
std::unique_ptr<Node> make_call(std::shared_ptr<CalcState> calc);

// Compiles text; 0 and a root, or kErrExpr / kErrType / an error of the binder. With `literals`,
// the nodes of the text literals are added to it in the order written.
int compile(std::string_view text, Binder& binder, std::unique_ptr<Node>& root,
            std::vector<Node*>* literals = nullptr);

// Gives a text literal's node a new text.
void set_text_literal(Node& literal, std::string_view text);

// A node whose value is known at compile time (literals and operators over them).
bool is_constant(const Node& n);

// dBASE text ordering: the shorter text compares as if padded with blanks.
int compare_text(std::string_view a, std::string_view b);
// Reads a number the way VAL and numeric fields do: leading blanks, sign, digits, decimals.
double parse_number(std::string_view text);

}  // namespace qv::xbase::detail

// The dBASE expression compiler and evaluator.
//
// Precedence, loosest first: .OR., .AND., .NOT., relations (= <> # < <= > >= $), +, unary minus.
// Literals end only at their own delimiter (' or "); there are no escapes.
#include "expr.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "dbf_format.h"
#include "engine.h"
#include "text/codepage.h"
#include "xbase/codes.h"

namespace qv::xbase::detail {

// Compiles dBASE expression text into a tree of nodes and evaluates it against records. compile
// runs a Parser that takes tokens from a Lexer, checks operand types as it builds, and asks the
// Binder for fields, DELETED(), RECNO() and calculations. Evaluation walks the tree through eval;
// a node keeps its result in its own out_ and returns a reference that its next evaluation
// overwrites. Field nodes read the record in EvalEnv or a handle's current row; without one they
// set env.error and the returned value means nothing, so check the error after eval.
int compare_text(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c) return c < 0 ? -1 : 1;
  }
  // The longer side's tail is compared with blanks, as if the shorter side were padded. 'AB'
  // equals 'AB  ', but 'AB' against 'AB' plus a tab takes sign -1, finds the tab below the blank
  // and returns 1.
  std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
  int sign = a.size() > n ? 1 : -1;
  for (char ch : rest) {
    auto u = static_cast<unsigned char>(ch);
    if (u != ' ') return u > ' ' ? sign : -sign;
  }
  return 0;
}

double parse_number(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t start = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  // Whatever follows the number is ignored, so '  12.5X' gives 12.5. from_chars refuses a leading
  // plus, hence its removal.
  std::string_view num = s.substr(start, i - start);
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  // Whole numbers of up to 15 digits (every key and count) are exact as doubles: no conversion
  // is needed to read them.
  if (const bool minus = !num.empty() && num[0] == '-'; num.size() - minus >= 1 && num.size() - minus <= 15 &&
                                                        num.find('.') == std::string_view::npos) {
    std::int64_t whole = 0;
    for (std::size_t k = minus; k < num.size(); ++k) whole = whole * 10 + (num[k] - '0');
    return minus ? -static_cast<double>(whole) : static_cast<double>(whole);
  }
  double v = 0;
  auto r = std::from_chars(num.data(), num.data() + num.size(), v);
  // Blank fields, a lone sign and values beyond the range of a double read as 0.
  if (r.ec != std::errc()) return 0;
  return v;
}

namespace {

// ---- nodes ----

class ConstNode : public Node {
 public:
  explicit ConstNode(Value v) {
    kind = NodeKind::Const;
    type = v.type;
    width = int(v.str.size());
    out_ = std::move(v);
  }
  const Value& eval(EvalEnv&) override { return out_; }
  void set_text(std::string_view text) {
    out_.str.assign(text);
    width = int(text.size());
  }
};

// rec must hold at least offset + width bytes; nothing is checked here. Character, date and memo
// fields come out as their raw bytes with padding kept, and a logical that is blank or '?' reads
// as false.
void read_field(Value& out, const std::uint8_t* rec, int offset, int width, char ftype) {
  const char* p = reinterpret_cast<const char*>(rec + offset);
  switch (ftype) {
    case 'N':
      out.num = parse_number(std::string_view(p, std::size_t(width)));
      break;
    case 'L':
      out.log = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
      break;
    default:
      out.str.assign(p, std::size_t(width));
  }
}

// Memo fields count as text: an expression sees the field's bytes in the record, not the memo
// itself.
char value_type_of(char ftype) { return ftype == 'N' ? 'N' : ftype == 'L' ? 'L' : ftype == 'D' ? 'D' : 'C'; }

// Offset, width and type are copied from the layout at compile time, so the tree fits records of
// that layout only. The record comes in with the environment, so one tree serves many rows.
class SubjectFieldNode : public Node {
 public:
  SubjectFieldNode(const FieldLayout& f, int index) {
    kind = NodeKind::SubjectField;
    field = index;
    offset = f.offset;
    width = f.width;
    field_type = f.type;
    type = value_type_of(f.type);
    out_.type = type;
  }
  const Value& eval(EvalEnv& env) override {
    if (!env.subject) {
      env.error = kErrState;
      return out_;
    }
    read_field(out_, env.subject, offset, width, field_type);
    return out_;
  }
};

// Reads the row the handle stands on when eval runs, so the same tree gives new values as the
// handle moves. The node shares ownership of the handle; a closed one gives kErrState because
// current_record is then null.
class HandleFieldNode : public Node {
 public:
  HandleFieldNode(std::shared_ptr<Handle> h, const FieldLayout& f, int index) {
    kind = NodeKind::HandleField;
    handle = std::move(h);
    field = index;
    offset = f.offset;
    width = f.width;
    field_type = f.type;
    type = value_type_of(f.type);
    out_.type = type;
  }
  const Value& eval(EvalEnv& env) override {
    const std::uint8_t* rec = handle->current_record();
    if (!rec) {
      env.error = kErrState;
      return out_;
    }
    read_field(out_, rec, offset, width, field_type);
    return out_;
  }
};

// With a null handle the flag comes from the record in the environment; RecnoNode follows the same
// rule.
class DeletedNode : public Node {
 public:
  explicit DeletedNode(std::shared_ptr<Handle> h) {
    kind = NodeKind::Deleted;
    handle = std::move(h);
    type = 'L';
    out_.type = 'L';
  }
  const Value& eval(EvalEnv& env) override {
    const std::uint8_t* rec = handle ? handle->current_record() : env.subject;
    if (!rec) {
      env.error = kErrState;
      return out_;
    }
    out_.log = rec[0] == '*';
    return out_;
  }
};

class RecnoNode : public Node {
 public:
  explicit RecnoNode(std::shared_ptr<Handle> h) {
    kind = NodeKind::Recno;
    handle = std::move(h);
    type = 'N';
    out_.type = 'N';
  }
  const Value& eval(EvalEnv& env) override {
    if (handle) {
      if (!handle->current_record()) env.error = kErrState;
      out_.num = handle->recno;
    } else {
      out_.num = env.subject_recno;
    }
    return out_;
  }
};

class CallNode : public Node {
 public:
  // The calculation must have been compiled already, since its root is dereferenced here for type
  // and width.
  explicit CallNode(std::shared_ptr<CalcState> c) {
    kind = NodeKind::Call;
    calc = std::move(c);
    Node* root = calc->expression.impl()->root.get();
    type = root->type;
    width = root->width;
    out_.type = type;
  }
  const Value& eval(EvalEnv& env) override {
    if (!calc->alive) {
      env.error = kErrCalc;
      return out_;
    }
    // Copied, not passed on by reference: two calls of one calculation share its tree, so in
    // TOTAL() = TOTAL() the second evaluation would overwrite what the first returned.
    out_ = calc->expression.impl()->root->eval(env);
    return out_;
  }
};

class UnaryNode : public Node {
 public:
  UnaryNode(NodeKind k, char t, std::unique_ptr<Node> a) {
    kind = k;
    type = t;
    out_.type = t;
    // Read before a is moved into kids. Upper and the trims do not lengthen text, so the operand's
    // width still bounds theirs.
    width = a->width;
    kids.push_back(std::move(a));
  }
  const Value& eval(EvalEnv& env) override {
    const Value& a = kids[0]->eval(env);
    switch (kind) {
      case NodeKind::Upper: {
        // By the ANSI code page; the trail byte of a double-byte character stays as it is.
        const std::size_t n = a.str.size();
        out_.str.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
          auto c = static_cast<unsigned char>(a.str[i]);
          // A trail byte can have the value of an ASCII letter, so it is copied along with its
          // lead byte and skipped. A lead byte at the very end has no partner and is folded like a
          // single character.
          if (c >= 0x80 && qv::text::is_lead_byte(c) && i + 1 < n) {
            out_.str[i] = char(c);
            out_.str[i + 1] = a.str[i + 1];
            ++i;
          } else {
            out_.str[i] = char(c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : qv::text::to_upper(c));
          }
        }
        break;
      }
      case NodeKind::Trim: {
        std::size_t n = a.str.size();
        while (n && a.str[n - 1] == ' ') --n;
        out_.str.assign(a.str, 0, n);
        break;
      }
      case NodeKind::LTrim: {
        std::size_t i = 0;
        while (i < a.str.size() && a.str[i] == ' ') ++i;
        out_.str.assign(a.str, i, std::string::npos);
        break;
      }
      case NodeKind::Val:
        out_.num = a.type == 'N' ? a.num : parse_number(a.str);
        break;
      case NodeKind::Neg:
        out_.num = -a.num;
        break;
      case NodeKind::Not:
        out_.log = !a.log;
        break;
      default:
        break;
    }
    return out_;
  }
};

// Gives v with dec decimals, right-aligned in len characters, or unpadded when len is 0 or less.
// 3.14159 with 6 and 2 becomes '  3.14'; a number too wide turns into asterisks, so 12345 in 4
// gives '****'.
std::string format_number(double v, int len, int dec) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, dec);
  std::string s = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
  // A small negative rounded to zero would keep its sign: -0.04 with one decimal prints as -0.0
  // and becomes 0.0.
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);
  if (len <= 0) return s;
  if (s.empty() || int(s.size()) > len) return std::string(std::size_t(len), '*');
  return std::string(std::size_t(len) - s.size(), ' ') + s;
}

// The result has exactly len characters with blanks in front, so non-negative numbers that fit
// sort as text in their numeric order: '  9' comes before ' 12'.
class StrNode : public Node {
 public:
  StrNode(std::unique_ptr<Node> n, int len, int dec) : len_(len), dec_(dec) {
    kind = NodeKind::Str;
    type = 'C';
    width = len;
    out_.type = 'C';
    kids.push_back(std::move(n));
  }
  const Value& eval(EvalEnv& env) override {
    out_.str = format_number(kids[0]->eval(env).num, len_, dec_);
    return out_;
  }

 private:
  int len_, dec_;
};

class SubstrNode : public Node {
 public:
  SubstrNode(std::unique_ptr<Node> s, std::unique_ptr<Node> start, std::unique_ptr<Node> len, int w) {
    kind = NodeKind::Substr;
    type = 'C';
    width = w;
    out_.type = 'C';
    kids.push_back(std::move(s));
    kids.push_back(std::move(start));
    if (len) kids.push_back(std::move(len));
  }
  const Value& eval(EvalEnv& env) override {
    const Value& s = kids[0]->eval(env);
    double start = kids[1]->eval(env).num;
    double len = kids.size() > 2 ? kids[2]->eval(env).num : double(s.str.size());
    out_.str.clear();
    // Positions count from 1. The comparisons are negated so that a NaN also ends here, before the
    // casts.
    if (!(start >= 1) || !(len > 0)) return out_;
    if (start > double(s.str.size())) return out_;
    std::size_t from = std::size_t(start) - 1;
    // Capped before the cast, as converting a double beyond the range of size_t is undefined;
    // assign cuts again at the end of the text. SUBSTR('ABCDE', 4, 9) has from 3 and n 5, and
    // returns 'DE'.
    std::size_t n = len > double(s.str.size()) ? s.str.size() : std::size_t(len);
    out_.str.assign(s.str, from, n);
    return out_;
  }
};

class BinaryNode : public Node {
 public:
  BinaryNode(NodeKind k, char t, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
    kind = k;
    type = t;
    out_.type = t;
    width = k == NodeKind::Concat ? a->width + b->width : 0;
    kids.push_back(std::move(a));
    kids.push_back(std::move(b));
  }
  const Value& eval(EvalEnv& env) override {
    switch (kind) {
      case NodeKind::And:
        // The right side is not evaluated once the left one decides, so an error it would raise
        // does not appear. Or works alike.
        out_.log = kids[0]->eval(env).log && kids[1]->eval(env).log;
        return out_;
      case NodeKind::Or:
        out_.log = kids[0]->eval(env).log || kids[1]->eval(env).log;
        return out_;
      default:
        break;
    }
    // Every node owns its result (a call copies its calculation's), so the left operand stays
    // valid while the right one is evaluated.
    const Value& a = kids[0]->eval(env);
    if (kind == NodeKind::Concat) {
      out_.str = a.str;
      out_.str += kids[1]->eval(env).str;
      return out_;
    }
    if (kind == NodeKind::Add) {
      double l = a.num;
      out_.num = l + kids[1]->eval(env).num;
      return out_;
    }
    if (kind == NodeKind::Contains) {
      const Value& b = kids[1]->eval(env);
      // The left operand is sought in the right one byte for byte, padding included: 'B ' is not
      // found in 'ABC', so a fixed-width field may need TRIM first. An empty left operand is
      // always found.
      out_.log = b.str.find(a.str) != std::string::npos;
      return out_;
    }
    // Compare.
    int c = 0;
    // The left type speaks for both sides: parse_relation lets through two numbers, two logicals
    // or two texts, with dates counted as text. c becomes -1, 0 or 1, and the switch on op turns
    // it into the result.
    char t = kids[0]->type;
    if (t == 'N') {
      double l = a.num;
      double r = kids[1]->eval(env).num;
      c = l < r ? -1 : l > r ? 1 : 0;
    } else if (t == 'L') {
      bool l = a.log;
      bool r = kids[1]->eval(env).log;
      c = l == r ? 0 : (l ? 1 : -1);
    } else {
      c = compare_text(a.str, kids[1]->eval(env).str);
    }
    switch (op) {
      case CompareOp::Eq: out_.log = c == 0; break;
      case CompareOp::Ne: out_.log = c != 0; break;
      case CompareOp::Lt: out_.log = c < 0; break;
      case CompareOp::Le: out_.log = c <= 0; break;
      case CompareOp::Gt: out_.log = c > 0; break;
      case CompareOp::Ge: out_.log = c >= 0; break;
    }
    return out_;
  }
};

// ---- lexer ----

enum class Tok {
  End, Ident, Number, String, LParen, RParen, Comma, Arrow, Plus, Minus,
  Eq, Ne, Lt, Le, Gt, Ge, Dollar, And, Or, Not, Bad
};

struct Token {
  Tok t = Tok::End;
  std::string_view text;
  double num = 0;
};

bool is_alpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_word(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

// Hands out one token per call, and End on every call once the text is used up. Token texts are
// views into the source, which must outlive them; the parser copies string literals into the tree.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n'))
      ++pos_;
    Token tok;
    if (pos_ >= s_.size()) return tok;
    std::size_t start = pos_;
    char c = s_[pos_];
    auto one = [&](Tok t, std::size_t n = 1) {
      pos_ += n;
      tok.t = t;
      tok.text = s_.substr(start, n);
      return tok;
    };
    if (is_alpha(c)) {
      while (pos_ < s_.size() && (is_alpha(s_[pos_]) || is_digit(s_[pos_]))) ++pos_;
      tok.t = Tok::Ident;
      tok.text = s_.substr(start, pos_ - start);
      return tok;
    }
    // A point belongs to a number only when a digit follows, so in 1.AND. the number is 1 and the
    // point starts the operator. A sign is not part of the token; parse_unary handles minus.
    if (is_digit(c) || (c == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1]))) {
      while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
      if (pos_ < s_.size() && s_[pos_] == '.' && pos_ + 1 < s_.size() && is_digit(s_[pos_ + 1])) {
        ++pos_;
        while (pos_ < s_.size() && is_digit(s_[pos_])) ++pos_;
      }
      tok.t = Tok::Number;
      tok.text = s_.substr(start, pos_ - start);
      auto r = std::from_chars(tok.text.data(), tok.text.data() + tok.text.size(), tok.num);
      if (r.ec != std::errc()) tok.t = Tok::Bad;
      return tok;
    }
    if (c == '\'' || c == '"') {
      // An unclosed text takes the rest of the source as one Bad token. The quotes are left out of
      // the token's text.
      std::size_t end = s_.find(c, pos_ + 1);
      if (end == std::string_view::npos) return one(Tok::Bad, s_.size() - pos_);
      tok.t = Tok::String;
      tok.text = s_.substr(pos_ + 1, end - pos_ - 1);
      pos_ = end + 1;
      return tok;
    }
    if (c == '.') {
      std::size_t end = s_.find('.', pos_ + 1);
      // From point to point it is 4 for .AND. and .NOT. and 3 for .OR., so a point farther off
      // cannot close an operator.
      if (end != std::string_view::npos && end - pos_ <= 4) {
        std::string_view word = s_.substr(pos_ + 1, end - pos_ - 1);
        if (equals_word(word, "AND")) return one(Tok::And, end - pos_ + 1);
        if (equals_word(word, "OR")) return one(Tok::Or, end - pos_ + 1);
        if (equals_word(word, "NOT")) return one(Tok::Not, end - pos_ + 1);
      }
      return one(Tok::Bad);
    }
    char d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
    switch (c) {
      case '(': return one(Tok::LParen);
      case ')': return one(Tok::RParen);
      case ',': return one(Tok::Comma);
      case '+': return one(Tok::Plus);
      // Minus is only a sign in this grammar: parse_sum does not take it, so A-B ends in kErrExpr.
      case '-': return d == '>' ? one(Tok::Arrow, 2) : one(Tok::Minus);
      case '=': return one(Tok::Eq);
      case '#': return one(Tok::Ne);
      case '$': return one(Tok::Dollar);
      case '<':
        if (d == '>') return one(Tok::Ne, 2);
        if (d == '=') return one(Tok::Le, 2);
        return one(Tok::Lt);
      case '>':
        if (d == '=') return one(Tok::Ge, 2);
        return one(Tok::Gt);
      default: return one(Tok::Bad);
    }
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// ---- parser ----

constexpr int kMaxDepth = 200;

// Recursive descent with one token of lookahead and a method per precedence level, the loosest
// outermost. Methods return 0 or an error code, and out counts only on 0. An error ends the whole
// parse, so depth_ and the token need not be restored on the way out.
class Parser {
 public:
  Parser(std::string_view text, Binder& b, std::vector<Node*>* literals)
      : lex_(text), binder_(b), literals_(literals) {
    advance();
  }

  int parse(std::unique_ptr<Node>& root) {
    int rc = parse_or(root);
    if (rc) return rc;
    // Leftover tokens are an error, which is how A = B = C is refused: parse_relation takes one
    // relation and stops.
    if (tok_.t != Tok::End) return kErrExpr;
    return 0;
  }

 private:
  void advance() { tok_ = lex_.next(); }

  int parse_or(std::unique_ptr<Node>& out) {
    // Parentheses and call arguments come back through here, so this count, with those in
    // parse_not and parse_unary, limits how deep the parser calls itself.
    if (++depth_ > kMaxDepth) return kErrExpr;
    int rc = parse_and(out);
    while (!rc && tok_.t == Tok::Or) {
      advance();
      std::unique_ptr<Node> rhs;
      rc = parse_and(rhs);
      if (!rc) rc = logical(NodeKind::Or, out, std::move(rhs));
    }
    --depth_;
    return rc;
  }

  int parse_and(std::unique_ptr<Node>& out) {
    int rc = parse_not(out);
    while (!rc && tok_.t == Tok::And) {
      advance();
      std::unique_ptr<Node> rhs;
      rc = parse_not(rhs);
      if (!rc) rc = logical(NodeKind::And, out, std::move(rhs));
    }
    return rc;
  }

  int logical(NodeKind k, std::unique_ptr<Node>& lhs, std::unique_ptr<Node> rhs) {
    if (lhs->type != 'L' || rhs->type != 'L') return kErrType;
    // lhs is both input and result, so chains group from the left: A .OR. B .OR. C becomes (A .OR.
    // B) .OR. C.
    lhs = std::make_unique<BinaryNode>(k, 'L', std::move(lhs), std::move(rhs));
    return 0;
  }

  int parse_not(std::unique_ptr<Node>& out) {
    // Taken before the relations, so .NOT. A = B negates the whole comparison.
    if (tok_.t == Tok::Not) {
      if (++depth_ > kMaxDepth) return kErrExpr;
      advance();
      std::unique_ptr<Node> a;
      int rc = parse_not(a);
      --depth_;
      if (rc) return rc;
      if (a->type != 'L') return kErrType;
      out = std::make_unique<UnaryNode>(NodeKind::Not, 'L', std::move(a));
      return 0;
    }
    return parse_relation(out);
  }

  int parse_relation(std::unique_ptr<Node>& out) {
    int rc = parse_sum(out);
    if (rc) return rc;
    CompareOp op{};
    bool contains = false;
    switch (tok_.t) {
      case Tok::Eq: op = CompareOp::Eq; break;
      case Tok::Ne: op = CompareOp::Ne; break;
      case Tok::Lt: op = CompareOp::Lt; break;
      case Tok::Le: op = CompareOp::Le; break;
      case Tok::Gt: op = CompareOp::Gt; break;
      case Tok::Ge: op = CompareOp::Ge; break;
      case Tok::Dollar: contains = true; break;
      default: return 0;
    }
    advance();
    std::unique_ptr<Node> rhs;
    rc = parse_sum(rhs);
    if (rc) return rc;
    if (contains) {
      if (!is_text(*out) || !is_text(*rhs)) return kErrType;
      out = std::make_unique<BinaryNode>(NodeKind::Contains, 'L', std::move(out), std::move(rhs));
      return 0;
    }
    char a = out->type, b = rhs->type;
    // Text and date may be mixed, which compares a date by its stored characters. Logicals have no
    // order here, so the next test leaves them = and # (or <>) only.
    if (a != b && !(is_text(*out) && is_text(*rhs))) return kErrType;
    if (a == 'L' && op != CompareOp::Eq && op != CompareOp::Ne) return kErrType;
    auto n = std::make_unique<BinaryNode>(NodeKind::Compare, 'L', std::move(out), std::move(rhs));
    n->op = op;
    out = std::move(n);
    return 0;
  }

  static bool is_text(const Node& n) { return n.type == 'C' || n.type == 'D'; }

  int parse_sum(std::unique_ptr<Node>& out) {
    int rc = parse_unary(out);
    while (!rc && tok_.t == Tok::Plus) {
      advance();
      std::unique_ptr<Node> rhs;
      rc = parse_unary(rhs);
      if (rc) break;
      // Nothing is converted: 'A' + 1 is a kErrType, and a number must go through STR to be
      // joined. Two dates joined give plain text.
      if (out->type == 'N' && rhs->type == 'N') {
        out = std::make_unique<BinaryNode>(NodeKind::Add, 'N', std::move(out), std::move(rhs));
      } else if (is_text(*out) && is_text(*rhs)) {
        out = std::make_unique<BinaryNode>(NodeKind::Concat, 'C', std::move(out), std::move(rhs));
      } else {
        rc = kErrType;
      }
    }
    return rc;
  }

  int parse_unary(std::unique_ptr<Node>& out) {
    if (tok_.t == Tok::Minus) {
      if (++depth_ > kMaxDepth) return kErrExpr;
      advance();
      std::unique_ptr<Node> a;
      int rc = parse_unary(a);
      --depth_;
      if (rc) return rc;
      if (a->type != 'N') return kErrType;
      // constant_number accepts Const nodes only, so a negative literal is folded into one here;
      // otherwise -5 would not pass as a literal argument.
      if (a->kind == NodeKind::Const) {
        Value v;
        v.type = 'N';
        EvalEnv env;
        v.num = -a->eval(env).num;
        out = std::make_unique<ConstNode>(std::move(v));
      } else {
        out = std::make_unique<UnaryNode>(NodeKind::Neg, 'N', std::move(a));
      }
      return 0;
    }
    return parse_primary(out);
  }

  int parse_primary(std::unique_ptr<Node>& out) {
    switch (tok_.t) {
      case Tok::Number: {
        Value v;
        v.type = 'N';
        v.num = tok_.num;
        advance();
        out = std::make_unique<ConstNode>(std::move(v));
        return 0;
      }
      case Tok::String: {
        Value v;
        v.type = 'C';
        v.str = std::string(tok_.text);
        advance();
        out = std::make_unique<ConstNode>(std::move(v));
        // A raw pointer to a node the tree owns. Moving the unique_ptr keeps the node's address,
        // so the pointer holds as long as the tree lives, and set_text_literal can change the text
        // without a new compile.
        if (literals_) literals_->push_back(out.get());
        return 0;
      }
      case Tok::LParen: {
        advance();
        int rc = parse_or(out);
        if (rc) return rc;
        if (tok_.t != Tok::RParen) return kErrExpr;
        advance();
        return 0;
      }
      case Tok::Ident:
        return parse_name(out);
      default:
        return kErrExpr;
    }
  }

  int parse_name(std::unique_ptr<Node>& out) {
    // A view of the source, so it survives the advance. The next token decides the kind: an arrow
    // makes it an alias, a parenthesis a call, anything else a field. A field may therefore bear
    // the name of a function.
    std::string_view name = tok_.text;
    advance();
    if (tok_.t == Tok::Arrow) {
      advance();
      if (tok_.t != Tok::Ident) return kErrExpr;
      std::string_view field = tok_.text;
      advance();
      return binder_.field(name, field, out);
    }
    if (tok_.t != Tok::LParen) return binder_.field({}, name, out);
    advance();
    std::vector<std::unique_ptr<Node>> args;
    if (tok_.t != Tok::RParen) {
      for (;;) {
        if (args.size() >= 8) return kErrExpr;
        std::unique_ptr<Node> a;
        int rc = parse_or(a);
        if (rc) return rc;
        args.push_back(std::move(a));
        if (tok_.t == Tok::Comma) {
          advance();
          continue;
        }
        break;
      }
    }
    if (tok_.t != Tok::RParen) return kErrExpr;
    advance();
    return function(name, std::move(args), out);
  }

  // Sees single literals, not sums: 5 + 5 is an Add node and fails. eval is not const, hence the
  // cast, but on a ConstNode it changes nothing.
  static bool constant_number(const Node& n, double& v) {
    if (n.kind != NodeKind::Const || n.type != 'N') return false;
    EvalEnv env;
    v = const_cast<Node&>(n).eval(env).num;
    return true;
  }

  // Built-in names are tried first; any other goes to the binder as a calculation, which takes no
  // arguments. Wrong arguments to a built-in give kErrType, arguments to a calculation kErrExpr.
  int function(std::string_view name, std::vector<std::unique_ptr<Node>> args, std::unique_ptr<Node>& out) {
    auto text_arg = [&](std::size_t i) { return i < args.size() && is_text(*args[i]); };
    auto num_arg = [&](std::size_t i) { return i < args.size() && args[i]->type == 'N'; };
    if (equals_word(name, "UPPER")) {
      if (args.size() != 1 || !text_arg(0)) return kErrType;
      out = std::make_unique<UnaryNode>(NodeKind::Upper, 'C', std::move(args[0]));
      return 0;
    }
    if (equals_word(name, "TRIM") || equals_word(name, "RTRIM") || equals_word(name, "LTRIM")) {
      if (args.size() != 1 || !text_arg(0)) return kErrType;
      NodeKind k = equals_word(name, "LTRIM") ? NodeKind::LTrim : NodeKind::Trim;
      out = std::make_unique<UnaryNode>(k, 'C', std::move(args[0]));
      return 0;
    }
    if (equals_word(name, "VAL")) {
      if (args.size() != 1 || !(text_arg(0) || num_arg(0))) return kErrType;
      out = std::make_unique<UnaryNode>(NodeKind::Val, 'N', std::move(args[0]));
      return 0;
    }
    if (equals_word(name, "STR")) {
      if (args.empty() || args.size() > 3 || !num_arg(0)) return kErrType;
      // STR(N) alone means 10 characters and no decimals. Both settings must be literals because
      // the node's width is fixed at compile time.
      double len = 10, dec = 0;
      if (args.size() > 1 && !constant_number(*args[1], len)) return kErrType;
      if (args.size() > 2 && !constant_number(*args[2], dec)) return kErrType;
      if (!(len >= 1 && len <= 255) || !(dec >= 0 && dec <= 15)) return kErrType;
      out = std::make_unique<StrNode>(std::move(args[0]), int(len), int(dec));
      return 0;
    }
    if (equals_word(name, "SUBSTR")) {
      if (args.size() < 2 || args.size() > 3 || !text_arg(0) || !num_arg(1)) return kErrType;
      if (args.size() == 3 && !num_arg(2)) return kErrType;
      // The width is an upper bound: the source's, or a smaller literal length. SUBSTR(NAME, 1, 3)
      // on a width of 20 gives 3; with a computed length it stays 20. The start is not taken into
      // account.
      int w = args[0]->width;
      double len = 0;
      if (args.size() == 3 && constant_number(*args[2], len) && len >= 0 && len < w) w = int(len);
      std::unique_ptr<Node> l = args.size() == 3 ? std::move(args[2]) : nullptr;
      out = std::make_unique<SubstrNode>(std::move(args[0]), std::move(args[1]), std::move(l), w);
      return 0;
    }
    if (equals_word(name, "DELETED")) {
      if (!args.empty()) return kErrType;
      return binder_.deleted(out);
    }
    if (equals_word(name, "RECNO")) {
      if (!args.empty()) return kErrType;
      return binder_.recno(out);
    }
    if (!args.empty()) return kErrExpr;
    return binder_.calc(name, out);
  }

  Lexer lex_;
  Binder& binder_;
  std::vector<Node*>* literals_;
  Token tok_;
  int depth_ = 0;
};

}  // namespace

std::unique_ptr<Node> make_subject_field(const FieldLayout& f, int index) {
  return std::make_unique<SubjectFieldNode>(f, index);
}
// h must not be null here, unlike in make_deleted and make_recno, since eval dereferences it
// without a test.
std::unique_ptr<Node> make_handle_field(std::shared_ptr<Handle> h, const FieldLayout& f, int index) {
  return std::make_unique<HandleFieldNode>(std::move(h), f, index);
}
std::unique_ptr<Node> make_deleted(std::shared_ptr<Handle> h) { return std::make_unique<DeletedNode>(std::move(h)); }
std::unique_ptr<Node> make_recno(std::shared_ptr<Handle> h) { return std::make_unique<RecnoNode>(std::move(h)); }
std::unique_ptr<Node> make_call(std::shared_ptr<CalcState> calc) { return std::make_unique<CallNode>(std::move(calc)); }

// Compiles into root, which is empty after a failure. New literals are appended behind those
// already in the list.
int compile(std::string_view text, Binder& binder, std::unique_ptr<Node>& root, std::vector<Node*>* literals) {
  root.reset();
  if (text.size() > 64 * 1024) return kErrExpr;
  const std::size_t had = literals ? literals->size() : 0;
  Parser p(text, binder, literals);
  std::unique_ptr<Node> n;
  int rc = p.parse(n);
  if (rc) {
    // The nodes of a failed parse do not outlive this call, so the pointers added for them are
    // dropped; earlier entries stay.
    if (literals) literals->resize(had);
    return rc;
  }
  root = std::move(n);
  return 0;
}

// The cast is unchecked: pass only nodes that compile put into its literals list.
void set_text_literal(Node& literal, std::string_view text) { static_cast<ConstNode&>(literal).set_text(text); }

// Leans toward false: STR(5) has constant input, but Str is not among the kinds looked into, so it
// counts as varying. For those that are, all operands must be constant down the tree.
bool is_constant(const Node& n) {
  if (n.kind == NodeKind::Const) return true;
  if (n.kind == NodeKind::Concat || n.kind == NodeKind::Add || n.kind == NodeKind::Neg ||
      n.kind == NodeKind::Upper || n.kind == NodeKind::Trim || n.kind == NodeKind::LTrim) {
    for (const auto& k : n.kids)
      if (!is_constant(*k)) return false;
    return true;
  }
  return false;
}

}  // namespace qv::xbase::detail

// Resource scripts: a line-oriented format of statements (define, string, bitmap, rcdata) and blocks
// (dialog ... end, menu ... end), compiled into a module builder.
#include "script_compiler.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "text/strings.h"

namespace qv::resources::script {
namespace {

// A control's style expression is applied on top of this value, so "style not WS_VISIBLE" leaves
// 0x40000000.
constexpr DWORD kControlDefaultStyle = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE

// The kind records whether the text was quoted: "12" in quotes is a String and is not accepted
// where a number is expected. String text has its quotes removed and its escapes resolved.
struct Token {
  enum class Kind { Word, String, Bar };
  Kind kind;
  std::string text;
};

// ASCII letters, digits and underscore only. A leading digit is refused because value() tries a
// number before it looks up a name.
bool is_identifier(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Accepts an optional minus, then decimal or 0x digits, and gives nullopt unless the whole text is
// a number. "-0x10" is -16. A bare "0x" is too short for the prefix test and fails on the x.
std::optional<std::int64_t> parse_number(std::string_view s) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Short enough never to overflow.
  if (s.empty() || s.size() > (base == 16 ? 15u : 18u)) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // 15 hex digits stay below 2^60 and 18 decimal digits below 10^18, both well inside 63 bits.
    // Leading zeros count towards those limits.
    value = value * base + digit;
  }
  return negative ? -value : value;
}

// Splits one line into tokens. A # begins a comment only where a token could start; inside quotes
// or in the middle of a word it is ordinary text.
std::vector<Token> tokenize(std::string_view line, int line_no) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Lines are split at \n alone, so a script with CRLF endings leaves a \r here that must count
    // as blank.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '|') {
      tokens.push_back({Token::Kind::Bar, "|"});
      ++i;
    } else if (c == '"') {
      std::string text;
      ++i;
      for (;;) {
        // The scan has a single line to work on, so a string cannot continue on the next one.
        if (i >= line.size()) throw CompileError(line_no, "unterminated string");
        char d = line[i++];
        if (d == '"') break;
        if (d != '\\') {
          text.push_back(d);
          continue;
        }
        if (i >= line.size()) throw CompileError(line_no, "unterminated string");
        switch (line[i++]) {
          case 'n': text.push_back('\n'); break;
          case 't': text.push_back('\t'); break;
          case '"': text.push_back('"'); break;
          case '\\': text.push_back('\\'); break;
          // The switch has already moved i past the escape character, hence i - 1.
          default: throw CompileError(line_no, "unknown escape \\" + std::string(1, line[i - 1]));
        }
      }
      tokens.push_back({Token::Kind::String, std::move(text)});
    } else {
      std::size_t start = i;
      // A bar or quote ends a word without any space, so A|B gives three tokens.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '|' &&
             line[i] != '"') {
        ++i;
      }
      tokens.push_back({Token::Kind::Word, std::string(line.substr(start, i - start))});
    }
  }
  return tokens;
}

// The tokens of one line, consumed from the front.
class Args {
 public:
  Args(std::vector<Token> tokens, int line) : tokens_(std::move(tokens)), line_(line) {}

  int line() const { return line_; }
  bool done() const { return pos_ == tokens_.size(); }
  // Null at the end of the line, so callers must test it before use.
  const Token* peek() const { return done() ? nullptr : &tokens_[pos_]; }
  bool peek_word(std::string_view word) const {
    return !done() && tokens_[pos_].kind == Token::Kind::Word && tokens_[pos_].text == word;
  }
  // The returned reference stays valid while the Args lives: only pos_ moves, the tokens do not
  // change.
  const Token& next(const char* what) {
    if (done()) fail(std::string("missing ") + what);
    return tokens_[pos_++];
  }
  std::string next_string(const char* what) {
    const Token& t = next(what);
    if (t.kind != Token::Kind::String) fail(std::string("expected a quoted ") + what);
    return t.text;
  }
  void expect_end() {
    if (!done()) fail("unexpected '" + tokens_[pos_].text + "'");
  }
  // Being noreturn lets value() and class_field() end in a call to it without a return statement.
  [[noreturn]] void fail(const std::string& message) const { throw CompileError(line_, message); }

 private:
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int line_;
};

// Compiles in one pass. statement() handles a line, and the block functions pull their further
// lines through the same cursor, next_. Names must therefore be defined above their first use. The
// first fault throws CompileError, which abandons all that was built so far.
class Compiler {
 public:
  Compiler(std::string_view source, std::filesystem::path base_dir) : base_dir_(std::move(base_dir)) {
    std::size_t start = 0;
    // With <= the piece after a final newline is kept as an empty line, and an empty source gives
    // one empty line. next_line() skips both.
    while (start <= source.size()) {
      std::size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      lines_.push_back(source.substr(start, end - start));
      start = end + 1;
    }
  }

  ModuleBuilder run() {
    while (auto args = next_line()) statement(*args);
    // Moves the builder out of the object, so run() is for a single call.
    return std::move(builder_);
  }

 private:
  // The next line that holds tokens; nullopt at the end of the script.
  std::optional<Args> next_line() {
    while (next_ < lines_.size()) {
      // Incrementing first makes the number count from 1, as editors do, and leaves the line
      // itself at next_ - 1. Blank and comment lines are counted too, so reported numbers match
      // the script.
      int line_no = static_cast<int>(++next_);
      auto tokens = tokenize(lines_[next_ - 1], line_no);
      if (!tokens.empty()) return Args(std::move(tokens), line_no);
    }
    return std::nullopt;
  }

  // Inside a block the end of the script is an error, reported at the opening line because that is
  // where the missing end belongs.
  Args block_line(int opened_at, const char* block) {
    auto args = next_line();
    if (!args) throw CompileError(opened_at, std::string(block) + " without end");
    return std::move(*args);
  }

  std::string keyword(Args& args) {
    const Token& t = args.next("statement");
    if (t.kind != Token::Kind::Word) args.fail("expected a statement, found \"" + t.text + "\"");
    return t.text;
  }

  // One-line statements call expect_end() before they touch the builder, so a line with something
  // left over adds nothing.
  void statement(Args& args) {
    std::string word = keyword(args);
    if (word == "define") {
      define(args);
    } else if (word == "string") {
      UINT id = static_cast<UINT>(ranged(args, value(args, "string id"), 0, 0xFFFF, "string id"));
      std::u16string text = utf16(args, args.next_string("text"));
      args.expect_end();
      // The builder throws on a repeated string id; guarded() attaches this line's number.
      guarded(args, [&] { builder_.add_string(id, text); });
    } else if (word == "bitmap") {
      ResourceId name = resource_id(args);
      std::vector<std::uint8_t> bytes = read_file(args, args.next_string("file name"));
      args.expect_end();
      guarded(args, [&] { builder_.add_bitmap(name, bytes); });
    } else if (word == "rcdata") {
      ResourceId name = resource_id(args);
      std::vector<std::uint8_t> bytes = data(args);
      args.expect_end();
      guarded(args, [&] { builder_.add_rcdata(name, bytes); });
    } else if (word == "dialog") {
      dialog(args);
    } else if (word == "menu") {
      menu(args);
    } else if (word == "icon") {
      ResourceId name = resource_id(args);
      std::vector<std::uint8_t> bytes = read_file(args, args.next_string("file name"));
      args.expect_end();
      guarded(args, [&] { builder_.add_icon(name, bytes); });
    } else if (word == "accelerators") {
      accelerators(args);
    } else {
      args.fail("unknown statement '" + word + "'");
    }
  }

  // accelerators <id>, then lines "key <key> <command> [VIRTKEY|ASCII|SHIFT|CONTROL|ALT|NOINVERT]...",
  // then end. A key is a quoted character ("P"; "^P" for Ctrl+P as a character), or a number or
  // name (VK_F1) of a virtual key or character code. With VIRTKEY a quoted letter names its key.
  void accelerators(Args& header) {
    ResourceId name = resource_id(header);
    header.expect_end();
    std::vector<Accelerator> table;
    for (;;) {
      Args args = block_line(header.line(), "accelerators");
      std::string word = keyword(args);
      if (word == "end") {
        args.expect_end();
        // Reported at the header, since the end line itself is not at fault.
        if (table.empty()) header.fail("empty accelerators");
        break;
      }
      if (word != "key") args.fail("unknown accelerators statement '" + word + "'");
      Accelerator a;
      std::string quoted;
      const Token* t = args.peek();
      if (t && t->kind == Token::Kind::String) {
        quoted = args.next_string("key");
        // A lone "^" has length 1 and stands for the caret itself. A non-ASCII character takes
        // several UTF-8 bytes and is refused by the length check.
        const bool control = quoted.size() == 2 && quoted[0] == '^';
        if (quoted.size() != 1 && !control) args.fail("a quoted key is one character, or ^ and one");
        // Keeping the low five bits turns a letter into its control character: 'P' is 0x50, giving
        // 0x10.
        a.key = control ? static_cast<WORD>(std::toupper(static_cast<unsigned char>(quoted[1])) & 0x1F)
                        : static_cast<unsigned char>(quoted[0]);
      } else {
        a.key = static_cast<WORD>(ranged(args, value(args, "key"), 0, 0xFFFF, "key"));
      }
      a.command = static_cast<WORD>(ranged(args, value(args, "command id"), 0, 0xFFFF, "command id"));
      // ASCII sets no bit, as a key without VIRTKEY is already a character. It is remembered only
      // to catch a line that asks for both.
      bool ascii = false;
      while (!args.done()) {
        const std::string flag = keyword(args);
        if (flag == "VIRTKEY") a.flags |= 0x01;
        else if (flag == "ASCII") ascii = true;
        else if (flag == "NOINVERT") a.flags |= 0x02;
        else if (flag == "SHIFT") a.flags |= 0x04;
        else if (flag == "CONTROL") a.flags |= 0x08;
        else if (flag == "ALT") a.flags |= 0x10;
        else args.fail("unknown accelerator flag '" + flag + "'");
      }
      if (ascii && (a.flags & 0x01)) args.fail("a key is VIRTKEY or ASCII, not both");
      // ALT is the one modifier a character key may carry.
      if (!(a.flags & 0x01) && (a.flags & (0x04 | 0x08))) args.fail("SHIFT and CONTROL need VIRTKEY");
      if ((a.flags & 0x01) && quoted.size() == 2) args.fail("^ keys are characters, not VIRTKEY");
      // Virtual key codes of letters equal their capitals, so "a" (0x61) becomes 0x41. This waits
      // until the flags are read, because VIRTKEY comes after the key.
      if ((a.flags & 0x01) && quoted.size() == 1) a.key = static_cast<WORD>(std::toupper(a.key));
      table.push_back(a);
    }
    guarded(header, [&] { builder_.add_accelerators(name, table); });
  }

  void define(Args& args) {
    const Token& name = args.next("name");
    if (name.kind != Token::Kind::Word || !is_identifier(name.text)) args.fail("expected a name to define");
    // Covers built-in names as well, so a script cannot change what WS_CHILD means.
    if (defines_.count(name.text) || builtin_name(name.text)) args.fail("'" + name.text + "' is already defined");
    // The value is resolved to a number now and stored only afterwards, so a name used in its own
    // definition is still unknown.
    std::int64_t v = value(args, "value");
    args.expect_end();
    defines_[name.text] = v;
  }

  // A number, or a name from a define or the built-in table.
  std::int64_t value(Args& args, const char* what) {
    const Token& t = args.next(what);
    if (t.kind != Token::Kind::Word) args.fail(std::string("expected a number for ") + what);
    // Numbers come first, then the script's own names, then the built-in ones. define() keeps the
    // last two from overlapping.
    if (auto n = parse_number(t.text)) return *n;
    if (auto it = defines_.find(t.text); it != defines_.end()) return it->second;
    if (auto b = builtin_name(t.text)) return *b;
    args.fail("unknown name '" + t.text + "'");
  }

  // Checks the 64-bit value before the caller narrows it. Without this a control id of 70000 would
  // quietly become 4464 in 16 bits. Both bounds are allowed values.
  static std::int64_t ranged(const Args& args, std::int64_t v, std::int64_t lo, std::int64_t hi, const char* what) {
    if (v < lo || v > hi) args.fail(std::string(what) + " out of range: " + std::to_string(v));
    return v;
  }

  // term ('|' term)*, each term a value or "not" and a value; applied to `base` from left to right.
  DWORD expression(Args& args, DWORD base, const char* what) {
    DWORD result = base;
    for (;;) {
      // "not" applies to the next term only. From the control default 0x50000000, "not WS_VISIBLE
      // | WS_TABSTOP" first gives 0x40000000, then 0x40010000.
      bool clear = args.peek_word("not");
      if (clear) args.next("not");
      // Negative values are allowed for masks: -1 becomes 0xFFFFFFFF.
      auto bits = static_cast<DWORD>(ranged(args, value(args, what), INT32_MIN, UINT32_MAX, what));
      result = clear ? (result & ~bits) : (result | bits);
      const Token* t = args.peek();
      if (!t || t->kind != Token::Kind::Bar) return result;
      args.next("|");
    }
  }

  // An ordinal (number or defined name) or a quoted name.
  ResourceId resource_id(Args& args) {
    // Quoting decides the kind: 300 is an ordinal, "300" a name. Ordinal 0 is refused.
    const Token* t = args.peek();
    if (t && t->kind == Token::Kind::String) {
      std::u16string name = utf16(args, args.next_string("name"));
      if (name.empty()) args.fail("empty resource name");
      return ResourceId(std::move(name));
    }
    return ResourceId(static_cast<WORD>(ranged(args, value(args, "resource id"), 1, 0xFFFF, "resource id")));
  }

  // hex "00 1f ..." or text "..." (the UTF-8 bytes).
  std::vector<std::uint8_t> data(Args& args) {
    const Token& kind = args.next("hex or text");
    std::string body = args.next_string("data");
    if (kind.text == "text") return {body.begin(), body.end()};
    if (kind.text != "hex") args.fail("expected hex or text");
    std::vector<std::uint8_t> out;
    // Holds the first digit of a byte, or -1 when none is waiting. For "1f" it is 1, and the byte
    // becomes 1 * 16 + 15 = 31.
    int pending = -1;
    for (char c : body) {
      if (c == ' ' || c == '\t') {
        // A blank may separate bytes but not the two digits of one, so "a b" is refused.
        if (pending >= 0) args.fail("hex bytes take two digits");
        continue;
      }
      // Adding the prefix lets parse_number() judge a single hex digit in either case.
      auto digit = parse_number(std::string("0x") + c);
      if (!digit) args.fail("bad hex digit '" + std::string(1, c) + "'");
      if (pending < 0) {
        pending = static_cast<int>(*digit);
      } else {
        out.push_back(static_cast<std::uint8_t>(pending * 16 + *digit));
        pending = -1;
      }
    }
    if (pending >= 0) args.fail("hex bytes take two digits");
    return out;
  }

  std::u16string utf16(const Args& args, const std::string& utf8) {
    // MultiByteToWideChar fails on a length of 0, which would report empty text as invalid UTF-8.
    if (utf8.empty()) return {};
    if (utf8.size() > 0x7FFFFFFF) args.fail("text too long");
    const int length = static_cast<int>(utf8.size());
    // The first call only measures, the second fills the buffer. Passing the length explicitly
    // keeps a terminator out of the result.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (units <= 0) args.fail("text is not valid UTF-8");
    std::u16string out(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), units);
    return out;
  }

  std::vector<std::uint8_t> read_file(const Args& args, const std::string& name) {
    // Names are relative to base_dir_, which rescomp sets to the script's own directory. An
    // absolute name replaces it.
    std::filesystem::path path = base_dir_ / name;
    std::ifstream in(path, std::ios::binary);
    if (!in) args.fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Runs a builder call, turning its refusal into an error at this line.
  template <typename F>
  void guarded(const Args& args, F&& f) {
    try {
      f();
    } catch (const std::invalid_argument& e) {
      args.fail(e.what());
    }
  }

  SHORT coord(Args& args, const char* what) {
    return static_cast<SHORT>(ranged(args, value(args, what), INT16_MIN, INT16_MAX, what));
  }

  NameOrOrdinal class_field(Args& args) {
    const Token& t = args.next("class");
    // Predefined class names are tried before the kind of token, so BUTTON gives the ordinal with
    // or without quotes. Other names need quotes, and names from define are not looked up here.
    if (auto ordinal = predefined_class_ordinal(t.text)) return NameOrOrdinal::of(*ordinal);
    if (t.kind == Token::Kind::String) return NameOrOrdinal::of(utf16(args, t.text));
    if (auto n = parse_number(t.text)) return NameOrOrdinal::of(static_cast<WORD>(ranged(args, *n, 1, 0xFFFF, "class")));
    args.fail("unknown class '" + t.text + "' (quote a class name)");
  }

  // Gathers the whole block into one template and adds it at the end. Controls keep the order of
  // the script; other statements replace an earlier one of the same kind.
  void dialog(Args& header) {
    DialogTemplate d;
    ResourceId name = resource_id(header);
    d.x = coord(header, "x");
    d.y = coord(header, "y");
    d.cx = coord(header, "cx");
    d.cy = coord(header, "cy");
    // Has to be known before the body is read, because help ids, the extra font fields and the
    // range of control ids depend on it.
    if (header.peek_word("extended")) {
      header.next("extended");
      d.extended = true;
    }
    header.expect_end();

    for (;;) {
      Args args = block_line(header.line(), "dialog");
      std::string word = keyword(args);
      if (word == "end") {
        args.expect_end();
        break;
      } else if (word == "style") {
        d.style = expression(args, 0, "style");
      } else if (word == "exstyle") {
        d.exstyle = expression(args, 0, "exstyle");
      } else if (word == "helpid") {
        if (!d.extended) args.fail("helpid needs an extended dialog");
        d.help_id = static_cast<DWORD>(ranged(args, value(args, "help id"), 0, UINT32_MAX, "help id"));
      } else if (word == "caption") {
        d.title = utf16(args, args.next_string("caption"));
      } else if (word == "font") {
        DialogFont font;
        font.point_size = static_cast<WORD>(ranged(args, value(args, "point size"), 0, 0xFFFF, "point size"));
        font.face = utf16(args, args.next_string("face name"));
        // Weight, italic and charset come together or not at all: once one is present, a missing
        // one is an error.
        if (!args.done()) {
          if (!d.extended) args.fail("weight, italic and charset need an extended dialog");
          font.weight = static_cast<WORD>(ranged(args, value(args, "weight"), 0, 1000, "weight"));
          font.italic = ranged(args, value(args, "italic"), 0, 1, "italic") != 0;
          font.charset = static_cast<BYTE>(ranged(args, value(args, "charset"), 0, 255, "charset"));
        }
        d.font = std::move(font);
      } else if (word == "menu") {
        ResourceId menu = resource_id(args);
        d.menu = menu.is_name() ? NameOrOrdinal::of(menu.name()) : NameOrOrdinal::of(menu.ordinal());
      } else if (word == "class") {
        const Token* t = args.peek();
        if (t && t->kind == Token::Kind::String) {
          d.window_class = NameOrOrdinal::of(utf16(args, args.next_string("class")));
        } else {
          d.window_class = NameOrOrdinal::of(static_cast<WORD>(ranged(args, value(args, "class"), 1, 0xFFFF, "class")));
        }
      } else if (word == "control") {
        d.items.push_back(control(args, d.extended));
      } else {
        args.fail("unknown dialog statement '" + word + "'");
      }
      // Checks the line for all statements but end, which leaves the loop earlier.
      args.expect_end();
    }
    // Done after the loop because a style line replaces the whole style and may follow the font
    // line. If the bit is still set without a font, the script asked for it by name.
    if (d.font) d.style |= kDialogSetFont;
    if ((d.style & kDialogSetFont) && !d.font) header.fail("DS_SETFONT without a font statement");
    guarded(header, [&] { builder_.add_dialog(name, d); });
  }

  DialogItem control(Args& args, bool extended) {
    DialogItem item;
    item.window_class = class_field(args);
    std::int64_t id = value(args, "control id");
    ranged(args, id, -1, extended ? INT64_C(0xFFFFFFFF) : 0xFFFF, "control id");
    // -1 means all bits set in the width the layout has: 0xFFFF in a plain dialog, 0xFFFFFFFF in
    // an extended one.
    item.id = id == -1 ? (extended ? 0xFFFFFFFFu : 0xFFFFu) : static_cast<DWORD>(id);
    const Token* t = args.peek();
    if (t && t->kind == Token::Kind::String) {
      item.title = NameOrOrdinal::of(utf16(args, args.next_string("text")));
    } else {
      item.title = NameOrOrdinal::of(static_cast<WORD>(ranged(args, value(args, "text"), 0, 0xFFFF, "text ordinal")));
    }
    item.x = coord(args, "x");
    item.y = coord(args, "y");
    item.cx = coord(args, "cx");
    item.cy = coord(args, "cy");
    // Kept when the line has no style option.
    item.style = kControlDefaultStyle;
    while (!args.done()) {
      std::string option = keyword(args);
      if (option == "style") {
        // Starts again from the default, so a second style option replaces the first instead of
        // adding to it.
        item.style = expression(args, kControlDefaultStyle, "style");
      } else if (option == "exstyle") {
        item.exstyle = expression(args, 0, "exstyle");
      } else if (option == "helpid") {
        if (!extended) args.fail("helpid needs an extended dialog");
        item.help_id = static_cast<DWORD>(ranged(args, value(args, "help id"), 0, UINT32_MAX, "help id"));
      } else if (option == "data") {
        std::vector<std::uint8_t> bytes = data(args);
        if (bytes.size() > 0xFFFF) args.fail("creation data longer than 65535 bytes");
        item.creation_data = std::move(bytes);
      } else {
        args.fail("unknown control option '" + option + "'");
      }
    }
    return item;
  }

  void menu(Args& header) {
    ResourceId name = resource_id(header);
    header.expect_end();
    MenuTemplate m;
    menu_level(header, 0, m.items);
    guarded(header, [&] { builder_.add_menu(name, m); });
  }

  // Reads items up to the "end" that closes the level opened at `opened`.
  void menu_level(const Args& opened, int depth, std::vector<MenuItem>& items) {
    // Depth 0 is the menu itself, so exactly kMaxMenuDepth nested popups pass. The check also
    // bounds the recursion.
    if (depth > kMaxMenuDepth) opened.fail("popups nested too deep");
    for (;;) {
      Args args = block_line(opened.line(), depth == 0 ? "menu" : "popup");
      std::string word = keyword(args);
      if (word == "end") {
        args.expect_end();
        // The end flag sits on the last item of a level, so a level without items could not be
        // stored.
        if (items.empty()) opened.fail(depth == 0 ? "empty menu" : "empty popup");
        return;
      }
      if (word == "separator") {
        items.push_back(MenuItem::separator());
      } else if (word == "item") {
        std::u16string text = utf16(args, args.next_string("text"));
        WORD id = static_cast<WORD>(ranged(args, value(args, "command id"), 0, 0xFFFF, "command id"));
        items.push_back(MenuItem::command(std::move(text), id, menu_flags(args)));
      } else if (word == "popup") {
        std::u16string text = utf16(args, args.next_string("text"));
        MenuItem popup = MenuItem::submenu(std::move(text), {}, menu_flags(args));
        // Consumes lines through the matching end. As the cursor is shared, the next block_line()
        // here returns the line after it. The popup is filled before it is moved into the list.
        menu_level(args, depth + 1, popup.items);
        items.push_back(std::move(popup));
        continue;
      } else {
        args.fail("unknown menu statement '" + word + "'");
      }
      args.expect_end();
    }
  }

  WORD menu_flags(Args& args) {
    if (args.done()) return 0;
    DWORD flags = expression(args, 0, "flags");
    // The popup and end bits follow from the structure and are set when the menu is written. A
    // negative value also fails here, since it becomes larger than 0xFFFF.
    if (flags > 0xFFFF || (flags & (kMenuPopup | kMenuEnd))) args.fail("invalid menu flags");
    args.expect_end();
    return static_cast<WORD>(flags);
  }

  std::filesystem::path base_dir_;
  // Views into the caller's source, which must outlive the compiler.
  std::vector<std::string_view> lines_;
  // Index of the next line to read, and so also the number of the line read last.
  std::size_t next_ = 0;
  std::map<std::string, std::int64_t> defines_;
  ModuleBuilder builder_;
};

}  // namespace

ModuleBuilder compile_script(std::string_view source, const std::filesystem::path& base_dir) {
  // The compiler lives only for this expression, so the source need not outlive the call.
  return Compiler(source, base_dir).run();
}

}  // namespace qv::resources::script

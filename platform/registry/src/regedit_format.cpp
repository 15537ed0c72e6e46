// Reading and writing hive files in REGEDIT4 text (the format is described in regedit_format.h).
#include "regedit_format.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

#include "registry/registry.h"
#include "text/codepage.h"

namespace qv::registry {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kHeadMark = "; hive written whole: its last line is \"; end of hive\"";
constexpr std::string_view kEndMark = "; end of hive";
constexpr size_t kLineWidth = 80;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to max_digits hex digits and nothing else.
std::optional<DWORD> parse_hex_number(std::string_view s, size_t max_digits) {
  if (s.empty() || s.size() > max_digits) return std::nullopt;
  DWORD n = 0;
  for (char c : s) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    n = (n << 4) | static_cast<DWORD>(d);
  }
  return n;
}

// Comma-separated bytes; an empty list is no bytes, and one trailing comma is tolerated.
std::optional<std::string> parse_hex_list(std::string_view s) {
  std::string bytes;
  s = trim(s);
  while (!s.empty()) {
    const size_t comma = s.find(',');
    const std::string_view token = trim(s.substr(0, comma));
    const auto b = parse_hex_number(token, 2);
    if (!b) return std::nullopt;
    bytes.push_back(static_cast<char>(*b));
    if (comma == std::string_view::npos) break;
    s = trim(s.substr(comma + 1));
  }
  return bytes;
}

// Reads a quoted text starting at s[0] == '"' and moves s past the closing quote.
std::optional<std::string> read_quoted(std::string_view& s) {
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
    out.push_back(s[i]);
  }
  return std::nullopt;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && qv::text::equals_nocase(s.substr(0, prefix.size()), prefix);
}

void append_quoted(std::string& out, std::string_view s);

class Parser {
 public:
  Parser(std::string_view text, std::string_view root_name, bool continues)
      : text_(text), root_name_(root_name), continues_(continues) {}

  ParsedHive run() {
    std::string_view line;
    bool first = !continues_;
    while (next_line(line)) {
      const std::string_view t = trim(line);
      if (!t.empty() && t.front() == ';') {
        if (t == kHeadMark && !in_body_) marked_ = true;
        else if (t == kEndMark && marked_) ended_ = true;
        else if (!in_body_ && !marked_ && pos_ > text_.size() && kHeadMark.starts_with(t))
          mark(line_, "cut short inside its head mark");  // the last line, without its line end
        else if (swallows_its_value(t)) {
          ++result_.skipped_lines;
          mark(line_, "a comment runs on into the value it shows (a damaged line end)");
        }
        continue;
      }
      if (t.empty()) continue;
      if (first) {
        first = false;
        if (t == kHeader) {
          headed_ = true;
          continue;
        }
      }
      in_body_ = true;
      if (t.front() == '[') {
        open_section(t);
      } else if (t.front() == '"' || t.front() == '@') {
        const size_t start = line_;
        problem_ = "malformed value";
        if (!read_value(t)) {
          ++result_.skipped_lines;
          mark(start, problem_);
        } else if (pos_ > text_.size()) {
          mark(start, "value line cut short (no line end)");
        }
      } else {
        ++result_.skipped_lines;
        mark(line_, "not a section, value or comment");
      }
    }
    // Every line may parse and still the file was cut at a line end: the writer's marks tell.
    if (marked_ && !ended_) mark(line_ + 1, "cut short: the end mark \"; end of hive\" that its head promises is missing");
    // The header and nothing after it but blanks and comments: every writer puts its head mark
    // or its first section next, so the file was cut there. Read as an empty hive, it would be
    // written over with what the program sets next. (Made by hand, it held nothing to lose.)
    if (headed_ && !marked_ && !in_body_)
      mark(line_ + 1, "cut short after its header: neither the head mark nor a section follows");
    return std::move(result_);
  }

 private:
  bool next_line(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    pos_ = stop + 1;
    ++line_;
    return true;
  }

  // A text value's comment line, "; <name> (<type>[, no NUL]): <text>", that holds the value's own
  // line after its text: the line end between the two was damaged, and the value would be read
  // as part of the comment and lost without a word.
  static bool swallows_its_value(std::string_view t) {
    if (t.substr(0, 2) != "; ") return false;
    for (const std::string_view label : {"REG_SZ", "REG_EXPAND_SZ", "REG_MULTI_SZ"}) {
      for (const std::string_view tail : {"): ", ", no NUL): "}) {
        const std::string form = " (" + std::string(label) + std::string(tail);
        const size_t at = t.find(form, 2);
        if (at == std::string_view::npos) continue;
        const std::string_view name = t.substr(2, at - 2);
        // "@" is the default value's, and also a value's named so.
        std::string quoted;
        append_quoted(quoted, name);  // as the value's own line spells it
        quoted += "=hex(";
        if (t.find(quoted, at + form.size()) != std::string_view::npos) return true;
        if (name == "@" && t.find("@=hex(", at + form.size()) != std::string_view::npos) return true;
      }
    }
    return false;
  }

  void mark(size_t line, const char* problem) {
    if (result_.first_bad_line) return;
    result_.first_bad_line = line;
    result_.problem = problem;
  }

  // The next line when it continues a hex list (starts with a hex digit after its blanks).
  bool next_continuation(std::string_view& line) {
    const size_t saved = pos_, saved_line = line_;
    std::string_view candidate;
    if (next_line(candidate)) {
      candidate = trim(candidate);
      if (!candidate.empty() && hex_digit(candidate.front()) >= 0) {
        line = candidate;
        return true;
      }
    }
    pos_ = saved;
    line_ = saved_line;
    return false;
  }

  void open_section(std::string_view t) {
    current_ = nullptr;
    foreign_ = false;
    if (t.size() < 2 || t.back() != ']') {
      ++result_.skipped_lines;
      mark(line_, "malformed section header");
      return;
    }
    std::string_view path = t.substr(1, t.size() - 2);
    const size_t cut = path.find('\\');
    if (!qv::text::equals_nocase(path.substr(0, cut), root_name_)) {
      foreign_ = true;  // another root's section: its values are read and dropped
      mark(line_, "section of another root");
      return;
    }
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    const auto parts = split_key_path(path);
    if (!parts || !path_within_limits(*parts)) {
      ++result_.skipped_lines;
      mark(line_, "key path beyond the limits");
      return;
    }
    Key* k = &result_.root;
    std::string folded;
    for (const std::string& part : *parts) {
      k = &k->ensure_subkey(part);
      folded += qv::text::to_upper(part);
      folded.push_back('\\');
    }
    current_ = k;
    values_here_.clear();
    // The writer gives each key one section: in a hive it wrote, a key's second section is a
    // name damaged into another's, whose values would join and overwrite that key's.
    if (marked_ && !continues_ && !sections_seen_.insert(std::move(folded)).second)
      mark(line_, "a key's section stands twice (a hive written whole holds each key once)");
  }

  bool read_value(std::string_view t) {
    std::string name;
    if (t.front() == '@') {
      t.remove_prefix(1);
    } else {
      auto quoted = read_quoted(t);
      if (!quoted) return false;
      name = std::move(*quoted);
    }
    t = trim(t);
    if (t.empty() || t.front() != '=') return false;
    t = trim(t.substr(1));

    DWORD type = 0;
    std::string data;
    if (!t.empty() && t.front() == '"') {
      auto text = read_quoted(t);
      if (!text || !trim(t).empty()) return false;
      type = REG_SZ;
      data = std::move(*text);
      data.push_back('\0');
    } else if (starts_with_nocase(t, "dword:")) {
      const auto n = parse_hex_number(trim(t.substr(6)), 8);
      if (!n) return false;
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((*n >> (8 * i)) & 0xff));
    } else if (starts_with_nocase(t, "hex")) {
      t.remove_prefix(3);
      type = REG_BINARY;
      if (!t.empty() && t.front() == '(') {
        const size_t close = t.find(')');
        if (close == std::string_view::npos) return false;
        const auto n = parse_hex_number(t.substr(1, close - 1), 8);
        if (!n) return false;
        type = *n;
        t.remove_prefix(close + 1);
      }
      if (t.empty() || t.front() != ':') return false;
      std::string list(t.substr(1));
      std::string_view more;
      while (!list.empty() && list.back() == '\\') {
        list.pop_back();
        if (!next_continuation(more)) return false;
        list.append(more);
      }
      auto bytes = parse_hex_list(list);
      if (!bytes) return false;
      data = std::move(*bytes);
    } else {
      return false;
    }
    if (!current_) {
      problem_ = "value outside a section";
      return foreign_;
    }
    if (!valid_value_name(name)) {
      problem_ = "value name beyond the limits";
      return false;
    }
    // Likewise a value's second line in one section of a hive the writer made: one name was
    // damaged into the other's, and the first value would be lost.
    if (marked_ && !continues_ && !values_here_.insert(qv::text::to_upper(name)).second) {
      problem_ = "a value stands twice in its section (a hive written whole holds each value once)";
      return false;
    }
    current_->set_value(name, type, std::move(data));
    return true;
  }

  std::string_view text_;
  std::string_view root_name_;
  bool continues_ = false;
  size_t pos_ = 0;
  size_t line_ = 0;  // of the line last read
  const char* problem_ = nullptr;
  Key* current_ = nullptr;
  bool foreign_ = false;
  bool in_body_ = false;  // past the header and the comments before the first section
  bool headed_ = false;   // the file opened with the header
  bool marked_ = false;   // the head mark stood before the body
  bool ended_ = false;    // the end mark followed it
  std::set<std::string> sections_seen_;  // upper-cased key paths, in a marked hive
  std::set<std::string> values_here_;    // upper-cased value names of the current section
  ParsedHive result_;
};

void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  // Runs without a character to escape go in whole.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' && s[i] != '"') continue;
    out.append(s.data() + run, i - run);
    const char escaped[2] = {'\\', s[i]};
    out.append(escaped, 2);
    run = i + 1;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

bool quotable(const Value& v) {
  if (v.type != REG_SZ || v.data.empty() || v.data.back() != '\0') return false;
  const std::string_view text(v.data.data(), v.data.size() - 1);
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

const char* text_type_label(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    default: return nullptr;
  }
}

void append_comment(std::string& out, const Value& v, const char* label) {
  std::string_view text = v.data;
  const bool terminated = !text.empty() && text.back() == '\0';
  if (terminated) text.remove_suffix(1);
  out += "; ";
  out += v.name.empty() ? std::string("@") : v.name;
  out += " (";
  out += label;
  out += terminated ? "): " : ", no NUL): ";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\0') out += "\\0";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\n');
}

void append_hex(std::string& out, size_t column, std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool last = i + 1 == bytes.size();
    const size_t width = last ? 2 : 3;
    if (column > 2 && column + width + 1 > kLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
    if (!last) out.push_back(',');
    column += width;
  }
}

void append_value(std::string& out, const Value& v) {
  auto start_line = [&]() {
    if (v.name.empty()) out.push_back('@');
    else append_quoted(out, v.name);
    out.push_back('=');
  };
  if (quotable(v)) {
    start_line();
    append_quoted(out, std::string_view(v.data.data(), v.data.size() - 1));
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    start_line();
    DWORD n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
    char text[15] = "dword:";
    for (int i = 0; i < 8; ++i) text[6 + i] = "0123456789abcdef"[(n >> (28 - 4 * i)) & 0xf];
    out.append(text, 14);
  } else {
    if (const char* label = text_type_label(v.type)) append_comment(out, v, label);
    const size_t hex_line_start = out.size();
    start_line();
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
      out += buf;
    }
    append_hex(out, out.size() - hex_line_start, v.data);
  }
  out.push_back('\n');
}

void append_key(std::string& out, const Key& k, std::string& path, bool is_root) {
  if (!is_root || !k.values.empty()) {
    out.push_back('[');
    out += path;
    out += "]\n";
    for (const Value& v : k.values) append_value(out, v);
    out.push_back('\n');
  }
  for (const Key& sub : k.subkeys) {
    const size_t mark = path.size();
    path.push_back('\\');
    path += sub.name;
    append_key(out, sub, path, false);
    path.resize(mark);
  }
}

}  // namespace

ParsedHive parse_hive(std::string_view text, std::string_view root_name, bool continues) {
  return Parser(text, root_name, continues).run();
}

std::string write_hive(const Key& root, std::string_view root_name) {
  std::string out(kHeader);
  out += "\n";
  out += kHeadMark;
  out += "\n\n";
  std::string path(root_name);
  append_key(out, root, path, true);
  out += kEndMark;
  out += "\n";
  return out;
}

std::string write_value_record(std::span<const std::string> path, const Value& v, std::string_view root_name) {
  std::string out = "[";
  out += root_name;
  for (const std::string& part : path) {
    out.push_back('\\');
    out += part;
  }
  out += "]\n";
  append_value(out, v);
  out.push_back('\n');
  return out;
}

}  // namespace qv::registry

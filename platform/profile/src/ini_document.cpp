// The INI line model: parsing, lookups and the edits that keep every untouched line.
#include <cstdint>
#include <unordered_set>

#include "profile/ini_file.h"
#include "text/codepage.h"

namespace qv::profile {
namespace {

// '\n' is left out because parse splits lines there. A stray CR inside a line's text counts as a
// blank.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view trim(std::string_view s) {
  size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Strips one pair only, and the size check keeps a lone quote as it is.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Only the asked name is trimmed here; classify has already trimmed the stored one.
bool same_name(std::string_view stored, std::string_view asked) {
  return qv::text::equals_nocase(stored, trim(asked));
}

// "name=value" into its halves; without '=' the whole entry is the name.
std::pair<std::string_view, std::string_view> split_entry(std::string_view entry) {
  size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return {entry, {}};
  return {entry.substr(0, eq), entry.substr(eq + 1)};
}

// A lone CR counts too, although parse ends lines only at LF.
bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Collects names in order, each once whatever its case.
class UniqueNames {
 public:
  // Duplicates are found by the upper-cased name, but the first spelling is the one kept. The
  // result tells section_entries whether to emit the line.
  bool add(std::string_view name) {
    if (!seen_.insert(qv::text::to_upper(name)).second) return false;
    names_.emplace_back(name);
    return true;
  }
  // Moves the list out, so call it last.
  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;
};

}  // namespace

IniDocument::Line IniDocument::classify(std::string text, std::string eol) {
  Line line;
  line.text = std::move(text);
  line.eol = std::move(eol);
  // t points into line.text, so the text must be moved into its final place first.
  std::string_view t = trim(line.text);
  // Tested before the other kinds, so a header or key line holding a NUL stays kOther and its
  // bytes are still written back.
  if (line.text.find('\0') != std::string::npos) {
    line.kind = Kind::kOther;
  } else if (t.empty()) {
    line.kind = Kind::kBlank;
  } else if (t.front() == ';') {
    line.kind = Kind::kComment;
  } else if (t.front() == '[') {
    line.kind = Kind::kSection;
    std::string_view body = t.substr(1);
    // Without a ']' find gives npos and substr takes the rest of the line. "[ a ] x" gives "a".
    line.name = std::string(trim(body.substr(0, body.find(']'))));
  } else if (size_t eq = t.find('='); eq != std::string_view::npos && !trim(t.substr(0, eq)).empty()) {
    line.kind = Kind::kKey;
    line.name = std::string(trim(t.substr(0, eq)));
    line.value = std::string(trim(t.substr(eq + 1)));
  }
  return line;
}

IniDocument IniDocument::parse(std::string_view bytes) {
  IniDocument doc;
  bool eol_known = false;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t nl = bytes.find('\n', pos);
    std::string_view text = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    std::string eol;
    if (nl != std::string_view::npos) {
      // Only one CR joins the ending. With "\r\r\n" the other stays in the text, so serialize
      // gives back the same bytes.
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        eol = "\r\n";
      } else {
        eol = "\n";
      }
      if (!eol_known) {
        doc.eol_ = eol;
        eol_known = true;
      }
    }
    doc.lines_.push_back(classify(std::string(text), std::move(eol)));
    // Text ending in a newline makes no extra empty line: "a=1\n" is one line.
    pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
  }
  return doc;
}

std::string IniDocument::serialize() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

// Gives index ranges in file order that do not overlap. They hold only until a line is inserted or
// erased, so edits must allow for the shift.
std::vector<IniDocument::Range> IniDocument::sections(std::string_view name) const {
  std::vector<Range> found;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Kind::kSection || !same_name(lines_[i].name, name)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].kind != Kind::kSection) ++end;
    found.push_back({i, end});
  }
  return found;
}

// A key missing from the first section of that name is still looked for in later ones.
std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
  for (const Range& r : sections(section))
    for (size_t i = r.header + 1; i < r.end; ++i)
      if (lines_[i].kind == Kind::kKey && same_name(lines_[i].name, key))
        return std::string(unquote(lines_[i].value));
  return std::nullopt;
}

std::vector<std::string> IniDocument::section_names() const {
  UniqueNames names;
  for (const Line& line : lines_)
    if (line.kind == Kind::kSection && !line.name.empty()) names.add(line.name);
  return names.take();
}

std::vector<std::string> IniDocument::key_names(std::string_view section) const {
  UniqueNames names;
  for (const Range& r : sections(section))
    for (size_t i = r.header + 1; i < r.end; ++i)
      if (lines_[i].kind == Kind::kKey) names.add(lines_[i].name);
  return names.take();
}

std::vector<std::string> IniDocument::section_entries(std::string_view section) const {
  // The first line of each key, as value() reads it.
  UniqueNames names;
  std::vector<std::string> entries;
  // One set of names spans all the ranges, so a key repeated in a second section of the same name
  // is listed once.
  for (const Range& r : sections(section))
    for (size_t i = r.header + 1; i < r.end; ++i)
      if (lines_[i].kind == Kind::kKey && names.add(lines_[i].name))
        entries.push_back(lines_[i].name + "=" + lines_[i].value);
  return entries;
}

bool IniDocument::has_section(std::string_view section) const { return !sections(section).empty(); }

// Without this, serialize would join an added line to the last one: "a=1" and "b=2" would become
// "a=1b=2".
void IniDocument::end_last_line() {
  if (!lines_.empty() && lines_.back().eol.empty()) lines_.back().eol = eol_;
}

void IniDocument::insert_line(size_t at, std::string text) {
  if (at == lines_.size()) end_last_line();
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), classify(std::move(text), eol_));
}

bool IniDocument::set_value(std::string_view section, std::string_view key, std::string_view value) {
  std::vector<Range> found = sections(section);
  for (const Range& r : found) {
    for (size_t i = r.header + 1; i < r.end; ++i) {
      Line& line = lines_[i];
      if (line.kind != Kind::kKey || !same_name(line.name, key)) continue;
      // Compares the value as written, so a stored value in quotes differs from the same text
      // without them and is rewritten.
      if (line.value == value) return false;
      std::string text = line.name + "=" + std::string(value);
      std::string eol = line.eol.empty() ? eol_ : line.eol;
      // Classifying the new text keeps name and value in step with it. Indentation and blanks
      // around the '=' are lost.
      line = classify(std::move(text), std::move(eol));
      return true;
    }
  }
  std::string text = std::string(trim(key)) + "=" + std::string(value);
  if (found.empty()) {
    append_section(section, {std::move(text)});
    return true;
  }
  // With the header at 0, keys at 1 and 3 and the end at 5, the new line goes in at 4, so comments
  // closing the section stay below it.
  size_t at = found.front().header + 1;
  for (size_t i = at; i < found.front().end; ++i)
    if (lines_[i].kind == Kind::kKey) at = i + 1;
  insert_line(at, std::move(text));
  return true;
}

void IniDocument::append_section(std::string_view section, std::vector<std::string> texts) {
  // The blank line is skipped when the document is empty or already ends with one.
  if (!lines_.empty() && lines_.back().kind != Kind::kBlank) insert_line(lines_.size(), "");
  insert_line(lines_.size(), "[" + std::string(trim(section)) + "]");
  for (std::string& t : texts) insert_line(lines_.size(), std::move(t));
}

bool IniDocument::remove_key(std::string_view section, std::string_view key) {
  return erase_keys(sections(section), key);
}

bool IniDocument::erase_keys(const std::vector<Range>& ranges, std::optional<std::string_view> key) {
  // Lines are marked first and moved afterwards, so the indexes in ranges stay right while they
  // are read.
  std::vector<bool> doomed(lines_.size(), false);
  bool any = false;
  for (const Range& r : ranges)
    for (size_t i = r.header + 1; i < r.end; ++i)
      if (lines_[i].kind == Kind::kKey && (!key || same_name(lines_[i].name, *key))) doomed[i] = any = true;
  if (!any) return false;
  size_t out = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (doomed[i]) continue;
    // The test avoids moving a line onto itself, which could lose its text.
    if (out != i) lines_[out] = std::move(lines_[i]);
    ++out;
  }
  lines_.resize(out);
  return true;
}

bool IniDocument::remove_section(std::string_view section) {
  std::vector<Range> found = sections(section);
  // Works from the last range back, so erasing one does not shift the indexes of those still to
  // come.
  for (auto r = found.rbegin(); r != found.rend(); ++r) {
    size_t end = r->end;
    if (end < lines_.size()) {
      while (end > r->header + 1 &&
             (lines_[end - 1].kind == Kind::kComment || lines_[end - 1].kind == Kind::kBlank))
        --end;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return !found.empty();
}

bool IniDocument::replace_section(std::string_view section, const std::vector<std::string>& entries) {
  std::vector<std::string> texts;
  for (const std::string& entry : entries) {
    auto [name, value] = split_entry(entry);
    texts.push_back(std::string(trim(name)) + "=" + std::string(value));
  }
  // Kept to tell at the end whether anything changed, since the keys are erased and rebuilt even
  // when the entries are the same.
  const std::string before = serialize();

  std::vector<Range> found = sections(section);
  if (found.empty()) {
    if (texts.empty()) return false;
    append_section(section, std::move(texts));
    return true;
  }
  // The new keys go where the first key of the first section stood; removing keys never moves
  // the lines before that one.
  size_t at = found.front().header + 1;
  while (at < found.front().end && lines_[at].kind != Kind::kKey) ++at;
  // A section without keys takes the new ones right after its header, above its comments.
  if (at == found.front().end) at = found.front().header + 1;
  // After this the ranges in found are out of date; only at may still be used.
  erase_keys(found, std::nullopt);
  if (at == lines_.size()) end_last_line();
  // Opens all the slots in one insert, then the loop fills them in entry order.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), texts.size(), Line{});
  for (std::string& t : texts) lines_[at++] = classify(std::move(t), eol_);
  return serialize() != before;
}

// NUL is refused because classify would not read the written line as a header. An empty name
// passes.
bool valid_section_name(std::string_view name) {
  return !has_line_break(name) && name.find(']') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The first character is checked after trimming, as classify skips leading blanks: " ;k" would
// read back as a comment. Line breaks are sought in the untrimmed name, because trim would hide a
// CR at its ends.
bool valid_key_name(std::string_view name) {
  std::string_view t = trim(name);
  return !t.empty() && t.front() != '[' && t.front() != ';' && !has_line_break(name) &&
         name.find('=') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// '=' and ';' are allowed, since only the first '=' on a line splits it.
bool valid_value(std::string_view value) {
  return !has_line_break(value) && value.find('\0') == std::string_view::npos;
}

bool valid_entry(std::string_view entry) {
  auto [name, value] = split_entry(entry);
  return valid_key_name(name) && valid_value(value);
}

std::optional<INT> parse_int(std::string_view value) {
  std::string_view t = trim(value);
  if (t.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  // A sign alone leaves no digits to read, so the result is 0 and not nullopt.
  if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
  std::uint32_t n = 0;
  // Unsigned arithmetic makes overflow wrap: "4294967297" gives 1. "12ab" stops at 'a' and gives
  // 12.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) n = n * 10u + static_cast<std::uint32_t>(t[i] - '0');
  // Subtracting from zero keeps the wrap defined: for "-5" n becomes 4294967291, which the cast
  // turns into -5.
  if (negative) n = 0u - n;
  return static_cast<INT>(n);
}

}  // namespace qv::profile

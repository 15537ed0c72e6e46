// The provider's book and its text file.
//
// The file is line-based text; platform/mapi/README.md documents it. The reader checks every
// field, length, reference and limit and fails on the first fault, naming the line; the writer
// emits the canonical form (header, next id, containers parents first, entries by id each
// followed by its properties, then memberships), which the reader reads back as the same book.
#include "book.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "entry_ids.h"

namespace qv::mapi {
namespace {

// The header of the files this writer makes: their last line is the end mark, so a file cut at a
// line end is told from a whole one. Version 1 files, written before the mark, have no end mark
// and are read by their lines alone.
constexpr std::string_view kHeader = "QVMAPIAB\t2";
constexpr std::string_view kHeaderUnmarked = "QVMAPIAB\t1";
// Starts with '#', so in a version 1 file this line is skipped like any comment.
constexpr std::string_view kEndMark = "# end of address book";

// Gives only the default: a PR_DISPLAY_TYPE stored with the entry replaces it in visible_props.
ULONG default_display_type(ULONG object_type) {
  switch (object_type) {
    case MAPI_ABCONT: return DT_MODIFIABLE;
    case MAPI_DISTLIST: return DT_DISTLIST;
    default: return DT_MAILUSER;
  }
}

// These words are the record kinds parse_book accepts, so both must change together.
std::string_view kind_name(ULONG object_type) {
  switch (object_type) {
    case MAPI_ABCONT: return "container";
    case MAPI_DISTLIST: return "distlist";
    default: return "mailuser";
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char kHex[] = "0123456789ABCDEF";

// Reverses escape. Gives nullopt for a raw control character, an unknown escape or one cut off by
// the end of the text; "\x41" becomes 4 * 16 + 1 = 65, 'A'.
std::optional<std::string> unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
      out.push_back(c);
      continue;
    }
    if (++i == s.size()) return std::nullopt;
    switch (s[i]) {
      case '\\': out.push_back('\\'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 'x': {
        // Here i stands on the 'x' and both digits must exist: in "\x4" the size is 3 and i + 2 is
        // 3, so it is refused.
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
        // "\x00" is refused, which keeps NUL out of every name and text value read from a file.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// Tabs and line ends must not appear raw, since they separate fields and records. Bytes from 0x80
// up pass through unchanged.
void escape(std::string& out, std::string_view s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
}

// The cap of ten digits keeps v at or below 9,999,999,999, so the 64-bit sum cannot wrap before it
// is compared with limit. Signs and spaces are refused; leading zeros are allowed within the ten.
std::optional<ULONG> parse_id(std::string_view s, uint64_t limit = kMaxId) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > limit) return std::nullopt;
  return static_cast<ULONG>(v);
}

// Eleven characters are enough for "-2147483648". from_chars reports values out of range, and
// comparing p with the end refuses trailing text such as "12x".
std::optional<LONG> parse_long(std::string_view s) {
  LONG v = 0;
  if (s.empty() || s.size() > 11) return std::nullopt;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<ULONG> parse_tag(std::string_view s) {
  if (s.size() != 8) return std::nullopt;
  ULONG v = 0;
  for (char c : s) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<ULONG>(d);
  }
  return v;
}

// Keeps empty fields, so "a\t\tb" gives three, and returns at least one field even for an empty
// line. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The line of a membership that closes a cycle of lists, 0 when there is none. Iterative, so a
// long chain of lists cannot exhaust the stack.
size_t find_cycle(const Book& book, const std::map<std::pair<ULONG, ULONG>, size_t>& member_lines) {
  // White lists are unvisited, grey ones lie on the path now being walked, and black ones are
  // finished. Meeting a grey member closes a cycle: with 1 holding 2 and 2 holding 1, scanning 2
  // finds 1 grey and returns the line of (2, 1). A list missing from the map starts as white, the
  // zero value.
  enum Colour : char { kWhite, kGrey, kBlack };
  std::map<ULONG, Colour> colour;
  for (const auto& [start, entry] : book.entries) {
    if (entry.object_type != MAPI_DISTLIST || colour[start] != kWhite) continue;
    std::vector<std::pair<ULONG, size_t>> stack = {{start, 0}};  // list, next member index
    colour[start] = kGrey;
    while (!stack.empty()) {
      auto& [list, next] = stack.back();
      const std::vector<ULONG>& members = book.find(list)->members;
      if (next == members.size()) {
        colour[list] = kBlack;
        stack.pop_back();
        continue;
      }
      // The member is copied and next advanced before the push below, because push_back may move
      // the stack's storage and leave list and next dangling.
      ULONG member = members[next++];
      const Entry* m = book.find(member);
      if (!m || m->object_type != MAPI_DISTLIST) continue;
      if (colour[member] == kGrey) return member_lines.at({list, member});
      if (colour[member] == kWhite) {
        colour[member] = kGrey;
        stack.push_back({member, 0});
      }
    }
  }
  return 0;
}

}  // namespace

// Returns null for an unknown number, including the root, which parse_book does not allow as an
// entry. Map nodes do not move, so the pointer survives later insertions and lasts until that
// entry is erased.
const Entry* Book::find(ULONG id) const {
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

Entry* Book::find(ULONG id) {
  auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

// Returns 0 once the numbers are used up, the state where next_id is kMaxId + 1. Since remove
// leaves next_id alone, a removed entry's number is not handed out again.
ULONG Book::allocate_id() {
  if (next_id == 0 || next_id > kMaxId) return 0;
  return next_id++;
}

// Walks down from member and answers true if it reaches list, so adding a list to itself counts
// too. If 5 holds 7, would_cycle(7, 5) visits 5, then 7, and returns true.
bool Book::would_cycle(ULONG list, ULONG member) const {
  std::set<ULONG> seen;
  std::vector<ULONG> todo = {member};
  while (!todo.empty()) {
    ULONG id = todo.back();
    todo.pop_back();
    if (id == list) return true;
    // A list reachable by several paths is expanded once, which also ends the walk if the data
    // already holds a cycle.
    if (!seen.insert(id).second) continue;
    const Entry* e = find(id);
    if (e && e->object_type == MAPI_DISTLIST) todo.insert(todo.end(), e->members.begin(), e->members.end());
  }
  return false;
}

// Strips the number from every member list as well, so no membership refers to a missing entry.
// Entries whose parent is id are left in place.
void Book::remove(ULONG id) {
  entries.erase(id);
  for (auto& [_, e] : entries) std::erase(e.members, id);
}

// These values are derived from the entry's number, type and name, so parse_book refuses them as
// stored properties. PR_DISPLAY_TYPE is left out because an entry may override it.
bool is_computed_prop(ULONG prop_id) {
  return prop_id == PROP_ID(PR_ENTRYID) || prop_id == PROP_ID(PR_OBJECT_TYPE) ||
         prop_id == PROP_ID(PR_INSTANCE_KEY) || prop_id == PROP_ID(PR_DISPLAY_NAME);
}

static std::map<ULONG, Value> identity_props(ULONG object_type, ULONG id, const std::string& name) {
  std::map<ULONG, Value> props;
  props[PROP_ID(PR_DISPLAY_NAME)] = {PT_STRING8, 0, name};
  props[PROP_ID(PR_ENTRYID)] = {PT_BINARY, 0, make_entry_id_bytes(object_type, id)};
  props[PROP_ID(PR_OBJECT_TYPE)] = {PT_LONG, static_cast<LONG>(object_type), {}};
  props[PROP_ID(PR_DISPLAY_TYPE)] = {PT_LONG, static_cast<LONG>(default_display_type(object_type)), {}};
  props[PROP_ID(PR_INSTANCE_KEY)] = {PT_BINARY, 0, make_instance_key(id)};
  return props;
}

// Stored properties are laid over the derived ones, so a stored value wins where both have the
// same property id.
std::map<ULONG, Value> visible_props(const Entry& entry) {
  auto props = identity_props(entry.object_type, entry.id, entry.name);
  for (const auto& [id, v] : entry.props) props[id] = v;
  return props;
}

// The root has no record in the book, so its properties are built here, with an empty name and its
// own display type.
std::map<ULONG, Value> root_props() {
  auto props = identity_props(MAPI_ABCONT, kRootId, "");
  props[PROP_ID(PR_DISPLAY_TYPE)].number = static_cast<LONG>(DT_NOT_SPECIFIC);
  return props;
}

// Folds ASCII letters only, whatever the locale, and compares other bytes as unsigned values. When
// one text is a prefix of the other, the shorter sorts first: "Ann" against "anna" gives -1.
int compare_text_nocase(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::optional<Book> parse_book(std::string_view text, std::string* error) {
  auto fail = [&](size_t line_no, std::string_view why) -> std::optional<Book> {
    if (error) *error = "line " + std::to_string(line_no) + ": " + std::string(why);
    return std::nullopt;
  };
  if (text.size() > kMaxFileSize) return fail(0, "file too large");
  Book book;
  ULONG max_id = 0;
  ULONG next = 0;
  std::map<std::pair<ULONG, ULONG>, size_t> member_lines;  // (list, member) -> its line
  bool header = false;  // a file without records (empty, or comments only) is an empty book
  bool marked = false, ended = false;
  size_t line_no = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineLength) return fail(line_no, "line too long");
    if (ended && !line.empty()) return fail(line_no, "text after the end mark \"" + std::string(kEndMark) + "\"");
    // Must come before the comment test below, which would otherwise swallow the mark. After it
    // only blank lines are accepted, not even comments.
    if (marked && line == kEndMark) ended = true;
    if (line.empty() || line.front() == '#') continue;
    if (!header) {
      if (line != kHeader && line != kHeaderUnmarked) return fail(line_no, "not an address book file (header)");
      header = true;
      marked = line == kHeader;
      continue;
    }
    auto f = split_tabs(line);
    const std::string_view kind = f[0];
    if (kind == "next") {
      if (f.size() != 2) return fail(line_no, "next: wrong field count");
      auto n = parse_id(f[1], uint64_t(kMaxId) + 1);  // one past the last number once all are used
      if (!n || *n == 0) return fail(line_no, "next: bad number");
      next = *n;
    } else if (kind == "container" || kind == "mailuser" || kind == "distlist") {
      if (f.size() != 4) return fail(line_no, "entry: wrong field count");
      auto id = parse_id(f[1]);
      auto parent = parse_id(f[2]);
      auto name = unescape(f[3]);
      if (!id || *id == kRootId) return fail(line_no, "entry: bad id");
      if (book.find(*id)) return fail(line_no, "entry: duplicate id");
      if (!parent) return fail(line_no, "entry: bad container");
      if (!name || name->size() > kMaxValueBytes) return fail(line_no, "entry: bad name");
      ULONG type = kind == "container" ? MAPI_ABCONT : kind == "mailuser" ? MAPI_MAILUSER : MAPI_DISTLIST;
      const Entry* p = book.find(*parent);
      // A known parent must be a container, and the root may hold containers only, so a mail user
      // with parent 0 is refused. As the entry is not yet in the book, it cannot name itself as
      // parent, which keeps the container tree free of cycles.
      bool parent_ok = p ? p->object_type == MAPI_ABCONT : (*parent == kRootId && type == MAPI_ABCONT);
      if (!parent_ok) return fail(line_no, "entry: container not defined above");
      Entry e;
      e.object_type = type;
      e.id = *id;
      e.parent = *parent;
      e.name = std::move(*name);
      book.entries.emplace(*id, std::move(e));
      max_id = std::max(max_id, *id);
    } else if (kind == "prop") {
      if (f.size() != 4) return fail(line_no, "prop: wrong field count");
      auto id = parse_id(f[1]);
      auto tag = parse_tag(f[2]);
      Entry* e = id ? book.find(*id) : nullptr;
      if (!e) return fail(line_no, "prop: entry not defined above");
      if (!tag || PROP_ID(*tag) == 0 || is_computed_prop(PROP_ID(*tag))) return fail(line_no, "prop: bad tag");
      // Properties are keyed by id without type, so 3A08001E followed by 3A080003 on one entry is
      // a duplicate.
      if (e->props.count(PROP_ID(*tag))) return fail(line_no, "prop: duplicate property");
      if (e->props.size() >= kMaxPropsPerEntry) return fail(line_no, "prop: too many properties");
      Value v;
      v.type = PROP_TYPE(*tag);
      if (v.type == PT_LONG) {
        auto n = parse_long(f[3]);
        if (!n) return fail(line_no, "prop: bad number");
        v.number = *n;
      } else if (v.type == PT_STRING8) {
        auto s = unescape(f[3]);
        if (!s || s->size() > kMaxValueBytes) return fail(line_no, "prop: bad text");
        v.bytes = std::move(*s);
      } else if (v.type == PT_BINARY) {
        std::string_view h = f[3];
        // Two digits make one byte, so an odd count is refused; an empty field is a valid empty
        // value.
        if (h.size() % 2 || h.size() / 2 > kMaxValueBytes) return fail(line_no, "prop: bad binary");
        for (size_t i = 0; i < h.size(); i += 2) {
          int hi = hex_digit(h[i]), lo = hex_digit(h[i + 1]);
          if (hi < 0 || lo < 0) return fail(line_no, "prop: bad binary");
          v.bytes.push_back(static_cast<char>(hi * 16 + lo));
        }
      } else {
        return fail(line_no, "prop: unsupported type");
      }
      // visible_props puts this value in place of a PT_LONG default, so another type would change
      // the property's type for readers.
      if (PROP_ID(*tag) == PROP_ID(PR_DISPLAY_TYPE) && v.type != PT_LONG)
        return fail(line_no, "prop: bad display type");
      e->props.emplace(PROP_ID(*tag), std::move(v));
    } else if (kind == "member") {
      if (f.size() != 3) return fail(line_no, "member: wrong field count");
      auto list = parse_id(f[1]);
      auto member = parse_id(f[2]);
      Entry* l = list ? book.find(*list) : nullptr;
      const Entry* m = member ? book.find(*member) : nullptr;
      if (!l || l->object_type != MAPI_DISTLIST) return fail(line_no, "member: list not defined above");
      if (!m || m->object_type == MAPI_ABCONT) return fail(line_no, "member: entry not defined above");
      if (std::find(l->members.begin(), l->members.end(), *member) != l->members.end())
        return fail(line_no, "member: duplicate member");
      book.find(*list)->members.push_back(*member);
      // Remembered so that find_cycle can name the offending line; its lookup relies on every
      // membership being recorded here.
      member_lines[{*list, *member}] = line_no;
    } else {
      return fail(line_no, "unknown record");
    }
  }
  if (marked && !ended) {
    if (error) *error = "cut short: the end mark \"" + std::string(kEndMark) + "\" that its header promises is missing";
    return std::nullopt;
  }
  if (size_t line = find_cycle(book, member_lines)) return fail(line, "member: list would contain itself");
  // A missing or too low "next" is raised above the highest number in use: next 3 with highest id
  // 7 gives 8, while next 12 stays 12. An empty book starts at 1, so the root's 0 is not
  // allocated.
  book.next_id = std::max(next, max_id + 1);
  return book;
}

std::string serialize_book(const Book& book) {
  std::string out;
  out.append(kHeader).append("\n");
  out.append("next\t").append(std::to_string(book.next_id)).append("\n");
  auto write_entry = [&](const Entry& e) {
    out.append(kind_name(e.object_type)).append("\t").append(std::to_string(e.id)).append("\t");
    out.append(std::to_string(e.parent)).append("\t");
    escape(out, e.name);
    out.append("\n");
    for (const auto& [prop_id, v] : e.props) {
      char tag[9];
      ULONG t = PROP_TAG(v.type, prop_id);
      // Writes the tag from its highest four bits down, shifting by 28, 24 and so on to 0, which
      // yields the eight digits parse_tag requires.
      for (int i = 0; i < 8; ++i) tag[i] = kHex[(t >> (28 - 4 * i)) & 15];
      tag[8] = '\0';
      out.append("prop\t").append(std::to_string(e.id)).append("\t").append(tag).append("\t");
      if (v.type == PT_LONG) {
        out.append(std::to_string(v.number));
      } else if (v.type == PT_STRING8) {
        escape(out, v.bytes);
      } else {
        for (unsigned char c : v.bytes) {
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        }
      }
      out.append("\n");
    }
  };
  // Containers parents first: depth first from the top, children by number.
  std::map<ULONG, std::vector<ULONG>> children;
  for (const auto& [id, e] : book.entries)
    if (e.object_type == MAPI_ABCONT) children[e.parent].push_back(id);
  // Children are pushed in reverse so that the lowest number is popped first. Plain number order
  // would not do: container 3 inside container 5 must be written after 5, because parse_book wants
  // the parent defined above.
  std::vector<ULONG> todo(children[kRootId].rbegin(), children[kRootId].rend());
  while (!todo.empty()) {
    ULONG id = todo.back();
    todo.pop_back();
    write_entry(*book.find(id));
    auto it = children.find(id);
    if (it != children.end()) todo.insert(todo.end(), it->second.rbegin(), it->second.rend());
  }
  // All containers are out by now, so each entry's parent precedes it.
  for (const auto& [id, e] : book.entries)
    if (e.object_type != MAPI_ABCONT) write_entry(e);
  // Memberships come last because a list may hold an entry with a higher number than its own.
  // Members keep their order in the list, which reading restores.
  for (const auto& [id, e] : book.entries)
    for (ULONG m : e.members) out.append("member\t").append(std::to_string(id)).append("\t").append(std::to_string(m)).append("\n");
  out.append(kEndMark).append("\n");
  return out;
}

}  // namespace qv::mapi

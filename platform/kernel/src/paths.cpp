// Mapping between Windows paths and native paths, the current directory, and file-name wildcards.
#include "kernel/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "kernel/errors.h"
#include "kernel/platform_root.h"

namespace qv::kernel {

// Maps one byte to upper case by fixed rules, whatever the C locale. For example 0xE9 becomes
// 0xC9, while 0xF7 is kept from turning into 0xD7; the switch covers the pairs that do not lie
// 0x20 apart.
unsigned char fold_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

// Orders by folded bytes, and a name that is a prefix of the other comes first: "AB" against "abc"
// gives -1. The difference is taken between values of 0 to 255, so bytes above 0x7F sort after
// ASCII.
int compare_nocase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = fold_upper(static_cast<unsigned char>(a[i]));
    const int cb = fold_upper(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so names of different length cannot be equal and the cheap
  // size test comes first.
  return a.size() == b.size() && compare_nocase(a, b) == 0;
}

// ---- wildcards -------------------------------------------------------------------------------
// The pattern is first rewritten as the file system sees it: `*` before a dot becomes a star that
// never passes the name's last dot, `?` becomes a question mark that matches nothing at a dot or
// the end, and a dot before `?`/`*` or at the end matches a dot or the end of the name.
namespace {

// DosStar, DosQm and DosDot are the three special forms described above; Star matches any run of
// characters, dots included.
enum class Tok { Literal, Star, DosStar, DosQm, DosDot };
struct Token {
  Tok kind;
  char c;
};

// Looks one character ahead to choose the form. "*.txt" gives DosStar and four literals, since the
// dot is followed by a letter, while "*." gives DosStar and DosDot.
std::vector<Token> tokenize(std::string_view p) {
  std::vector<Token> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char c = p[i];
    const char next = i + 1 < p.size() ? p[i + 1] : '\0';
    if (c == '*')
      out.push_back({next == '.' ? Tok::DosStar : Tok::Star, c});
    else if (c == '?')
      out.push_back({Tok::DosQm, c});
    else if (c == '.' && (next == '\0' || next == '?' || next == '*'))
      out.push_back({Tok::DosDot, c});
    else
      out.push_back({Tok::Literal, c});
  }
  return out;
}

// Backtracking matcher that remembers its answer for each pair of pattern and name position, so a
// pattern with many stars does not take exponential time. It keeps a view of the name, which must
// outlive it.
class Matcher {
 public:
  Matcher(std::vector<Token> toks, std::string_view name)
      : toks_(std::move(toks)), name_(name), memo_((toks_.size() + 1) * (name.size() + 1), -1) {
    // Without a dot the limit is the end of the name, so a DosStar may then take all of it: "*."
    // matches "readme" but not "a.txt".
    const auto dot = name.rfind('.');
    last_dot_ = dot == std::string_view::npos ? name.size() : dot;
  }
  bool run() { return match(0, 0); }

 private:
  bool match(std::size_t pi, std::size_t ni) {
    // The reference stays good through the recursion because memo_ is not resized after
    // construction. A value of -1 means not worked out yet, 0 no match and 1 a match.
    signed char& m = memo_[pi * (name_.size() + 1) + ni];
    if (m < 0) m = compute(pi, ni) ? 1 : 0;
    return m == 1;
  }

  bool compute(std::size_t pi, std::size_t ni) {
    const std::size_t end = name_.size();
    // A used-up pattern matches just when the name is used up too, so trailing characters in the
    // name make it fail.
    if (pi == toks_.size()) return ni == end;
    const Token& t = toks_[pi];
    switch (t.kind) {
      case Tok::Star:
        for (std::size_t k = ni; k <= end; ++k)
          if (match(pi + 1, k)) return true;
        return false;
      case Tok::DosStar: {
        // Never consumes the last dot of the name (nor anything after it).
        const std::size_t limit = ni <= last_dot_ ? last_dot_ : ni;
        for (std::size_t k = ni; k <= limit; ++k)
          if (match(pi + 1, k)) return true;
        return false;
      }
      case Tok::DosQm:
        if (ni < end && name_[ni] != '.') return match(pi + 1, ni + 1);
        {
          std::size_t pj = pi;
          while (pj < toks_.size() && toks_[pj].kind == Tok::DosQm) ++pj;
          return match(pj, ni);
        }
      case Tok::DosDot:
        // A real dot is used up when there is one; otherwise the token matches just at the end of
        // the name and uses nothing.
        if (ni < end && name_[ni] == '.') return match(pi + 1, ni + 1);
        return ni == end && match(pi + 1, ni);
      case Tok::Literal:
        return ni < end &&
               fold_upper(static_cast<unsigned char>(name_[ni])) ==
                   fold_upper(static_cast<unsigned char>(t.c)) &&
               match(pi + 1, ni + 1);
    }
    return false;
  }

  // The declaration order matters: the constructor moves the tokens in here first and then sizes
  // memo_ from toks_.size().
  std::vector<Token> toks_;
  std::string_view name_;
  std::vector<signed char> memo_;
  std::size_t last_dot_ = 0;
};

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
  // Both patterns accept every name, with or without a dot, so the matcher need not run.
  if (pattern == "*" || pattern == "*.*") return true;
  return Matcher(tokenize(pattern), name).run();
}

// ---- current directory -----------------------------------------------------------------------
namespace {

// The path is kept in the full form that full_windows_path returns, with an upper-case drive
// letter first. Code that reads cwd[0] and skips two characters depends on this.
struct CurrentDir {
  std::mutex mutex;
  std::string path = "C:\\";
  // The platform root generation for which path was set; a different one means that the directory
  // belonged to an earlier root.
  unsigned generation = 0;
};

CurrentDir& cwd_state() {
  static CurrentDir s;
  return s;
}

}  // namespace

std::string current_directory() {
  CurrentDir& s = cwd_state();
  std::lock_guard lock(s.mutex);
  // After set_platform_root the old directory may not exist under the new root, so the path falls
  // back to the root of C:.
  if (s.generation != platform_root_generation()) {
    s.generation = platform_root_generation();
    s.path = "C:\\";
  }
  return s.path;
}

// Checks that the path names an existing directory before anything is stored, so a failed call
// leaves the current directory as it was. The stored spelling is the caller's, not the one on
// disk.
bool set_current_directory(std::string_view path) {
  const auto full = full_windows_path(path);
  DWORD error = ERROR_PATH_NOT_FOUND;
  const auto native = full ? to_native(*full, &error) : std::filesystem::path();
  if (native.empty()) {
    SetLastError(error);
    return false;
  }
  struct stat st{};
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  // If a changed root were still unnoticed, the next read would throw away the path stored below.
  // The call must come before the lock, because it takes the same non-recursive mutex.
  current_directory();  // settles the generation first
  CurrentDir& s = cwd_state();
  std::lock_guard lock(s.mutex);
  s.path = *full;
  return true;
}

// ---- Windows form ----------------------------------------------------------------------------
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool has_drive(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Splits on either separator, resolving "." and ".." and dropping empty components.
void append_components(std::vector<std::string>& parts, std::string_view rest) {
  std::size_t i = 0;
  // The bound includes rest.size(), which lets an empty last component through to be dropped; i
  // then moves past the end and the loop stops.
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    std::string comp(rest.substr(i, j - i));
    if (comp == "..") {
      // At the root there is nothing to remove, so extra ".." components have no effect:
      // "\a\..\..\b" comes out as just b.
      if (!parts.empty()) parts.pop_back();
    } else if (comp != ".") {
      while (!comp.empty() && (comp.back() == '.' || comp.back() == ' ')) comp.pop_back();
      if (!comp.empty()) parts.push_back(std::move(comp));
    }
    i = j + 1;
  }
}

}  // namespace

// Builds an absolute path with a drive letter, single backslashes and no dot components, without
// looking at the disk. An empty path or one that starts with two separators has no such form.
std::optional<std::string> full_windows_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (path.size() >= 2 && is_sep(path[0]) && is_sep(path[1])) return std::nullopt;  // UNC, \\?\ .

  char drive;
  std::vector<std::string> parts;
  std::string_view rest;
  // A leading forward slash marks a native absolute path, so "/etc/hosts" becomes "Z:\etc\hosts".
  if (path[0] == '/') {
    drive = 'Z';
    rest = path;
  } else if (has_drive(path)) {
    drive = static_cast<char>(fold_upper(static_cast<unsigned char>(path[0])));
    rest = path.substr(2);
    if (rest.empty() || !is_sep(rest[0])) {  // "C:name" is relative to that drive's directory
      const std::string cwd = current_directory();
      // With C:\games current, "c:save.dat" becomes "C:\games\save.dat". No directory is kept for
      // other drives, so "D:x" starts at that drive's root.
      if (cwd[0] == drive) append_components(parts, std::string_view(cwd).substr(2));
    }
  } else {
    const std::string cwd = current_directory();
    drive = cwd[0];
    // "\x" starts at the root of the current drive, while "x" first takes over the components of
    // the current directory.
    if (!is_sep(path[0])) append_components(parts, std::string_view(cwd).substr(2));
    rest = path;
  }
  append_components(parts, rest);

  std::string out{drive, ':', '\\'};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// ---- native form -----------------------------------------------------------------------------
namespace {

bool valid_component(std::string_view c) {
  for (unsigned char ch : c)
    if (ch < 0x20 || std::string_view("<>:\"|?*").find(static_cast<char>(ch)) != std::string_view::npos)
      return false;
  return true;
}

// The entry of dir whose name equals name ignoring case; empty when none.
std::string find_nocase(const std::filesystem::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    // Several entries may differ just in case. Taking the smallest by byte order makes the choice
    // independent of the order in which readdir lists them.
    if (equal_nocase(n, name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}

}  // namespace

// Finds the native path, preferring an exact name over one that differs in case. A missing file is
// no error: the path is still returned, so that callers can create it, and an empty result means
// the name itself was refused.
std::filesystem::path to_native(std::string_view windows_path, DWORD* error, struct ::stat* found) {
  // A mode of 0 tells the caller that no status was taken. It is filled in by the single lookup of
  // the whole path, not by the search component by component.
  if (found) found->st_mode = 0;
  DWORD dummy;
  DWORD& err = error ? *error : dummy;
  const auto full = full_windows_path(windows_path);
  if (!full) {
    err = ERROR_PATH_NOT_FOUND;
    return {};
  }
  // MAX_PATH counts the terminator, hence >= and not >.
  if (full->size() >= MAX_PATH) {
    err = ERROR_FILENAME_EXCED_RANGE;
    return {};
  }
  std::filesystem::path cur;
  if ((*full)[0] == 'C')
    cur = platform_root() / "drive_c";
  else if ((*full)[0] == 'Z')
    cur = "/";
  else {
    err = ERROR_PATH_NOT_FOUND;
    return {};
  }

  std::vector<std::string> parts;
  append_components(parts, std::string_view(*full).substr(2));
  for (const std::string& comp : parts) {
    if (!valid_component(comp)) {
      err = ERROR_INVALID_NAME;
      return {};
    }
  }
  err = ERROR_SUCCESS;
  // When the whole path exists as given, every component matched exactly: one lookup instead of
  // one per component.
  if (!parts.empty()) {
    std::string exact = cur.native();
    for (const std::string& comp : parts) {
      if (exact.empty() || exact.back() != '/') exact += '/';
      exact += comp;
    }
    struct stat st{};
    // lstat does not follow links, so a link whose target is gone still counts as an existing
    // name. The status handed out is that of the link itself.
    if (::lstat(exact.c_str(), &st) == 0) {
      if (found) *found = st;
      return std::filesystem::path(std::move(exact));
    }
  }
  bool looking = true;  // once a component is missing, nothing below it can exist
  for (const std::string& comp : parts) {
    if (looking) {
      struct stat st{};
      std::filesystem::path exact = cur / comp;
      if (::lstat(exact.c_str(), &st) == 0) {
        cur = std::move(exact);
        continue;
      }
      const std::string found = find_nocase(cur, comp);
      if (!found.empty()) {
        cur /= found;
        continue;
      }
      // The remaining components are appended as they were spelled, without further disk access.
      looking = false;
    }
    cur /= comp;
  }
  err = ERROR_SUCCESS;
  return cur;
}

// The way back from to_native: a path under drive_c becomes C:, anything else Z:. With the root at
// /srv/q, /srv/q/drive_c/a.txt gives "C:\a.txt" and /srv/a.txt gives "Z:\srv\a.txt".
std::string to_windows(const std::filesystem::path& native) {
  std::error_code ec;
  const std::filesystem::path abs = std::filesystem::absolute(native, ec).lexically_normal();
  const std::filesystem::path drive_c =
      std::filesystem::absolute(platform_root() / "drive_c", ec).lexically_normal();

  // Comparing whole components keeps a sibling such as drive_c2 from passing as part of drive_c.
  // Once drive_c is used up, a points at the first component below it.
  auto a = abs.begin();
  auto c = drive_c.begin();
  while (c != drive_c.end() && a != abs.end() && *a == *c) ++a, ++c;
  if (c == drive_c.end() || (std::next(c) == drive_c.end() && c->empty())) {
    std::string out = "C:";
    for (; a != abs.end(); ++a)
      if (!a->empty()) out += '\\' + a->string();
    // The root itself adds no component, and "C:" alone would mean a relative path, so the
    // backslash is added.
    if (out.size() == 2) out += '\\';
    return out;
  }
  std::string out = "Z:";
  for (const auto& part : abs.relative_path())
    if (!part.empty()) out += '\\' + part.string();
  if (out.size() == 2) out += '\\';
  return out;
}

}  // namespace qv::kernel

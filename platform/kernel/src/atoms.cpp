// The global atom table.
#include "kernel/atoms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "kernel/paths.h"

namespace {

// In bytes, without the terminating null.
constexpr std::size_t kMaxName = 255;
constexpr unsigned kFirstString = MAXINTATOM;
// Keeps kFirstString + i within 16 bits: the last slot is atom 0xFFFF.
constexpr unsigned kSlots = 0x10000 - MAXINTATOM;

struct Entry {
  std::string name;
  unsigned refs = 0;  // 0: a free slot
};

// A slot's index determines its atom, so entries are never erased or moved; a freed slot stays in
// place until a new name reuses it. The mutex guards the vector and the counts.
struct AtomTable {
  std::mutex mutex;
  std::vector<Entry> entries;  // atom kFirstString + i
};

AtomTable& table() {
  static AtomTable t;
  return t;
}

// The integer atom a name stands for: MAKEINTATOM(n) or "#n". 0 for an integer atom out of range;
// nullopt when the name is a string.
std::optional<ATOM> integer_atom(LPCSTR s) {
  std::uintptr_t value;
  if (IS_INTRESOURCE(s)) {
    value = reinterpret_cast<std::uintptr_t>(s);
  } else {
    // A lone "#" is an ordinary string name, as is "#12x", which the digit check below turns away.
    if (s[0] != '#' || !s[1]) return std::nullopt;
    value = 0;
    for (const char* p = s + 1; *p; ++p) {
      if (*p < '0' || *p > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(*p - '0');
      // Checked after each digit, so a long run of digits cannot overflow value.
      if (value >= MAXINTATOM) return ATOM{0};
    }
  }
  return value > 0 && value < MAXINTATOM ? static_cast<ATOM>(value) : ATOM{0};
}

// Finds a string atom; the caller holds the lock.
ATOM find(const AtomTable& t, std::string_view name) {
  // 0 can mean "not found" because string atoms start at kFirstString. Free slots are skipped.
  for (std::size_t i = 0; i < t.entries.size(); ++i)
    if (t.entries[i].refs && qv::kernel::equal_nocase(t.entries[i].name, name))
      return static_cast<ATOM>(kFirstString + i);
  return 0;
}

// Null for an atom below the string range, past the end of the table or already freed. The caller
// holds the lock, and uses the pointer only while holding it, as adding an entry may move the
// vector's storage.
Entry* entry(AtomTable& t, ATOM atom) {
  if (atom < kFirstString || atom - kFirstString >= t.entries.size()) return nullptr;
  Entry& e = t.entries[atom - kFirstString];
  return e.refs ? &e : nullptr;
}

ATOM invalid_name() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace

ATOM WINAPI GlobalAddAtomA(LPCSTR lpString) {
  if (!lpString) return invalid_name();
  // Integer atoms are answered directly, without being stored or counted. A contained 0 means out
  // of range; an empty optional goes on to the table.
  if (auto integer = integer_atom(lpString)) return *integer ? *integer : invalid_name();
  const std::string_view name(lpString);
  if (name.empty() || name.size() > kMaxName) return invalid_name();
  AtomTable& t = table();
  // Held over both the search and the insertion, so two threads adding the same name share one
  // atom.
  std::lock_guard lock(t.mutex);
  if (ATOM atom = find(t, name)) {
    // The entry keeps the case of the first add; each further add needs its own GlobalDeleteAtom.
    ++t.entries[atom - kFirstString].refs;
    return atom;
  }
  // Takes the lowest free slot. The loop reaches kSlots only when every possible string atom is in
  // use.
  std::size_t slot = 0;
  while (slot < t.entries.size() && t.entries[slot].refs) ++slot;
  if (slot >= kSlots) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (slot == t.entries.size()) t.entries.emplace_back();
  t.entries[slot] = Entry{std::string(name), 1};
  return static_cast<ATOM>(kFirstString + slot);
}

ATOM WINAPI GlobalFindAtomA(LPCSTR lpString) {
  if (!lpString) return invalid_name();
  if (auto integer = integer_atom(lpString)) return *integer ? *integer : invalid_name();
  AtomTable& t = table();
  std::lock_guard lock(t.mutex);
  // A lookup leaves the reference count alone, so the atom can still be deleted by its holders.
  const ATOM atom = find(t, lpString);
  if (!atom) SetLastError(ERROR_FILE_NOT_FOUND);
  return atom;
}

UINT WINAPI GlobalGetAtomNameA(ATOM nAtom, LPSTR lpBuffer, int nSize) {
  if (!lpBuffer || nSize <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::string name;
  if (nAtom > 0 && nAtom < MAXINTATOM) {
    name = "#" + std::to_string(nAtom);
  } else {
    AtomTable& t = table();
    std::lock_guard lock(t.mutex);
    const Entry* e = entry(t, nAtom);
    if (!e) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // Copied so that the caller's buffer is filled after the lock is released.
    name = e->name;
  }
  // A name too long is cut without an error: "#1234" with nSize 4 stores "#12" and returns 3.
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(nSize - 1));
  std::memcpy(lpBuffer, name.data(), n);
  lpBuffer[n] = '\0';
  return static_cast<UINT>(n);
}

ATOM WINAPI GlobalDeleteAtom(ATOM nAtom) {
  // Integer atoms have no count to lower, so deleting one succeeds at once. Success is 0; a
  // failure returns the atom itself.
  if (nAtom > 0 && nAtom < MAXINTATOM) return 0;
  AtomTable& t = table();
  std::lock_guard lock(t.mutex);
  Entry* e = entry(t, nAtom);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nAtom;
  }
  if (--e->refs == 0) e->name.clear();
  return 0;
}

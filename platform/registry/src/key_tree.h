// The registry's in-memory tree: keys with case-insensitive, case-preserving names, values with
// their type and raw bytes, and the name and path limits every entry point enforces.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/types.h"

namespace qv::registry {

// Windows' limits. A name or path beyond them is refused, never cut.
inline constexpr size_t kMaxKeyNameLength = 255;       // one component
inline constexpr size_t kMaxKeyDepth = 512;            // components below the hive's root
inline constexpr size_t kMaxKeyPathLength = 32767;     // the components joined with '\'
inline constexpr size_t kMaxValueNameLength = 16383;

struct Value {
  std::string name;  // "" is the key's default value
  DWORD type = 0;
  std::string data;  // exactly the bytes the writer gave

  friend bool operator==(const Value&, const Value&) = default;
};

// Where a key's values are, by upper-cased name, for keys with many values: a cache built at the
// first lookup, kept in step by Key::set_value and Key::remove_value, and rebuilt when the values
// or the code page changed behind it. Copies start empty; it is no part of a key's content.
class ValueIndex {
 public:
  ValueIndex() = default;
  ValueIndex(const ValueIndex&) {}
  ValueIndex& operator=(const ValueIndex&) {
    built_ = false;
    return *this;
  }
  ValueIndex(ValueIndex&&) noexcept = default;
  ValueIndex& operator=(ValueIndex&&) noexcept = default;
  friend bool operator==(const ValueIndex&, const ValueIndex&) { return true; }

  // The position of the value named so; nullopt when there is none, or when the key has too few
  // values to be worth an index (the caller then searches).
  std::optional<size_t> find(const std::vector<Value>& values, std::string_view name, bool& indexed);
  void appended(const std::vector<Value>& values);
  void invalidate() { built_ = false; }

 private:
  bool current(const std::vector<Value>& values) const;
  void build(const std::vector<Value>& values);

  std::unordered_map<std::string, size_t> positions_;
  size_t count_ = 0;
  UINT code_page_ = 0;
  bool built_ = false;
};

struct Key {
  std::string name;
  std::vector<Value> values;  // in creation order
  std::vector<Key> subkeys;   // sorted by name, case-insensitively; no two names equal ignoring case

  Key* subkey(std::string_view name);
  const Key* subkey(std::string_view name) const;
  // The subkey, made when missing; *created tells which.
  Key& ensure_subkey(std::string_view name, bool* created = nullptr);
  bool remove_subkey(std::string_view name);

  Value* value(std::string_view name);
  const Value* value(std::string_view name) const;
  // Replaces the data and type of an existing value (which keeps its place and spelling) or
  // appends a new one.
  void set_value(std::string_view name, DWORD type, std::string data);
  bool remove_value(std::string_view name);

  friend bool operator==(const Key&, const Key&) = default;

  mutable ValueIndex index;
};

// Names the store can hold: within the limits, no '\' in a key name (a trail byte 0x5C of a
// double-byte character is no '\') nor a last double-byte character cut short, no CR or LF in
// either (a hive file is line-based), and no NUL.
bool valid_key_name(std::string_view name);
bool valid_value_name(std::string_view name);

// Splits a relative key path at '\', in the current ANSI code page. Empty components ("A\\B", a leading or trailing '\') are
// dropped, so "\A\\B\" names A\B. nullopt when a component is not a valid key name.
std::optional<std::vector<std::string>> split_key_path(std::string_view path);

// Whether a path from the hive's root stays within the depth and total length limits.
bool path_within_limits(std::span<const std::string> path);

Key* find_key(Key& root, std::span<const std::string> path);

// Sets every value of from, key by key and in order, on the same key of into (made when missing).
void set_values_of(Key& into, const Key& from);
const Key* find_key(const Key& root, std::span<const std::string> path);

}  // namespace qv::registry

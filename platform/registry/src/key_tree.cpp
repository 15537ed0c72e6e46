// Keys, values and name rules of the registry tree.
#include "key_tree.h"

#include <algorithm>

#include "text/codepage.h"

namespace qv::registry {
namespace {

// Binary search that relies on the keys being sorted by compare_nocase. It returns the place where
// name belongs, which may be the end or a different key, so callers test for equality themselves.
std::vector<Key>::iterator lower_bound_name(std::vector<Key>& keys, std::string_view name) {
  return std::lower_bound(keys.begin(), keys.end(), name, [](const Key& k, std::string_view n) {
    return qv::text::compare_nocase(k.name, n) < 0;
  });
}

template <typename Values>
auto find_value_in(Values& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const Value& v) { return qv::text::equals_nocase(v.name, name); });
}

bool has_line_break_or_nul(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; without it the view would end before the NUL.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The first '\' that separates components: in a double-byte code page a trail byte may be 0x5C.
// *split_char tells whether s ends with a lead byte whose trail byte is missing.
size_t find_separator(std::string_view s, bool* split_char = nullptr) {
  if (split_char) *split_char = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\') return i;
    // A lead byte takes its trail byte with it. If 0x83 is a lead byte, the bytes 83 5C 5C give 2:
    // the 5C at 1 is skipped as a trail byte, the one at 2 separates.
    if (qv::text::is_lead_byte(c)) {
      if (i + 1 == s.size()) {
        if (split_char) *split_char = true;
        break;
      }
      ++i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

// The pointer goes into the subkeys vector, so adding or removing a sibling may leave it dangling.
Key* Key::subkey(std::string_view n) {
  auto it = lower_bound_name(subkeys, n);
  return it != subkeys.end() && qv::text::equals_nocase(it->name, n) ? &*it : nullptr;
}

const Key* Key::subkey(std::string_view n) const { return const_cast<Key*>(this)->subkey(n); }

Key& Key::ensure_subkey(std::string_view n, bool* created) {
  auto it = lower_bound_name(subkeys, n);
  const bool exists = it != subkeys.end() && qv::text::equals_nocase(it->name, n);
  if (created) *created = !exists;
  if (exists) return *it;
  Key fresh;
  fresh.name = std::string(n);
  // Inserting at the lower bound keeps subkeys sorted, which every later binary search needs.
  return *subkeys.insert(it, std::move(fresh));
}

bool Key::remove_subkey(std::string_view n) {
  auto it = lower_bound_name(subkeys, n);
  if (it == subkeys.end() || !qv::text::equals_nocase(it->name, n)) return false;
  subkeys.erase(it);
  return true;
}

namespace {
// Below this many values a search is as quick as an index.
constexpr size_t kIndexedValues = 32;
}  // namespace

bool ValueIndex::current(const std::vector<Value>& values) const {
  // The stored names were upper-cased under one code page, so a change of code page makes them
  // stale even at an equal count.
  return built_ && count_ == values.size() && code_page_ == qv::text::code_page();
}

void ValueIndex::build(const std::vector<Value>& values) {
  positions_.clear();
  positions_.reserve(values.size());
  // The first of equal names wins, as a search would find it.
  for (size_t i = 0; i < values.size(); ++i) positions_.emplace(qv::text::to_upper(values[i].name), i);
  count_ = values.size();
  code_page_ = qv::text::code_page();
  built_ = true;
}

// A nullopt has two meanings, told apart by indexed: with 31 values it is false and the caller
// must search, with 32 it is true and the name counts as absent.
std::optional<size_t> ValueIndex::find(const std::vector<Value>& values, std::string_view name, bool& indexed) {
  indexed = values.size() >= kIndexedValues;
  if (!indexed) return std::nullopt;
  if (!current(values)) build(values);
  auto it = positions_.find(qv::text::to_upper(name));
  if (it == positions_.end()) return std::nullopt;
  if (it->second < values.size() && qv::text::equals_nocase(values[it->second].name, name)) return it->second;
  // The values were changed in place behind the index: it is made again.
  build(values);
  it = positions_.find(qv::text::to_upper(name));
  return it == positions_.end() ? std::nullopt : std::optional<size_t>(it->second);
}

void ValueIndex::appended(const std::vector<Value>& values) {
  // Runs after the push, so the index must know exactly one value fewer: count_ 40 with 41 values
  // adds position 40. Otherwise it is dropped and the next indexed lookup rebuilds it.
  if (!built_ || count_ + 1 != values.size() || code_page_ != qv::text::code_page()) {
    built_ = false;
    return;
  }
  positions_.emplace(qv::text::to_upper(values.back().name), values.size() - 1);
  count_ = values.size();
}

Value* Key::value(std::string_view n) {
  bool indexed = false;
  if (auto at = index.find(values, n, indexed)) return &values[*at];
  if (indexed) return nullptr;
  auto it = find_value_in(values, n);
  return it == values.end() ? nullptr : &*it;
}

// Even a const lookup may build the mutable index, so concurrent lookups on one key need outside
// locking.
const Value* Key::value(std::string_view n) const { return const_cast<Key*>(this)->value(n); }

void Key::set_value(std::string_view n, DWORD type, std::string data) {
  if (Value* v = value(n)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  values.push_back(Value{std::string(n), type, std::move(data)});
  index.appended(values);
}

bool Key::remove_value(std::string_view n) {
  Value* v = value(n);
  if (!v) return false;
  values.erase(values.begin() + (v - values.data()));
  // Erasing shifts every later value down by one, so the stored positions no longer hold.
  index.invalidate();
  return true;
}

bool valid_key_name(std::string_view name) {
  // A name ending inside a double-byte character would swallow the separator after it.
  bool split_char = false;
  // The order of the tests matters: find_separator fills split_char before it is read.
  return !name.empty() && name.size() <= kMaxKeyNameLength &&
         find_separator(name, &split_char) == std::string_view::npos && !split_char &&
         !has_line_break_or_nul(name);
}

bool valid_value_name(std::string_view name) {
  // An empty name passes, being the default value's, and so does a '\'.
  return name.size() <= kMaxValueNameLength && !has_line_break_or_nul(name);
}

std::optional<std::vector<std::string>> split_key_path(std::string_view path) {
  std::vector<std::string> parts;
  size_t total = 0;
  while (!path.empty()) {
    const size_t cut = find_separator(path);
    const std::string_view part = path.substr(0, cut);
    if (!part.empty()) {
      if (!valid_key_name(part)) return std::nullopt;
      // Checked as we go so that a hostile path cannot make us hold more than the limits allow.
      total += part.size() + 1;
      if (parts.size() >= kMaxKeyDepth || total > kMaxKeyPathLength + 1) return std::nullopt;
      parts.emplace_back(part);
    }
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

bool path_within_limits(std::span<const std::string> path) {
  if (path.size() > kMaxKeyDepth) return false;
  // Separators stand only between components; the empty case is split off because 0 - 1 would
  // wrap.
  size_t total = path.empty() ? 0 : path.size() - 1;
  for (const std::string& p : path) total += p.size();
  return total <= kMaxKeyPathLength;
}

// An empty path gives the root itself.
Key* find_key(Key& root, std::span<const std::string> path) {
  Key* k = &root;
  for (const std::string& part : path) {
    k = k->subkey(part);
    if (!k) return nullptr;
  }
  return k;
}

const Key* find_key(const Key& root, std::span<const std::string> path) {
  return find_key(const_cast<Key&>(root), path);
}

// A merge: what only into holds stays, and subkeys without values are still made. from must not
// lie inside into, since an insertion could move the keys being walked.
void set_values_of(Key& into, const Key& from) {
  for (const Value& v : from.values) into.set_value(v.name, v.type, v.data);
  for (const Key& sub : from.subkeys) set_values_of(into.ensure_subkey(sub.name), sub);
}

}  // namespace qv::registry

// The registry API: one owner for the handle table and the two hives of the current platform
// root, and the Reg... functions over them.
#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "hive_file.h"
#include "kernel/debug.h"
#include "kernel/file_watch.h"
#include "kernel/platform_root.h"
#include "key_tree.h"
#include "regedit_format.h"
#include "registry/registry.h"
#include "registry/store.h"

namespace qv::registry {
namespace {

enum class HiveId { machine = 0, user = 1 };

const std::vector<std::string> kHiveRootPath;
const std::vector<std::string> kClassesPath = {"SOFTWARE", "Classes"};

struct Hive {
  const char* file_name;
  const char* root_name;
  HiveFile file;
  Key root;
  FileStamp stamp;
  uint64_t journal_used = 0;     // the length of the journal's whole records, all set on root
  bool loaded = false;           // root (or error) reflects the files as of stamp
  LONG error = ERROR_SUCCESS;    // ERROR_BADDB or ERROR_CANTREAD: the file is neither read nor replaced
};

struct OpenKey {
  HiveId hive;
  std::vector<std::string> path;  // from the hive's root
  REGSAM access;
  bool deleted = false;
};

// A handle as one call sees it. path points into the handle table or at a constant, both stable
// for the call.
struct KeyRef {
  Hive* hive = nullptr;
  const std::vector<std::string>* path = nullptr;
  REGSAM access = 0;
  bool predefined = false;
};

std::string_view text_or_empty(LPCSTR s) { return s ? std::string_view(s) : std::string_view(); }

bool is_text_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// What a query of the value needs: its bytes, plus the NUL a text value lacks.
DWORD query_size(const Value& v) {
  const bool add_nul = is_text_type(v.type) && (v.data.empty() || v.data.back() != '\0');
  return static_cast<DWORD>(v.data.size() + (add_nul ? 1 : 0));
}

LONG copy_data(const Value& v, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  const DWORD needed = query_size(v);
  if (lpType) *lpType = v.type;
  if (!lpData) {
    if (lpcbData) *lpcbData = needed;
    return ERROR_SUCCESS;
  }
  if (*lpcbData < needed) {
    *lpcbData = needed;
    return ERROR_MORE_DATA;
  }
  if (!v.data.empty()) std::memcpy(lpData, v.data.data(), v.data.size());
  if (needed > v.data.size()) lpData[v.data.size()] = 0;
  *lpcbData = needed;
  return ERROR_SUCCESS;
}

REGSAM effective_access(REGSAM sam) {
  REGSAM a = sam & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
  if (a & GENERIC_READ) a |= KEY_READ;
  if (a & GENERIC_WRITE) a |= KEY_WRITE;
  if (a & GENERIC_EXECUTE) a |= KEY_EXECUTE;
  if (a & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= KEY_ALL_ACCESS;
  return a & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
}

// Keys that always exist: HKEY_CLASSES_ROOT lives in the machine hive.
void ensure_fixed_keys(HiveId id, Key& root) {
  if (id != HiveId::machine) return;
  Key* k = &root;
  for (const std::string& part : kClassesPath) k = &k->ensure_subkey(part);
}

class Registry {
 public:
  static Registry& instance() {
    static Registry r;
    return r;
  }

  std::mutex mutex;

  // Resolves a handle for a call that needs the given rights, after catching up with the disk.
  LONG resolve(HKEY h, REGSAM need, KeyRef& out) {
    sync_root();
    HiveId id;
    if (h == HKEY_LOCAL_MACHINE || h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER) {
      id = h == HKEY_CURRENT_USER ? HiveId::user : HiveId::machine;
      out.path = h == HKEY_CLASSES_ROOT ? &kClassesPath : &kHiveRootPath;
      out.access = KEY_ALL_ACCESS;
      out.predefined = true;
    } else {
      auto it = handles_.find(reinterpret_cast<uintptr_t>(h));
      if (it == handles_.end()) return ERROR_INVALID_HANDLE;
      id = it->second.hive;
      out.path = &it->second.path;
      out.access = it->second.access;
      out.predefined = false;
    }
    out.hive = &hive(id);
    if (LONG r = refresh(*out.hive, false); r != ERROR_SUCCESS) return r;
    if (!out.predefined && handles_.at(reinterpret_cast<uintptr_t>(h)).deleted) return ERROR_KEY_DELETED;
    if ((need & out.access) != need) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
  }

  // The key a resolved handle names; nullptr only when it vanished (treated as deleted).
  const Key* find(const KeyRef& r) const { return find_key(r.hive->root, *r.path); }

  HKEY add_handle(const KeyRef& base, std::vector<std::string> path, REGSAM access) {
    const uintptr_t value = next_handle_;
    next_handle_ += 4;
    handles_.emplace(value, OpenKey{id_of(*base.hive), std::move(path), effective_access(access)});
    return reinterpret_cast<HKEY>(value);
  }

  LONG close(HKEY h) {
    if (h == HKEY_LOCAL_MACHINE || h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return handles_.erase(reinterpret_cast<uintptr_t>(h)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  }

  // Applies change to a copy of the hive, under the writers' lock and after catching up with the
  // disk, and writes the copy. The hive and the handles see the change only once it is on disk.
  LONG commit(Hive& h, const std::function<LONG(Key& root, bool& changed)>& change) {
    HiveFile::Lock lock;
    if (LONG r = h.file.lock(lock); r != ERROR_SUCCESS) return r;
    if (LONG r = refresh(h, true); r != ERROR_SUCCESS) return r;
    Key copy = h.root;
    bool changed = false;
    if (LONG r = change(copy, changed); r != ERROR_SUCCESS || !changed) return r;
    const HiveId id = id_of(h);
    ensure_fixed_keys(id, copy);
    FileStamp stamp;
    if (LONG r = h.file.replace(lock, write_hive(copy, h.root_name), stamp); r != ERROR_SUCCESS) return r;
    install(h, std::move(copy), stamp, 0);
    return ERROR_SUCCESS;
  }

  // Sets one value in place, under the writers' lock and after catching up with the disk, and
  // writes it: appended to the hive's journal when the hive is large, else (and when the journal
  // has grown as large as the hive) with the whole hive. When it cannot be written the value is
  // put back as it was. Like commit, but without copying the hive for a change of one value, and
  // at a cost that does not grow with the hive. The registry's mutex is held throughout, so no
  // other thread sees the value before it is on disk.
  LONG set_value(Hive& h, const std::vector<std::string>& path, std::string_view name, DWORD type,
                 std::string data) {
    HiveFile::Lock lock;
    if (LONG r = h.file.lock(lock); r != ERROR_SUCCESS) return r;
    if (LONG r = refresh(h, true); r != ERROR_SUCCESS) return r;
    Key* k = find_key(h.root, path);
    if (!k) return ERROR_KEY_DELETED;
    std::optional<Value> previous;
    if (const Value* old = k->value(name)) {
      if (old->type == type && old->data == data) return ERROR_SUCCESS;
      previous = *old;
    }
    k->set_value(name, type, std::move(data));
    ++changes_;
    const std::string record = write_value_record(path, *k->value(name), h.root_name);
    const uint64_t threshold = journal_threshold();
    const bool journal = (h.journal_used > 0 || h.stamp.size >= threshold) &&
                         h.journal_used + record.size() <= std::max<uint64_t>(h.stamp.size, threshold);
    FileStamp stamp = h.stamp;
    uint64_t journal_used = h.journal_used;
    const LONG r = journal ? h.file.append(lock, record, journal_used, stamp)
                           : h.file.replace(lock, write_hive(h.root, h.root_name), stamp);
    if (r != ERROR_SUCCESS) {
      if (previous)
        k->set_value(name, previous->type, std::move(previous->data));
      else
        k->remove_value(name);
      return r;
    }
    h.stamp = stamp;
    h.journal_used = journal ? journal_used : 0;
    return ERROR_SUCCESS;
  }

  void forget_hives() {
    for (Hive& h : hives_) h.loaded = false;
    ++changes_;
  }

  // Catches up with both hives; the count then differs from any earlier one whenever a value may
  // have changed since.
  uint64_t change_count() {
    sync_root();
    for (Hive& h : hives_) refresh(h, false, &h == &hives_[0]);
    return changes_;
  }

  size_t handle_count() const { return handles_.size(); }

  std::filesystem::path hive_path(HiveId id) {
    sync_root();
    return hive(id).file.path();
  }

 private:
  Hive& hive(HiveId id) { return hives_[static_cast<int>(id)]; }
  HiveId id_of(const Hive& h) const { return &h == &hives_[0] ? HiveId::machine : HiveId::user; }

  // A new platform root (each test gets one) means new hive files.
  void sync_root() {
    const unsigned generation = qv::kernel::platform_root_generation();
    if (synced_ && generation == generation_) return;
    synced_ = true;
    generation_ = generation;
    ++changes_;
    const std::filesystem::path root = qv::kernel::platform_root();
    std::vector<std::vector<std::filesystem::path>> files;
    for (Hive& h : hives_) {
      h.file = HiveFile(root / h.file_name);
      h.loaded = false;
      h.error = ERROR_SUCCESS;
      h.root = Key{};
      h.journal_used = 0;
      ensure_fixed_keys(id_of(h), h.root);
      files.push_back({h.file.path(), h.file.journal_path()});
    }
    watch_.watch(std::move(files), true);
  }

  // Catches up with the files (`look`: reads the watch first), loading them under the shared
  // lock unless the caller holds the writers' lock: what another process appended to the journal is set on the hive in memory,
  // anything else reloads it. A call finds no change cheaply through the watch, except under the
  // writers' lock and while the hive is damaged, when it checks the files themselves. A damaged
  // or unreadable file is reported once per state of the file, and every call fails with its
  // error until the file changes.
  LONG refresh(Hive& h, bool locked, bool look = true) {
    const bool maybe = watch_.may_have_changed(static_cast<size_t>(id_of(h)), look);
    if (h.loaded && !locked && !maybe && h.error == ERROR_SUCCESS) return ERROR_SUCCESS;
    if (h.loaded && h.file.stamp() == h.stamp) return h.error;
    HiveFile::Lock shared;
    if (!locked) {
      if (LONG r = h.file.lock(shared, qv::kernel::LockMode::shared); r != ERROR_SUCCESS) return r;
    }
    FileStamp stamp;
    if (h.loaded && h.error == ERROR_SUCCESS && h.file.catch_up(h.root_name, h.root, h.stamp, h.journal_used, stamp)) {
      ++changes_;
      h.stamp = stamp;
      return ERROR_SUCCESS;
    }
    ParsedHive parsed;
    std::string problem;
    uint64_t journal_used = 0;
    h.error = h.file.load(h.root_name, parsed, stamp, problem, &journal_used);
    if (h.error == ERROR_SUCCESS) {
      install(h, std::move(parsed.root), stamp, journal_used);
      return ERROR_SUCCESS;
    }
    h.stamp = stamp;
    h.loaded = true;
    ++changes_;
    const std::string note = "registry: " + h.file.path().string() + ": " + problem +
                             "; the hive is neither read nor written until it is repaired\n";
    OutputDebugStringA(note.c_str());
    return h.error;
  }

  void install(Hive& h, Key root, const FileStamp& stamp, uint64_t journal_used) {
    const HiveId id = id_of(h);
    ensure_fixed_keys(id, root);
    ++changes_;
    h.root = std::move(root);
    h.stamp = stamp;
    h.journal_used = journal_used;
    h.loaded = true;
    // A handle whose key is gone stays deleted, even if a key of that name comes back later.
    for (auto& [value, key] : handles_) {
      if (key.hive == id && !key.deleted && !find_key(h.root, key.path)) key.deleted = true;
    }
  }

  Hive hives_[2] = {{kHiveNames[0].file_name, kHiveNames[0].root_name, {}, {}, {}},
                    {kHiveNames[1].file_name, kHiveNames[1].root_name, {}, {}, {}}};
  qv::kernel::FileWatch watch_;
  std::unordered_map<uintptr_t, OpenKey> handles_;
  uintptr_t next_handle_ = 0x10000;  // never reused, so a stale handle fails
  unsigned generation_ = 0;
  bool synced_ = false;
  uint64_t changes_ = 0;  // counts every change of a hive in memory
};

// The path of lpSubKey below the handle's key, checked against the limits.
LONG child_path(const KeyRef& base, LPCSTR sub, std::vector<std::string>& out) {
  auto parts = split_key_path(text_or_empty(sub));
  if (!parts) return ERROR_INVALID_PARAMETER;
  out = *base.path;
  out.insert(out.end(), parts->begin(), parts->end());
  return path_within_limits(out) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

// Runs body(registry, handle) under the registry's lock, once the handle is known to allow need.
template <typename Body>
LONG with_handle(HKEY h, REGSAM need, Body body) {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  KeyRef ref;
  if (LONG r = reg.resolve(h, need, ref); r != ERROR_SUCCESS) return r;
  return body(reg, ref);
}

// Runs read on the key a handle names.
template <typename Read>
LONG with_key(HKEY h, REGSAM need, Read read) {
  return with_handle(h, need, [&](Registry& reg, const KeyRef& ref) -> LONG {
    const Key* k = reg.find(ref);
    return k ? read(*k) : ERROR_KEY_DELETED;
  });
}

// Runs change(key, changed) on the key a handle names, in a copy of its hive that is written back
// when changed is set.
template <typename Change>
LONG change_key(HKEY h, REGSAM need, Change change) {
  return with_handle(h, need, [&](Registry& reg, const KeyRef& ref) -> LONG {
    return reg.commit(*ref.hive, [&](Key& root, bool& changed) -> LONG {
      Key* k = find_key(root, *ref.path);
      return k ? change(*k, changed) : ERROR_KEY_DELETED;
    });
  });
}

std::span<const std::string> parent_of(const std::vector<std::string>& path) {
  return std::span<const std::string>(path).first(path.size() - 1);
}

// Removes the key at path (not a hive root) from root; with leaf_only, one with subkeys is refused.
LONG remove_key(Key& root, const std::vector<std::string>& path, bool leaf_only, bool& changed) {
  Key* parent = find_key(root, parent_of(path));
  Key* k = parent ? parent->subkey(path.back()) : nullptr;
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (leaf_only && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  parent->remove_subkey(path.back());
  changed = true;
  return ERROR_SUCCESS;
}

LONG open_key(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult) {
  return with_handle(hKey, 0, [&](Registry& reg, const KeyRef& base) -> LONG {
    std::vector<std::string> path;
    if (LONG r = child_path(base, lpSubKey, path); r != ERROR_SUCCESS) return r;
    if (!find_key(base.hive->root, path)) return ERROR_FILE_NOT_FOUND;
    *phkResult = reg.add_handle(base, std::move(path), samDesired);
    return ERROR_SUCCESS;
  });
}

LONG create_key(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult, LPDWORD lpdwDisposition) {
  return with_handle(hKey, 0, [&](Registry& reg, const KeyRef& base) -> LONG {
    std::vector<std::string> path;
    if (LONG r = child_path(base, lpSubKey, path); r != ERROR_SUCCESS) return r;
    bool created = false;
    if (!find_key(base.hive->root, path)) {
      if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      const size_t base_depth = base.path->size();
      LONG r = reg.commit(*base.hive, [&](Key& root, bool& changed) -> LONG {
        Key* k = find_key(root, std::span<const std::string>(path).first(base_depth));
        if (!k) return ERROR_KEY_DELETED;
        for (size_t i = base_depth; i < path.size(); ++i) {
          bool made = false;
          k = &k->ensure_subkey(path[i], &made);
          changed = changed || made;
        }
        created = changed;  // false when another process made it meanwhile
        return ERROR_SUCCESS;
      });
      if (r != ERROR_SUCCESS) return r;
    }
    *phkResult = reg.add_handle(base, std::move(path), samDesired);
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

// The old forms hand back hKey itself for an empty subkey, once it is known to be valid.
LONG same_handle(HKEY hKey, PHKEY phkResult) {
  return with_key(hKey, 0, [&](const Key&) -> LONG {
    *phkResult = hKey;
    return ERROR_SUCCESS;
  });
}

// RegDeleteKey and RegDeleteTree with a subkey: the key named, never a predefined root.
LONG delete_key(HKEY hKey, LPCSTR lpSubKey, REGSAM need, bool leaf_only) {
  return with_handle(hKey, need, [&](Registry& reg, const KeyRef& ref) -> LONG {
    std::vector<std::string> path;
    if (LONG r = child_path(ref, lpSubKey, path); r != ERROR_SUCCESS) return r;
    if (path.empty() || (ref.predefined && path.size() == ref.path->size())) return ERROR_ACCESS_DENIED;
    return reg.commit(*ref.hive, [&](Key& root, bool& changed) -> LONG {
      if (!find_key(root, *ref.path)) return ERROR_KEY_DELETED;
      return remove_key(root, path, leaf_only, changed);
    });
  });
}

}  // namespace

std::filesystem::path machine_hive_path() {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  return reg.hive_path(HiveId::machine);
}

std::filesystem::path user_hive_path() {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  return reg.hive_path(HiveId::user);
}

uint64_t change_count() {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  return reg.change_count();
}

void reload() {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  reg.forget_hives();
}

LONG stored_value(HKEY key, const char* name, DWORD& type, std::string& bytes) {
  return with_key(key, KEY_QUERY_VALUE, [&](const Key& k) -> LONG {
    const Value* v = k.value(text_or_empty(name));
    if (!v) return ERROR_FILE_NOT_FOUND;
    type = v->type;
    bytes = v->data;
    return ERROR_SUCCESS;
  });
}

size_t open_key_count() {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  return reg.handle_count();
}

void set_writes_fail(bool fail) { set_hive_writes_fail(fail); }

}  // namespace qv::registry

using qv::registry::Key;
using qv::registry::KeyRef;
using qv::registry::Registry;
using qv::registry::Value;

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return qv::registry::open_key(hKey, lpSubKey, samDesired, phkResult);
}

LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return qv::registry::same_handle(hKey, phkResult);
  return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD dwOptions,
                            REGSAM samDesired, const LPSECURITY_ATTRIBUTES, PHKEY phkResult,
                            LPDWORD lpdwDisposition) {
  constexpr DWORD kKnown = REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE |
                           REG_OPTION_OPEN_LINK;
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (!lpSubKey) return ERROR_BADKEY;
  if (dwOptions & ~kKnown) return ERROR_INVALID_PARAMETER;
  if (dwOptions & (REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK | REG_OPTION_BACKUP_RESTORE))
    return ERROR_NOT_SUPPORTED;
  return qv::registry::create_key(hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
}

LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (!lpSubKey || !*lpSubKey) return qv::registry::same_handle(hKey, phkResult);
  return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, phkResult, nullptr);
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  Registry& reg = Registry::instance();
  std::lock_guard lock(reg.mutex);
  return reg.close(hKey);
}

LONG WINAPI RegFlushKey(HKEY hKey) {
  return qv::registry::with_key(hKey, 0, [](const Key&) -> LONG { return ERROR_SUCCESS; });
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                             LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return qv::registry::with_key(hKey, KEY_QUERY_VALUE, [&](const Key& k) -> LONG {
    const Value* v = k.value(qv::registry::text_or_empty(lpValueName));
    return v ? qv::registry::copy_data(*v, lpType, lpData, lpcbData) : ERROR_FILE_NOT_FOUND;
  });
}

LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return qv::registry::with_handle(hKey, 0, [&](Registry&, const KeyRef& ref) -> LONG {
    std::vector<std::string> path;
    if (LONG r = qv::registry::child_path(ref, lpSubKey, path); r != ERROR_SUCCESS) return r;
    // The subkey is opened for querying; without one, the handle itself must allow it.
    if (path.size() == ref.path->size() && !(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const Key* k = find_key(ref.hive->root, path);
    if (!k) return ERROR_FILE_NOT_FOUND;
    static const Value kEmptyDefault{"", REG_SZ, std::string(1, '\0')};
    const Value* v = k->value("");
    if (!v) v = &kEmptyDefault;
    if (v->type != REG_SZ) return ERROR_INVALID_DATA;
    DWORD size = lpcbData && *lpcbData > 0 ? static_cast<DWORD>(*lpcbData) : 0;
    const LONG r = qv::registry::copy_data(*v, nullptr, reinterpret_cast<LPBYTE>(lpData), &size);
    if (lpcbData) *lpcbData = static_cast<LONG>(size);
    return r;
  });
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                           DWORD cbData) {
  if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
  const std::string_view name = qv::registry::text_or_empty(lpValueName);
  if (!qv::registry::valid_value_name(name)) return ERROR_INVALID_PARAMETER;
  std::string data = lpData ? std::string(reinterpret_cast<const char*>(lpData), cbData) : std::string();
  return qv::registry::with_handle(hKey, KEY_SET_VALUE, [&](Registry& reg, const KeyRef& ref) -> LONG {
    return reg.set_value(*ref.hive, *ref.path, name, dwType, std::move(data));
  });
}

LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  HKEY target = hKey;
  const bool own = lpSubKey && *lpSubKey;
  if (own) {
    LONG r = RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                             nullptr, &target, nullptr);
    if (r != ERROR_SUCCESS) return r;
  }
  const LONG r = RegSetValueExA(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(lpData),
                                static_cast<DWORD>(std::strlen(lpData) + 1));
  if (own) RegCloseKey(target);
  return r;
}

LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  const std::string_view name = qv::registry::text_or_empty(lpValueName);
  return qv::registry::change_key(hKey, KEY_SET_VALUE, [&](Key& k, bool& changed) -> LONG {
    changed = k.remove_value(name);
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return qv::registry::delete_key(hKey, lpSubKey, 0, true);
}

LONG WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  constexpr REGSAM kNeed = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  if (lpSubKey) return qv::registry::delete_key(hKey, lpSubKey, kNeed, false);
  return qv::registry::change_key(hKey, kNeed, [](Key& k, bool& changed) -> LONG {
    changed = !k.values.empty() || !k.subkeys.empty();
    k.values.clear();
    k.subkeys.clear();
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                          LPSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return qv::registry::with_key(hKey, KEY_ENUMERATE_SUB_KEYS, [&](const Key& k) -> LONG {
    if (dwIndex >= k.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::string& name = k.subkeys[dwIndex].name;
    if (*lpcchName <= name.size() || (lpClass && *lpcchClass < 1)) return ERROR_MORE_DATA;
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    if (lpClass) lpClass[0] = '\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
  });
}

LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                          LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData))
    return ERROR_INVALID_PARAMETER;
  return qv::registry::with_key(hKey, KEY_QUERY_VALUE, [&](const Key& k) -> LONG {
    if (dwIndex >= k.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k.values[dwIndex];
    if (*lpcchValueName <= v.name.size()) return ERROR_MORE_DATA;
    // A short data buffer leaves the name buffer untouched too.
    if (!lpData || *lpcbData >= qv::registry::query_size(v)) {
      std::memcpy(lpValueName, v.name.c_str(), v.name.size() + 1);
      *lpcchValueName = static_cast<DWORD>(v.name.size());
    }
    return qv::registry::copy_data(v, lpType, lpData, lpcbData);
  });
}

LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                             LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                             LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                             LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                             PFILETIME lpftLastWriteTime) {
  if (lpReserved || (lpClass && !lpcchClass)) return ERROR_INVALID_PARAMETER;
  return qv::registry::with_key(hKey, KEY_QUERY_VALUE, [&](const Key& k) -> LONG {
    if (lpClass && *lpcchClass < 1) return ERROR_MORE_DATA;
    DWORD max_subkey = 0, max_name = 0, max_data = 0;
    for (const Key& sub : k.subkeys) max_subkey = std::max(max_subkey, static_cast<DWORD>(sub.name.size()));
    for (const Value& v : k.values) {
      max_name = std::max(max_name, static_cast<DWORD>(v.name.size()));
      max_data = std::max(max_data, qv::registry::query_size(v));
    }
    if (lpClass) lpClass[0] = '\0';
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = max_subkey;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = max_name;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = max_data;
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
  });
}

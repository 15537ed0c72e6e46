// FindResource, LoadResource, LockResource, SizeofResource, FreeResource and LoadString over the
// data modules the kernel loads. A module is validated whole on its first lookup and its entries
// kept under its handle: the kernel never hands a handle out twice, and a loaded module's bytes
// never change, so a kept table stays true until the module is freed.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "kernel/debug.h"
#include "kernel/errors.h"
#include "kernel/modules.h"
#include "kernel/paths.h"
#include "kernel/module_data.h"
#include "lookup_detail.h"
#include "resources/lookup.h"
#include "resources/module_builder.h"
#include "resources/resources.h"
#include "string_block.h"
#include "text/codepage.h"

namespace qv::resources {
namespace detail {
namespace {

// Asked for when a caller names no language, and tried again near the end of each search order.
constexpr LANGID kUserDefaultLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// A numeric query matches numeric ids only, and a text query matches named ids only. Names are
// compared without case after the stored UTF-16 is converted to the ANSI code page, the form the
// query arrives in.
bool matches(const ResourceId& id, const ResourceQuery& query) {
  if (query.ordinal != 0) return !id.is_name() && id.ordinal() == query.ordinal;
  return id.is_name() && qv::text::equals_nocase(qv::text::utf16_to_ansi(id.name()), query.name);
}

// Languages to try, best first. A request for 0x0407 gives 0x0407, 0x0007, 0, 0x0400, 0x0800,
// 0x0409, 0x0009. A neutral request (0) starts at 0x0409 instead, so some values come up twice,
// which costs a repeated pass but cannot change the pick.
std::array<LANGID, 7> language_order(LANGID requested) {
  LANGID wanted = requested == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL) ? kUserDefaultLanguage : requested;
  return {wanted,
          static_cast<LANGID>(MAKELANGID(PRIMARYLANGID(wanted), SUBLANG_NEUTRAL)),
          static_cast<LANGID>(MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)),
          static_cast<LANGID>(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)),
          static_cast<LANGID>(MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)),
          kUserDefaultLanguage,
          static_cast<LANGID>(MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL))};
}

}  // namespace

std::optional<ResourceQuery> make_query(LPCSTR value) {
  // This test has to come before the pointer is read as text: an ordinal is packed into the
  // pointer value and there is no string behind it. NULL lands here too, as ordinal 0.
  if (IS_INTRESOURCE(value)) {
    WORD ordinal = LOWORD(value);
    if (ordinal == 0) return std::nullopt;
    return ResourceQuery{ordinal, {}};
  }
  std::string_view text(value);
  if (text.empty()) return std::nullopt;
  // At most five digits are taken, so the number cannot overflow. "#123" and "#00123" both become
  // ordinal 123, while "#0", "#70000", "#12a" and "#" stay ordinary names.
  if (text[0] == '#' && text.size() > 1 && text.size() <= 6 &&
      std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned number = 0;
    for (char c : text.substr(1)) number = number * 10 + static_cast<unsigned>(c - '0');
    if (number >= 1 && number <= 0xFFFF) return ResourceQuery{static_cast<WORD>(number), {}};
  }
  return ResourceQuery{0, std::string(text)};
}

// A missing language is never a reason to fail, because pick_language falls back to the first
// candidate. *error is written only when nullptr is returned, and says whether the type or just
// the name was absent.
const ModuleEntry* find_entry(const std::vector<ModuleEntry>& entries, const ResourceQuery& type,
                              const ResourceQuery& name, LANGID language, DWORD* error) {
  std::vector<const ModuleEntry*> candidates;
  bool type_seen = false;
  for (const ModuleEntry& e : entries) {
    if (!matches(e.type, type)) continue;
    type_seen = true;
    if (matches(e.name, name)) candidates.push_back(&e);
  }
  if (candidates.empty()) {
    *error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
  }
  return pick_language(candidates, language);
}

const ModuleEntry* pick_language(std::span<const ModuleEntry* const> candidates, LANGID language) {
  if (candidates.empty()) return nullptr;
  // The language order is the outer loop, so a better language wins wherever it sits in the file;
  // file order decides only between entries of the same language.
  for (LANGID lang : language_order(language)) {
    for (const ModuleEntry* e : candidates) {
      if (e->language == lang) return e;
    }
  }
  return candidates.front();
}

std::size_t fitting_prefix(std::string_view ansi, std::size_t limit) {
  std::size_t used = 0;
  while (used < ansi.size()) {
    // A lead byte counts as two bytes only if another byte follows it; one at the very end of the
    // text counts as one. With one single-byte character followed by a double-byte one and a limit
    // of 2, the second would reach 3, so the result is 1.
    std::size_t step = qv::text::is_lead_byte(static_cast<unsigned char>(ansi[used])) && used + 1 < ansi.size() ? 2 : 1;
    if (used + step > limit) break;
    used += step;
  }
  return used;
}

}  // namespace detail

namespace {

std::string module_file(HMODULE module);

// A module's entries in file order, with what every call looks for kept ready: the entries whose
// type and name are both numbers by that pair (a string block, a dialog or a menu by its id), and
// each entry by where its record sits (the handle FindResource hands out). Lookups by a name
// search the entries in order.
class Entries {
 public:
  // The maps hold pointers into list_, so they are filled from the member and not from the
  // moved-from parameter. Walking it in order keeps each by_numbers_ vector in file order, which
  // pick_language relies on for its fallback.
  explicit Entries(std::vector<ModuleEntry> entries) : list_(std::move(entries)) {
    for (const ModuleEntry& e : list_) {
      by_record_.emplace(e.record_offset, &e);
      if (e.type.is_name()) continue;
      // Recorded before the name is looked at, so a numeric type whose entries all have text names
      // still counts as present and yields "name not found" rather than "type not found".
      number_types_.insert(e.type.ordinal());
      if (!e.name.is_name()) by_numbers_[key(e.type.ordinal(), e.name.ordinal())].push_back(&e);
    }
  }
  // A copy's maps would still point into the original's list. Declaring these also leaves the
  // class without a move.
  Entries(const Entries&) = delete;
  Entries& operator=(const Entries&) = delete;

  // As detail::find_entry over the list.
  const ModuleEntry* find(const detail::ResourceQuery& type, const detail::ResourceQuery& name, LANGID language,
                          DWORD* error) const {
    // Ordinal 0 marks a text query, which by_numbers_ cannot answer, so those go through the
    // linear search.
    if (type.ordinal == 0 || name.ordinal == 0) return detail::find_entry(list_, type, name, language, error);
    auto it = by_numbers_.find(key(type.ordinal, name.ordinal));
    if (it == by_numbers_.end()) {
      *error = number_types_.contains(type.ordinal) ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
      return nullptr;
    }
    return detail::pick_language(it->second, language);
  }

  const std::vector<ModuleEntry>& list() const { return list_; }

  // Null unless the offset is exactly the start of a table record; an offset into the middle of
  // one finds nothing.
  const ModuleEntry* at_record(std::size_t offset) const {
    auto it = by_record_.find(offset);
    return it == by_record_.end() ? nullptr : it->second;
  }

 private:
  // Type in the high 16 bits, name in the low 16, so two pairs never share a key: type 6 with name
  // 17 gives 0x00060011.
  static std::uint32_t key(WORD type, WORD name) { return static_cast<std::uint32_t>(type) << 16 | name; }

  // Const so that no element can move or go away while the maps point at it. The entries' data
  // spans view the module's own bytes, so this list does not keep those bytes alive.
  const std::vector<ModuleEntry> list_;
  std::unordered_map<std::uint32_t, std::vector<const ModuleEntry*>> by_numbers_;
  std::unordered_set<WORD> number_types_;
  std::unordered_map<std::size_t, const ModuleEntry*> by_record_;
};

// What a module's bytes were found to hold; entries is null for a damaged module.
struct ModuleIndex {
  // Address and size of the bytes that were parsed; get compares both to decide whether the table
  // still applies.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  // Shared so that a caller still using a table keeps it when the cache drops or replaces its own
  // reference.
  std::shared_ptr<const Entries> entries;
};

// One mutex guards both the tables and the set of reported problems. The private methods expect it
// to be held already, and the public ones take it themselves, so they must not call each other.
class IndexCache {
 public:
  // The entries of the module's bytes, parsed when the handle is new or now names other bytes.
  std::shared_ptr<const Entries> get(HMODULE module, std::span<const std::uint8_t> bytes) {
    const auto key = reinterpret_cast<std::uintptr_t>(module);
    // Held through the parse as well, so threads asking for the same new module parse it once.
    std::lock_guard lock(mutex_);
    if (bytes.empty()) {
      // A table kept from earlier would point at bytes that are gone.
      by_handle_.erase(key);
      // No bytes: a freed module, or a live one whose file is empty.
      char path[MAX_PATH];
      if (GetModuleFileNameA(module, path, sizeof path) != 0) report(module, 0, "empty (0 bytes)");
      return nullptr;
    }
    auto it = by_handle_.find(key);
    // A damaged module hits here too and returns its stored null, so it is not parsed again on
    // every lookup.
    if (it != by_handle_.end() && it->second.data == bytes.data() && it->second.size == bytes.size())
      return it->second.entries;
    // Done only on a miss, so repeated lookups in a known module do not pay for a walk over all
    // handles.
    prune();
    std::string problem;
    auto parsed = parse_module(bytes, &problem);
    if (!parsed) report(module, bytes.size(), problem);
    ModuleIndex& index = by_handle_[key];
    // The null for a failed parse is stored like any other result.
    index = {bytes.data(), bytes.size(), parsed ? std::make_shared<const Entries>(std::move(*parsed)) : nullptr};
    return index.entries;
  }

  // Names the module's file with what is wrong with one of its resources, once per file, size
  // and problem.
  void report_resource(HMODULE module, std::size_t size, const std::string& problem) {
    std::lock_guard lock(mutex_);
    report(module, size, problem, "it cannot be used");
  }

 private:
  // Drops the tables of modules freed since; the caller holds the lock.
  void prune() {
    // Asks the kernel about each kept handle; one that no longer has bytes is dropped.
    std::erase_if(by_handle_, [](const auto& item) {
      return qv::kernel::module_data(reinterpret_cast<HMODULE>(item.first)).empty();
    });
  }

  // Names the damaged module's file once per file and size, however often it is loaded again.
  void report(HMODULE module, std::size_t size, const std::string& problem,
              const std::string& consequence = "no resource of it can be used") {
    const std::string file = module_file(module);
    // insert reports whether the text was new, so a repeat ends here before anything is printed.
    if (!reported_.insert(file + '\n' + std::to_string(size) + '\n' + problem).second) return;
    const std::string note = "resources: " + file + ": " + problem + "; " + consequence + "\n";
    OutputDebugStringA(note.c_str());
  }

  std::mutex mutex_;
  std::unordered_map<std::uintptr_t, ModuleIndex> by_handle_;
  // Not pruned with the tables, so a module freed and loaded again is not reported a second time.
  std::set<std::string> reported_;
};

// The buffer starts as an empty string, so a module without a file name gets the generic words
// instead of stray characters.
std::string module_file(HMODULE module) {
  char path[MAX_PATH] = "";
  GetModuleFileNameA(module, path, sizeof path);
  return path[0] ? qv::kernel::to_native(path).string() : std::string("a module in memory");
}

// Built on first use; the language guarantees that this happens once even when several threads
// arrive together.
IndexCache& index_cache() {
  static IndexCache cache;
  return cache;
}

// The validated entries of a module; null (with the last error set) for anything else.
std::shared_ptr<const Entries> module_entries(HMODULE module) {
  auto entries = module ? index_cache().get(module, qv::kernel::module_data(module)) : nullptr;
  if (!entries) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return entries;
}

// Turns a handle from FindResource back into its entry. The result points into the table that
// `entries` holds, so the caller must keep that shared pointer for as long as it uses the entry.
const ModuleEntry* entry_of(HMODULE module, HRSRC resource, std::shared_ptr<const Entries>& entries) {
  entries = module_entries(module);
  if (!entries) return nullptr;
  auto base = reinterpret_cast<std::uintptr_t>(qv::kernel::module_data(module).data());
  auto handle = reinterpret_cast<std::uintptr_t>(resource);
  // The comparison keeps the subtraction from wrapping below zero. With a base of 0x1000, handle
  // 0x1038 gives offset 56, the third record (16 + 2 x 20).
  const ModuleEntry* e = handle >= base ? entries->at_record(handle - base) : nullptr;
  if (!e) SetLastError(ERROR_INVALID_HANDLE);
  return e;
}

// As with entry_of, the returned entry lives only as long as `entries`. The type and name are
// checked first, so a bad one gives ERROR_INVALID_PARAMETER even when the module is unusable too.
const ModuleEntry* find_in_module(HMODULE module, LPCSTR type, LPCSTR name, WORD language,
                                  std::shared_ptr<const Entries>& entries) {
  auto type_query = detail::make_query(type);
  auto name_query = detail::make_query(name);
  if (!type_query || !name_query) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  entries = module_entries(module);
  if (!entries) return nullptr;
  DWORD error = 0;
  const ModuleEntry* e = entries->find(*type_query, *name_query, language, &error);
  if (!e) SetLastError(error);
  return e;
}

std::string describe(const ResourceId& id) {
  return id.is_name() ? '"' + qv::text::utf16_to_ansi(id.name()) + '"' : std::to_string(id.ordinal());
}

}  // namespace

std::optional<ResourceExtent> resource_extent(const void* address) {
  HMODULE module = qv::kernel::data_module_at(address);
  if (!module) return std::nullopt;
  const std::span<const std::uint8_t> bytes = qv::kernel::module_data(module);
  const auto* p = static_cast<const std::uint8_t*>(address);
  // The fallback answer: everything from the address to the module's end, with no resource named.
  // It stands when the module is damaged or the address lies in the header, the table, a name or
  // padding.
  ResourceExtent extent{module, {p, static_cast<std::size_t>(bytes.data() + bytes.size() - p)}, {}};
  if (auto entries = index_cache().get(module, bytes)) {
    for (const ModuleEntry& e : entries->list()) {
      const std::uint8_t* end = e.data.data() + e.data.size();
      // The end is exclusive, so an empty resource never matches. The std function objects give a
      // defined order even for pointers that are not into the same array. At 30 bytes into a
      // 100-byte resource, `rest` becomes the remaining 70.
      if (std::less_equal<>()(e.data.data(), p) && std::less<>()(p, end)) {
        extent.rest = {p, static_cast<std::size_t>(end - p)};
        extent.resource = "type " + describe(e.type) + ", name " + describe(e.name) + ", " +
                          std::to_string(e.data.size()) + " bytes";
        break;
      }
    }
  }
  return extent;
}

void report_resource_damage(HMODULE module, const std::string& what) {
  index_cache().report_resource(module, qv::kernel::module_data(module).size(), what);
}

namespace {

// A resource as a message names it: "the bitmap 265", "the dialog template \"ABOUT\"".
std::string resource_words(LPCSTR type, LPCSTR name) {
  std::string kind;
  // 0 stands for a text type and for NULL, and both reach the default case. A type written as "#5"
  // is text here, so it is quoted as given and not called a dialog template.
  const WORD ordinal = IS_INTRESOURCE(type) ? LOWORD(type) : 0;
  switch (ordinal) {
    case 2: kind = "bitmap"; break;
    case 3: kind = "icon image"; break;
    case 4: kind = "menu"; break;
    case 5: kind = "dialog template"; break;
    case 6: kind = "string block"; break;
    case 9: kind = "accelerator table"; break;
    case 10: kind = "data resource"; break;
    case 14: kind = "icon"; break;
    default:
      kind = "resource of type " + (ordinal ? std::to_string(ordinal) : '"' + std::string(type ? type : "") + '"');
  }
  const std::string id = IS_INTRESOURCE(name) ? std::to_string(LOWORD(name)) : '"' + std::string(name ? name : "") + '"';
  return "the " + kind + " " + id;
}

}  // namespace

void report_unusable_resource(HMODULE module, LPCSTR type, LPCSTR name, std::span<const std::uint8_t> bytes,
                              const std::string& why) {
  const std::span<const std::uint8_t> module_bytes = module ? qv::kernel::module_data(module) : std::span<const std::uint8_t>{};
  // Stays silent for a module that is damaged as a whole: get has already reported that, and a
  // message per resource would only repeat it.
  if (module_bytes.empty() || !index_cache().get(module, module_bytes)) return;
  // Empty bytes with no reason mean the resource was not found, as in "the bitmap 265 is missing".
  // Otherwise the size and the reason are given.
  const std::string what = bytes.empty() && why.empty()
                               ? resource_words(type, name) + " is missing"
                               : resource_words(type, name) + " (" + std::to_string(bytes.size()) + " bytes): " + why;
  index_cache().report_resource(module, module_bytes.size(), what);
}

// The span views the module's bytes and not the table, so it stays valid after `entries` goes,
// until the module is freed. It is empty both for a failed search and for a resource of zero
// bytes; only the failure sets the last error.
std::span<const std::uint8_t> find(HMODULE module, LPCSTR type, LPCSTR name, LANGID language) {
  std::shared_ptr<const qv::resources::Entries> entries;
  const ModuleEntry* e = find_in_module(module, type, name, language, entries);
  return e ? e->data : std::span<const std::uint8_t>{};
}

}  // namespace qv::resources

using qv::resources::ModuleEntry;

HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  std::shared_ptr<const qv::resources::Entries> entries;
  const ModuleEntry* e = qv::resources::find_in_module(hModule, lpType, lpName, wLanguage, entries);
  if (!e) return nullptr;
  // The handle is the address of the entry's table record, not of its data. Records are distinct
  // even for empty resources, and entry_of can map the address back.
  const std::uint8_t* record = qv::kernel::module_data(hModule).data() + e->record_offset;
  return reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(record));
}

// Takes the name before the type, the reverse of FindResourceExA, so the two are swapped in the
// call.
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return FindResourceExA(hModule, lpType, lpName, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
  std::shared_ptr<const qv::resources::Entries> entries;
  const ModuleEntry* e = qv::resources::entry_of(hModule, hResInfo, entries);
  if (!e) return nullptr;
  // Points straight into the module's bytes without a copy; the cast is there only because HGLOBAL
  // is not const.
  return const_cast<std::uint8_t*>(e->data.data());
}

// LoadResource already returned the address of the data, so there is nothing left to resolve.
LPVOID WINAPI LockResource(HGLOBAL hResData) { return hResData; }

DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  std::shared_ptr<const qv::resources::Entries> entries;
  const ModuleEntry* e = qv::resources::entry_of(hModule, hResInfo, entries);
  // 0 is also the size of an empty resource; only a bad handle sets the last error. The cast loses
  // nothing, as the file stores sizes in 32 bits.
  return e ? static_cast<DWORD>(e->data.size()) : 0;
}

// LoadResource allocates nothing, so there is nothing to release, and FALSE is what Windows
// returns for success here.
BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before any lookup, so every failure from here on leaves the caller an empty string.
  lpBuffer[0] = '\0';
  auto entries = qv::resources::module_entries(hInstance);
  if (!entries) return 0;
  namespace detail = qv::resources::detail;
  DWORD error = 0;
  // Strings are stored in blocks, so the search is for the block that covers the id. Language 0 is
  // the neutral request, which language_order turns into the default language.
  const ModuleEntry* block = entries->find(detail::ResourceQuery{qv::resources::kTypeString, {}},
                                           detail::ResourceQuery{detail::string_block_id(uID), {}}, 0, &error);
  auto text = block ? detail::decode_block_string(block->data, detail::string_block_index(uID)) : std::nullopt;
  if (block && !text) {
    // A block holds all its 16 strings: one that ends before them is damaged, not short of a string.
    qv::resources::report_unusable_resource(hInstance, MAKEINTRESOURCE(qv::resources::kTypeString),
                                            MAKEINTRESOURCE(detail::string_block_id(uID)), block->data,
                                            "it ends before its string " + std::to_string(uID));
  }
  if (!text) {
    // Replaces whatever code the search gave: a module with no string table at all reports the
    // same error as one lacking this string.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::string ansi = qv::text::utf16_to_ansi(*text);
  // One byte is kept back for the terminator, so a buffer of 1 receives only the NUL. The limit
  // and the returned count are in ANSI bytes, not UTF-16 units.
  std::size_t count = qv::resources::detail::fitting_prefix(ansi, static_cast<std::size_t>(cchBufferMax) - 1);
  std::memcpy(lpBuffer, ansi.data(), count);
  lpBuffer[count] = '\0';
  return static_cast<int>(count);
}

// The provider's data: containers, mail users and distribution lists with their properties and
// list memberships, and the text file they are kept in (format in platform/mapi/README.md).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapi/props.h"

namespace qv::mapi {

// Limits that the reader enforces and the writer therefore never exceeds.
inline constexpr size_t kMaxFileSize = 16u << 20;
inline constexpr size_t kMaxLineLength = 20u << 10;  // above the longest line the writer makes
inline constexpr size_t kMaxValueBytes = 4096;
inline constexpr size_t kMaxPropsPerEntry = 256;
inline constexpr ULONG kMaxId = 0x7FFFFFFF;
inline constexpr ULONG kRootId = 0;

// A stored property value: PT_LONG, PT_STRING8 or PT_BINARY (bytes holds the text or the bytes).
struct Value {
  ULONG type = PT_LONG;
  LONG number = 0;
  std::string bytes;
  friend bool operator==(const Value&, const Value&) = default;
};

struct Entry {
  ULONG object_type = MAPI_MAILUSER;  // MAPI_ABCONT, MAPI_MAILUSER or MAPI_DISTLIST
  ULONG id = 0;
  ULONG parent = kRootId;  // the container that holds it (for a container: its parent container)
  std::string name;
  std::map<ULONG, Value> props;  // by property id; never a computed property
  std::vector<ULONG> members;    // distribution lists: member ids in order
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Book {
  std::map<ULONG, Entry> entries;
  ULONG next_id = 1;  // ids are never reused, also after a deletion
  friend bool operator==(const Book&, const Book&) = default;

  const Entry* find(ULONG id) const;
  Entry* find(ULONG id);
  // A fresh id (advances next_id); 0 when the id space is used up.
  ULONG allocate_id();
  // Would adding `member` to list `list` make a list contain itself?
  bool would_cycle(ULONG list, ULONG member) const;
  // Removes an entry and every membership that names it.
  void remove(ULONG id);
};

// Property ids the provider computes; they are never stored or set.
bool is_computed_prop(ULONG prop_id);

// The entry's properties as MAPI shows them, by property id: the computed ones (PR_DISPLAY_NAME,
// PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE, PR_INSTANCE_KEY) and the stored ones.
std::map<ULONG, Value> visible_props(const Entry& entry);
// The properties of the root container.
std::map<ULONG, Value> root_props();

// Reads a whole file. On failure, error says which line is wrong and why.
std::optional<Book> parse_book(std::string_view text, std::string* error = nullptr);
// Writes the book in the form parse_book reads back as an equal book.
std::string serialize_book(const Book& book);

// Case-insensitive comparison of ASCII letters; other bytes compare as they are.
int compare_text_nocase(std::string_view a, std::string_view b);

}  // namespace qv::mapi

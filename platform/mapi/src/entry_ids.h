// The provider's entry IDs and instance keys.
//
// An entry ID is 28 bytes: four flag bytes (0), the provider's 16-byte MAPIUID, the object type
// and the entry's number (32-bit little-endian each). A creation template has number 0xFFFFFFFF.
// An instance key is the entry's number, 4 bytes little-endian.
#pragma once

#include <string>
#include <vector>

#include "mapi/props.h"

namespace qv::mapi {

inline constexpr ULONG kEntryIdSize = 28;
inline constexpr ULONG kTemplateId = 0xFFFFFFFF;

struct EntryRef {
  ULONG object_type = MAPI_ABCONT;
  ULONG id = 0;
};

std::string make_entry_id_bytes(ULONG object_type, ULONG id);
std::string make_instance_key(ULONG id);

// NULL or empty names the root container. MAPI_E_INVALID_ENTRYID for bytes of the wrong shape,
// MAPI_E_UNKNOWN_ENTRYID for another provider's ID.
HRESULT decode_entry_id(ULONG cb, const ENTRYID* entry_id, EntryRef* ref);

}  // namespace qv::mapi

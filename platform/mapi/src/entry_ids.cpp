// Entry IDs and instance keys of the provider.
#include "entry_ids.h"

#include <cstring>

#include "mapi/provider.h"

namespace qv::mapi {
namespace {

// Converts between an entry's type and number and the opaque bytes that clients hold. Encoding and
// decoding must agree on the offsets: the provider's identifier at 4, the type at 20 and the
// number at 24.
constexpr BYTE kProviderUid[16] = {0x9C, 0x3E, 0x51, 0x56, 0x41, 0x42, 0x4D, 0x41,
                                   0x50, 0x49, 0x11, 0xD0, 0x8A, 0x27, 0x00, 0x51};

void put_u32(std::string& out, ULONG v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

ULONG get_u32(const BYTE* p) {
  return ULONG(p[0]) | ULONG(p[1]) << 8 | ULONG(p[2]) << 16 | ULONG(p[3]) << 24;
}

}  // namespace

std::string make_entry_id_bytes(ULONG object_type, ULONG id) {
  std::string out(4, '\0');
  out.append(reinterpret_cast<const char*>(kProviderUid), sizeof kProviderUid);
  put_u32(out, object_type);
  put_u32(out, id);
  return out;
}

std::string make_instance_key(ULONG id) {
  std::string out;
  put_u32(out, id);
  return out;
}

// Leaves ref untouched on failure.
HRESULT decode_entry_id(ULONG cb, const ENTRYID* entry_id, EntryRef* ref) {
  if (cb == 0 || entry_id == nullptr) {
    *ref = {MAPI_ABCONT, 0};
    return S_OK;
  }
  if (cb < 4 + sizeof kProviderUid) return MAPI_E_INVALID_ENTRYID;
  const BYTE* p = reinterpret_cast<const BYTE*>(entry_id);
  // The identifier is compared before the exact length, so a foreign ID of another length is
  // reported as unknown and not as malformed. With our identifier, 24 bytes are malformed.
  if (std::memcmp(p + 4, kProviderUid, sizeof kProviderUid) != 0) return MAPI_E_UNKNOWN_ENTRYID;
  if (cb != kEntryIdSize) return MAPI_E_INVALID_ENTRYID;
  ULONG type = get_u32(p + 20), id = get_u32(p + 24);
  if (type != MAPI_ABCONT && type != MAPI_MAILUSER && type != MAPI_DISTLIST) return MAPI_E_INVALID_ENTRYID;
  *ref = {type, id};
  return S_OK;
}

std::vector<BYTE> entry_id(ULONG object_type, ULONG id) {
  std::string b = make_entry_id_bytes(object_type, id);
  return {b.begin(), b.end()};
}

// Only users and lists can be created from a template; other types get an empty vector.
std::vector<BYTE> template_entry_id(ULONG object_type) {
  if (object_type != MAPI_MAILUSER && object_type != MAPI_DISTLIST) return {};
  return entry_id(object_type, kTemplateId);
}

}  // namespace qv::mapi

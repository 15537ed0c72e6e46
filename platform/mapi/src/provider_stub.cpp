/*
 * Answers every session request with MAPI_E_NOT_INITIALIZED and a null session, and gives out
 * empty entry IDs.
 */
#include "mapi/provider.h"
namespace qv::mapi {
HRESULT open_session(const std::filesystem::path&, LPMAPISESSION* session) {
  if (session) *session = nullptr;
  return MAPI_E_NOT_INITIALIZED;
}
std::vector<BYTE> entry_id(ULONG, ULONG) { return {}; }
std::vector<BYTE> template_entry_id(ULONG) { return {}; }
}  // namespace qv::mapi

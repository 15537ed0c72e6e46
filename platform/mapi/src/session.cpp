// MAPILogonEx: the one way into the provider.
#include "mapi/session.h"

#include "kernel/platform_root.h"
#include "mapi/provider.h"

namespace qv::mapi {

std::filesystem::path address_book_file() { return qv::kernel::platform_root() / "mapiab.txt"; }

}  // namespace qv::mapi

extern "C" HRESULT MAPILogonEx(ULONG_PTR, LPSTR lpszProfileName, LPSTR lpszPassword, ULONG,
                               LPMAPISESSION* lppSession) {
  if (!lppSession) return MAPI_E_INVALID_PARAMETER;
  *lppSession = nullptr;
  // A null and an empty string count alike as not given. Either one filled in fails the logon
  // before the address book file is looked at, with the caller's session pointer already null.
  if ((lpszProfileName && *lpszProfileName) || (lpszPassword && *lpszPassword))
    return MAPI_E_LOGON_FAILED;
  return qv::mapi::open_session(qv::mapi::address_book_file(), lppSession);
}

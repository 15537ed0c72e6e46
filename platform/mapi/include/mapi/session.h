// Opening a MAPI session on the platform's address book provider.
#pragma once

#include "mapi/interfaces.h"

extern "C" {

// Opens a session on the address book provider over the platform root's address book file
// (see platform/mapi/README.md). lpszProfileName NULL or "" names the default (and only)
// profile; another name gives MAPI_E_LOGON_FAILED, as does a password: the provider keeps none.
HRESULT MAPILogonEx(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword,
                    ULONG flFlags, LPMAPISESSION* lppSession);

}  // extern "C"

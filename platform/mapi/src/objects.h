// The provider's objects: the session, the address book, and the containers, distribution
// lists and mail users opened from it.
#pragma once

#include <memory>

#include "mapi/interfaces.h"
#include "store.h"
#include "values.h"

namespace qv::mapi {

// Opens the object an entry ID names (NULL or empty: the root container). Writable with
// MAPI_MODIFY or MAPI_BEST_ACCESS, except the root container.
HRESULT open_entry(const std::shared_ptr<Store>& store, ULONG cbEntryID, LPENTRYID lpEntryID,
                   LPCIID lpInterface, ULONG ulFlags, ULONG* lpulObjType, LPUNKNOWN* lppUnk);

// A session on the store, with one reference.
LPMAPISESSION make_session(std::shared_ptr<Store> store);

// The modal details dialog of an entry (details.cpp): S_OK when closed with OK,
// MAPI_E_USER_CANCEL when cancelled.
HRESULT show_details(HWND parent, ULONG object_type, const PropMap& props, size_t member_count);

}  // namespace qv::mapi

// MAPI's memory: buffers from MAPIAllocateBuffer, further buffers chained to them with
// MAPIAllocateMore and freed with their parent by MAPIFreeBuffer; the row-set and address-list
// release helpers.
#pragma once

#include "mapi/props.h"

extern "C" {

// A zero-filled buffer of cbSize bytes, aligned for any property value.
SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer);
// A buffer freed together with lpObject (a buffer of MAPIAllocateBuffer, or one chained to it).
SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer);
// Frees a buffer of MAPIAllocateBuffer and everything chained to it. NULL, and a buffer of
// MAPIAllocateMore (freed with its parent), are ignored.
ULONG MAPIFreeBuffer(LPVOID lpBuffer);

// Frees each row's property array, then the row set.
void FreeProws(LPSRowSet lpRows);
// Frees each entry's property array, then the list.
void FreePadrlist(LPADRLIST lpAdrList);

}  // extern "C"

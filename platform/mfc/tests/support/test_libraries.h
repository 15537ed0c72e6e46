// Entry points of the two test libraries: one with its own module state (as the address book
// has), one registered as an extension library of the host's state (as the call log is).
#pragma once

#include "mfc/app.h"
#include "mfc/string.h"

// The library with its own state; every entry point switches to that state.
CWinApp* OwnStateGetApp();
HINSTANCE OwnStateGetResourceHandle();
void OwnStateSetResourceHandle(HINSTANCE h);
CString OwnStateLoadString(UINT id);
BOOL OwnStateHasClass(LPCSTR name);

// The extension library; its entry points run in the caller's (the host's) state.
void ExtensionSetResourceHandle(HINSTANCE h);
CString ExtensionLoadString(UINT id);

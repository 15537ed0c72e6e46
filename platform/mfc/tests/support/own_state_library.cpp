// A library with its own module state, application object and classes.
#include "mfc/archive.h"
#include "test_libraries.h"

// Gives this library a static module state of its own, with its own application object and class
// list. Each entry point switches to that state first and returns to the caller's on exit.
AFX_IMPLEMENT_STATIC_MODULE_STATE("own-state test library")

class COwnStateApp : public CWinApp {
 public:
  COwnStateApp() : CWinApp("OwnStateApp") {}
};
static COwnStateApp theOwnStateApp;

class COwnStateItem : public CObject {
  DECLARE_SERIAL(COwnStateItem)
};
IMPLEMENT_SERIAL(COwnStateItem, CObject, 1)

CWinApp* OwnStateGetApp() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetApp();
}

HINSTANCE OwnStateGetResourceHandle() {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return AfxGetResourceHandle();
}

void OwnStateSetResourceHandle(HINSTANCE h) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  AfxSetResourceHandle(h);
}

CString OwnStateLoadString(UINT id) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  // Loaded after the switch, so the id is looked up through this library's handle.
  CString s;
  s.LoadString(id);
  return s;
}

BOOL OwnStateHasClass(LPCSTR name) {
  AFX_MANAGE_STATE(AfxGetStaticModuleState());
  return CRuntimeClass::FromName(name) != nullptr;
}

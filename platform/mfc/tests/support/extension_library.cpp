// An extension library: registers with the host's state when it loads.
#include "mfc/archive.h"
#include "test_libraries.h"

namespace {

AFX_EXTENSION_MODULE extensionDLL = {FALSE, nullptr, nullptr, nullptr};

// What the library's load and unload do.
struct ExtensionRegistration {
  CDynLinkLibrary* library = nullptr;
  ExtensionRegistration() {
    AfxInitExtensionModule(extensionDLL, nullptr);
    library = new CDynLinkLibrary(extensionDLL);  // the module state owns it
  }
  ~ExtensionRegistration() { AfxTermExtensionModule(extensionDLL); }
} registration;

}  // namespace

class CExtensionItem : public CObject {
  DECLARE_SERIAL(CExtensionItem)
};
IMPLEMENT_SERIAL(CExtensionItem, CObject, 1)

void ExtensionSetResourceHandle(HINSTANCE h) { registration.library->m_hResource = h; }

CString ExtensionLoadString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

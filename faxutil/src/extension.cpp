// The fax utility is an extension library of the host's class library: when it loads it joins
// the host's module state, so its persistent classes (the cover-page drawing objects) are found
// by name and its resources sit in the host's chain.
#include "mfc/app.h"

namespace {

AFX_EXTENSION_MODULE faxutilDLL = {FALSE, nullptr, nullptr, nullptr};

struct ExtensionRegistration {
  ExtensionRegistration() {
    AfxInitExtensionModule(faxutilDLL, nullptr);
    new CDynLinkLibrary(faxutilDLL);  // owned by the host's module state
  }
  ~ExtensionRegistration() { AfxTermExtensionModule(faxutilDLL); }
} registration;

}  // namespace

// qvhelp is an extension library of the host's class library: it registers with the host's
// module state when it loads and leaves it when it unloads.
#include "mfc/app.h"

namespace {

AFX_EXTENSION_MODULE qvhelpDLL = {FALSE, nullptr, nullptr, nullptr};

struct ExtensionRegistration {
  ExtensionRegistration() {
    AfxInitExtensionModule(qvhelpDLL, nullptr);
    new CDynLinkLibrary(qvhelpDLL);  // owned by the module state it joins
  }
  ~ExtensionRegistration() { AfxTermExtensionModule(qvhelpDLL); }
} registration;

}  // namespace

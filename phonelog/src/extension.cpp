// The call log is an extension library of the host's class library: when it loads it joins the
// host's module state, so its persistent classes are found by name and its resources (none of
// its own; the product resource library is loaded by CCallLog) sit in the host's chain.
#include "mfc/app.h"

namespace {

AFX_EXTENSION_MODULE phonelogDLL = {FALSE, nullptr, nullptr, nullptr};

struct ExtensionRegistration {
  ExtensionRegistration() {
    AfxInitExtensionModule(phonelogDLL, nullptr);
    new CDynLinkLibrary(phonelogDLL);  // owned by the host's module state
  }
  ~ExtensionRegistration() { AfxTermExtensionModule(phonelogDLL); }
} registration;

}  // namespace

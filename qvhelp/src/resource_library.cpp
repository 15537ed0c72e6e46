// The product resource library: where it is found, and the two string-id bases the host can move.
#include "internal.h"
#include "kernel/errors.h"
#include "profile/profile.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"

namespace qvhelp::detail {
namespace {

// The host sets these once at start, before any text is formatted.
UINT g_helper_base = 950;
UINT g_intl_base = 900;

}  // namespace

UINT helper_base() { return g_helper_base; }
UINT intl_base() { return g_intl_base; }

}  // namespace qvhelp::detail

using namespace qvhelp::detail;

HMODULE WINAPI qvhelpLoadQuorvaneResources() {
  std::string path;
  const ReadResult read = read_product_string(HKEY_LOCAL_MACHINE, "", "ResourceDll", path);
  if (read == ReadResult::ok && path.size() >= static_cast<size_t>(kPathSize)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (read == ReadResult::failed) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (read == ReadResult::absent) {
    // Moved from the INI file on first use; only an absent value is replaced.
    path = profile_string(kIniSection, "ResourceDLL", "");
    qvhelpSetRegistryLocalString("", "ResourceDll", path.c_str());
  }
  return load_library_from(path);
}

void WINAPI qvhelpSetQvhelpResourceBase(UINT nBase) {
  if (nBase) g_helper_base = nBase;
}

void WINAPI qvhelpSetIntlResourceBase(UINT nBase) {
  if (nBase) g_intl_base = nBase;
}

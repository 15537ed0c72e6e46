// Listing the configurations in a combo box.
#include <string>

#include "internal.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "user/controls.h"
#include "user/windows.h"

using namespace qvhelp::detail;

// Returns how many names came from the registry. 0 can mean that the path or key was unavailable,
// which leaves the combo box untouched, or that the tree held no configuration. The entry added by
// the fallback at the end is not counted.
int WINAPI qvhelpEnumConfigurations_ComboBox(HWND hComboBox) {
  std::string path;
  if (!product_path("\\Configurations", path)) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  SendMessageA(hComboBox, CB_RESETCONTENT, 0, 0);
  int added = 0;
  char name[kNameSize];
  // The running count doubles as the enumeration index, so it must grow by one per name read.
  while (RegEnumKeyA(key, static_cast<DWORD>(added), name, sizeof name) == ERROR_SUCCESS) {
    SendMessageA(hComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ++added;
  }
  RegCloseKey(key);
  if (added) return added;
  // An empty tree: the default configuration is made and listed.
  char current[kConfigNameSize];
  if (qvhelpGetCurrentConfigurationName(current, sizeof current) && qvhelpAddConfiguration(current))
    SendMessageA(hComboBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current));
  return 0;
}

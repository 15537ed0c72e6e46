// The engine's calls into the address book's windows that are not built yet: the import and
// export dialogs answer as cancelled. The tree lookups, the phone list and the print dialog live
// in windows/phone_list, the property dialog in windows/property_dialog.
#include "window_points.h"

#include <cstring>

#include "contactbook/entries.h"
#include "contactbook/trace.h"
#include "user/dialogs.h"

// The import and export dialogs, as cancelled.
LONG CAddressBook::ImportDelimitedFile(HWND hWndOwner) {
  if (hWndOwner) InvalidateRect(hWndOwner, nullptr, TRUE);
  return 1;
}

LONG CAddressBook::ExportDelimitedFile(HWND) { return 1; }

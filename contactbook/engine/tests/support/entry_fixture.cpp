// The entry tests' fixture.
#include "entry_fixture.h"

namespace contactbook::test {

LONG WINAPI CountChanges(LPVOID object, tagADDR_NOTIF* notif, WORD) {
  if (notif->ulEvent == AB_ENTRY_CHANGED) ++*static_cast<int*>(object);
  return 0;
}

}  // namespace contactbook::test

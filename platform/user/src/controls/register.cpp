// Registration of the control classes, at load and through InitCommonControls(Ex).
#include <mutex>

#include "common.h"
#include "user/commctrl.h"
#include "user/controls.h"

namespace qv::user::controls {
namespace {

struct ClassEntry {
  const char* name;
  WNDPROC proc;
  UINT style;
};

const ClassEntry kClasses[] = {
    {"Button", button_proc, CS_DBLCLKS | CS_PARENTDC},
    {"Edit", edit_proc, CS_DBLCLKS | CS_PARENTDC},
    {"Static", static_proc, CS_DBLCLKS | CS_PARENTDC},
    {"ListBox", listbox_proc, CS_DBLCLKS | CS_PARENTDC},
    {"ComboBox", combobox_proc, CS_DBLCLKS | CS_PARENTDC},
    {"ComboLBox", combo_list_proc, CS_DBLCLKS | CS_SAVEBITS},
    {WC_TREEVIEWA, treeview_proc, CS_DBLCLKS},
    {WC_LISTVIEWA, listview_proc, CS_DBLCLKS},
    {WC_HEADERA, header_proc, CS_DBLCLKS},
    {TOOLBARCLASSNAMEA, toolbar_proc, CS_DBLCLKS},
    {TOOLTIPS_CLASSA, tooltips_proc, CS_SAVEBITS},
    {PROGRESS_CLASSA, progress_proc, 0},
    {WC_TABCONTROLA, tab_proc, CS_DBLCLKS},
};

void register_all() {
  for (const ClassEntry& c : kClasses) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    wc.lpszClassName = c.name;
    register_system_class(wc);
  }
}

// The classes exist as soon as the layer is loaded, as on Windows. (No cursors: nothing shows
// them, and the cursor table may not exist yet while libraries load.)
[[maybe_unused]] const bool g_registered_at_load = (qv_user_register_builtin_controls(), true);

}  // namespace
}  // namespace qv::user::controls

void qv_user_register_builtin_controls() {
  static std::once_flag once;
  std::call_once(once, qv::user::controls::register_all);
}

void WINAPI InitCommonControls(void) { qv_user_register_builtin_controls(); }

BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce) {
  if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  qv_user_register_builtin_controls();
  return TRUE;
}

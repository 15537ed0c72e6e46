// The dialogs of the core: a line's configuration dialog and the dialing-properties dialog. Their
// templates are made in memory; as modal dialogs they are answered by the automation interface.
#include <cstdint>
#include <vector>

#include "core.h"
#include "resources/dialog_template.h"
#include "text/codepage.h"
#include "user/controls.h"
#include "user/dialogs.h"
#include "user/msgbox.h"

namespace qv::tapi {
namespace {

using resources::DialogItem;
using resources::DialogTemplate;
using resources::NameOrOrdinal;

// Each dialog is described as a DialogTemplate, turned into bytes by run() and shown modally, with
// control returning once its procedure calls EndDialog. The button IDs set in add_buttons are the
// ones the procedures test for, so the two must stay in step. The location dialog also passes a
// TranslateState through the init parameter; its procedure reads the starting choice from it and
// writes the new one back on OK. Both entry points reduce the outcome to true for OK and false for
// anything else.
constexpr WORD kButton = 0x0080;
constexpr WORD kStatic = 0x0082;
constexpr WORD kComboBox = 0x0085;

// Adds WS_CHILD and WS_VISIBLE to every control, so callers pass only the styles special to it.
// Positions and sizes are in dialog units, not pixels.
DialogItem item(WORD cls, DWORD id, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy, std::string_view text) {
  DialogItem i;
  i.window_class = NameOrOrdinal::of(cls);
  i.id = id;
  i.style = WS_CHILD | WS_VISIBLE | style;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  i.title = NameOrOrdinal::of(text::ansi_to_utf16(text));
  return i;
}

// The set-font style goes together with t.font: it tells the reader of the template that font data
// is present.
DialogTemplate frame(std::string_view title, SHORT cx, SHORT cy) {
  DialogTemplate t;
  t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | resources::kDialogSetFont;
  t.cx = cx;
  t.cy = cy;
  t.title = text::ansi_to_utf16(title);
  t.font = resources::DialogFont{8, 0, false, 1, u"MS Shell Dlg"};
  return t;
}

// The buttons span 70 to 120 and 126 to 176, which leaves a margin of 10 in the 186-unit frames
// used below. A narrower frame would need other positions.
void add_buttons(DialogTemplate& t, SHORT y) {
  t.items.push_back(item(kButton, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, y, 50, 14, "OK"));
  t.items.push_back(item(kButton, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 126, y, 50, 14, "Cancel"));
}

// The bytes may live in a local because the call does not return until the dialog has ended. A
// dialog that could not be made does not yield IDOK, so the callers treat it like a cancel.
INT_PTR run(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
  const std::vector<std::uint8_t> bytes = resources::write_dialog_template(t);
  return DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), owner, proc, param);
}

// Closing from the caption needs no case of its own: the default dialog handling turns it into an
// IDCANCEL command.
INT_PTR CALLBACK config_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

// Borrowed pointers only; both targets must outlive the dialog. The chosen ID is input when the
// dialog opens and output when OK is pressed.
struct TranslateState {
  const std::vector<Location>* locations;
  DWORD* chosen;
};

INT_PTR CALLBACK translate_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    // Only WM_INITDIALOG carries the state pointer, so it is kept in the window for the later OK
    // command.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, lparam);
    const auto* state = reinterpret_cast<const TranslateState*>(lparam);
    for (const Location& l : *state->locations) {
      const LRESULT index = SendDlgItemMessageA(hwnd, kLocationListId, CB_ADDSTRING, 0,
                                                reinterpret_cast<LPARAM>(l.name.c_str()));
      // The permanent ID travels with the combo-box item, so OK can read it back without mapping a
      // list position to a location.
      SendDlgItemMessageA(hwnd, kLocationListId, CB_SETITEMDATA, static_cast<WPARAM>(index), l.permanent_id);
      // If no location matches the starting ID, nothing is selected.
      if (l.permanent_id == *state->chosen) SendDlgItemMessageA(hwnd, kLocationListId, CB_SETCURSEL, index, 0);
    }
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wparam) == IDOK) {
    const auto* state = reinterpret_cast<const TranslateState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    const LRESULT index = SendDlgItemMessageA(hwnd, kLocationListId, CB_GETCURSEL, 0, 0);
    // With no selection the index is negative, and the caller's value stays as it was.
    if (index >= 0) {
      *state->chosen = static_cast<DWORD>(SendDlgItemMessageA(hwnd, kLocationListId, CB_GETITEMDATA, index, 0));
    }
    EndDialog(hwnd, IDOK);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    EndDialog(hwnd, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

bool run_config_dialog(HWND owner, const std::string& line_name) {
  DialogTemplate t = frame(line_name + " Properties", 186, 56);
  t.items.push_back(item(kStatic, 0xFFFF, SS_LEFT, 7, 7, 172, 20, "The simulated line has no settings to change."));
  add_buttons(t, 35);
  return run(t, owner, config_proc, 0) == IDOK;
}

bool run_translate_dialog(HWND owner, const std::vector<Location>& locations, std::string_view address,
                          DWORD* chosen_location) {
  DialogTemplate t = frame("Dialing Properties", 186, 80);
  t.items.push_back(item(kStatic, 0xFFFF, SS_LEFT, 7, 7, 172, 8, "I am dialing from:"));
  // For a drop-down list the height of 60 includes the opened list, so the closed box does not
  // cover the controls below it.
  t.items.push_back(item(kComboBox, kLocationListId, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 7, 17, 172, 60, ""));
  t.items.push_back(item(kStatic, 0xFFFF, SS_LEFT, 7, 37, 60, 8, "Number to dial:"));
  t.items.push_back(item(kStatic, kNumberTextId, SS_LEFT, 70, 37, 109, 8, address));
  add_buttons(t, 59);
  // A local suffices since run() is modal and returns only after the procedure has finished with
  // it.
  TranslateState state{&locations, chosen_location};
  return run(t, owner, translate_proc, reinterpret_cast<LPARAM>(&state)) == IDOK;
}

}  // namespace qv::tapi

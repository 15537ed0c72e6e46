// Minimal push button, radio button and edit for the dialog manager's tests.
#include "test_controls.h"

#include <cstring>

#include "user/dialogs.h"

namespace qv::user::test {
namespace {

// Supplies two window classes, QvButton and QvEdit, that answer dialog code queries and a few
// control messages; register_test_controls must run before a window of either is made. State lives
// in the window itself: a button's kind is the low four style bits and its check state is in
// GWLP_USERDATA, where an edit instead counts its selection messages. Clicks reach the parent as
// WM_COMMAND.
constexpr UINT kGetCheck = 0xF0, kSetCheck = 0xF1, kSetStyle = 0xF4, kClick = 0xF5, kSetSel = 0xB1;

void clicked(HWND h) {
  // Kind 9 is marked before the parent is told, so a WM_COMMAND handler already reads it as
  // checked.
  if ((GetWindowLongA(h, GWL_STYLE) & 0xF) == 9) SetWindowLongPtrA(h, GWLP_USERDATA, 1);
  SendMessageA(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0), reinterpret_cast<LPARAM>(h));
}

LRESULT CALLBACK button_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  const DWORD kind = GetWindowLongA(h, GWL_STYLE) & 0xF;
  switch (msg) {
    case WM_CREATE:
      if (const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(l); cs->lpCreateParams) {
        const auto* p = static_cast<const unsigned char*>(cs->lpCreateParams);
        // The data opens with a little-endian 16-bit count of the bytes that follow: 3, 0 gives n
        // = 3 and 5 bytes copied, count included.
        const std::size_t n = p[0] | (p[1] << 8);
        last_creation_data().assign(p, p + 2 + n);
      }
      return 0;
    case WM_GETDLGCODE:
      if (kind == 9) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON | (kind == 1 ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case kGetCheck: return GetWindowLongPtrA(h, GWLP_USERDATA);
    case kSetCheck: SetWindowLongPtrA(h, GWLP_USERDATA, static_cast<LONG_PTR>(w)); return 0;
    case kSetStyle:
      SetWindowLongA(h, GWL_STYLE, static_cast<LONG>((GetWindowLongA(h, GWL_STYLE) & ~0xFL) | (w & 0xF)));
      return 0;
    case kClick:
    case WM_LBUTTONUP:
      clicked(h);
      return 0;
    default: return DefWindowProcA(h, msg, w, l);
  }
}

LRESULT CALLBACK edit_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case kSetSel:
      // Typing after a select-all replaces the text, as in an edit.
      SetWindowLongPtrA(h, GWLP_USERDATA, GetWindowLongPtrA(h, GWLP_USERDATA) + 1);
      SetPropA(h, "QvAllSelected", reinterpret_cast<HANDLE>(1));
      return 0;
    case WM_CHAR: {
      char buf[256];
      GetWindowTextA(h, buf, sizeof buf);
      // RemovePropA returns the mark and deletes it, so only the first character after a selection
      // replaces the text: over "Ada", typing B then o gives "B", then "Bo".
      std::string s = RemovePropA(h, "QvAllSelected") ? "" : buf;
      s += static_cast<char>(w);
      SetWindowTextA(h, s.c_str());
      return 0;
    }
    default: return DefWindowProcA(h, msg, w, l);
  }
}

}  // namespace

std::vector<unsigned char>& last_creation_data() {
  static std::vector<unsigned char> data;
  return data;
}

void register_test_controls() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = button_proc;
  wc.lpszClassName = "QvButton";
  RegisterClassA(&wc);
  wc.lpfnWndProc = edit_proc;
  wc.lpszClassName = "QvEdit";
  RegisterClassA(&wc);
}

}  // namespace qv::user::test

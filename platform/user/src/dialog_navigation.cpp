// Keyboard navigation in dialogs: tab and group order (child panes with WS_EX_CONTROLPARENT take
// part with their own controls), IsDialogMessage, mnemonics.
#include <algorithm>
#include <cctype>

#include "dialog_manager.h"
#include "user/dialogs.h"
#include "user/msgbox.h"

using namespace qv::user::detail;

namespace {

// A handle that is no longer valid gives 0, which reads as neither visible nor a child, so the
// walks below pass over it or stop.
DWORD style_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)); }
DWORD exstyle_of(HWND h) { return static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)); }

// The dialog whose tab order a control takes part in: up through child panes that join their
// parent's order.
HWND navigation_root(HWND dlg) {
  HWND root = dlg;
  // Both bits are needed. A DS_CONTROL page gets WS_EX_CONTROLPARENT in create_dialog, so as a
  // child it hands Tab on to the dialog around it.
  while ((style_of(root) & WS_CHILD) && (exstyle_of(root) & WS_EX_CONTROLPARENT)) {
    HWND parent = GetParent(root);
    if (!parent) break;
    root = parent;
  }
  return root;
}

// Every control of the dialog in z-order, child panes replaced by their controls.
void flatten(HWND parent, std::vector<HWND>& out) {
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if ((exstyle_of(h) & WS_EX_CONTROLPARENT) && GetWindow(h, GW_CHILD)) {
      // A hidden or disabled pane drops out with everything inside it, since its controls' own
      // style bits would still make them look usable. A pane without children is listed as a plain
      // control.
      if ((style_of(h) & WS_VISIBLE) && !(style_of(h) & WS_DISABLED)) flatten(h, out);
      continue;
    }
    out.push_back(h);
  }
}

// A control's own state counts, so the order is known before the dialog is shown.
bool usable(HWND h) { return (style_of(h) & WS_VISIBLE) && !(style_of(h) & WS_DISABLED); }

// Walks the list as a ring and returns the first accepted control. The last one tried is from
// itself, so a lone acceptable control is its own successor.
HWND step(const std::vector<HWND>& list, HWND from, bool previous, auto&& accept) {
  if (list.empty()) return nullptr;
  const auto n = static_cast<std::ptrdiff_t>(list.size());
  auto it = std::find(list.begin(), list.end(), from);
  // When from is not in the list, the start is chosen so that the first one tried is index 0 going
  // forward and index n - 1 going back.
  std::ptrdiff_t start = it == list.end() ? (previous ? 0 : n - 1) : it - list.begin();
  for (std::ptrdiff_t k = 1; k <= n; ++k) {
    // The remainder of a negative number is negative in C++, hence the added n: from index 0 of 4
    // going back, -1 % 4 is -1, and adding 4 gives 3.
    const std::ptrdiff_t i = ((start + (previous ? -k : k)) % n + n) % n;
    if (accept(list[i])) return list[i];
  }
  return nullptr;
}

// The controls of from's group: from the WS_GROUP item at or before it to before the next one.
std::vector<HWND> group_of(const std::vector<HWND>& all, HWND from) {
  auto it = std::find(all.begin(), all.end(), from);
  if (it == all.end()) return {};
  // Without a WS_GROUP item at or before from, the group starts at the first control. The search
  // for the end starts one past from, so that its own WS_GROUP does not end the group.
  auto begin = it;
  while (begin != all.begin() && !(style_of(*begin) & WS_GROUP)) --begin;
  auto end = it + 1;
  while (end != all.end() && !(style_of(*end) & WS_GROUP)) ++end;
  return {begin, end};
}

// The character after a single '&' in a text, or 0.
char mnemonic_of(const std::string& text) {
  // "Save && E&xit" gives 'x': a doubled ampersand is skipped as a pair, and one at the very end
  // of the text counts for nothing.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

// Alt+key or a plain key no control wants: the control whose text carries the mnemonic (a label
// hands it to the control after it). True when one was found.
bool handle_mnemonic(HWND root, char key) {
  key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
  std::vector<HWND> all;
  flatten(root, all);
  for (std::size_t i = 0; i < all.size(); ++i) {
    HWND h = all[i];
    if (!usable(h) || mnemonic_of(window_text(h)) != key) continue;
    if (dlg_code(h, 0, nullptr) & DLGC_STATIC) {
      for (std::size_t j = i + 1; j < all.size(); ++j)
        if (usable(all[j]) && !(dlg_code(all[j], 0, nullptr) & DLGC_STATIC)) {
          dialog_set_focus(GetParent(all[j]), all[j]);
          return true;
        }
      // A label with no usable control after it still uses up the key, so the caller neither beeps
      // nor passes it on.
      return true;
    }
    // The control's direct parent is passed, which may be a pane with dialog data of its own. The
    // focus moves before the click, so the click handler already finds it on the button.
    dialog_set_focus(GetParent(h), h);
    if (dlg_code(h, 0, nullptr) & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON))
      SendMessageA(h, kBmClick, 0, 0);
    return true;
  }
  return false;
}

// A disabled button beeps and sends nothing, so Enter and Escape cannot get round it. An id
// without a control is still sent, with a null handle.
void send_command(HWND dlg, int id) {
  HWND button = GetDlgItem(dlg, id);
  if (button && !IsWindowEnabled(button)) {
    MessageBeep(0);
    return;
  }
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED_CODE), reinterpret_cast<LPARAM>(button));
}

}  // namespace

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> all;
  flatten(navigation_root(hDlg), all);
  HWND next = step(all, hCtl, bPrevious, [](HWND h) { return usable(h) && (style_of(h) & WS_TABSTOP); });
  // With no tab stop at all, the focus stays on a control that is part of the order; only an
  // unknown or null start falls back to any usable control.
  if (!next && hCtl && std::find(all.begin(), all.end(), hCtl) != all.end()) return hCtl;
  if (!next) next = step(all, hCtl, bPrevious, usable);
  return next;
}

HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
  if (!IsWindow(hDlg)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::vector<HWND> all;
  flatten(navigation_root(hDlg), all);
  if (!hCtl) return all.empty() ? nullptr : step(all, nullptr, bPrevious, usable);
  const auto group = group_of(all, hCtl);
  HWND next = step(group, hCtl, bPrevious, usable);
  // An empty group, or one with no usable control, leaves the caller on the control it started
  // from.
  return next ? next : hCtl;
}

BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
  if (!lpMsg || !IsWindow(hDlg)) return FALSE;
  // FALSE means the message was not touched and the caller must dispatch it. After TRUE it must
  // not be dispatched again.
  if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd)) return FALSE;
  const HWND root = navigation_root(hDlg);
  const HWND target = lpMsg->hwnd;
  auto dispatch = [&] {
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
  };
  switch (lpMsg->message) {
    case WM_KEYDOWN: {
      const WPARAM vk = lpMsg->wParam;
      const LRESULT code = dlg_code(target, vk, lpMsg);
      // The control is asked before any key is interpreted, so one that wants all keys sees Tab,
      // Enter and Escape itself.
      if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return dispatch();
      switch (vk) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) return dispatch();
          if (HWND next = GetNextDlgTabItem(root, GetFocus(), GetKeyState(VK_SHIFT) < 0))
            SendMessageA(root, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) return dispatch();
          HWND focus = GetFocus();
          HWND next = GetNextDlgGroupItem(root, focus, vk == VK_LEFT || vk == VK_UP);
          if (next && next != focus) {
            SendMessageA(root, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
            // Arrows select radio buttons as they move. One that is already checked is not clicked
            // again, so its handler does not run a second time.
            if ((dlg_code(next, 0, nullptr) & DLGC_RADIOBUTTON) && !SendMessageA(next, kBmGetCheck, 0, 0))
              SendMessageA(next, kBmClick, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          HWND focus = GetFocus();
          // A focused push button wins over the default id, and its command goes to its own
          // parent, which may be a pane and not root.
          if (focus && is_push_button(focus) && IsChild(root, focus)) {
            send_command(GetParent(focus), GetDlgCtrlID(focus));
            return TRUE;
          }
          const LRESULT def = SendMessageA(root, DM_GETDEFID, 0, 0);
          send_command(root, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
          return TRUE;
        }
        case VK_ESCAPE:
          // With neither a Cancel nor an OK button, Escape is swallowed without a command.
          if (GetDlgItem(root, IDCANCEL) || GetDlgItem(root, IDOK)) send_command(root, IDCANCEL);
          return TRUE;
        default:
          return dispatch();
      }
    }
    case WM_CHAR: {
      const LRESULT code = dlg_code(target, lpMsg->wParam, lpMsg);
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return dispatch();
      const char c = static_cast<char>(lpMsg->wParam);
      // These characters belong to keys already dealt with at WM_KEYDOWN; passing them on would
      // act on the same key twice.
      if (c == '\t' || c == '\r' || c == 0x1B) return TRUE;
      if (!handle_mnemonic(root, c)) dispatch();
      return TRUE;
    }
    case WM_SYSCHAR:
      // Unlike a plain character, an Alt character that matches no mnemonic is not passed on to
      // the control.
      if (!handle_mnemonic(root, static_cast<char>(lpMsg->wParam))) MessageBeep(0);
      return TRUE;
    default:
      return dispatch();
  }
}

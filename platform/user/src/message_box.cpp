// Message boxes: answered by the automation handler, else with the answer that changes nothing.
#include <vector>

#include "dialog_manager.h"
#include "resources/resources.h"
#include "user/msgbox.h"

using namespace qv::user::detail;

namespace qv::user::detail {

// An empty list marks an unknown type, which run_message_box turns into ERROR_INVALID_PARAMETER.
// For example, MB_YESNO | MB_HELP gives {IDYES, IDNO, IDHELP}.
std::vector<int> message_box_buttons(UINT type) {
  std::vector<int> b;
  // The mask drops the icon, default-button and modality bits, so they cannot affect which case is
  // chosen.
  switch (type & MB_TYPEMASK) {
    case MB_OK: b = {IDOK}; break;
    case MB_OKCANCEL: b = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: b = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: b = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: b = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: b = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: b = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    default: return {};
  }
  if (type & MB_HELP) b.push_back(IDHELP);
  return b;
}

int default_message_box_answer(UINT type) {
  const auto b = message_box_buttons(type);
  // Preference outranks button order: MB_OKCANCEL gives IDCANCEL though IDOK is listed first,
  // MB_YESNO gives IDNO, and MB_ABORTRETRYIGNORE gives IDABORT. Each known type holds at least one
  // of these four ids, so the last return serves only an empty list.
  for (int preferred : {IDCANCEL, IDNO, IDOK, IDABORT})
    for (int id : b)
      if (id == preferred) return id;
  return IDOK;
}

}  // namespace qv::user::detail

namespace {

int run_message_box(HWND owner, const std::string& text, const std::string& caption, UINT type, DWORD_PTR context,
                    MSGBOXCALLBACK callback) {
  if (message_box_buttons(type).empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The caller may pass a child control; from here on its top-level window stands in as owner, for
  // the prompt and for help as well.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  DisabledOwner disabled(owner, nullptr);
  // A callback takes the place of WM_HELP to the owner; with neither, a help request does nothing.
  auto on_help = [owner, context, callback] {
    HELPINFO hi{};
    hi.cbSize = sizeof hi;
    hi.iContextType = HELPINFO_WINDOW;
    hi.iCtrlId = IDHELP;
    hi.dwContextId = context;
    GetCursorPos(&hi.MousePos);
    if (callback)
      callback(&hi);
    else if (owner)
      SendMessageA(owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
  };
  qv::user::automation::Prompt prompt(owner, text, caption, type, context, on_help);
  ModalElement element(qv::user::automation::Kind::Message, caption);
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Message, nullptr, owner, text});
  if (auto* h = qv::user::automation::handler()) h->on_message_box(prompt);
  const int answer = prompt.answered() ? prompt.answer() : default_message_box_answer(type);
  element.close(text, answer);
  return answer;
}

std::string resource_text(HINSTANCE instance, LPCSTR text) {
  // Null must be tested first, since IS_INTRESOURCE also holds for a null pointer.
  if (!text) return {};
  if (!IS_INTRESOURCE(text)) return text;
  char buf[1024];
  // LoadStringA returns the length without the terminator, and 0 on failure, which gives an empty
  // string here.
  const int n = LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text)), buf, sizeof buf);
  return std::string(buf, n > 0 ? n : 0);
}

}  // namespace

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return run_message_box(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType, 0, nullptr);
}

// The language id is ignored.
int WINAPI MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}

int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* p) {
  if (!p || p->cbSize != sizeof(MSGBOXPARAMSA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string caption = resource_text(p->hInstance, p->lpszCaption);
  // Tests the pointer, not the text: an empty caption, or a string resource that did not load,
  // stays empty.
  if (!p->lpszCaption) caption = "Error";
  return run_message_box(p->hwndOwner, resource_text(p->hInstance, p->lpszText), caption, p->dwStyle,
                         p->dwContextHelpId, p->lpfnMsgBoxCallback);
}

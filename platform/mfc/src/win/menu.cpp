// CMenu: the handle map and the operations that need more than one call.
#include "mfc/menu.h"

#include <utility>

#include "mfc/wnd.h"
#include "thread_state.h"

using qv::mfc::thread_state;

IMPLEMENT_DYNCREATE(CMenu, CObject)

CMenu::~CMenu() { DestroyMenu(); }

// A handle without an object gets a temporary one from the lambda. Do not keep the pointer, since
// DeleteTempMap removes temporaries.
CMenu* PASCAL CMenu::FromHandle(HMENU hMenu) {
  qv::mfc::ThreadState* s = thread_state();
  if (!s) return nullptr;
  return s->menus.from_handle(hMenu, [](HMENU h) {
    auto menu = std::make_unique<CMenu>();
    menu->m_hMenu = h;
    return menu;
  });
}

void PASCAL CMenu::DeleteTempMap() {
  // Temporaries do not own their menus. Clearing the handle first stops ~CMenu from destroying a
  // menu that is still in use.
  if (qv::mfc::ThreadState* s = thread_state()) s->menus.delete_temporaries([](CMenu& m) { m.m_hMenu = nullptr; });
}

BOOL CMenu::Attach(HMENU hNewMenu) {
  qv::mfc::ThreadState* s = thread_state();
  return s && s->menus.attach(this, m_hMenu, hNewMenu);
}

HMENU CMenu::Detach() {
  qv::mfc::ThreadState* s = thread_state();
  // Without thread state there is no map to update, so the handle is simply taken out.
  return s ? s->menus.detach(this, m_hMenu) : std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
  HINSTANCE hInst = AfxFindResourceHandle(lpszResourceName, RT_MENU);
  return Attach(::LoadMenuA(hInst, lpszResourceName));
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first clears m_hMenu, so a second call, or the destructor, returns FALSE at the test
  // above.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  // The first call tells the length (without the NUL).
  int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
  if (n <= 0) {
    rString.Empty();
    return 0;
  }
  // The size passed includes the NUL, hence n + 1. The result is clamped to the range 0 to n
  // before it becomes the string's length.
  int got = ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBufferSetLength(n), n + 1, nFlags);
  rString.ReleaseBuffer(got < 0 ? 0 : (got > n ? n : got));
  return rString.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->m_hWnd : nullptr, lpRect);
}

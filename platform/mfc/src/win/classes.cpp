// The class library's window classes: its standard classes, AfxRegisterWndClass, and its forms
// of foreign classes, through which a window object sees its window's creation messages.
//
// The window manager has no creation hook, so the class library registers, for each foreign
// class it creates windows of, a class of the same name under an instance handle of its own
// whose procedure (superclass_proc) attaches the object being created at the window's first
// message and otherwise passes every message to the class's own procedure. Windows made so
// keep their class name; only their instance handle is the class library's.
#include <cctype>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "mfc/wnd.h"
#include "thread_state.h"

namespace qv::mfc {
namespace {

const int kClassLibraryInstanceMarker = 0;
HINSTANCE class_library_instance() {
  return reinterpret_cast<HINSTANCE>(const_cast<int*>(&kClassLibraryInstanceMarker));
}

struct Classes {
  std::mutex mutex;
  std::unordered_map<std::string, WNDPROC> originals;  // upper-cased class name
  std::set<std::string> registered_names;              // AfxRegisterWndClass names, kept for their c_str()
};

Classes& classes() {
  static Classes c;
  return c;
}

std::string key_of(LPCTSTR name) {
  std::string key(name);
  for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return key;
}

bool register_afx_class(LPCTSTR name, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  WNDCLASSEXA existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExA(nullptr, name, &existing) && existing.lpfnWndProc == &AfxWndProc) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = &AfxWndProc;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  return ::RegisterClassExA(&wc) != 0 || ::GetClassInfoExA(nullptr, name, &existing);
}

}  // namespace

bool ensure_standard_class(LPCTSTR lpszClassName) {
  if (!lpszClassName || IS_INTRESOURCE(lpszClassName)) return true;
  const std::string key = key_of(lpszClassName);
  HCURSOR arrow = ::LoadCursorA(nullptr, IDC_ARROW);
  if (key == key_of(AFX_WND_CLASS)) return register_afx_class(AFX_WND_CLASS, CS_DBLCLKS, arrow, nullptr, nullptr);
  if (key == key_of(AFX_WNDCONTROLBAR_CLASS))
    return register_afx_class(AFX_WNDCONTROLBAR_CLASS, 0, arrow, ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
  if (key == key_of(AFX_WNDFRAMEORVIEW_CLASS))
    return register_afx_class(AFX_WNDFRAMEORVIEW_CLASS, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, arrow,
                              ::GetSysColorBrush(COLOR_WINDOW), ::LoadIconA(nullptr, IDI_APPLICATION));
  return true;
}

HINSTANCE creation_instance(LPCTSTR lpszClassName, HINSTANCE hInstance, WNDPROC* original) {
  *original = nullptr;
  if (!lpszClassName || IS_INTRESOURCE(lpszClassName)) return hInstance;  // atoms: subclassed after creation
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  if (!::GetClassInfoExA(hInstance, lpszClassName, &wc)) return hInstance;  // creation fails by itself
  if (wc.lpfnWndProc == &AfxWndProc) return hInstance;
  Classes& c = classes();
  const std::string key = key_of(lpszClassName);
  if (wc.lpfnWndProc == &superclass_proc) {  // found the class library's form already
    std::lock_guard lock(c.mutex);
    auto it = c.originals.find(key);
    *original = it == c.originals.end() ? nullptr : it->second;
    return hInstance;
  }
  WNDCLASSEXA mine{};
  mine.cbSize = sizeof mine;
  if (!::GetClassInfoExA(class_library_instance(), lpszClassName, &mine) || mine.lpfnWndProc != &superclass_proc) {
    WNDCLASSEXA sc = wc;
    sc.cbSize = sizeof sc;
    sc.style &= ~static_cast<UINT>(CS_GLOBALCLASS);
    sc.lpfnWndProc = &superclass_proc;
    sc.hInstance = class_library_instance();
    sc.lpszClassName = lpszClassName;
    if (!::RegisterClassExA(&sc)) return hInstance;  // then subclassed after creation
  }
  {
    std::lock_guard lock(c.mutex);
    c.originals[key] = wc.lpfnWndProc;
  }
  *original = wc.lpfnWndProc;
  return class_library_instance();
}

WNDPROC superclass_original(HWND hWnd) {
  char name[256] = "";
  if (!::GetClassNameA(hWnd, name, sizeof name)) return nullptr;
  Classes& c = classes();
  std::lock_guard lock(c.mutex);
  auto it = c.originals.find(key_of(name));
  return it == c.originals.end() ? nullptr : it->second;
}

}  // namespace qv::mfc

LPCTSTR AFXAPI AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
  char name[96];
  std::snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(AfxGetInstanceHandle()), nClassStyle,
                static_cast<void*>(hCursor), static_cast<void*>(hbrBackground), static_cast<void*>(hIcon));
  auto& c = qv::mfc::classes();
  LPCTSTR stable;
  {
    std::lock_guard lock(c.mutex);
    stable = c.registered_names.insert(name).first->c_str();
  }
  if (!qv::mfc::register_afx_class(stable, nClassStyle, hCursor, hbrBackground, hIcon)) return nullptr;
  return stable;
}

BOOL AFXAPI AfxRegisterClass(WNDCLASS* lpWndClass) {
  WNDCLASS existing{};
  if (::GetClassInfoA(lpWndClass->hInstance, lpWndClass->lpszClassName, &existing)) return TRUE;
  return ::RegisterClassA(lpWndClass) != 0;
}

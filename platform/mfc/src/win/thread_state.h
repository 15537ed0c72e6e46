// The window half's per-thread state: the handle maps, the message being handled, the window
// being created, and the notification lockout of UpdateData.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mfc/wnd.h"
#include "user/commctrl.h"

class CImageList;
class CDC;
class CGdiObject;

namespace qv::mfc {

// Permanent objects are owned by their creators; temporaries by the map, until idle time.
template <class Object, class Handle>
class HandleMap {
 public:
  Object* lookup_permanent(Handle h) const {
    auto it = permanent_.find(h);
    return it == permanent_.end() ? nullptr : it->second;
  }
  Object* lookup_temporary(Handle h) const {
    auto it = temporary_.find(h);
    return it == temporary_.end() ? nullptr : it->second.get();
  }
  // The permanent object, else a temporary one made by `make` (which sets its handle).
  Object* from_handle(Handle h, const std::function<std::unique_ptr<Object>(Handle)>& make) {
    if (!h) return nullptr;
    if (Object* p = lookup_permanent(h)) return p;
    if (Object* t = lookup_temporary(h)) return t;
    std::unique_ptr<Object> made = make(h);
    Object* p = made.get();
    temporary_.emplace(h, std::move(made));
    return p;
  }
  bool set_permanent(Handle h, Object* object) { return permanent_.emplace(h, object).second; }
  // Makes `object` the permanent object of h and stores h in its handle member; false when the
  // object holds a handle already or h has a permanent object.
  bool attach(Object* object, Handle& member, Handle h) {
    if (!h || member || !set_permanent(h, object)) return false;
    member = h;
    return true;
  }
  Handle detach(const Object* object, Handle& member) {
    Handle h = member;
    if (h) remove_permanent(h, object);
    member = Handle{};
    return h;
  }
  void remove_permanent(Handle h, const Object* object) {
    auto it = permanent_.find(h);
    if (it != permanent_.end() && it->second == object) permanent_.erase(it);
  }
  // `release` clears an object's handle so that deleting it leaves the handle alone.
  void delete_temporaries(const std::function<void(Object&)>& release) {
    auto doomed = std::move(temporary_);
    temporary_.clear();
    for (auto& [h, object] : doomed) release(*object);
  }
  std::size_t temporary_count() const { return temporary_.size(); }

 private:
  std::unordered_map<Handle, Object*> permanent_;
  std::unordered_map<Handle, std::unique_ptr<Object>> temporary_;
};

struct ThreadState {
  ThreadState();
  ~ThreadState();

  HandleMap<CWnd, HWND> windows;
  HandleMap<CMenu, HMENU> menus;
  HandleMap<CImageList, HIMAGELIST> image_lists;
  HandleMap<CDC, HDC> dcs;
  HandleMap<CGdiObject, HGDIOBJ> gdi_objects;
  MSG last_sent{};                     // the message being handled
  CWnd* creating = nullptr;            // the object whose window is being created
  WNDPROC creating_original = nullptr;  // that window's class procedure beneath the class library
  HWND lockout_notify = nullptr;       // UpdateData: notifications of this window are not routed
  int temp_lock = 0;                   // temporaries are kept while > 0
  std::vector<CFrameWnd*> frames;      // frame windows of this thread, for idle update-UI
  int wait_cursor_count = 0;
  HCURSOR cursor_before_wait = nullptr;
  POINT last_mouse_move{-1, -1};
};

// This thread's state; NULL while the thread is being torn down.
ThreadState* thread_state();

// Deletes this thread's temporary objects of every kind.
void delete_temp_maps();

// Registers the class library's standard window classes when missing (AFX_WND_CLASS,
// AFX_WNDCONTROLBAR_CLASS, AFX_WNDFRAMEORVIEW_CLASS); TRUE when lpszClassName is not one of
// them or it exists now.
bool ensure_standard_class(LPCTSTR lpszClassName);

// A temporary object of the control wrapper class for the window's class (controls.cpp).
std::unique_ptr<CWnd> make_temporary_window(HWND hWnd);

// The window procedure windows of a foreign class get when the class library creates them, so
// that their object sees the creation messages: it attaches the object being created at the
// first message and hands every other window's messages to the class's own procedure.
LRESULT CALLBACK superclass_proc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
// The instance to create a window of the class with, registering the class library's form of
// a foreign class (same name, own instance) on first use; hInstance when nothing is needed.
// *original is the class's own procedure (NULL for the class library's classes).
HINSTANCE creation_instance(LPCTSTR lpszClassName, HINSTANCE hInstance, WNDPROC* original);

// The class procedure beneath the class library's form of the window's class (NULL when the
// class is not one).
WNDPROC superclass_original(HWND hWnd);

// The wait cursor, counted per thread: 1 shows it, -1 takes one back, 0 shows it again.
void wait_cursor(int code);

// Runs a message through the thread's PreTranslateMessage chain, else translates and dispatches
// it: what the modal loops of the class library deliver with.
void deliver_message(MSG& msg);

// The class library's own text for one of its prompt ids when the resources have none.
CString class_library_string(UINT nID);

}  // namespace qv::mfc

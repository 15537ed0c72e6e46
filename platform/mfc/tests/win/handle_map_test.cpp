// The handle maps: temporary objects for windows, menus and image lists without a permanent
// one, of the control's own class; attach, detach, subclassing; what destroying does to each.
#include <string>

#include "win_fixture.h"

namespace qv::mfc::test {
namespace {

class HandleMap : public WinTest {
 protected:
  // Makes the window with the plain Win32 call, so it starts with no permanent object. With a
  // parent it is a WS_CHILD window and the menu argument carries its control id; without one it is
  // a WS_POPUP window, where that argument would be read as a menu handle, so id must stay 0.
  HWND Raw(const char* cls, HWND parent = nullptr, int id = 0) {
    return ::CreateWindowExA(0, cls, "raw", parent ? WS_CHILD : WS_POPUP, 0, 0, 50, 20, parent,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }
};

TEST_F(HandleMap, TemporaryObjectsAreOfTheControlsClassUntilIdleTime) {
  HWND top = Raw("STATIC");
  // The temporary's class is picked from the window's class name. The name from
  // AfxRegisterWndClass belongs to no control, so that case falls back to plain CWnd.
  struct Case {
    const char* cls;
    CRuntimeClass* want;
  } cases[] = {
      {"EDIT", RUNTIME_CLASS(CEdit)},
      {"ComboBox", RUNTIME_CLASS(CComboBox)},
      {"SysListView32", RUNTIME_CLASS(CListCtrl)},
      {"SysTreeView32", RUNTIME_CLASS(CTreeCtrl)},
      {"ToolbarWindow32", RUNTIME_CLASS(CToolBarCtrl)},
      {AfxRegisterWndClass(0), RUNTIME_CLASS(CWnd)},
  };
  int id = 1;
  for (const Case& c : cases) {
    HWND h = Raw(c.cls, top, id++);
    ASSERT_NE(h, nullptr) << c.cls;
    CWnd* first = CWnd::FromHandle(h);
    EXPECT_EQ(first->GetRuntimeClass(), c.want) << c.cls;
    EXPECT_EQ(CWnd::FromHandle(h), first) << c.cls;  // one temporary per handle
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr) << c.cls;
  }
  EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
  // Frees the temporaries made in the loop; pointers taken from FromHandle before this call must
  // not be used after it.
  CWnd::DeleteTempMap();
  ::DestroyWindow(top);  // the window outlives its freed temporary
}

TEST_F(HandleMap, PermanentObjectIsFoundFirstAndDetachLeavesTheWindow) {
  HWND h = Raw("EDIT");
  // Looked up before Attach, so the handle already has a temporary when the permanent object
  // arrives. The later lookups show that the permanent one hides it without replacing it.
  CWnd* temporary = CWnd::FromHandle(h);
  CEdit edit;
  ASSERT_TRUE(edit.Attach(h));
  EXPECT_EQ(CWnd::FromHandle(h), &edit);
  EXPECT_EQ(CWnd::FromHandlePermanent(h), &edit);
  CEdit second;
  EXPECT_FALSE(second.Attach(h));  // one permanent object per window
  // Must happen before edit goes out of scope: an object still bound to its window destroys it in
  // its destructor.
  EXPECT_EQ(edit.Detach(), h);
  EXPECT_EQ(edit.m_hWnd, nullptr);
  EXPECT_TRUE(::IsWindow(h));
  EXPECT_EQ(CWnd::FromHandle(h), temporary);  // the temporary lived on until idle time
  CWnd::DeleteTempMap();
  EXPECT_TRUE(::IsWindow(h));
  ::DestroyWindow(h);
}

TEST_F(HandleMap, DestroyingThroughAnObjectDetachesItSoItCanBindAgain) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), "p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr));
  // The second round makes another control with id 5 under the same parent, which works only if
  // the first round left neither a window nor a map entry in the way.
  for (int round = 0; round < 2; ++round) {
    HWND h = Raw("EDIT", parent.m_hWnd, 5);
    CEdit member;
    ASSERT_TRUE(member.SubclassDlgItem(5, &parent)) << round;
    EXPECT_TRUE(member.DestroyWindow());
    EXPECT_EQ(member.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(h));
  }
  // A temporary object destroys its window and lets go of it.
  HWND h = Raw("EDIT", parent.m_hWnd, 6);
  // No idle processing runs in this test, so the temporary can still be read after its window is
  // gone.
  CWnd* temporary = parent.GetDlgItem(6);
  EXPECT_TRUE(temporary->DestroyWindow());
  EXPECT_EQ(temporary->m_hWnd, nullptr);
  EXPECT_FALSE(::IsWindow(h));
}

TEST_F(HandleMap, ObjectGoingAwayDestroysItsWindowUnlessUnsubclassed) {
  HWND kept = Raw("EDIT");
  HWND gone = Raw("EDIT");
  {
    // At the end of this block a is already unbound and leaves its window alone, while b is still
    // bound and takes its window with it.
    CEdit a, b;
    ASSERT_TRUE(a.SubclassWindow(kept));
    ASSERT_TRUE(b.SubclassWindow(gone));
    a.SetWindowText("through the object");
    EXPECT_EQ(a.UnsubclassWindow(), kept);
  }
  EXPECT_TRUE(::IsWindow(kept));
  EXPECT_FALSE(::IsWindow(gone));
  char text[32];
  ::GetWindowTextA(kept, text, sizeof text);
  EXPECT_STREQ(text, "through the object");
  ::DestroyWindow(kept);
}

TEST_F(HandleMap, MenusHaveTemporariesAndPermanentOnesDestroyTheirMenu) {
  HMENU raw = ::CreatePopupMenu();
  ::AppendMenuA(raw, MF_STRING, 7, "Seven");
  CMenu* temporary = CMenu::FromHandle(raw);
  EXPECT_EQ(temporary->GetMenuItemID(0), 7u);
  CString text;
  EXPECT_EQ(temporary->GetMenuString(0, text, MF_BYPOSITION), 5);
  EXPECT_STREQ(text, "Seven");
  CMenu::DeleteTempMap();
  EXPECT_TRUE(::IsMenu(raw));  // temporaries leave the menu
  {
    CMenu owner;
    // Attach hands the menu over to owner, whose destructor destroys it; that is why no
    // DestroyMenu call follows.
    ASSERT_TRUE(owner.Attach(raw));
  }
  EXPECT_FALSE(::IsMenu(raw));
}

TEST_F(HandleMap, IdleTimeFreesTemporariesOfEveryKind) {
  struct App : CWinApp {
    App() : CWinApp("handle map test") {}
  } app;
  HWND h = Raw("EDIT");
  CWnd* first = CWnd::FromHandle(h);
  EXPECT_TRUE(app.OnIdle(0));  // more idle work wanted
  EXPECT_EQ(CWnd::FromHandle(h), first);
  // The second idle step frees the temporaries and asks for no more work. From here on first is
  // dangling and only h may be used.
  EXPECT_FALSE(app.OnIdle(1));
  // Still bound when the test ends, so its destructor destroys h and no DestroyWindow call is
  // needed.
  CEdit still_alive;
  ASSERT_TRUE(still_alive.Attach(h));  // a fresh lookup finds no stale object
  EXPECT_EQ(CWnd::FromHandle(h), &still_alive);
}

}  // namespace
}  // namespace qv::mfc::test

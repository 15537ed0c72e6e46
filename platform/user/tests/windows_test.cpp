// Windows: the creation and destruction sequences, z-order, geometry, attributes, subclassing.
#include <gmock/gmock.h>

#include "user_fixture.h"

#include <cairo.h>

#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "user/layer.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace qv::user::test {
namespace {

// Exercises the window manager through Win32 calls and checks results, last errors and the order
// of the messages sent. Many tests create windows, empty the log, take one action and compare the
// names logged since, so creation messages stay out of the comparison. Separate window procedures
// refuse creation, change text in a subclass or paint. Windows are often left open at the end,
// because the base fixture resets the window manager after each test.
class Windows : public UserTest {
 protected:
  // The base constructor has emptied the log by now, and the class must exist before top() or
  // child() can create a window.
  Windows() { register_logging_class(); }

  HWND top(DWORD style = WS_OVERLAPPEDWINDOW, const char* title = "Top") {
    return CreateWindowExA(0, "QvLog", title, style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  // For a WS_CHILD window the menu parameter carries the control id. The id is widened to pointer
  // size before the cast to a handle.
  HWND child(HWND parent, int id, DWORD style = WS_CHILD | WS_VISIBLE, int x = 0, int y = 0) {
    return CreateWindowExA(0, "QvLog", "", style, x, y, 50, 20, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           nullptr, nullptr);
  }
};

TEST_F(Windows, CreationSendsTheMessageSequence) {
  HWND parent = top(WS_POPUP);
  message_log().clear();
  HWND c = child(parent, 7);
  ASSERT_TRUE(c);
  // The child has WS_VISIBLE, so showing it is part of creation: WM_SHOWWINDOW and the position
  // pair follow the first size and move.
  EXPECT_THAT(logged_names(c), ElementsAre("WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE", "WM_SIZE", "WM_MOVE",
                                           "WM_SHOWWINDOW", "WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED"));
  EXPECT_THAT(logged_names(parent), ElementsAre("WM_PARENTNOTIFY"));
  // The notification is the last message of the whole sequence. Its low word is the event and its
  // high word the child's id: WM_CREATE is 1, so id 7 gives 0x00070001.
  EXPECT_EQ(message_log().back().wparam, MAKEWPARAM(WM_CREATE, 7));
}

TEST_F(Windows, OverlappedWindowAsksForMinMaxFirstAndGetsItsText) {
  HWND h = top(WS_OVERLAPPEDWINDOW, "Caption");
  ASSERT_TRUE(h);
  // The log has not been cleared since the fixture started, so its front is the first message of
  // this window's creation.
  EXPECT_EQ(message_name(message_log().front().msg), "WM_GETMINMAXINFO");
  char text[32];
  // The returned length leaves out the terminator: "Caption" has 7 characters.
  EXPECT_EQ(GetWindowTextA(h, text, sizeof text), 7);
  EXPECT_STREQ(text, "Caption");
  // Overlapped windows always get a caption and clip their siblings.
  EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & (WS_CAPTION | WS_CLIPSIBLINGS), WS_CAPTION | WS_CLIPSIBLINGS);
}

// Logs for itself, since its class does not use the logging procedure. Returning -1 from WM_CREATE
// makes CreateWindowExA destroy the window and return null.
LRESULT CALLBACK refuse_create(HWND h, UINT msg, WPARAM w, LPARAM l) {
  message_log().push_back({h, msg, w, l});
  if (msg == WM_CREATE) return -1;
  return DefWindowProcA(h, msg, w, l);
}

TEST_F(Windows, RefusedCreateDestroysTheWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = refuse_create;
  wc.lpszClassName = "QvRefuse";
  ASSERT_TRUE(RegisterClassA(&wc));
  EXPECT_EQ(CreateWindowExA(0, "QvRefuse", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  // No handle comes back to filter by, so the whole log is compared. The window gets no WM_SIZE or
  // WM_MOVE after refusing, but it still gets both destruction messages and can release what it
  // set up.
  EXPECT_THAT(logged_names(), ElementsAre("WM_NCCREATE", "WM_NCCALCSIZE", "WM_CREATE", "WM_DESTROY", "WM_NCDESTROY"));
}

TEST_F(Windows, DestroySendsDestroyParentFirstAndNcDestroyChildrenFirst) {
  HWND p = top(WS_POPUP);
  HWND a = child(p, 1);
  HWND a1 = child(a, 11);
  HWND b = child(p, 2);
  message_log().clear();
  ASSERT_TRUE(DestroyWindow(p));
  std::vector<std::pair<HWND, std::string>> seen;
  // Keeps the two destruction messages with their windows, since the order across windows is the
  // point and others may be logged between them.
  for (const auto& m : message_log())
    if (m.msg == WM_DESTROY || m.msg == WM_NCDESTROY) seen.emplace_back(m.hwnd, message_name(m.msg));
  // The tree is p with children a and b, and a1 below a. WM_DESTROY goes down the complete tree
  // before the first WM_NCDESTROY, which then comes back up: a window can still reach its children
  // in WM_DESTROY, but they have finished by its own WM_NCDESTROY.
  EXPECT_THAT(seen, ElementsAreArray(std::vector<std::pair<HWND, std::string>>{
                        {p, "WM_DESTROY"}, {a, "WM_DESTROY"}, {a1, "WM_DESTROY"}, {b, "WM_DESTROY"},
                        {a1, "WM_NCDESTROY"}, {a, "WM_NCDESTROY"}, {b, "WM_NCDESTROY"}, {p, "WM_NCDESTROY"}}));
  for (HWND h : {p, a, a1, b}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(Windows, OwnedWindowsAreDestroyedWithTheirOwner) {
  HWND owner = top(WS_POPUP);
  // Without WS_CHILD, the parent argument names an owner, so the window stays top-level.
  HWND owned = CreateWindowExA(0, "QvLog", "", WS_POPUP, 0, 0, 10, 10, owner, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetParent(owned), owner);  // a popup's parent is its owner
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
}

TEST_F(Windows, ChildrenAreInCreationOrderAndSetWindowPosReordersSiblingsOnly) {
  HWND p = top(WS_POPUP);
  HWND a = child(p, 1), b = child(p, 2), c = child(p, 3);
  // Walks from the topmost child down, so the vector lists siblings from front to back. A new
  // child goes behind its older siblings, which makes this creation order at first.
  auto order = [&] {
    std::vector<HWND> v;
    for (HWND h = GetWindow(p, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) v.push_back(h);
    return v;
  };
  EXPECT_THAT(order(), ElementsAre(a, b, c));
  // The second argument is the window to be placed behind: c goes directly after a and so ahead of
  // b.
  ASSERT_TRUE(SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_THAT(order(), ElementsAre(a, c, b));
  ASSERT_TRUE(SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_THAT(order(), ElementsAre(b, a, c));
  ASSERT_TRUE(SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_THAT(order(), ElementsAre(a, c, b));
  // The parent is no sibling: the call fails and changes nothing.
  SetLastError(0);
  EXPECT_FALSE(SetWindowPos(a, p, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_THAT(order(), ElementsAre(a, c, b));
}

TEST_F(Windows, RectanglesFollowTheFrameOfTheStyle) {
  // Each client size is 300 x 200 less the frame on both sides. A border takes 1 pixel a side (298
  // x 198), a sizing frame 4 (292 x 192) and a client edge 2 (296 x 196). A caption brings a
  // 3-pixel frame and 18 pixels of height: 300 - 6 = 294 and 200 - 6 - 18 = 176. Scroll bars take
  // 16 at one side each.
  struct Case {
    DWORD style, exstyle;
    RECT client;  // for a 300 x 200 window
  } cases[] = {
      {WS_POPUP, 0, {0, 0, 300, 200}},
      {WS_POPUP | WS_BORDER, 0, {0, 0, 298, 198}},
      {WS_POPUP | WS_CAPTION, 0, {0, 0, 294, 176}},
      {WS_POPUP | WS_THICKFRAME, 0, {0, 0, 292, 192}},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 284, 184}},
      {WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 296, 196}},
  };
  for (const auto& c : cases) {
    HWND h = CreateWindowExA(c.exstyle, "QvLog", "", c.style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
    RECT r;
    GetClientRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &c.client)) << std::hex << c.style << " gives " << std::dec << r.right << "x" << r.bottom;
    RECT adjusted = c.client;
    // Goes the opposite way, from client to window size. AdjustWindowRectEx leaves scroll bars out
    // of its sum, so the case that has them is not compared.
    AdjustWindowRectEx(&adjusted, c.style & ~(WS_VSCROLL | WS_HSCROLL), FALSE, c.exstyle);
    if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
      EXPECT_EQ(adjusted.right - adjusted.left, 300);
    }
    DestroyWindow(h);
  }
}

TEST_F(Windows, CoordinatesMapThroughParentsAndFrames) {
  HWND p = CreateWindowExA(0, "QvLog", "", WS_POPUP | WS_CAPTION, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND c = child(p, 1, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 20);
  RECT r;
  GetWindowRect(c, &r);
  // The parent's client starts at its frame (3) and caption (18).
  EXPECT_EQ(r.left, 100 + 3 + 10);
  EXPECT_EQ(r.top, 50 + 3 + 18 + 20);
  POINT pt{0, 0};
  ClientToScreen(c, &pt);
  // The child's client area starts inside its one-pixel border, at screen (114, 92).
  EXPECT_EQ(pt.x, r.left + 1);
  POINT back = pt;
  ScreenToClient(p, &back);
  // The parent's client origin is at screen (103, 71), so (114, 92) becomes (11, 21) there.
  EXPECT_EQ(back.x, 11);
  EXPECT_EQ(back.y, 21);
  POINT pts[1] = {{5, 5}};
  MapWindowPoints(c, p, pts, 1);
  // Between the two windows the offset is again (11, 21), which takes (5, 5) to (16, 26).
  EXPECT_EQ(pts[0].x, 16);
  EXPECT_EQ(pts[0].y, 26);
  // The child has WS_VISIBLE itself, but a window counts as visible only if its ancestors are too.
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 2, r.top + 2}), nullptr);  // the parent is hidden
  ShowWindow(p, SW_SHOWNA);
  EXPECT_EQ(WindowFromPoint(POINT{r.left + 2, r.top + 2}), c);
}

TEST_F(Windows, MovingSendsPositionMessagesOnlyForWhatChanged) {
  HWND h = top(WS_POPUP);
  message_log().clear();
  MoveWindow(h, 40, 40, 300, 200, FALSE);
  // The size stays 300 x 200, so neither WM_NCCALCSIZE nor WM_SIZE is sent.
  EXPECT_THAT(logged_names(h), ElementsAre("WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_MOVE"));
  message_log().clear();
  MoveWindow(h, 40, 40, 320, 200, FALSE);
  // Now the position stays and the width grows by 20, so the frame is calculated anew and WM_MOVE
  // is absent.
  EXPECT_THAT(logged_names(h), ElementsAre("WM_WINDOWPOSCHANGING", "WM_NCCALCSIZE", "WM_WINDOWPOSCHANGED", "WM_SIZE"));
}

TEST_F(Windows, FindAndEnumerateByClassAndText) {
  HWND a = top(WS_POPUP, "Alpha");
  HWND b = top(WS_POPUP, "Beta");
  HWND c = child(b, 5);
  // Class names are matched without regard to case, and a null class, as in the next call, matches
  // windows by text alone.
  EXPECT_EQ(FindWindowA("qvlog", "Beta"), b);
  EXPECT_EQ(FindWindowA(nullptr, "Alpha"), a);
  EXPECT_EQ(FindWindowA("QvLog", "Gamma"), nullptr);
  EXPECT_EQ(FindWindowExA(b, nullptr, "QvLog", nullptr), c);
  std::vector<HWND> seen;
  // A lambda without captures converts to the callback type, so the vector travels through the
  // LPARAM.
  EnumWindows([](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return TRUE; },
              reinterpret_cast<LPARAM>(&seen));
  // The test asks for a superset, so other top-level windows may be listed too; the child c must
  // not be.
  EXPECT_THAT(seen, ::testing::IsSupersetOf({a, b}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0);
  seen.clear();
  EnumChildWindows(b, [](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return TRUE; },
                   reinterpret_cast<LPARAM>(&seen));
  EXPECT_THAT(seen, ElementsAre(c));
  EXPECT_EQ(GetDlgItem(b, 5), c);
  EXPECT_EQ(GetDlgCtrlID(c), 5);
}

TEST_F(Windows, PropertiesUserDataAndExtraBytes) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QvExtra";
  wc.cbWndExtra = 16;
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND h = CreateWindowExA(0, "QvExtra", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(SetPropA(h, "Owner", reinterpret_cast<HANDLE>(42)));
  // Property names ignore case: the value stored as "Owner" is found as "OWNER" and removed as
  // "owner".
  EXPECT_EQ(GetPropA(h, "OWNER"), reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(RemovePropA(h, "owner"), reinterpret_cast<HANDLE>(42));
  EXPECT_EQ(GetPropA(h, "Owner"), nullptr);
  SetWindowLongPtrA(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_USERDATA), 1234);
  // A LONG_PTR of 8 bytes at offset 8 fills bytes 8 to 15, the last place in the 16 extra bytes;
  // at offset 12 it would need bytes up to 19.
  SetWindowLongPtrA(h, 8, 77);
  EXPECT_EQ(GetWindowLongPtrA(h, 8), 77);
  // Zero is also a valid stored value, so only the last error tells a failed read apart, and it
  // has to be cleared first.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrA(h, 12), 0);  // runs past the 16 bytes
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  char name[16];
  EXPECT_EQ(GetClassNameA(h, name, sizeof name), 7);
  EXPECT_STREQ(name, "QvExtra");
}

// A window procedure has no parameter for context of its own, so the procedure to chain to is kept
// here. It is assigned from the result of SetWindowLongPtrA, so upper_text must not be called
// before that call has returned.
WNDPROC g_previous;
// Passes on an upper-case copy of new text and leaves the caller's string alone. The copy lives
// until CallWindowProcA returns, so the previous procedure must have taken the text by then. The
// cast to unsigned char is needed because toupper is undefined for negative values.
LRESULT CALLBACK upper_text(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) {
    std::string s = reinterpret_cast<const char*>(l);
    for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return CallWindowProcA(g_previous, h, msg, w, reinterpret_cast<LPARAM>(s.c_str()));
  }
  return CallWindowProcA(g_previous, h, msg, w, l);
}

TEST_F(Windows, SubclassingChainsToThePreviousProcedure) {
  HWND h = top(WS_POPUP);
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(upper_text)));
  ASSERT_TRUE(g_previous);
  message_log().clear();
  SetWindowTextA(h, "quiet");
  char text[16];
  GetWindowTextA(h, text, sizeof text);
  EXPECT_STREQ(text, "QUIET");
  // The original (logging) procedure still saw the messages.
  EXPECT_THAT(logged_names(h), ElementsAre("WM_SETTEXT", "WM_GETTEXT"));
  EXPECT_EQ(GetWindowLongPtrA(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(upper_text));
}

TEST_F(Windows, StylesChangeWithNotifications) {
  HWND h = top(WS_POPUP);
  message_log().clear();
  // Adds one bit to the current extended style, since the call replaces the whole value.
  SetWindowLongA(h, GWL_EXSTYLE, GetWindowLongA(h, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
  EXPECT_THAT(logged_names(h), ElementsAre("WM_STYLECHANGING", "WM_STYLECHANGED"));
  EXPECT_TRUE(GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
}

TEST_F(Windows, ShowHideAndEnableSendTheirMessages) {
  HWND h = top(WS_POPUP);
  message_log().clear();
  // ShowWindow returns whether the window was visible before, not whether it worked: false for the
  // first showing, true when it is hidden again.
  EXPECT_FALSE(ShowWindow(h, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  // EnableWindow returns whether the window was disabled before, so disabling an enabled window
  // gives false and enabling it again gives true.
  EXPECT_FALSE(EnableWindow(h, FALSE));
  EXPECT_TRUE(EnableWindow(h, TRUE));
  std::vector<std::string> names;
  // Showing and hiding can send position and other messages too; those are left out of this
  // comparison.
  for (const auto& n : logged_names(h))
    if (n == "WM_SHOWWINDOW" || n == "WM_ENABLE") names.push_back(n);
  EXPECT_THAT(names, ElementsAre("WM_SHOWWINDOW", "WM_SHOWWINDOW", "WM_ENABLE", "WM_ENABLE"));
}

TEST_F(Windows, FontsAreKeptPerWindow) {
  HWND h = top(WS_POPUP);
  // Zero means that no font has been set and the window uses the system font.
  EXPECT_EQ(SendMessageA(h, WM_GETFONT, 0, 0), 0);
  HFONT f = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)), f);
}

TEST_F(Windows, ClassesRegisterOnceAndNotWhileInUse) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QvOnce";
  const ATOM atom = RegisterClassA(&wc);
  // Atoms for registered strings start at 0xC000. Smaller values are integer atoms, so the bound
  // also rules out the failure value 0.
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // The class atom can stand in for the class name.
  HWND h = CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  // The class stays registered as long as a window uses it; the same call succeeds once that
  // window is gone.
  EXPECT_FALSE(UnregisterClassA("QvOnce", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassA("QvOnce", nullptr));
  EXPECT_EQ(CreateWindowExA(0, "QvOnce", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Windows, PaintComesFromTheQueueUntilValidated) {
  HWND h = top(WS_POPUP | WS_VISIBLE);
  // The queue is drained first, so the paint owed since creation is done and the next check starts
  // from a valid window.
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  // PM_NOREMOVE looks without handling anything, and the filter admits no message but WM_PAINT of
  // this window.
  EXPECT_FALSE(PeekMessageA(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  RECT r{5, 5, 10, 10};
  InvalidateRect(h, &r, TRUE);
  ASSERT_TRUE(PeekMessageA(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  message_log().clear();
  UpdateWindow(h);  // synchronous; DefWindowProc's BeginPaint validates and erases
  EXPECT_THAT(logged_names(h), ElementsAre("WM_PAINT", "WM_ERASEBKGND"));
  EXPECT_FALSE(PeekMessageA(&m, h, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// Asking again for a paint the client already waits for changes nothing, but an erase asked for
// only the second time is still done, and a child that painted meanwhile is asked again.
TEST_F(Windows, InvalidatingWhatAlreadyWaitsKeepsTheEraseAndTheChildren) {
  HWND h = top(WS_POPUP | WS_VISIBLE);
  HWND kid = child(h, 1);
  UpdateWindow(h);
  UpdateWindow(kid);
  InvalidateRect(h, nullptr, FALSE);
  RECT part{2, 2, 6, 6};
  // The small rectangle lies within the client area that already waits, so the pending area must
  // stay the whole client rather than shrink to it.
  InvalidateRect(h, &part, FALSE);
  InvalidateRect(h, nullptr, TRUE);
  RECT pending{}, client{};
  ASSERT_TRUE(GetUpdateRect(h, &pending, FALSE));
  GetClientRect(h, &client);
  EXPECT_TRUE(EqualRect(&pending, &client));
  // The child paints while its parent still waits. The next request adds nothing to the parent's
  // area, yet it must reach the child again.
  UpdateWindow(kid);
  EXPECT_FALSE(GetUpdateRect(kid, nullptr, FALSE));
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_TRUE(GetUpdateRect(kid, nullptr, FALSE)) << "the child is asked again";
  message_log().clear();
  UpdateWindow(h);
  EXPECT_THAT(logged_names(h), ElementsAre("WM_PAINT", "WM_ERASEBKGND"));

  HWND lone = top(WS_POPUP | WS_VISIBLE, "Lone");
  UpdateWindow(lone);
  InvalidateRect(lone, nullptr, FALSE);
  InvalidateRect(lone, nullptr, FALSE);
  // The rectangle adds no area, but it is the first request with an erase, which has to survive
  // until the paint.
  InvalidateRect(lone, &part, TRUE);
  message_log().clear();
  UpdateWindow(lone);
  EXPECT_THAT(logged_names(lone), ElementsAre("WM_PAINT", "WM_ERASEBKGND")) << "a childless window";
}

// Fills the update rectangle and nothing else of its own accord. BeginPaint also validates the
// window; without it WM_PAINT would keep coming back.
LRESULT CALLBACK paint_red(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &ps.rcPaint, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, msg, w, l);
}

TEST_F(Windows, PaintingDrawsIntoTheWindowsSurfaceWithinTheUpdateRectangle) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = paint_red;
  wc.lpszClassName = "QvRed";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "QvRed", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 0, 0, 52, 42, nullptr, nullptr, nullptr, nullptr);
  // Removes the paint owed since creation, so the rectangle invalidated next is the complete
  // update area.
  ValidateRect(h, nullptr);
  RECT part{10, 10, 20, 20};
  InvalidateRect(h, &part, FALSE);
  UpdateWindow(h);
  cairo_surface_t* s = window_surface(h);
  ASSERT_TRUE(s);
  // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
  // reached it.
  cairo_surface_flush(s);
  EXPECT_EQ(cairo_image_surface_get_width(s), 52);  // the whole window, frame included
  // The stride counts bytes, so the row is found in bytes before it is read as 32-bit pixels. The
  // mask drops the top byte and leaves red, green and blue.
  auto pixel = [&](int x, int y) {
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  };
  // Client (10, 10) is surface (11, 11) behind the one-pixel border.
  EXPECT_EQ(pixel(11, 11), 0xFF0000u);
  // Right and bottom edges are exclusive: client pixel 19 is the last one painted and lies at
  // surface 20, while client 20, at surface 21, stays as it was.
  EXPECT_EQ(pixel(20, 20), 0xFF0000u);
  EXPECT_NE(pixel(21, 21), 0xFF0000u);  // outside the update rectangle
  EXPECT_NE(pixel(5, 5), 0xFF0000u);
}

TEST_F(Windows, ScrollBarsKeepPositionsInRangeAndTakeClientSpace) {
  HWND h = top(WS_POPUP);
  RECT before, after;
  GetClientRect(h, &before);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  // The highest position is max - page + 1, here 99 - 10 + 1 = 90, so the requested 95 is pulled
  // back to it.
  EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, FALSE), 90);  // the last page starts at 90
  GetClientRect(h, &after);
  EXPECT_EQ(after.right, before.right - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_TRUE(GetWindowLongA(h, GWL_STYLE) & WS_VSCROLL);
  // The return value is the previous position, 90. The requested -4 is raised to the minimum, as
  // the next line shows.
  EXPECT_EQ(SetScrollPos(h, SB_VERT, -4, FALSE), 90);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
  int lo, hi;
  GetScrollRange(h, SB_VERT, &lo, &hi);
  EXPECT_EQ(hi, 99);
  SetScrollRange(h, SB_VERT, 0, 0, FALSE);  // nothing to scroll: the bar goes
  GetClientRect(h, &after);
  EXPECT_EQ(after.right, before.right);
  // A scroll bar control answers through its messages.
  HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 100, h, nullptr, nullptr, nullptr);
  ASSERT_TRUE(bar);
  SetScrollRange(bar, SB_CTL, 0, 20, FALSE);
  // This bar has no page set, so its highest position is the maximum itself and 30 becomes 20.
  SetScrollPos(bar, SB_CTL, 30, FALSE);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 20);
}

TEST_F(Windows, ScrollWindowMovesChildrenAndInvalidatesWhatItUncovered) {
  HWND p = top(WS_POPUP | WS_VISIBLE);
  HWND c = child(p, 1, WS_CHILD | WS_VISIBLE, 10, 40);
  // With the window valid beforehand, the update rectangle read below comes from the scroll alone.
  ValidateRect(p, nullptr);
  // Null rectangles scroll the whole client area, and child windows move with it: the child goes
  // from y = 40 to 10.
  ScrollWindow(p, 0, -30, nullptr, nullptr);
  RECT r;
  GetWindowRect(c, &r);
  POINT pt{r.left, r.top};
  ScreenToClient(p, &pt);
  EXPECT_EQ(pt.y, 10);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(p, &update, FALSE));
  // Content moved up by 30 of the 200 rows uncovers the strip from 170 to 200 at the bottom.
  EXPECT_EQ(update.top, 200 - 30);
  EXPECT_EQ(update.bottom, 200);
}

}  // namespace
}  // namespace qv::user::test

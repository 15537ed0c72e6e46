// The window-test fixture and the logging window class.
#include "user_fixture.h"

#include <map>

#include "user/testing.h"

namespace qv::user::test {

// Keeps one process-wide list of the messages that windows of the logging class receive, and turns
// it into names that tests can compare. The logging procedure appends each message before passing
// it to DefWindowProcA, so messages sent from inside that default handling stand after the one
// that caused them. The fixture empties the list when a test starts and again when it ends, so a
// test reads its own messages and no earlier ones.
std::vector<Logged>& message_log() {
  static std::vector<Logged> log;
  return log;
}

std::string message_name(UINT msg) {
  static const std::map<UINT, std::string> names = {
      {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"}, {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
      {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"},
      {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETCURSOR, "WM_SETCURSOR"},
      {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"}, {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
      {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCCALCSIZE, "WM_NCCALCSIZE"},
      {WM_NCACTIVATE, "WM_NCACTIVATE"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"}, {WM_SETFONT, "WM_SETFONT"},
      {WM_GETFONT, "WM_GETFONT"}, {WM_COMMAND, "WM_COMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_HELP, "WM_HELP"},
      {WM_CONTEXTMENU, "WM_CONTEXTMENU"}, {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"}, {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
      {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
      {WM_STYLECHANGING, "WM_STYLECHANGING"}, {WM_STYLECHANGED, "WM_STYLECHANGED"},
      {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_GETDLGCODE, "WM_GETDLGCODE"},
      {WM_NOTIFY, "WM_NOTIFY"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_ENTERIDLE, "WM_ENTERIDLE"},
      {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"}, {WM_CHILDACTIVATE, "WM_CHILDACTIVATE"}};
  auto it = names.find(msg);
  // A message missing from the table still gets a readable name, its number in at least four hex
  // digits: 0x0400 gives "0x0400".
  return it != names.end() ? it->second : "0x" + [&] {
    char buf[16];
    snprintf(buf, sizeof buf, "%04X", msg);
    return std::string(buf);
  }();
}

std::vector<std::string> logged_names(HWND only) {
  std::vector<std::string> out;
  for (const auto& m : message_log())
    if (!only || m.hwnd == only) out.push_back(message_name(m.msg));
  return out;
}

namespace {

LRESULT CALLBACK logging_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  Logged entry{h, msg, w, l};
  // HELPINFO is copied while its pointer is still good. Other messages keep the bare lparam, so a
  // pointer in it must not be followed once the message has been handled.
  if (msg == WM_HELP && l) entry.help = *reinterpret_cast<const HELPINFO*>(l);
  message_log().push_back(entry);
  return DefWindowProcA(h, msg, w, l);
}

}  // namespace

void register_logging_class(const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = logging_proc;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

UserTest::UserTest() { message_log().clear(); }

UserTest::~UserTest() {
  // The log is cleared after the reset, so anything logged while windows are torn down goes too.
  qv::user::testing::reset();
  message_log().clear();
}

}  // namespace qv::user::test

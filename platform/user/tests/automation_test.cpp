// The automation interface: message boxes answered and their default answers, scripts that nest,
// and the common dialogs driven through it.
#include <gmock/gmock.h>

#include "gdi/printers.h"
#include <cstring>
#include <functional>

#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "resources/dialog_template.h"
#include "test_controls.h"
#include "user/automation.h"
#include "user/testing.h"
#include "user_fixture.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Plays the user's part in modal elements: a Script supplies the answers, and its callbacks run
// inside the modal call while the dialog or box is still open. The fixture makes one visible owner
// window, which the tests pass as the parent and later check for its enabled state. A Script has
// to exist before the modal call it answers, because it is the current handler only during its own
// lifetime. Without a matching answer the element ends with its unanswered result. Afterwards the
// test reads the script's events for what was shown and returned.
class Automation : public UserTest {
 protected:
  Automation() {
    register_logging_class();
    owner_ = CreateWindowExA(0, "QvLog", "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  HWND owner_;
};

TEST_F(Automation, MessageBoxWithoutAnAnswerTakesTheOneThatChangesNothing) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_OK, IDOK},         {MB_OKCANCEL, IDCANCEL},         {MB_YESNO, IDNO},
               {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT},
               {MB_CANCELTRYCONTINUE, IDCANCEL}, {MB_YESNO | MB_DEFBUTTON1 | MB_ICONQUESTION, IDNO}};
  // The last case makes Yes the default button and still expects IDNO, so the unanswered result
  // follows from the button set and not from the default button.
  for (const auto& c : cases) EXPECT_EQ(MessageBoxA(owner_, "Text", "Caption", c.type), c.answer) << c.type;
  EXPECT_EQ(MessageBoxA(owner_, "Text", "Caption", 0x0F), 0);  // no such button set
  // The error code has to be read straight after the failing call, since a later call may replace
  // it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Automation, MessageBoxAnsweredByAScriptWithTheOwnerDisabledMeanwhile) {
  automation::Script s;
  // Starts as true so that the check after the box also fails if the callback never ran.
  bool owner_enabled = true;
  s.on_message_box([&](automation::Prompt& p) {
    // The owner's state is sampled here because by the time MessageBoxA returns the owner is
    // enabled again.
    owner_enabled = IsWindowEnabled(p.owner());
    EXPECT_EQ(p.caption(), "Remove");
    EXPECT_THAT(p.buttons(), ElementsAre(IDYES, IDNO));
    EXPECT_EQ(p.default_button(), IDNO);
    // A refused press leaves the box open, which is why the next press can still answer it.
    EXPECT_FALSE(p.press(IDOK));  // not on this box
    EXPECT_TRUE(p.press(IDYES));
  });
  EXPECT_EQ(MessageBoxA(owner_, "Delete the entry?", "Remove", MB_YESNO | MB_DEFBUTTON2), IDYES);
  EXPECT_FALSE(owner_enabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  ASSERT_EQ(s.events().size(), 1u);
  EXPECT_EQ(s.events()[0].kind, automation::Kind::Message);
  EXPECT_EQ(s.events()[0].text, "Delete the entry?");
  EXPECT_EQ(s.events()[0].result, IDYES);
  EXPECT_TRUE(s.events()[0].answered);
}

// A rule applies when its text occurs in the message, so "Delete" matches "Delete it?". A rule
// naming a button the box lacks counts as no answer: IDOK on a Yes/No box gives IDNO and an event
// with answered false.
TEST_F(Automation, MessageBoxRulesMatchByTextAndFallBackToTheDefault) {
  automation::Script s;
  s.on_message_box("Delete", IDYES).on_message_box("Overwrite", IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Delete it?", nullptr, MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Overwrite it?", nullptr, MB_YESNO), IDNO);  // OK is not on the box
  EXPECT_EQ(MessageBoxA(nullptr, "Something else", nullptr, MB_OKCANCEL), IDCANCEL);
  ASSERT_EQ(s.events().size(), 3u);
  EXPECT_EQ(s.events()[0].title, "Error");  // a NULL caption
  EXPECT_TRUE(s.events()[0].answered);
  EXPECT_FALSE(s.events()[1].answered);
  EXPECT_FALSE(s.events()[2].answered);
}

TEST_F(Automation, HelpButtonSendsHelpToTheOwnerAndLeavesTheBoxOpen) {
  automation::Script s;
  s.on_message_box([](automation::Prompt& p) {
    EXPECT_TRUE(p.press(IDHELP));
    // Help is accepted as a press but does not end the box, so the callback needs a second press
    // to answer it.
    EXPECT_FALSE(p.answered());
    p.press(IDOK);
  });
  message_log().clear();
  EXPECT_EQ(MessageBoxA(owner_, "Text", "Caption", MB_OK | MB_HELP), IDOK);
  EXPECT_THAT(logged_names(owner_), ::testing::Contains("WM_HELP"));
}

TEST_F(Automation, MessageBoxIndirectLoadsTextsAndCallsItsHelpCallback) {
  // The help callback is a plain function pointer, so its lambda cannot capture and the counter
  // has to be static. It is set to zero again below because a static keeps its value if the test
  // is repeated in one process.
  static int callbacks = 0;
  callbacks = 0;
  MSGBOXPARAMSA p{};
  p.cbSize = sizeof p;
  p.hwndOwner = owner_;
  p.lpszText = "Text";
  p.lpszCaption = "Caption";
  p.dwStyle = MB_OK | MB_HELP;
  p.dwContextHelpId = 55;
  p.lpfnMsgBoxCallback = [](LPHELPINFO hi) {
    EXPECT_EQ(hi->dwContextId, 55u);
    ++callbacks;
  };
  automation::Script s;
  // Only Help is pressed, so the box stays unanswered and IDOK comes from the fallback for a box
  // with a lone OK button.
  s.on_message_box([](automation::Prompt& m) { m.press(IDHELP); });
  EXPECT_EQ(MessageBoxIndirectA(&p), IDOK);
  EXPECT_EQ(callbacks, 1);
}

// An exception out of the code answering a modal element passes to the element's caller and
// leaves what the element's end leaves: the owner enabled, none of the element's windows, and a
// print setup record with the caller's print hook and flags. The next element of the kind runs
// as before.
TEST_F(Automation, AnExceptionOutOfTheAnswerLeavesTheOwnerEnabledAndNoWindow) {
  struct Thrown {};
  // The print setup case needs a printer, because PrintDlgA fails with PDERR_NODEVICES before any
  // dialog when there is none.
  ASSERT_TRUE(qv::gdi::add_printer("Front Desk"));
  namespace res = qv::resources;
  res::DialogTemplate box;
  box.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  box.cx = 120;
  box.cy = 60;
  box.title = u"Box";
  res::DialogItem cancel;
  // In a dialog template the ordinal 0x80 names the predefined button class.
  cancel.window_class = res::NameOrOrdinal::of(WORD{0x80});
  cancel.title = res::NameOrOrdinal::of(std::u16string(u"Cancel"));
  cancel.id = IDCANCEL;
  cancel.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  cancel.cx = 40;
  cancel.cy = 14;
  box.items = {cancel};
  // The dialog case below reads this buffer through a reference on both of its runs, so it must
  // outlive the loop.
  const std::vector<std::uint8_t> bytes = res::write_dialog_template(box);
  // Closing a modal dialog is left to its procedure: without this EndDialog call Cancel's command
  // would not end it. IDCANCEL is the value the unscripted run expects back.
  const DLGPROC ends = [](HWND dlg, UINT msg, WPARAM w, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL) EndDialog(dlg, IDCANCEL);
    return msg == WM_INITDIALOG || msg == WM_COMMAND;
  };
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner_;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_HIDEREADONLY;
  // Kept as a constant so the record's flags can be compared with their starting value after each
  // run.
  constexpr DWORD kSetup = PD_PRINTSETUP | PD_ENABLESETUPHOOK;
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner_;
  pd.Flags = kSetup;
  pd.lpfnSetupHook = [](HWND, UINT, WPARAM, LPARAM) -> UINT_PTR { return FALSE; };
  // Each run widens its BOOL or int result to INT_PTR, so one loop can compare the four kinds of
  // element.
  struct Case {
    const char* name;
    std::function<INT_PTR()> run;
    INT_PTR unanswered;
  } cases[] = {
      {"dialog box",
       [&] { return DialogBoxIndirectParamA(nullptr, reinterpret_cast<LPCDLGTEMPLATEA>(bytes.data()), owner_, ends, 0); },
       IDCANCEL},
      {"message box", [&] { return INT_PTR{MessageBoxA(owner_, "Text", "Caption", MB_OKCANCEL)}; }, IDCANCEL},
      {"open dialog", [&] { return INT_PTR{GetOpenFileNameA(&ofn)}; }, FALSE},
      {"print setup", [&] { return INT_PTR{PrintDlgA(&pd)}; }, FALSE},
  };
  // Collects the top-level windows of this thread. The enumeration callback cannot capture, so the
  // vector travels through the LPARAM, and returning TRUE keeps the enumeration going.
  auto windows = [] {
    std::vector<HWND> out;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND h, LPARAM l) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool thrown = false;
    {
      // The script lives in an inner scope so that it is gone before the second run, which must
      // find no handler to answer it.
      automation::Script s;
      // All four handlers throw, so whichever one the current element calls raises the exception.
      s.on_any_dialog([](automation::Dialog&) { throw Thrown{}; });
      s.on_message_box([](automation::Prompt&) { throw Thrown{}; });
      s.on_file_dialog([](automation::FileDialog&) { throw Thrown{}; });
      s.on_print_dialog([](automation::PrintDialog&) { throw Thrown{}; });
      try {
        c.run();
      } catch (const Thrown&) {
        thrown = true;
      }
    }
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    // The owner is the only window expected, so a leftover dialog or hidden helper window would
    // show up here.
    EXPECT_THAT(windows(), ElementsAre(owner_));
    EXPECT_EQ(pd.lpfnPrintHook, nullptr);
    EXPECT_EQ(pd.Flags, kSetup);
    // The same records are used again without a script; state left behind by the exception would
    // change this result.
    EXPECT_EQ(c.run(), c.unanswered);
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

TEST_F(Automation, BeepsAndThreeDimensionalCallsAreCounted) {
  MessageBeep(MB_ICONEXCLAMATION);
  Ctl3dRegister(nullptr);
  Ctl3dSubclassDlgEx(owner_, CTL3D_ALL);
  Ctl3dSubclassCtl(owner_);
  // The expected counts are exact, so they rely on the counters being empty when the test starts.
  EXPECT_THAT(qv::user::testing::beeps(), ElementsAre(MB_ICONEXCLAMATION));
  const auto calls = qv::user::testing::ctl3d_calls();
  EXPECT_EQ(calls.registered, 1);
  EXPECT_EQ(calls.subclass_dlg, 1);
  EXPECT_EQ(calls.subclass_ctl, 1);
}

TEST_F(Automation, ScriptsNestAndRestoreTheHandler) {
  automation::Script outer;
  outer.on_message_box("", IDOK);
  {
    automation::Script inner;
    inner.on_message_box("", IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OKCANCEL), IDCANCEL);
  }
  EXPECT_EQ(automation::handler(), &outer);
  // An unanswered OK/Cancel box would give IDCANCEL, so IDOK proves that the outer script's rule
  // is in force again.
  EXPECT_EQ(MessageBoxA(nullptr, "x", "y", MB_OKCANCEL), IDOK);
}

TEST_F(Automation, ImeStatusIsKeptPerWindow) {
  HIMC imc = ImmGetContext(owner_);
  ASSERT_TRUE(imc);
  // A window's input context starts closed, which makes the change below visible.
  EXPECT_FALSE(ImmGetOpenStatus(imc));
  EXPECT_TRUE(ImmSetOpenStatus(imc, TRUE));
  EXPECT_TRUE(ImmGetOpenStatus(imc));
  EXPECT_TRUE(ImmReleaseContext(owner_, imc));
  EXPECT_EQ(ImmGetContext(nullptr), nullptr);
}

TEST_F(Automation, ClipboardHoldsTextBlocksWhileOpenToOneThread) {
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
  ASSERT_TRUE(OpenClipboard(owner_));
  // Emptying the open clipboard makes the window that opened it the owner, which GetClipboardOwner
  // reports later.
  ASSERT_TRUE(EmptyClipboard());
  // Six bytes hold the five letters and the terminator. A moveable block has no fixed address, so
  // it must be locked before it is written.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(block), "hello", 6);
  GlobalUnlock(block);
  // On success the block passes to the clipboard, so the test must not free it.
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Only the format that was set is offered; no Unicode form is derived from CF_TEXT.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(GetClipboardOwner(), owner_);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The handle still belongs to the clipboard: it is locked for reading and unlocked, but not
  // freed.
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_TRUE(got);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(got)), "hello");
  GlobalUnlock(got);
  CloseClipboard();
}

}  // namespace
}  // namespace qv::user::test

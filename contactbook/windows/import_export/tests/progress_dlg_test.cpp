// The progress dialog: status line and bar, and the cancel message its Cancel and Close send to
// the top-level windows of this process.
#include "progress_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"

namespace contactbook::test {
namespace {

// A window that counts the cancel messages it receives.
class Receiver : public CWnd {
 public:
  // Windows hands out one message number per registered string, so this matches the dialog's
  // message only while both sides register exactly the same text.
  UINT message = ::RegisterWindowMessageA("quorvaneProgressDialogCancelled");
  int received = 0;

 protected:
  // Counting happens on the way through, and the base still handles everything, so the receivers
  // behave as ordinary windows.
  LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
    if (nMsg == message) ++received;
    return CWnd::WindowProc(nMsg, wParam, lParam);
  }
};

class ProgressDlgTest : public EngineTest {
 protected:
  ProgressDlgTest() {
    // EXPECT is used because the ASSERT macros return from their function, which a constructor
    // does not allow.
    EXPECT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "Import", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr));
    EXPECT_TRUE(other_.CreateEx(0, AfxRegisterWndClass(0), "Other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_TRUE(child_.Create(nullptr, "child", WS_CHILD, CRect(0, 0, 5, 5), &owner_, 7));
  }
  ~ProgressDlgTest() override {
    // The dialog and the child go before owner_, since destroying an owner also destroys its owned
    // windows and children. The handle is tested because a test may have left no dialog window.
    if (dialog_.m_hWnd) dialog_.DestroyWindow();
    child_.DestroyWindow();
    other_.DestroyWindow();
    owner_.DestroyWindow();
  }

  Receiver owner_, other_, child_;
  // Declared after owner_ so that the receiver already exists when its address is taken, and is
  // destructed later than the dialog.
  CProgressDlg dialog_{&owner_};
};

TEST_F(ProgressDlgTest, ShowsStatusAndPercent) {
  ASSERT_TRUE(dialog_.Create(CProgressDlg::kTemplate, &owner_));
  dialog_.SetStatusText("Importing 3 of 10");
  CString text;
  dialog_.GetDlgItem(1166)->GetWindowText(text);
  EXPECT_STREQ("Importing 3 of 10", text);
  dialog_.SetPos(30);
  EXPECT_EQ(30, dialog_.m_progress.GetPos());
  // Starting at -1 makes a GetRange that writes nothing fail the checks for 0 and 100.
  int low = -1, high = -1;
  dialog_.m_progress.GetRange(low, high);
  EXPECT_EQ(0, low);
  EXPECT_EQ(100, high);
  EXPECT_EQ(0, owner_.received);
}

TEST_F(ProgressDlgTest, CancelEndsTheDialogAndTellsTheTopLevelWindowsOnce) {
  ASSERT_TRUE(dialog_.Create(CProgressDlg::kTemplate, &owner_));
  // Sent rather than posted, so the command is handled before the checks below without a message
  // loop.
  dialog_.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(dialog_.GetDlgItem(IDCANCEL)->m_hWnd));
  EXPECT_FALSE(dialog_.IsWindowVisible());
  EXPECT_EQ(1, owner_.received);
  EXPECT_EQ(1, other_.received);
  EXPECT_EQ(0, child_.received);  // top-level windows only
}

TEST_F(ProgressDlgTest, CloseSendsTheMessageTwice) {
  ASSERT_TRUE(dialog_.Create(CProgressDlg::kTemplate, &owner_));
  dialog_.SendMessage(WM_CLOSE);
  EXPECT_EQ(1, owner_.received);  // the close itself; its Cancel command is posted
  // PeekMessage does not wait: the loop handles what is queued, the posted Cancel included, and
  // ends when the queue is empty.
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  EXPECT_EQ(2, owner_.received);
  EXPECT_EQ(2, other_.received);
  EXPECT_FALSE(dialog_.IsWindowVisible());
}

}  // namespace
}  // namespace contactbook::test

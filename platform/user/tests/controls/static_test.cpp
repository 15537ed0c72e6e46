// The static control's notifications and hit testing, and the registration of the classes.
#include <gmock/gmock.h>

#include "control_parent.h"
#include "user/automation.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Checks what a static control tells its parent and how it answers hit tests, with and without
// SS_NOTIFY, and then that the control classes can be found by name. The first test reads the
// messages recorded by the parent, while the second needs no control window at all.
class Static : public ControlTest {};

TEST_F(Static, NotifiesClicksOnlyWithSsNotifyAndIsTransparentOtherwise) {
  HWND quiet = make("Static", SS_LEFT, 10, 10, 80, 20, 1, "Label");
  HWND talks = make("Static", SS_LEFT | SS_NOTIFY, 10, 40, 80, 20, 2, "Link");
  EXPECT_EQ(SendMessageA(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  EXPECT_EQ(SendMessageA(talks, WM_NCHITTEST, 0, 0), HTCLIENT);
  EXPECT_EQ(SendMessageA(quiet, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  ASSERT_TRUE(automation::Window(talks).click());
  SendMessageA(talks, WM_LBUTTONDBLCLK, MK_LBUTTON, 0);
  EnableWindow(talks, FALSE);
  // The list covers both controls and keeps the order of arrival, so it also shows that the quiet
  // one sent no command.
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(STN_CLICKED, STN_DBLCLK, STN_DISABLE));
  SetWindowTextA(quiet, "Changed");
  EXPECT_EQ(automation::Window(quiet).text(), "Changed");

  HWND drawn = make("Static", SS_OWNERDRAW, 10, 70, 80, 20, 3);
  // The earlier commands must go, because the draw request is read below as notices_[0].
  notices_.clear();
  UpdateWindow(drawn);
  ASSERT_EQ(codes(WM_DRAWITEM).size(), 1u);
  EXPECT_EQ(notices_[0].draw.CtlType, static_cast<UINT>(ODT_STATIC));
}

class Registration : public UserTest {};

TEST_F(Registration, EveryControlClassExistsAndInitCommonControlsExChecksItsRecord) {
  // Class names are looked up without regard to case, so the mixed spellings are fine.
  const char* classes[] = {"Button", "EDIT", "static", "ListBox", "ComboBox", WC_TREEVIEWA, WC_LISTVIEWA,
                           WC_HEADERA, TOOLBARCLASSNAMEA, TOOLTIPS_CLASSA, PROGRESS_CLASSA, WC_TABCONTROLA};
  for (const char* name : classes) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExA(nullptr, name, &wc)) << name;
  }
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  // The record is 8 bytes long, so a size of 4 must be refused.
  icc.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&icc));
  InitCommonControls();
}

}  // namespace
}  // namespace qv::user::test

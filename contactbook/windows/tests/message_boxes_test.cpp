// The address book's message boxes: texts and captions from string ids, the caption rule, the
// owner (the window's last active popup), the answer passed back, answered through automation.
#include "message_boxes.h"

#include <functional>
#include <string>

#include "user/automation.h"
#include "windows_fixture.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Prompt;
using qv::user::automation::Script;

// kMissing and the id after it have no string in the module. The value 100 also numbers a dialog
// below; strings and dialogs are separate resource types, so the two do not clash.
constexpr UINT kText = 30010, kCaption = 40035, kExactly254 = 100, kLonger = 101, kMissing = 999;

// Offers two visible windows as owners, one with a title and one without, so that a caption taken
// from an empty title can be told from the application title used when there is no window.
class MessageBoxes : public WindowsTest {
 protected:
  MessageBoxes() {
    builder_.add_string(kText, u"The greeting file is missing.");
    builder_.add_string(kCaption, u"Caller ID");
    builder_.add_string(AFX_IDS_APP_TITLE, u"Address Book");
    builder_.add_string(kExactly254, std::u16string(254, u'a'));
    builder_.add_string(kLonger, std::u16string(300, u'b'));
    builder_.add_dialog(res::ResourceId(100), dialog(u"Over it", {item(0x80, IDOK, WS_TABSTOP, u"OK")},
                                                     WS_POPUP | WS_CAPTION));
    UseBuilder();
    EXPECT_TRUE(window_.CreateEx(0, AfxRegisterWndClass(0), "Phone list", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr));
    EXPECT_TRUE(untitled_.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                   nullptr));
  }

  CWnd window_, untitled_;
};

// Each case stores its call as a function, which runs in the loop once a script is there to answer
// the box. A caption id of 0 takes the window's title, or the application title when the window is
// null. Of the 300 characters in kLonger, 254 arrive.
TEST_F(MessageBoxes, TextsCaptionsAndOwnersFollowTheirRules) {
  struct Case {
    const char* name;
    std::function<int()> show;
    std::string text, caption;
    HWND owner;
  } cases[] = {
      {"as given", [&] { return MsgBox(&window_, "Plain", "Given", MB_OK); }, "Plain", "Given", window_.m_hWnd},
      {"text id", [&] { return MsgBoxTextId(nullptr, kText, "Given", MB_OK); }, "The greeting file is missing.", "Given",
       nullptr},
      {"caption id", [&] { return MsgBoxCaptionId(&window_, "Plain", kCaption, MB_OK); }, "Plain", "Caller ID",
       window_.m_hWnd},
      {"caption of the window", [&] { return MsgBoxCaptionId(&window_, "Plain", 0, MB_OK); }, "Plain", "Phone list",
       window_.m_hWnd},
      {"empty window text", [&] { return MsgBoxCaptionId(&untitled_, "Plain", 0, MB_OK); }, "Plain", "",
       untitled_.m_hWnd},
      {"application title without a window", [&] { return MsgBoxCaptionId(nullptr, "Plain", 0, MB_OK); }, "Plain",
       "Address Book", nullptr},
      {"both ids", [&] { return MsgBoxIds(nullptr, kText, kCaption, MB_OK); }, "The greeting file is missing.",
       "Caller ID", nullptr},
      {"missing strings", [&] { return MsgBoxIds(nullptr, kMissing, kMissing + 1, MB_OK); }, "", "", nullptr},
      {"254 characters whole", [&] { return MsgBoxIds(nullptr, kExactly254, kExactly254, MB_OK); },
       std::string(254, 'a'), std::string(254, 'a'), nullptr},
      {"longer strings cut to 254", [&] { return MsgBoxIds(nullptr, kLonger, kLonger, MB_OK); }, std::string(254, 'b'),
       std::string(254, 'b'), nullptr},
  };
  for (const Case& c : cases) {
    Script script;
    // The start value is neither null nor a real window, so a case expecting no owner fails if the
    // handler never ran.
    HWND owner = reinterpret_cast<HWND>(-1);
    std::string text, caption;
    script.on_message_box([&](Prompt& p) {
      owner = p.owner();
      text = p.text();
      caption = p.caption();
      p.press(IDOK);
    });
    EXPECT_EQ(c.show(), IDOK) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(caption, c.caption) << c.name;
    EXPECT_EQ(owner, c.owner) << c.name;
  }
}

// The scripted answer applies to boxes that match "Delete". The first box has no such word and
// gets the default for a Yes/No box, while "Delete it?" gets IDYES. The last call asks for type
// 0xF in the low four bits, which is no box type, so 0 comes back.
TEST_F(MessageBoxes, AnswerComesBackUnchanged) {
  Script script;
  script.on_message_box("Delete", IDYES);
  EXPECT_EQ(MsgBoxIds(&window_, kText, kCaption, MB_YESNO), IDNO);  // unanswered: No
  EXPECT_EQ(MsgBox(&window_, "Delete it?", "Q", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(MsgBox(&window_, "Broken", "Q", 0x0000000Fu), 0);  // no such box
}

// The box is asked for with window_ as its owner while a modal dialog stands over that window; the
// owner reported must be the dialog.
TEST_F(MessageBoxes, ModalDialogOverTheWindowOwnsTheBox) {
  Script script;
  HWND owner = nullptr, over_it = nullptr;
  // Registered before the dialog opens, because the box appears inside the dialog's handler, which
  // waits there until this one presses OK.
  script.on_message_box([&](Prompt& p) {
    owner = p.owner();
    p.press(IDOK);
  });
  script.on_dialog(100, [&](qv::user::automation::Dialog& d) {
    over_it = d.hwnd();
    MsgBoxIds(&window_, kText, 0, MB_OK | MB_ICONEXCLAMATION);
    d.click(IDOK);
  });
  CDialog dialog(100, &window_);
  dialog.DoModal();
  // Both handles start as null, so without this check the comparison would also pass if neither
  // handler had run.
  ASSERT_NE(over_it, nullptr);
  EXPECT_EQ(owner, over_it);
}

}  // namespace
}  // namespace contactbook::test

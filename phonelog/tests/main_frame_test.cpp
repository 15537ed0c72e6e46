// The log window: opened by View, its line box and list, its commands, its placement per user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "log_fixture.h"
#include "main_frame.h"
#include "mfc/app.h"
#include "registry/registry.h"
#include "resources/menu_template.h"
#include "user/automation.h"
#include "user/testing.h"

namespace phonelog_test {
namespace {

namespace automation = qv::user::automation;
namespace res = qv::resources;

// The log with its window member in view, and a Dial that remembers what it was given.
class WindowLog : public CCallLog {
 public:
  WindowLog() : CCallLog(kProductKey, kDataDirectory) {}
  CMainFrame* Frame() const { return m_pMainFrame; }
  int Dial(tagCLOGINFO* pCall) override {
    dialled.push_back(pCall->TextB);
    return 1;
  }
  std::vector<std::string> dialled;
};

tagCLOGINFO Call(const char* name, const char* line) {
  tagCLOGINFO call = SampleCall(name);
  std::memset(call.LineName, 0, sizeof call.LineName);
  std::strncpy(call.LineName, line, sizeof call.LineName - 1);
  return call;
}

DWORD UserBinary(const char* value) {
  HKEY hKey = nullptr;
  DWORD number = 0xFFFFFFFF, size = sizeof number, type = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, KEY_QUERY_VALUE,
                   &hKey) != ERROR_SUCCESS)
    return number;
  RegQueryValueEx(hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
  RegCloseKey(hKey);
  return number;
}

class LogWindowTest : public CallLogTest {
 protected:
  LogWindowTest() {
    add_resources_ = [](res::ModuleBuilder& builder) {
      auto images = [](int count) {
        return qv::user::test::bmp_file(16 * count, 16, [](int x, int) { return RGB(x, 0, 0); });
      };
      builder.add_bitmap(265, images(12));
      builder.add_bitmap(11111, images(6));
      res::MenuTemplate frame;
      frame.items.push_back(res::MenuItem::submenu(u"&File", {res::MenuItem::command(u"&Close", ID_FILE_CLOSE)}));
      builder.add_menu(11111, frame);
      res::MenuTemplate context;
      context.items.push_back(res::MenuItem::submenu(u"Call", {res::MenuItem::command(u"&Properties", 11049)}));
      builder.add_menu(11112, context);
      AddCallPages(builder);
    };
    SetStrings({{11111, u"Call Log"}, {11063, u"Clear the whole log?"}, {11062, u"Delete this call?"},
                {11021, u"Call log"}, {11023, u"Call properties"}});
    log_ = std::make_unique<WindowLog>();
  }
  ~LogWindowTest() override {
    if (log_) log_->Close();
    log_.reset();
    qv::user::testing::reset();
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CImageList::DeleteTempMap();
  }

  void Add(std::vector<tagCLOGINFO> calls) {
    for (tagCLOGINFO& call : calls) ASSERT_TRUE(log_->Update(&call, nullptr));
  }
  CMainFrame* Open() {
    EXPECT_EQ(log_->View(nullptr), 1);
    return log_->Frame();
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    CComboBox& box = log_->Frame()->GetLineBox();
    for (int n = 0; n < box.GetCount(); ++n) {
      CString text;
      box.GetLBText(n, text);
      lines.emplace_back(text);
    }
    return lines;
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    CCallLogListCtrl* list = log_->Frame()->GetList();
    for (int n = 0; n < list->GetItemCount(); ++n) rows.emplace_back(list->GetCall(n)->GetInfo()->TextB);
    return rows;
  }
  void Command(UINT id) { log_->Frame()->SendMessage(WM_COMMAND, id); }
  bool ButtonEnabled(UINT id) {
    CWnd* bar = log_->Frame()->GetDlgItem(IDW_CLOG_TOOLBAR);
    bar->SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    return bar->SendMessage(TB_ISBUTTONENABLED, id) != 0;
  }

  std::unique_ptr<WindowLog> log_;
};

TEST_F(LogWindowTest, ViewShowsTheFirstLineAndViewTwiceKeepsOneWindow) {
  Add({Call("Al", "Line 1"), Call("Bo", "Line 2"), Call("Cy", "Line 1"), Call("Di", "")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsWindowVisible());
  CString title;
  frame->GetWindowText(title);
  EXPECT_STREQ(title, "Call Log");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Line 1", "Line 2", ""}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Di"}));  // the stored line: none, an entry of the box
  EXPECT_EQ(frame->GetList()->GetItemState(0, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
  frame->GetLineBox().SetCurSel(0);
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLOG_LINE_BOX, CBN_CLOSEUP),
                     reinterpret_cast<LPARAM>(frame->GetLineBox().m_hWnd));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Al", "Cy"}));

  EXPECT_EQ(log_->View(nullptr), 1);
  EXPECT_EQ(log_->Frame(), frame);

  frame->GetLineBox().SetCurSel(1);
  frame->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CLOG_LINE_BOX, CBN_CLOSEUP),
                     reinterpret_cast<LPARAM>(frame->GetLineBox().m_hWnd));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bo"}));

  log_->WinIniChanged(nullptr);
  log_->Close();
  EXPECT_EQ(log_->Frame(), nullptr);
}

TEST_F(LogWindowTest, AStoredLineThatNoCallHasIsReplacedByTheFirstEntry) {
  Add({Call("Al", "Line 1"), Call("Bo", "Line 2")});
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, nullptr, 0,
                           KEY_SET_VALUE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(hKey, "LastLineDesc", 0, REG_SZ, reinterpret_cast<const BYTE*>("Gone"), 5);
  RegCloseKey(hKey);
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetList()->GetLineFilter(), CString("Line 1"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Al"}));
}

TEST_F(LogWindowTest, RemembersItsPlacementAndReopensMaximisedAtTheLastNormalOne) {
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CRect rect;
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(100, 100, 500, 300));
  frame->MoveWindow(30, 40, 500, 260);
  log_->Close();
  EXPECT_EQ(UserBinary("WndXpos"), 30u);
  EXPECT_EQ(UserBinary("WndYpos"), 40u);
  EXPECT_EQ(UserBinary("WndWidth"), 500u);
  EXPECT_EQ(UserBinary("WndHeight"), 260u);
  EXPECT_EQ(UserBinary("WndMinMax"), 0u);

  frame = Open();
  frame->ShowWindow(SW_MAXIMIZE);
  log_->Close();
  EXPECT_EQ(UserBinary("WndMinMax"), static_cast<DWORD>(WS_MAXIMIZE));
  EXPECT_EQ(UserBinary("WndXpos"), 30u);

  frame = Open();
  EXPECT_TRUE(frame->IsZoomed());
  frame->ShowWindow(SW_RESTORE);
  frame->GetWindowRect(&rect);
  EXPECT_EQ(rect, CRect(30, 40, 530, 300));
}

TEST_F(LogWindowTest, WithoutCallsTheStoredLineIsTheOnlyEntryUntilAFirstCallArrives) {
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{""}));
  tagCLOGINFO first = Call("Al", "Line 7");
  log_->Update(&first, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", "Line 7"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Al"}));  // shown once
  tagCLOGINFO listed = Call("Bo", "LINE 7"), other = Call("Cy", "Line 8");
  log_->Update(&listed, nullptr);  // the box finds "Line 7" regardless of case
  log_->Update(&other, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"", "Line 7", "Line 8"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Al"}));
}

TEST_F(LogWindowTest, CommandsReachTheListAndTheLog) {
  Add({Call("Al", "L"), Call("Bo", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CCallLogListCtrl* list = frame->GetList();

  EXPECT_TRUE(ButtonEnabled(ID_CLOG_DIAL));
  EXPECT_TRUE(ButtonEnabled(ID_CLOG_PROPERTIES));
  Command(ID_CLOG_DIAL);
  EXPECT_EQ(log_->dialled, (std::vector<std::string>{"Al"}));
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_FALSE(ButtonEnabled(ID_CLOG_DIAL));
  EXPECT_FALSE(ButtonEnabled(ID_CLOG_PROPERTIES));
  EXPECT_TRUE(ButtonEnabled(ID_CLOG_DELETE));
  EXPECT_TRUE(ButtonEnabled(ID_CLOG_CLEAR));

  {
    automation::Script script;
    script.on_message_box("Clear the whole log?", IDNO);
    Command(ID_CLOG_CLEAR);
    EXPECT_EQ(script.count(automation::Kind::Message), 1u);
    EXPECT_EQ(log_->GetNumbItems(), 2);
  }
  {
    automation::Script script;
    script.on_message_box("Delete this call?", IDYES);
    list->SetItemState(0, 0, LVIS_SELECTED);
    Command(ID_CLOG_DELETE);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Al"}));
  }
  {
    automation::Script script;
    script.on_dialog("Call properties", [](automation::Dialog& d) { d.click(IDCANCEL); });
    list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Command(ID_CLOG_PROPERTIES);
    EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);
  }
  Command(ID_CLOG_HELP);
  ASSERT_EQ(qv::user::testing::help_requests().size(), 1u);
  EXPECT_EQ(qv::user::testing::help_requests()[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(qv::user::testing::help_requests()[0].data, 65u);
  {
    automation::Script script;
    script.on_message_box("Clear the whole log?", IDYES);
    Command(ID_CLOG_CLEAR);
    EXPECT_EQ(log_->GetNumbItems(), 0);
    EXPECT_FALSE(ButtonEnabled(ID_CLOG_CLEAR));
    EXPECT_FALSE(ButtonEnabled(ID_CLOG_DELETE));
  }
  Command(ID_FILE_CLOSE);
  EXPECT_EQ(log_->Frame(), nullptr);
}

TEST_F(LogWindowTest, ViewFailsWithoutTheToolbarBitmap) {
  log_.reset();
  add_resources_ = nullptr;
  SetStrings({});
  log_ = std::make_unique<WindowLog>();
  EXPECT_EQ(log_->View(nullptr), 0);
  EXPECT_EQ(log_->Frame(), nullptr);
}

}  // namespace
}  // namespace phonelog_test

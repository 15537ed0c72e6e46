// The call list: the rows of one line, sorting by each column, the log's callbacks, deleting
// rows and the settings kept per user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "call_list_ctrl.h"
#include "mfc/propsheet.h"
#include "log_fixture.h"
#include "mfc/app.h"
#include "registry/registry.h"
#include "resources/menu_template.h"
#include "user/automation.h"
#include "user/testing.h"

namespace phonelog_test {
namespace {

namespace automation = qv::user::automation;

constexpr char kUserKey[] = "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog";

void SetUserBinary(const char* value, DWORD number, const char* key = kUserKey) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(hKey, value, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(hKey);
}

void SetUserText(const char* value, const std::string& text, const char* key = kUserKey) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  RegSetValueEx(hKey, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                static_cast<DWORD>(text.size() + 1));
  RegCloseKey(hKey);
}

DWORD UserBinary(const char* value) {
  HKEY hKey = nullptr;
  DWORD number = 0xFFFFFFFF, size = sizeof number, type = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kUserKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return number;
  RegQueryValueEx(hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
  RegCloseKey(hKey);
  return number;
}

std::string UserText(const char* value) {
  HKEY hKey = nullptr;
  char text[200] = {};
  DWORD size = sizeof text, type = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kUserKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS) return "?";
  RegQueryValueEx(hKey, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(hKey);
  return text;
}

tagCLOGINFO Call(const char* name, const char* line, LONG time = 1000) {
  tagCLOGINFO call = SampleCall(name);
  std::memset(call.LineName, 0, sizeof call.LineName);
  std::strncpy(call.LineName, line, sizeof call.LineName);
  call.CallTime = time;
  return call;
}

class CallListTest : public CallLogTest {
 protected:
  CallListTest() {
    add_resources_ = [this](qv::resources::ModuleBuilder& builder) {
      const int width = 16 * images_;
      builder.add_bitmap(265, qv::user::test::bmp_file(width, 16, [](int x, int) { return RGB(x, 0, 0); }));
      qv::resources::MenuTemplate menu;
      menu.items.push_back(qv::resources::MenuItem::submenu(
          u"Call", {qv::resources::MenuItem::command(u"&Delete", 11050),
                    qv::resources::MenuItem::command(u"&Properties", 11049)}));
      builder.add_menu(11112, menu);
      AddCallPages(builder);
    };
    SetStrings({{11062, u"Delete this call?"}, {11021, u"Call log"}, {11023, u"Call properties"}});
    EXPECT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "log", WS_POPUP | WS_VISIBLE, 0, 0, 900, 300, nullptr,
                                 nullptr));
  }
  ~CallListTest() override {
    list_.reset();
    log_.reset();
    qv::user::testing::reset();
    CWnd::DeleteTempMap();
    CMenu::DeleteTempMap();
    CImageList::DeleteTempMap();
  }

  // The log with these calls, and the list over it.
  void Open(const std::vector<tagCLOGINFO>& calls) {
    log_ = MakeLog();
    for (tagCLOGINFO call : calls) ASSERT_TRUE(log_->Update(&call, nullptr));
    list_ = std::make_unique<CCallLogListCtrl>(log_.get());
    ASSERT_TRUE(list_->Create(kCallListStyle, CRect(0, 0, 900, 300), &parent_, IDC_CLOG_LIST));
  }

  // TextB of each row, top to bottom.
  std::vector<std::string> Rows() const {
    std::vector<std::string> names;
    for (int n = 0; n < list_->GetItemCount(); ++n) names.push_back(list_->GetCall(n)->GetInfo()->TextB);
    return names;
  }

  void ClickHeader(int nColumn) {
    NMLISTVIEW click = {};
    click.hdr.hwndFrom = list_->m_hWnd;
    click.hdr.idFrom = IDC_CLOG_LIST;
    click.hdr.code = LVN_COLUMNCLICK;
    click.iSubItem = nColumn;
    list_->OnFrameNotify(WM_NOTIFY, IDC_CLOG_LIST, reinterpret_cast<LPARAM>(&click));
  }

  void Select(std::initializer_list<int> rows) {
    for (int row : rows) list_->SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
  }

  int images_ = 12;
  CWnd parent_;
  std::unique_ptr<CCallLog> log_;
  std::unique_ptr<CCallLogListCtrl> list_;
};

TEST_F(CallListTest, ShowsTheCallsOfTheStoredLineOnly) {
  SetUserText("LastLineDesc", "Line 1");
  SetUserBinary("LastColSorted", 6);
  Open({Call("Cy", "Line 1", 300), Call("Al", "Line 2", 100), Call("Bo", "Line 1", 200), Call("Di", "", 50),
        Call("Ed", "line 1", 10)});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bo", "Cy"}));  // sorted by time
  EXPECT_EQ(list_->GetHeaderCtrl()->GetItemCount(), 11);

  list_->SetLineFilter("");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Di"}));
  list_->SetLineFilter("Line 1");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Cy", "Bo"}));  // log order, not sorted
}

TEST_F(CallListTest, FilterFallsBackToTheConfigurationsLine) {
  SetUserText("Current Configuration", "Office", "SOFTWARE\\Varnex Corporation\\Quorvane\\Configurations");
  SetUserText("TapiLineName", "Line 2", "SOFTWARE\\Varnex Corporation\\Quorvane\\Configurations\\Office");
  Open({Call("Al", "Line 1"), Call("Bo", "Line 2")});
  EXPECT_EQ(list_->GetLineFilter(), CString("Line 2"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Bo"}));
}

TEST_F(CallListTest, ComparesEachColumnByItsRule) {
  log_ = MakeLog();
  CCLogInfo first, second;
  tagCLOGINFO a = Call("alice", "L"), b = Call("Bob", "L");
  a.Direction = 0, b.Direction = 1;
  a.Activities = 1, b.Activities = 2 | 32;
  std::strcpy(a.TextA, "100"), std::strcpy(b.TextA, "200");
  std::strcpy(a.TextC, "Berlin"), std::strcpy(b.TextC, "athens");
  a.CallTime = -5, b.CallTime = 7;
  a.Duration = 60, b.Duration = 59;
  a.Result = 0, b.Result = 1;  // "Answered", "No answer"
  first = a, second = b;
  struct Case {
    int column;
    int expected;  // CompareCalls(first, second)
  } cases[] = {{0, -1}, {1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, -1}, {6, -1}, {7, 1}, {8, -1}, {9, 1}, {10, 0}, {11, 0}};
  for (const Case& c : cases) {
    const auto l1 = reinterpret_cast<LPARAM>(&first), l2 = reinterpret_cast<LPARAM>(&second);
    EXPECT_EQ(CCallLogListCtrl::CompareCalls(l1, l2, c.column), c.expected) << "column " << c.column;
    EXPECT_EQ(CCallLogListCtrl::CompareCalls(l2, l1, c.column), -c.expected) << "column " << c.column;
    EXPECT_EQ(CCallLogListCtrl::CallLogCompareProc(l1, l2, c.column), -c.expected) << "column " << c.column;
    EXPECT_EQ(CCallLogListCtrl::CompareCalls(l1, l1, c.column), 0) << "column " << c.column;
  }
}

TEST_F(CallListTest, EachHeaderClickReversesThatColumn) {
  SetUserText("LastLineDesc", "L");
  SetUserBinary("Ascending6", 0);
  Open({Call("B", "L", 200), Call("C", "L", 300), Call("A", "L", 100)});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "C"}));  // by name (column 4)
  ClickHeader(6);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "C"}));  // time ascending
  ClickHeader(6);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C", "B", "A"}));
  ClickHeader(4);  // was ascending
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(list_->GetSortedColumn(), 4);
}

TEST_F(CallListTest, FollowsTheLogsChanges) {
  SetUserText("LastLineDesc", "L");
  Open({Call("B", "L"), Call("A", "L")});
  ASSERT_EQ(Rows(), (std::vector<std::string>{"A", "B"}));

  tagCLOGINFO added = Call("0 first by name", "L"), other = Call("Z", "M");
  log_->Update(&added, nullptr);
  log_->Update(&other, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "0 first by name"}));  // appended, not sorted in

  std::strcpy(added.TextB, "Renamed");
  log_->Update(&added, nullptr);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"A", "B", "Renamed"}));

  tagCLOGINFO first = *list_->GetCall(0)->GetInfo();
  log_->Delete(&first);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"B", "Renamed"}));

  log_->Clear();
  EXPECT_EQ(list_->GetItemCount(), 0);
}

TEST_F(CallListTest, DeletesTheSelectedRowsTheUserConfirms) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L"), Call("B", "L"), Call("C", "L"), Call("D", "L")});
  Select({0, 1, 3});
  std::vector<int> answers = {IDYES, IDNO, IDYES};
  automation::Script script;
  script.on_message_box([&](automation::Prompt& prompt) {
    EXPECT_EQ(prompt.text(), "Delete this call?");
    EXPECT_EQ(prompt.caption(), "Call log");
    EXPECT_EQ(prompt.type() & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    prompt.press(answers.at(script.count(automation::Kind::Message)));
  });
  list_->DeleteSelectedCalls();
  EXPECT_EQ(script.count(automation::Kind::Message), 3u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(log_->GetNumbItems(), 2);
  EXPECT_EQ(list_->GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED));
}

TEST_F(CallListTest, DeleteKeyFromTheFrameDeletes) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L")});
  Select({0});
  automation::Script script;
  script.on_message_box("", IDYES);
  NMLVKEYDOWN key = {};
  key.hdr.idFrom = IDC_CLOG_LIST;
  key.hdr.code = LVN_KEYDOWN;
  key.wVKey = VK_DELETE;
  list_->OnFrameNotify(WM_NOTIFY, IDC_CLOG_LIST, reinterpret_cast<LPARAM>(&key));
  key.hdr.idFrom = 501;  // another control's key is not the list's
  list_->OnFrameNotify(WM_NOTIFY, 501, reinterpret_cast<LPARAM>(&key));
  EXPECT_EQ(script.count(automation::Kind::Message), 1u);
  EXPECT_EQ(log_->GetNumbItems(), 0);
}

TEST_F(CallListTest, AsksTheTextOfEachCellFromItsColumn) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L")});
  log_->GetCallList();
  CCLogInfo* call = list_->GetCall(0);
  call->GetInfo()->Result = 1;
  struct Case {
    int column;
    const char* text;
  } cases[] = {{4, "A"}, {8, "No answer"}, {0, ""}};
  for (const Case& c : cases) {
    NMLVDISPINFO info = {};
    info.hdr.idFrom = IDC_CLOG_LIST;
    info.hdr.code = LVN_GETDISPINFO;
    info.item.mask = LVIF_TEXT;
    info.item.iSubItem = c.column;
    list_->OnFrameNotify(WM_NOTIFY, IDC_CLOG_LIST, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.item.pszText, nullptr);
    EXPECT_STREQ(info.item.pszText, c.text) << "column " << c.column;
  }
}

TEST_F(CallListTest, ACommentChangedInThePropertiesIsSaved) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L")});
  int updates = 0;
  auto sink = [](CCLogInfo*, DWORD reason, void* context) -> int {
    if (reason == CLOG_NOTIFY_UPDATED) ++*static_cast<int*>(context);
    return 1;
  };
  log_->Register(AsCallback(sink), &updates);
  struct Case {
    const char* typed;
    int button;
    int updates;
  } cases[] = {{"Same", IDCANCEL, 0}, {"New note", IDOK, 1}, {"New note", IDOK, 1}};
  for (const Case& c : cases) {
    automation::Script script;
    script.on_dialog("Call properties", [&](automation::Dialog& d) {
      EXPECT_EQ(::GetParent(d.hwnd()) == parent_.m_hWnd || ::GetWindow(d.hwnd(), GW_OWNER) == parent_.m_hWnd, true);
      d.send(PSM_SETCURSEL, 1);
      d.type(11030, c.typed);
      d.click(c.button);
    });
    list_->ShowProperties(0, &parent_);
    EXPECT_EQ(updates, c.updates) << c.typed;
  }
  log_->UnRegister(AsCallback(sink));
  list_.reset();
  log_.reset();
  log_ = MakeLog();
  EXPECT_STREQ(*Calls(*log_).front()->GetComments(), "New note");
}

TEST_F(CallListTest, DoubleClickOnARowOpensItsProperties) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L")});
  automation::Script script;
  script.on_dialog("Call properties", [](automation::Dialog& d) { d.click(IDCANCEL); });
  CRect row;
  ASSERT_TRUE(list_->GetItemRect(0, &row, LVIR_BOUNDS));
  const CPoint at = row.CenterPoint();
  automation::Window(list_->m_hWnd).send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);
}

TEST_F(CallListTest, KeepsItsSettingsPerUser) {
  SetUserText("LastLineDesc", "L");
  SetUserBinary("LastColSorted", 42);  // no such column: the name column
  SetUserBinary("ColWidth5", 0);       // counts as 100
  SetUserBinary("ColWidth6", 55);
  Open({Call("A", "L")});
  EXPECT_EQ(list_->GetSortedColumn(), 4);
  const int expected[] = {27, 27, 27, 27, 110, 100, 55, 75, 75, 75, 100};
  for (int n = 0; n < 11; ++n) EXPECT_EQ(list_->GetColumnWidth(n), expected[n]) << "column " << n;

  list_->SetColumnWidth(9, 120);
  list_->SetLineFilter("Line 9");
  ClickHeader(7);
  list_.reset();
  EXPECT_EQ(UserBinary("LastColSorted"), 7u);
  EXPECT_EQ(UserText("LastLineDesc"), "Line 9");
  EXPECT_EQ(UserBinary("ColWidth9"), 120u);
  EXPECT_EQ(UserBinary("ColWidth6"), 55u);
}

TEST_F(CallListTest, FailsWithoutSevenImages) {
  images_ = 6;
  SetStrings({});
  log_ = MakeLog();
  list_ = std::make_unique<CCallLogListCtrl>(log_.get());
  EXPECT_FALSE(list_->Create(kCallListStyle, CRect(0, 0, 900, 300), &parent_, IDC_CLOG_LIST));
}

}  // namespace
}  // namespace phonelog_test

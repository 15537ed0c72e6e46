// The log window: opened by View, its line box and list, its commands, its placement per user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "log_fixture.h"
#include "main_frame.h"
#include "gdi/printers.h"
#include "mfc/app.h"
#include "pdf_tools.h"
#include "mfc/propsheet.h"
#include "registry/registry.h"
#include "user/commdlg.h"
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
      builder.add_icon(WORD{11111}, qv::user::test::ico_file(16, 16, [](int x, int) { return RGB(0, x * 16, 0); }));
      const std::vector<res::Accelerator> keys = {{FVIRTKEY | FCONTROL, 'E', 40209}};
      builder.add_accelerators(WORD{11111}, keys);
      res::MenuTemplate frame;
      frame.items.push_back(res::MenuItem::submenu(u"&File", {res::MenuItem::command(u"&Close", ID_FILE_CLOSE)}));
      builder.add_menu(11111, frame);
      res::MenuTemplate context;
      context.items.push_back(res::MenuItem::submenu(u"Call", {res::MenuItem::command(u"&Properties", 11049)}));
      builder.add_menu(11112, context);
      AddCallPages(builder);
      AddExportTemplates(builder);
    };
    SetStrings({{11111, u"Call Log"}, {11110, u"Call list"}, {9611, u"%sPage %d"}, {61216, u"DejaVu Sans"}, {11063, u"Clear the whole log?"}, {11062, u"Delete this call?"},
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

TEST_F(LogWindowTest, TheFrameTakesItsIconAndItsKeys) {
  Add({Call("Al", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(frame->SendMessage(WM_GETICON, ICON_BIG), 0);
  // Ctrl+E, as the host's message loop hands it to the frame: the export dialog opens.
  automation::Script script;
  script.on_dialog(127, [](automation::Dialog& d) { d.click(IDCANCEL); });
  ::PostMessageA(frame->m_hWnd, WM_KEYDOWN, VK_CONTROL, 0);
  MSG control;
  ASSERT_TRUE(::PeekMessageA(&control, frame->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  MSG key{frame->GetList()->m_hWnd, WM_KEYDOWN, 'E', 0, 0, {}};
  EXPECT_TRUE(frame->PreTranslateMessage(&key));
  EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);
  ::PostMessageA(frame->m_hWnd, WM_KEYUP, VK_CONTROL, 0);
  ASSERT_TRUE(::PeekMessageA(&control, frame->m_hWnd, WM_KEYUP, WM_KEYUP, PM_REMOVE));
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
  EXPECT_TRUE(ButtonEnabled(ID_CLOG_PRINT));
  EXPECT_TRUE(ButtonEnabled(ID_CLOG_EXPORT));
  {
    automation::Script script;
    script.on_dialog(127, [](automation::Dialog& d) { d.click(IDCANCEL); });
    Command(ID_CLOG_EXPORT);
    EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);
  }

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
    EXPECT_FALSE(ButtonEnabled(ID_CLOG_EXPORT));
    EXPECT_FALSE(ButtonEnabled(ID_CLOG_DELETE));
  }
  Command(ID_FILE_CLOSE);
  EXPECT_EQ(log_->Frame(), nullptr);
}

// Prints the list through the window's command; the job's text.
std::string PrintList(CMainFrame* frame, bool selection, int* pages = nullptr) {
  qv::test::JobLog jobs;
  automation::Script script;
  bool selection_enabled = false;
  RECT placed{};
  script.on_print_dialog([&](automation::PrintDialog& p) {
    ::GetWindowRect(p.hwnd(), &placed);
    selection_enabled = p.item(rad2).enabled();
    if (selection) p.selection();
    p.ok();
  });
  frame->SendMessage(WM_COMMAND, ID_CLOG_PRINT);
  EXPECT_EQ(selection_enabled, selection);
  // The dialog stands in the middle of the screen.
  EXPECT_LE(std::abs(placed.left + placed.right - ::GetSystemMetrics(SM_CXSCREEN)), 1);
  EXPECT_LE(std::abs(placed.top + placed.bottom - ::GetSystemMetrics(SM_CYSCREEN)), 1);
  if (!jobs.wait_for(1)) return "(no job)";
  const auto job = jobs.jobs().front();
  EXPECT_EQ(job.document, "Call list");
  if (pages) *pages = job.pages;
  return qv::test::pdf_text(job.file);
}

TEST_F(LogWindowTest, PrintsTheRowsWithHeaderColumnsWrappedCommentsAndPages) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", {.make_default = true}));
  tagCLOGINFO first = Call("Ada Lovelace", "L"), second = Call("Grace Hopper", "L");
  std::strcpy(first.TextA, "5550100");
  std::strcpy(second.TextA, "5550199");
  Add({first, second});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->MoveWindow(0, 0, 900, 400);
  frame->GetList()->SetLineFilter("L");
  {
    automation::Script script;
    script.on_dialog("Call properties", [](automation::Dialog& d) {
      d.send(PSM_SETCURSEL, 1);
      d.type(11030, "Call back about the analytical engine and the notes on the sketch of it, "
                    "with the tables of Bernoulli numbers that were promised for Friday");
      d.click(IDOK);
    });
    frame->GetList()->ShowProperties(0, frame);
  }

  int pages = 0;
  const std::string all = PrintList(frame, false, &pages);
  EXPECT_EQ(pages, 1);
  EXPECT_NE(all.find("Call Log"), std::string::npos) << all;
  EXPECT_NE(all.find("Page 1"), std::string::npos) << all;
  const size_t name = all.find("Name"), number = all.find("Number", name), comments = all.find("Comments", number);
  EXPECT_TRUE(name != std::string::npos && number != std::string::npos && comments != std::string::npos) << all;
  const size_t ada = all.find("Ada Lovelace"), grace = all.find("Grace Hopper");
  EXPECT_TRUE(ada != std::string::npos && grace != std::string::npos && ada < grace) << all;
  // The comment wraps inside its cell: its end stands on a later line than its start.
  const size_t start = all.find("Call back"), end = all.find("Friday");
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << all;
  EXPECT_NE(all.substr(start, end - start).find('\n'), std::string::npos) << all;

  frame->GetList()->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  frame->GetList()->SetItemState(0, 0, LVIS_SELECTED);
  const std::string selected = PrintList(frame, true);
  EXPECT_EQ(selected.find("Ada Lovelace"), std::string::npos) << selected;
  EXPECT_NE(selected.find("Grace Hopper"), std::string::npos) << selected;
}

TEST_F(LogWindowTest, ALongLogPrintsOnSeveralPagesEachWithItsHeader) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", {.make_default = true}));
  std::vector<tagCLOGINFO> calls;
  for (int n = 0; n < 120; ++n) calls.push_back(Call(("Caller " + std::to_string(n)).c_str(), "L"));
  Add(calls);
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->GetList()->SetLineFilter("L");
  int pages = 0;
  const std::string text = PrintList(frame, false, &pages);
  EXPECT_GE(pages, 2);
  for (int page = 1; page <= pages; ++page)
    EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << page;
  EXPECT_NE(text.find("Caller 119"), std::string::npos);
}

TEST_F(LogWindowTest, ACommentTallerThanAPageGoesOnOverTheNextPage) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", {.make_default = true}));
  Add({Call("Ada Lovelace", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->GetList()->SetLineFilter("L");
  // A narrow comments column: one word a line. The list gives at most 255 characters a cell.
  frame->MoveWindow(0, 0, 900, 400);
  frame->GetList()->SetColumnWidth(10, 20);
  std::string comment;
  for (int n = 0; n < 120; ++n) comment += "x ";
  comment += "end";
  {
    automation::Script script;
    script.on_dialog("Call properties", [&](automation::Dialog& d) {
      d.send(PSM_SETCURSEL, 1);
      d.type(11030, comment);
      d.click(IDOK);
    });
    frame->GetList()->ShowProperties(0, frame);
  }
  int pages = 0;
  const std::string text = PrintList(frame, false, &pages);
  EXPECT_GE(pages, 2) << text;
  EXPECT_NE(text.find("Page 2"), std::string::npos);
  EXPECT_NE(text.find("end"), std::string::npos);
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

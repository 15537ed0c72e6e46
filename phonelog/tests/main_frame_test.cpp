// The log window: opened by View, its line box and list, its commands, its placement per user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <iostream>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "log_fixture.h"
#include "main_frame.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/printers.h"
#include "kernel/debug.h"
#include "kernel/modules.h"
#include "kernel/testing.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "pdf_tools.h"
#include "mfc/propsheet.h"
#include "registry/registry.h"
#include "user/commdlg.h"
#include "resources/menu_template.h"
#include "user/automation.h"
#include "user/testing.h"

namespace phonelog_test {
namespace {

// The accelerator table of that name in the product's resource library, so the windows here take
// the keys the product gives them.
std::vector<qv::resources::Accelerator> ProductAccelerators(WORD name) {
  std::vector<qv::resources::Accelerator> out;
  HMODULE module = LoadLibraryExA(PHONELOG_PRODUCT_RESOURCES, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return out;
  if (HACCEL table = LoadAcceleratorsA(module, MAKEINTRESOURCEA(name))) {
    std::vector<ACCEL> entries(static_cast<std::size_t>(CopyAcceleratorTableA(table, nullptr, 0)));
    CopyAcceleratorTableA(table, entries.data(), static_cast<int>(entries.size()));
    for (const ACCEL& a : entries) out.push_back({a.fVirt, a.key, a.cmd});
    DestroyAcceleratorTable(table);
  }
  FreeLibrary(module);
  return out;
}

// The set-up of a printer that becomes the default one.
qv::gdi::PrinterSetup DefaultPrinter() {
  qv::gdi::PrinterSetup setup;
  setup.make_default = true;
  return setup;
}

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

// The images of the window's bitmaps: 16 x 16 each, in a row.
std::vector<std::uint8_t> Images(int count) {
  return qv::user::test::bmp_file(16 * count, 16, [](int x, int) { return RGB(x, 0, 0); });
}

// One resource of the window's that a case leaves out (no bytes) or stores as other bytes.
struct ResourceChange {
  WORD type = 0;
  WORD name = 0;
  std::vector<std::uint8_t> bytes;
};

// The resources the log window is made of: the list's images (265), the frame's toolbar bitmap,
// icon, keys and menu (11111), the row menu (11112), the property pages and the export dialogs.
void AddWindowResources(res::ModuleBuilder& builder, const ResourceChange& change = {}) {
  auto changed = [&](WORD type, WORD name) {
    if (change.type != type || change.name != name) return false;
    if (!change.bytes.empty()) builder.add_raw(type, name, res::kDefaultResourceLanguage, change.bytes);
    return true;
  };
  if (!changed(res::kTypeBitmap, 265)) builder.add_bitmap(265, Images(12));
  if (!changed(res::kTypeBitmap, 11111)) builder.add_bitmap(11111, Images(6));
  if (!changed(res::kTypeGroupIcon, 11111))
    builder.add_icon(WORD{11111}, qv::user::test::ico_file(16, 16, [](int x, int) { return RGB(0, x * 16, 0); }));
  const std::vector<res::Accelerator> keys = ProductAccelerators(11111);
  if (!changed(res::kTypeAccelerator, 11111)) builder.add_accelerators(WORD{11111}, keys);
  res::MenuTemplate frame;
  frame.items.push_back(res::MenuItem::submenu(u"&File", {res::MenuItem::command(u"&Close", ID_FILE_CLOSE)}));
  if (!changed(res::kTypeMenu, 11111)) builder.add_menu(11111, frame);
  res::MenuTemplate context;
  context.items.push_back(res::MenuItem::submenu(u"Call", {res::MenuItem::command(u"&Properties", 11049)}));
  if (!changed(res::kTypeMenu, 11112)) builder.add_menu(11112, context);
  AddCallPages(builder);
  AddExportTemplates(builder);
}

class LogWindowTest : public CallLogTest {
 protected:
  LogWindowTest() {
    add_resources_ = [](res::ModuleBuilder& builder) { AddWindowResources(builder); };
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
  // The log begun again over a resource library that holds these strings.
  void RestartWith(const std::vector<std::pair<UINT, std::u16string>>& strings) {
    log_.reset();
    SetStrings(strings);
    log_ = std::make_unique<WindowLog>();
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
  // The row's comments, typed into its property sheet and kept with OK.
  void SetComments(CMainFrame* frame, int nItem, const std::string& text) {
    automation::Script script;
    script.on_dialog("Call properties", [&](automation::Dialog& d) {
      d.send(PSM_SETCURSEL, 1);
      d.type(11030, text);
      d.click(IDOK);
    });
    frame->GetList()->ShowProperties(nItem, frame);
  }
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

  // Closed while minimised: the state alone is written, the moved position is not.
  frame->MoveWindow(60, 70, 420, 240);
  frame->ShowWindow(SW_MINIMIZE);
  log_->Close();
  EXPECT_EQ(UserBinary("WndMinMax"), 536870912u);
  EXPECT_EQ(UserBinary("WndXpos"), 30u);
  EXPECT_EQ(UserBinary("WndWidth"), 500u);
  frame = Open();
  EXPECT_TRUE(frame->IsIconic());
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
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  tagCLOGINFO first = Call("Ada Lovelace", "L"), second = Call("Grace Hopper", "L");
  std::strcpy(first.TextA, "5550100");
  std::strcpy(second.TextA, "5550199");
  Add({first, second});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->MoveWindow(0, 0, 900, 400);
  frame->GetList()->SetLineFilter("L");
  SetComments(frame, 0, "Call back about the analytical engine and the notes on the sketch of it, "
                    "with the tables of Bernoulli numbers that were promised for Friday");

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
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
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
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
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
  SetComments(frame, 0, comment);
  int pages = 0;
  const std::string text = PrintList(frame, false, &pages);
  EXPECT_GE(pages, 2) << text;
  EXPECT_NE(text.find("Page 2"), std::string::npos);
  EXPECT_NE(text.find("end"), std::string::npos);
}

// The ways the window opens a modal loop over a call: the sheet (command, double-click) and the
// two questions (the delete question from the command and from the list's Delete key).
enum class Loop { PropertiesCommand, DoubleClick, DeleteQuestion, DeleteKey, ClearQuestion, PrintDialog };

const char* LoopName(Loop loop) {
  switch (loop) {
    case Loop::PropertiesCommand: return "properties command";
    case Loop::DoubleClick: return "double-click";
    case Loop::DeleteQuestion: return "delete question";
    case Loop::DeleteKey: return "delete key";
    case Loop::ClearQuestion: return "clear question";
    case Loop::PrintDialog: return "print dialog";
  }
  return "?";
}

// Opens the loop on the first row; `during` runs inside it, as the host's code may, and then
// the user answers: OK with a new comment on the sheet, Yes to a question.
void RunLoop(CMainFrame* frame, Loop loop, const std::function<void()>& during) {
  automation::Script script;
  script.on_dialog("Call properties", [&](automation::Dialog& d) {
    during();
    if (!d) return;
    d.send(PSM_SETCURSEL, 2);  // the activities page is made now, after the change
    d.send(PSM_SETCURSEL, 1);
    d.type(11030, "Typed while the log changed");
    d.click(IDOK);
  });
  script.on_message_box([&](automation::Prompt& prompt) {
    during();
    prompt.press(IDYES);
  });
  script.on_print_dialog([&](automation::PrintDialog& p) {
    during();
    if (p) p.ok();
  });
  CCallLogListCtrl* list = frame->GetList();
  list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  switch (loop) {
    case Loop::PropertiesCommand: frame->SendMessage(WM_COMMAND, ID_CLOG_PROPERTIES); break;
    case Loop::DoubleClick: {
      CRect row;
      ASSERT_TRUE(list->GetItemRect(0, &row, LVIR_BOUNDS));
      automation::Window(list->m_hWnd).send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(row.CenterPoint().x, row.CenterPoint().y));
      break;
    }
    case Loop::DeleteQuestion: frame->SendMessage(WM_COMMAND, ID_CLOG_DELETE); break;
    case Loop::DeleteKey:
      list->SetFocus();
      automation::Window(list->m_hWnd).press(VK_DELETE);
      break;
    case Loop::ClearQuestion: frame->SendMessage(WM_COMMAND, ID_CLOG_CLEAR); break;
    case Loop::PrintDialog: frame->SendMessage(WM_COMMAND, ID_CLOG_PRINT); break;
  }
  EXPECT_EQ(script.events().size(), 1u) << LoopName(loop);
}

TEST_F(LogWindowTest, AWindowClosedDuringAModalLoopDoesNothingMore) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  for (Loop loop : {Loop::PropertiesCommand, Loop::DoubleClick, Loop::DeleteQuestion, Loop::DeleteKey,
                    Loop::ClearQuestion, Loop::PrintDialog}) {
    Add({Call("Al", "L"), Call("Bo", "L")});
    CMainFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->GetList()->SetLineFilter("L");
    qv::test::JobLog jobs;
    const size_t objects = qv::gdi::testing::live_object_count();
    RunLoop(frame, loop, [&] { log_->Close(); });
    EXPECT_EQ(log_->Frame(), nullptr) << LoopName(loop);
    EXPECT_TRUE(jobs.jobs().empty()) << LoopName(loop);  // nothing printed from a closed window
    EXPECT_LE(qv::gdi::testing::live_object_count(), objects) << LoopName(loop);
    // The Yes came after the window had gone: nothing was deleted.
    EXPECT_EQ(log_->GetNumbItems(), 2) << LoopName(loop);
    // The window opens again over the same log.
    ASSERT_NE(Open(), nullptr) << LoopName(loop);
    log_->Close();
    log_->Clear();
  }
}

TEST_F(LogWindowTest, ACallGoneDuringItsSheetIsNotWrittenBack) {
  enum class Change { Clear, DeleteShown, DeleteOther };
  struct Case {
    Loop loop;
    Change change;
    std::vector<std::string> left;  // names of the calls the log keeps
    const char* comment;             // the comments of the shown call, when it stays
  } cases[] = {
      {Loop::PropertiesCommand, Change::Clear, {}, nullptr},
      {Loop::DoubleClick, Change::Clear, {}, nullptr},
      {Loop::PropertiesCommand, Change::DeleteShown, {"Bo"}, nullptr},
      {Loop::DoubleClick, Change::DeleteShown, {"Bo"}, nullptr},
      {Loop::PropertiesCommand, Change::DeleteOther, {"Al"}, "Typed while the log changed"},
      {Loop::DeleteQuestion, Change::Clear, {}, nullptr},
      {Loop::DeleteQuestion, Change::DeleteShown, {"Bo"}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(LoopName(c.loop)) + " / change " + std::to_string(static_cast<int>(c.change));
    Add({Call("Al", "L"), Call("Bo", "L")});
    CMainFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->GetList()->SetLineFilter("L");
    tagCLOGINFO shown = *static_cast<CCLogInfo*>(log_->GetCallList().GetHead())->GetInfo();
    tagCLOGINFO other = *static_cast<CCLogInfo*>(log_->GetCallList().GetTail())->GetInfo();
    RunLoop(frame, c.loop, [&] {
      if (c.change == Change::Clear) log_->Clear();
      if (c.change == Change::DeleteShown) log_->Delete(&shown);
      if (c.change == Change::DeleteOther) log_->Delete(&other);
      // A new call takes the freed place and the next identifier, as a host's next call would.
      tagCLOGINFO next = Call("New", "M");
      log_->Update(&next, nullptr);
    });
    ASSERT_EQ(log_->Frame(), frame) << what;
    std::vector<std::string> names;
    for (CCLogInfo* call : Calls(*log_)) {
      const std::string name = call->GetInfo()->TextB;
      if (name == "New") {
        EXPECT_STREQ(*call->GetComments(), "") << what;
        continue;
      }
      names.push_back(name);
      if (name == "Al") { EXPECT_STREQ(*call->GetComments(), c.comment ? c.comment : "") << what; }
    }
    EXPECT_EQ(names, c.left) << what;
    // What the file holds: the same calls (its count follows the two version words).
    const std::string bytes = LogBytes();
    ASSERT_GE(bytes.size(), 6u) << what;
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8,
              static_cast<int>(c.left.size()) + 1)
        << what;
    log_->Close();
    log_->Clear();
  }
}

// A word of a printed page as pdftotext -bbox places it, in points from the page's top left.
struct PrintedWord {
  std::string text;
  double left, top, right, bottom;
  double height() const { return bottom - top; }
};

std::vector<PrintedWord> PrintedWords(const std::filesystem::path& pdf) {
  std::vector<PrintedWord> words;
  const std::string html =
      qv::test::command_output("pdftotext -bbox -f 1 -l 1 " + qv::test::shell_quoted(pdf) + " - 2>/dev/null");
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    auto number = [&](const char* name) {
      const size_t p = html.find(name, at);
      return std::atof(html.c_str() + html.find('"', p) + 1);
    };
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    words.push_back({html.substr(open + 1, close - open - 1), number("xMin="), number("yMin="), number("xMax="),
                     number("yMax=")});
  }
  return words;
}

// The printer's geometry, as the print code reads it from the printer's DC.
struct PrinterGeometry {
  int page_width = 0, dpi_x = 0, dpi_y = 0;
  double offset_left = 0, offset_top = 0;  // of the printable area, in points
  double points(int pixels) const { return pixels * 72.0 / dpi_x; }
};

PrinterGeometry Geometry() {
  PrinterGeometry g;
  HDC dc = ::CreateDCA(nullptr, "PDF Printer", nullptr, nullptr);
  if (!dc) return g;
  g.page_width = ::GetDeviceCaps(dc, HORZRES);
  g.dpi_x = ::GetDeviceCaps(dc, LOGPIXELSX);
  g.dpi_y = ::GetDeviceCaps(dc, LOGPIXELSY);
  g.offset_left = ::GetDeviceCaps(dc, PHYSICALOFFSETX) * 72.0 / g.dpi_x;
  g.offset_top = ::GetDeviceCaps(dc, PHYSICALOFFSETY) * 72.0 / g.dpi_y;
  ::DeleteDC(dc);
  return g;
}

const PrintedWord* FindWord(const std::vector<PrintedWord>& words, const std::string& text, size_t nth = 0) {
  for (const PrintedWord& w : words)
    if (w.text == text && nth-- == 0) return &w;
  return nullptr;
}

// Prints every row through the window's command; the PDF of the job.
std::filesystem::path PrintJob(CMainFrame* frame) {
  qv::test::JobLog jobs;
  automation::Script script;
  script.on_print_dialog([](automation::PrintDialog& p) { p.ok(); });
  frame->SendMessage(WM_COMMAND, ID_CLOG_PRINT);
  if (!jobs.wait_for(1)) return {};
  return jobs.jobs().front().file;
}

TEST_F(LogWindowTest, PrintedColumnsScaleTheListsWidthsToThePageFromAQuarterInchMargin) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  tagCLOGINFO call = Call("Ada", "L");
  std::strcpy(call.TextA, "5550100");
  std::strcpy(call.TextC, "London");
  Add({call});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->GetList()->SetLineFilter("L");
  struct Case {
    int window_width;
    int widths[7];  // columns 4 to 10
  } cases[] = {
      {900, {110, 106, 103, 75, 75, 75, 100}},
      {600, {200, 50, 150, 75, 75, 90, 100}},
      {300, {200, 150, 150, 75, 75, 90, 100}},  // wider than the window: wider than the page
  };
  const PrinterGeometry g = Geometry();
  ASSERT_GT(g.dpi_x, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window_width);
    frame->MoveWindow(0, 0, c.window_width, 400);
    CCallLogListCtrl* list = frame->GetList();
    for (int n = 0; n < 7; ++n) list->SetColumnWidth(4 + n, c.widths[n]);
    CRect client;
    list->GetClientRect(&client);
    const auto words = PrintedWords(PrintJob(frame));
    // Each title, and each text of the row, stands where its column begins: a quarter inch in,
    // then the printed widths (list width x page width / list width, cut toward zero).
    const char* titles[] = {"Name", "Number", "Time", "Duration", "Result", "Location", "Comments"};
    const char* texts[] = {"Ada", "5550100", nullptr, nullptr, nullptr, "London", nullptr};
    int x = g.dpi_x / 4;
    for (int n = 0; n < 7; ++n) {
      const double expected = g.offset_left + g.points(x);
      // What begins near the page's right edge is cut there: beyond it, nothing.
      if (expected + 60 > 2 * g.offset_left + g.points(g.page_width)) break;
      const PrintedWord* title = FindWord(words, titles[n]);
      ASSERT_NE(title, nullptr) << titles[n];
      EXPECT_NEAR(title->left, expected, 1.0) << titles[n];
      if (texts[n]) {
        const PrintedWord* text = FindWord(words, texts[n]);
        ASSERT_NE(text, nullptr) << texts[n];
        EXPECT_NEAR(text->left, expected, 1.0) << texts[n];
      }
      x += static_cast<int>(static_cast<double>(c.widths[n]) * g.page_width / client.Width());
    }
  }
}

TEST_F(LogWindowTest, PrintedLinesTakeTheirPointSizesAndCommentsPushTheNextRowDown) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  Add({Call("Ada", "L"), Call("Bob", "L"), Call("Cy", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->MoveWindow(0, 0, 900, 400);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  list->SetColumnWidth(10, 100);
  // Bob's comments: short words, so that their lines end close to the cell's edge.
  std::string comment;
  for (int n = 0; n < 40; ++n) comment += "ab ";
  comment += "end";
  SetComments(frame, 1, comment);
  const PrinterGeometry g = Geometry();
  CRect client;
  list->GetClientRect(&client);
  const auto words = PrintedWords(PrintJob(frame));
  const PrintedWord* title = FindWord(words, "Call");  // "Call Log", 12 points
  const PrintedWord* heading = FindWord(words, "Name");  // 10 points, bold
  const PrintedWord* ada = FindWord(words, "Ada");
  const PrintedWord* bob = FindWord(words, "Bob");
  const PrintedWord* cy = FindWord(words, "Cy");
  ASSERT_TRUE(title && heading && ada && bob && cy);
  EXPECT_NEAR(title->height() / ada->height(), 12.0 / 10.0, 0.05);
  EXPECT_NEAR(heading->height(), ada->height(), 0.2);
  // The header starts half an inch down; the titles two 12-point lines below it, the rows one
  // 10-point line after the titles.
  const double line = bob->top - ada->top;  // Ada has no comments: one line
  EXPECT_NEAR(title->top - g.offset_top, 36.0, 3.0);
  EXPECT_NEAR(ada->top - heading->top, line, 0.5);
  EXPECT_NEAR(heading->top - title->top, 2 * line * 12.0 / 10.0, 1.5);
  // The comments wrap within their cell less an eighth of an inch, and take as many lines as
  // they need before the next row.
  int left = g.dpi_x / 4;
  for (int n = 4; n < 10; ++n) left += static_cast<int>(static_cast<double>(list->GetColumnWidth(n)) * g.page_width / client.Width());
  const int width = static_cast<int>(100.0 * g.page_width / client.Width());
  const double cell_right = g.offset_left + g.points(left + width - g.dpi_x / 8);
  std::vector<double> tops;
  double rightmost = 0;
  for (const PrintedWord& w : words) {
    if (w.text != "ab" && w.text != "end") continue;
    EXPECT_LE(w.right, cell_right + 0.5);
    rightmost = std::max(rightmost, w.right);
    if (std::find_if(tops.begin(), tops.end(), [&](double t) { return std::abs(t - w.top) < 1; }) == tops.end())
      tops.push_back(w.top);
  }
  ASSERT_GE(tops.size(), 3u);
  const PrintedWord* ab = FindWord(words, "ab");
  EXPECT_GT(rightmost, cell_right - 3 * (ab->right - ab->left));  // lines fill the cell
  EXPECT_NEAR(cy->top - bob->top, tops.size() * line, 0.5);
}

// The lines of a printed PDF's first page as pdftohtml finds them, each with whether it is drawn
// in a bold face.
std::map<std::string, bool> PrintedBoldness(const std::filesystem::path& pdf) {
  std::map<std::string, bool> lines;
  const std::string xml =
      qv::test::command_output("pdftohtml -xml -i -stdout -f 1 -l 1 " + qv::test::shell_quoted(pdf) + " 2>/dev/null");
  for (size_t at = xml.find("<text "); at != std::string::npos; at = xml.find("<text ", at + 1)) {
    const size_t open = xml.find('>', at), close = xml.find("</text>", at);
    std::string text = xml.substr(open + 1, close - open - 1);
    const bool bold = text.rfind("<b>", 0) == 0;
    for (size_t tag; (tag = text.find('<')) != std::string::npos;) text.erase(tag, text.find('>', tag) - tag + 1);
    lines[text] = bold;
  }
  return lines;
}

TEST_F(LogWindowTest, PrintedTextTakesTheLibrarysFaceAndCharacterSetBoldHeadersAndThinRows) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  struct Case {
    const char16_t* charset;  // string 11086, nullptr when the library has none
    BYTE expected;
  } cases[] = {{nullptr, 0}, {u"161", 161}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::vector<std::pair<UINT, std::u16string>> strings = {
        {11111, u"Call Log"}, {11110, u"Call list"}, {9611, u"%sPage %d"}, {61216, u"DejaVu Sans"}};
    if (c.charset) strings.emplace_back(11086, c.charset);
    RestartWith(strings);
    Add({Call("Ada", "L")});
    CMainFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->MoveWindow(0, 0, 900, 400);
    CCallLogListCtrl* list = frame->GetList();
    list->SetLineFilter("L");

    // The font in the printer's device context while the row's texts are taken from the list.
    static const PRINTDLGA* printing = nullptr;
    static std::vector<LOGFONTA> row_fonts;
    static WNDPROC list_proc = nullptr;
    row_fonts.clear();
    list_proc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(
        list->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM wp, LPARAM lp) -> LRESULT {
          if (message == LVM_GETITEMTEXT && printing && printing->hDC) {
            LOGFONTA font{};
            ::GetObjectA(::GetCurrentObject(printing->hDC, OBJ_FONT), sizeof font, &font);
            row_fonts.push_back(font);
          }
          return ::CallWindowProcA(list_proc, hwnd, message, wp, lp);
        })));
    qv::test::JobLog jobs;
    {
      automation::Script script;
      script.on_print_dialog([&](automation::PrintDialog& p) {
        printing = &p.record();
        p.ok();
      });
      frame->SendMessage(WM_COMMAND, ID_CLOG_PRINT);
      printing = nullptr;
    }
    ::SetWindowLongPtrA(list->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_proc));
    ASSERT_TRUE(jobs.wait_for(1));
    const PrinterGeometry g = Geometry();
    ASSERT_FALSE(row_fonts.empty());
    for (const LOGFONTA& font : row_fonts) {
      EXPECT_STREQ(font.lfFaceName, "DejaVu Sans");
      EXPECT_EQ(font.lfCharSet, c.expected);
      EXPECT_EQ(font.lfWeight, 100);
      EXPECT_EQ(font.lfHeight, -(g.dpi_y * 10 / 72));
    }
    // The title line and the column titles in bold, the row not.
    const auto bold = PrintedBoldness(jobs.jobs().front().file);
    for (const auto& [start, expected] : {std::pair<std::string, bool>{"Call Log", true}, {"Name", true}, {"Ada", false}}) {
      auto line = std::find_if(bold.begin(), bold.end(), [&](const auto& l) { return l.first.rfind(start, 0) == 0; });
      ASSERT_NE(line, bold.end()) << start;
      EXPECT_EQ(line->second, expected) << start;
    }
    log_->Close();
  }
}

TEST_F(LogWindowTest, ALongColumnTitleIsCutTo51CharactersInTheListAnd49InPrint) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  std::string title;
  for (int n = 0; n < 60; ++n) title += static_cast<char>('A' + n % 26);
  RestartWith({{11012, std::u16string(title.begin(), title.end())}});
  Add({Call("Ada", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->MoveWindow(0, 0, 900, 400);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  list->SetColumnWidth(4, 800);  // room for the whole title on the page
  char shown[128] = "";
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT;
  column.pszText = shown;
  column.cchTextMax = sizeof shown;
  ASSERT_TRUE(list->GetColumn(4, &column));
  EXPECT_EQ(std::string(shown), title.substr(0, 51));
  const std::string printed = PrintList(frame, false);
  EXPECT_NE(printed.find(title.substr(0, 49)), std::string::npos) << printed;
  EXPECT_EQ(printed.find(title.substr(0, 50)), std::string::npos) << printed;
}

TEST_F(LogWindowTest, APrintedCellEndsAnEighthOfAnInchBeforeTheNextColumn) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  // A name far wider than its column, drawn as one unbroken line of ink.
  Add({Call(std::string(100, '_').c_str(), "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->MoveWindow(0, 0, 900, 400);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  const PrinterGeometry g = Geometry();
  CRect client;
  list->GetClientRect(&client);
  const std::filesystem::path pdf = PrintJob(frame);
  const std::filesystem::path stem = pdf.parent_path() / "page";
  ASSERT_EQ(std::system(("pdftoppm -gray -r 144 -f 1 -l 1 '" + pdf.string() + "' '" + stem.string() + "'").c_str()), 0);
  std::filesystem::path image;
  for (const auto& entry : std::filesystem::directory_iterator(pdf.parent_path()))
    if (entry.path().extension() == ".pgm") image = entry.path();
  const std::string pgm = qv::test::read_file(image);
  int width = 0, height = 0, depth = 0, consumed = 0;
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &width, &height, &depth, &consumed), 3);
  const unsigned char* pixels = reinterpret_cast<const unsigned char*>(pgm.data()) + consumed + 1;
  const int printed = static_cast<int>(static_cast<double>(list->GetColumnWidth(4)) * g.page_width / client.Width());
  const double cell_right = g.offset_left + g.points(g.dpi_x / 4 + printed - g.dpi_x / 8);  // points
  const double next_column = g.offset_left + g.points(g.dpi_x / 4 + printed);
  // Ink of the row's line (below the header's three lines) between two x positions in points.
  auto ink = [&](double from, double to) {
    int dark = 0;
    for (int y = 144 * 3 / 4; y < 144 * 3 / 2; ++y)
      for (int x = static_cast<int>(from * 2); x < static_cast<int>(to * 2); ++x)
        dark += pixels[static_cast<size_t>(y) * width + x] < 128;
    return dark;
  };
  EXPECT_GT(ink(cell_right - 1, cell_right), 0);
  EXPECT_EQ(ink(cell_right + 1, next_column - 1), 0);
}

TEST_F(LogWindowTest, APrinterThatCannotStartTheDocumentIsTold) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  RestartWith({{11111, u"Call Log"}, {11110, u"Call list"}, {61216, u"DejaVu Sans"},
               {61702, u"The printer did not start the call list."}});
  Add({Call("Ada", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  // The printer's spool folder cannot be made: a file stands in its place.
  qv::test::write_file(root_.path() / "spool" / "PDF Printer", "in the way");
  automation::Script script;
  script.on_print_dialog([](automation::PrintDialog& p) { p.ok(); });
  std::string told;
  UINT icon = 0;
  script.on_message_box([&](automation::Prompt& prompt) {
    told = prompt.text();
    icon = prompt.type() & MB_ICONMASK;
    prompt.press(IDOK);
  });
  frame->SendMessage(WM_COMMAND, ID_CLOG_PRINT);
  EXPECT_EQ(told, "The printer did not start the call list.");
  EXPECT_EQ(icon, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_EQ(log_->Frame(), frame);
}

TEST_F(LogWindowTest, TheToolbarHoldsTheLineBoxThenTheButtonsInTheirOrder) {
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  HWND bar = ::GetDlgItem(frame->m_hWnd, 15555);
  ASSERT_NE(bar, nullptr);
  // Separator, separator (the line box), delete, clear, separator, print, dial, export, properties.
  const int ids[] = {0, 0, 11050, 11040, 0, 11048, 11041, 40209, 11049};
  ASSERT_EQ(::SendMessageA(bar, TB_BUTTONCOUNT, 0, 0), 9);
  for (int n = 0; n < 9; ++n) {
    TBBUTTON button = {};
    ASSERT_TRUE(::SendMessageA(bar, TB_GETBUTTON, n, reinterpret_cast<LPARAM>(&button)));
    EXPECT_EQ(button.fsStyle & TBSTYLE_SEP ? 0 : button.idCommand, ids[n]) << n;
    EXPECT_EQ((button.fsStyle & TBSTYLE_SEP) != 0, ids[n] == 0) << n;
  }
  RECT slot{}, button{}, box{};
  ::SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&slot));
  ::SendMessageA(bar, TB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&button));
  EXPECT_EQ(button.right - button.left, 23);
  EXPECT_EQ(button.bottom - button.top, 22);
  CComboBox& lines = frame->GetLineBox();
  EXPECT_EQ(lines.GetDlgCtrlID(), 12122);
  ::GetWindowRect(lines.m_hWnd, &box);
  POINT corner{box.left, box.top};
  ::ScreenToClient(bar, &corner);
  // The first separator is as wide as the line box, which stands over it.
  EXPECT_EQ(slot.right - slot.left, box.right - box.left);
  EXPECT_EQ(corner.x, slot.left);
  EXPECT_EQ(lines.GetStyle() & (CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL), static_cast<DWORD>(CBS_DROPDOWNLIST | WS_VSCROLL));
  // At the window's first size (400 pixels wide) every button and the line box lie wholly
  // inside the frame's client area, none cut off at its right edge.
  RECT client{};
  ::GetClientRect(frame->m_hWnd, &client);
  for (int n = 0; n < 9; ++n) {
    RECT item{};
    ASSERT_TRUE(::SendMessageA(bar, TB_GETITEMRECT, n, reinterpret_cast<LPARAM>(&item)));
    ::MapWindowPoints(bar, frame->m_hWnd, reinterpret_cast<POINT*>(&item), 2);
    EXPECT_GE(item.left, client.left) << n;
    EXPECT_LE(item.right, client.right) << n << " of a client area " << client.right << " wide";
  }
  POINT box_corner{box.right, box.bottom};
  ::ScreenToClient(frame->m_hWnd, &box_corner);
  EXPECT_LE(box_corner.x, client.right);
  log_->Close();

  // The line box is measured in the stock font of the Windows version and shows its text in it:
  // 40 average characters wide, 5 character heights tall with its list dropped.
  struct Case {
    BYTE major, minor;
    int font;
  } cases[] = {{4, 0, DEFAULT_GUI_FONT}, {3, 51, ANSI_VAR_FONT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.major));
    qv::kernel::testing::set_windows_version(c.major, c.minor);
    HGDIOBJ stock = ::GetStockObject(c.font);
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, stock);
    TEXTMETRIC metrics{};
    ::GetTextMetrics(screen, &metrics);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    frame = Open();
    qv::kernel::testing::set_windows_version(0);
    ASSERT_NE(frame, nullptr);
    CComboBox& line_box = frame->GetLineBox();
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(line_box.SendMessage(WM_GETFONT)), stock);
    RECT dropped{};
    line_box.SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.right - dropped.left, 40 * metrics.tmAveCharWidth);
    EXPECT_EQ(dropped.bottom - dropped.top, 5 * (metrics.tmHeight + metrics.tmExternalLeading));
    log_->Close();
  }
}

TEST_F(LogWindowTest, ARightClickOnARowSelectsItAndOffersMenu11112WithPropertiesTheDefault) {
  Add({Call("Al", "L"), Call("Bo", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<automation::PopupMenu::Item> items;
  HWND owner = nullptr;
  automation::Script script;
  script.on_popup_menu([&](automation::PopupMenu& menu) {
    items = menu.items();
    owner = menu.owner();
    EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
    list->SetItemState(0, 0, LVIS_SELECTED);
    menu.pick(11049);  // the command reaches the log window: Bo's sheet opens
  });
  script.on_dialog("Call properties", [&](automation::Dialog& d) {
    EXPECT_EQ(d.item(11031).text(), "Bo");
    d.click(IDCANCEL);
  });
  CRect row;
  ASSERT_TRUE(list->GetItemRect(1, &row, LVIR_BOUNDS));
  automation::Window(list->m_hWnd).right_click_at(POINT{row.CenterPoint().x, row.CenterPoint().y});
  EXPECT_EQ(owner, frame->m_hWnd);
  ASSERT_FALSE(items.empty());
  for (const auto& item : items) EXPECT_EQ((item.state & MF_DEFAULT) != 0, item.id == 11049) << item.id;
  EXPECT_EQ(script.count(automation::Kind::Dialog), 1u);

  // A click where no row is: no menu.
  automation::Window(list->m_hWnd).right_click_at(POINT{5, row.bottom + 3 * row.Height()});
  EXPECT_EQ(script.count(automation::Kind::PopupMenu), 1u);
}

// A row's menu that the library lacks offers nothing and names the library with the menu.
TEST_F(LogWindowTest, ARowMenuTheLibraryLacksNamesTheLibrary) {
  add_resources_ = [](res::ModuleBuilder& builder) { AddWindowResources(builder, {res::kTypeMenu, 11112, {}}); };
  RestartWith({});
  Add({Call("Al", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  CRect row;
  ASSERT_TRUE(list->GetItemRect(0, &row, LVIR_BOUNDS));
  std::string notes;
  auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
  automation::Script script;
  bool offered = false;
  script.on_popup_menu([&](automation::PopupMenu&) { offered = true; });
  automation::Window(list->m_hWnd).right_click_at(POINT{row.CenterPoint().x, row.CenterPoint().y});
  qv::kernel::set_debug_sink(previous);
  EXPECT_FALSE(offered);
  EXPECT_NE(notes.find("resources: " + (root_.path() / "phonelog.rsc").string() + ": the menu 11112 is missing"),
            std::string::npos)
      << notes;
}

TEST_F(LogWindowTest, TheHeaderDrawsTheActivityImagesOfItsFirstFourItemsOnly) {
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CHeaderCtrl* header = frame->GetList()->GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  auto* drawn = dynamic_cast<CCallLogHeaderCtrl*>(CWnd::FromHandlePermanent(header->m_hWnd));
  ASSERT_NE(drawn, nullptr);
  for (int n = 0; n < 5; ++n) {
    HDITEM item = {};
    item.mask = HDI_FORMAT;
    header->GetItem(n, &item);
    EXPECT_EQ((item.fmt & (HDF_OWNERDRAW | HDF_CENTER)) == (HDF_OWNERDRAW | HDF_CENTER), n < 4) << n;
  }
  HDC screen = ::GetDC(nullptr);
  HDC dc = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 64, 20);
  ::ReleaseDC(nullptr, screen);
  HGDIOBJ old = ::SelectObject(dc, bitmap);
  const struct {
    int item, width;
    int image;  // -1: nothing drawn
  } cases[] = {{0, 27, -1}, {1, 27, 1}, {2, 27, 3}, {3, 27, 4}, {4, 27, -1}, {1, 40, 1}, {1, 16, 1}, {1, 15, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.item) + " " + std::to_string(c.width));
    const RECT all = {0, 0, 64, 20};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_HEADER;
    dis.itemID = static_cast<UINT>(c.item);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = header->m_hWnd;
    dis.hDC = dc;
    dis.rcItem = RECT{2, 1, 2 + c.width, 19};
    drawn->DrawItem(&dis);
    const int x = 2 + c.width / 2 - 8;
    // The test images: column c of image n has red 16 n + c; drawn at the item's top.
    for (int y = 1; y < 17; ++y)
      for (int col = 0; col < 16; ++col) {
        const COLORREF expected = c.image < 0 ? RGB(255, 255, 255) : RGB(16 * c.image + col, 0, 0);
        ASSERT_EQ(::GetPixel(dc, x + col, y), expected) << col << "," << y;
      }
  }
  ::SelectObject(dc, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(dc);
}

// Counts the paints of a window while it lives.
class PaintCounter {
 public:
  explicit PaintCounter(HWND hwnd) : hwnd_(hwnd) {
    counters()[hwnd] = this;
    previous_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~PaintCounter() {
    if (::IsWindow(hwnd_)) ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    counters().erase(hwnd_);
  }
  int paints = 0;

 private:
  static std::map<HWND, PaintCounter*>& counters() {
    static std::map<HWND, PaintCounter*> all;
    return all;
  }
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    PaintCounter* self = counters()[hwnd];
    if (message == WM_PAINT) ++self->paints;
    return ::CallWindowProcA(self->previous_, hwnd, message, wp, lp);
  }
  HWND hwnd_;
  WNDPROC previous_ = nullptr;
};

TEST_F(LogWindowTest, WinIniChangedRepaintsTheListsHeaderAtOnceAndChangesNothingElse) {
  log_->WinIniChanged("intl");  // no window: nothing to do
  Add({Call("Bo", "L"), Call("Al", "L")});
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  CCallLogListCtrl* list = frame->GetList();
  list->SetLineFilter("L");
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  const std::vector<std::string> rows = Rows();
  const int sorted = list->GetSortedColumn();
  const UINT selected = list->GetSelectedCount();
  PaintCounter header(list->GetHeaderCtrl()->m_hWnd), rows_painted(list->m_hWnd);
  log_->WinIniChanged("intl");
  EXPECT_GE(header.paints, 1);  // before WinIniChanged returns
  EXPECT_EQ(rows_painted.paints, 0);
  RECT dirty{};
  EXPECT_FALSE(::GetUpdateRect(list->GetHeaderCtrl()->m_hWnd, &dirty, FALSE));
  EXPECT_EQ(Rows(), rows);
  EXPECT_EQ(list->GetSortedColumn(), sorted);
  EXPECT_EQ(list->GetSelectedCount(), selected);
  EXPECT_EQ(list->GetItemState(1, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));
}

TEST_F(LogWindowTest, TheToolTipsMessageFollowsTheHelperLibrarysSetting) {
  CMainFrame* frame = Open();
  ASSERT_NE(frame, nullptr);
  auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(::GetDlgItem(frame->m_hWnd, 15555)));
  ASSERT_NE(bar, nullptr);
  const UINT message = ::RegisterWindowMessageA("quorvaneEnableToolTips");
  for (int enabled : {0, 1, 0}) {
    ASSERT_TRUE(qvhelpSetConfigInt(nullptr, "ToolTips", enabled));
    EXPECT_EQ(frame->SendMessage(message), 0);
    EXPECT_EQ(bar->GetBarStyle() & (CBRS_TOOLTIPS | CBRS_FLYBY), enabled ? static_cast<DWORD>(CBRS_TOOLTIPS | CBRS_FLYBY) : 0u)
        << enabled;
  }
}

TEST_F(LogWindowTest, ViewFailsWithoutTheToolbarBitmap) {
  add_resources_ = nullptr;
  RestartWith({});
  EXPECT_EQ(log_->View(nullptr), 0);
  EXPECT_EQ(log_->Frame(), nullptr);
}

// A resource the window is made of that its library lacks or cannot read stops View, leaves no
// window half made (a frame without its list, its keys or its icon), and names the library's file
// with the resource and what is wrong with it.
TEST_F(LogWindowTest, AResourceOfTheWindowThatDoesNotLoadStopsViewNamingTheLibraryAndTheResource) {
  // The bitmap as a module stores it (no file header), its height grown from 16 to 0x2010.
  auto grown = [](std::vector<std::uint8_t> bmp) {
    bmp.erase(bmp.begin(), bmp.begin() + 14);
    bmp[8] = 0x10, bmp[9] = 0x20;
    return bmp;
  };
  const std::vector<std::uint8_t> tall = grown(Images(6)), tall_list = grown(Images(12));
  struct Case {
    ResourceChange change;
    std::string what;  // the resource as the note on the library names it
    std::string why;   // and what it says is wrong
  };
  const std::vector<Case> cases = {
      {{res::kTypeBitmap, 11111, tall}, "the bitmap 11111 (", "its header gives it 96 x 8208 pixels"},
      {{res::kTypeBitmap, 11111, {}}, "the bitmap 11111 is missing", ""},
      {{res::kTypeBitmap, 265, tall_list}, "the bitmap 265 (", "its header gives it 192 x 8208 pixels"},
      {{res::kTypeBitmap, 265, {}}, "the bitmap 265 is missing", ""},
      {{res::kTypeMenu, 11111, {}}, "the menu 11111 is missing", ""},
      {{res::kTypeAccelerator, 11111, std::vector<std::uint8_t>{1, 2, 3}}, "the accelerator table 11111 (3 bytes)",
       "do not parse"},
      {{res::kTypeGroupIcon, 11111, std::vector<std::uint8_t>{0, 0, 1, 0}}, "the icon 11111 (4 bytes)", "does not parse"},
  };
  const std::string library = (root_.path() / "phonelog.rsc").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ResourceChange change = c.change;
    add_resources_ = [change](res::ModuleBuilder& builder) { AddWindowResources(builder, change); };
    std::string notes;
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
    RestartWith({});
    const int viewed = log_->View(nullptr);
    qv::kernel::set_debug_sink(previous);
    EXPECT_EQ(viewed, 0);
    EXPECT_EQ(log_->Frame(), nullptr);
    EXPECT_EQ(::FindWindowA(nullptr, "Call Log"), nullptr);
    EXPECT_NE(notes.find("resources: " + library + ": " + c.what), std::string::npos) << notes;
    EXPECT_NE(notes.find(c.why), std::string::npos) << notes;
  }
}


// ---- Every command of the log window against every host action inside every loop it opens --
//
// The commands come from the window as it stands: the items of its menu bar and of a row's
// context menu, its toolbar's buttons, every key of the accelerator table it loaded (pressed and
// delivered as the host's message loop delivers it), the Delete and Enter keys and a double-click
// on a row.
// Each runs once per host action and per loop it opens: the loop hook fires the action on entry
// to the k-th loop, and the loops then end as a user ends them (the menu picks the command, a
// dialog takes OK, a question Yes, the print dialog prints).
enum class LogAction { CloseWindow, ClearLog, DeleteShownCall };

const char* LogActionName(LogAction a) {
  switch (a) {
    case LogAction::CloseWindow: return "close the log window";
    case LogAction::ClearLog: return "clear the log";
    case LogAction::DeleteShownCall: return "delete the shown call";
  }
  return "?";
}

struct LogCommand {
  enum Way { MenuBarPick, ContextPick, ToolbarButton, Key, Accelerator, DoubleClick } way;
  UINT id;  // the command, or the key
  std::string text;
  ACCEL accel{};  // the accelerator's key and its FCONTROL, FSHIFT and FALT
};

// An accelerator's key pressed on the focus window, with the modifiers it asks for, delivered as a
// host's message loop delivers keys: each offered to the windows' pre-translation first.
void PressThroughHostLoop(HWND focus, const ACCEL& a) {
  const bool alt = a.fVirt & FALT;
  struct Modifier {
    BYTE flag;
    int vk;
  };
  std::vector<int> held;
  for (const Modifier& m : {Modifier{FCONTROL, VK_CONTROL}, Modifier{FSHIFT, VK_SHIFT}, Modifier{FALT, VK_MENU}})
    if (a.fVirt & m.flag) held.push_back(m.vk);
  const LPARAM down = 1 | (alt ? (1 << 29) : 0);
  const LPARAM up = down | (1 << 30) | static_cast<LPARAM>(1u << 31);
  for (int vk : held) ::PostMessageA(focus, vk == VK_MENU || alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
  ::PostMessageA(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, a.key, down);
  ::PostMessageA(focus, alt ? WM_SYSKEYUP : WM_KEYUP, a.key, up);
  for (auto vk = held.rbegin(); vk != held.rend(); ++vk)
    ::PostMessageA(focus, *vk == VK_MENU || alt ? WM_SYSKEYUP : WM_KEYUP, *vk, up);
  MSG msg;
  for (int i = 0; i < 64 && ::PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE); ++i) {
    if (CWnd::WalkPreTranslateTree(nullptr, &msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
}

void CollectItems(const std::vector<automation::PopupMenu::Item>& items, LogCommand::Way way,
                  std::vector<LogCommand>& out) {
  for (const auto& item : items) {
    if (item.submenu) CollectItems(automation::PopupMenu::items_of(item.submenu), way, out);
    else if (item.id) out.push_back({way, item.id, item.text});
  }
}

TEST_F(LogWindowTest, EveryCommandSurvivesEveryHostActionInEveryLoop) {
  ASSERT_TRUE(qv::gdi::add_printer("PDF Printer", DefaultPrinter()));
  auto open = [&] {
    Add({Call("Al", "L"), Call("Bo", "L")});
    CMainFrame* frame = Open();
    if (frame) frame->GetList()->SetLineFilter("L");
    return frame;
  };
  auto rowPoint = [](CCallLogListCtrl* list, int n) {
    CRect row;
    list->GetItemRect(n, &row, LVIR_BOUNDS);
    return POINT{row.CenterPoint().x, row.CenterPoint().y};
  };
  // The commands, read from the window.
  std::vector<LogCommand> commands;
  std::set<UINT> accelerators;  // the commands the window's keys give
  {
    CMainFrame* frame = open();
    ASSERT_NE(frame, nullptr);
    automation::MenuBar bar(frame->m_hWnd);
    for (int i = 0; i < GetMenuItemCount(bar.menu()); ++i) CollectItems(bar.open(i), LogCommand::MenuBarPick, commands);
    {
      automation::Script script;
      script.on_popup_menu([&](automation::PopupMenu& m) { CollectItems(m.items(), LogCommand::ContextPick, commands); });
      automation::Window(frame->GetList()->m_hWnd).right_click_at(rowPoint(frame->GetList(), 0));
    }
    automation::Window toolbar = automation::Window(frame->m_hWnd).find_class(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(toolbar);
    const int buttons = static_cast<int>(toolbar.send(TB_BUTTONCOUNT));
    for (int i = 0; i < buttons; ++i) {
      TBBUTTON button{};
      toolbar.send(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
      if (!(button.fsStyle & TBSTYLE_SEP) && button.idCommand)
        commands.push_back({LogCommand::ToolbarButton, static_cast<UINT>(button.idCommand), "toolbar button"});
    }
    if (HACCEL table = frame->m_hAccelTable) {
      std::vector<ACCEL> keys(static_cast<std::size_t>(CopyAcceleratorTableA(table, nullptr, 0)));
      CopyAcceleratorTableA(table, keys.data(), static_cast<int>(keys.size()));
      for (const ACCEL& a : keys) {
        LogCommand c{LogCommand::Accelerator, a.cmd, "accelerator key " + std::to_string(a.key) + " flags " +
                                                        std::to_string(a.fVirt)};
        c.accel = a;
        commands.push_back(c);
        accelerators.insert(a.cmd);
      }
    }
    commands.push_back({LogCommand::Key, VK_DELETE, "Delete key"});
    commands.push_back({LogCommand::Key, VK_RETURN, "Enter key"});
    commands.push_back({LogCommand::DoubleClick, 0, "double-click"});
    log_->Close();
    log_->Clear();
  }
  std::set<UINT> walked;
  for (const LogCommand& c : commands) {
    std::cout << "walked: " << c.text << " (" << c.id << ")\n";
    walked.insert(c.id);
    for (LogAction action : {LogAction::CloseWindow, LogAction::ClearLog, LogAction::DeleteShownCall}) {
      for (int k = 0; k < 6; ++k) {
        const std::string what = c.text + " (" + std::to_string(c.id) + ") | " + LogActionName(action) +
                                 " in loop " + std::to_string(k);
        SCOPED_TRACE(what);
        CMainFrame* frame = open();
        ASSERT_NE(frame, nullptr);
        CCallLogListCtrl* list = frame->GetList();
        list->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        tagCLOGINFO shown = *list->GetCall(0)->GetInfo();
        const std::size_t dialled = log_->dialled.size();
        int loops = 0;
        bool fired = false;
        std::vector<std::string> after;  // loops opened after the window had gone
        automation::LoopHook previous = automation::set_loop_hook([&](const automation::LoopEntry& e) {
          if (fired && action == LogAction::CloseWindow) after.push_back(e.what);
          if (loops++ != k) return;
          fired = true;
          switch (action) {
            case LogAction::CloseWindow: log_->Close(); break;
            case LogAction::ClearLog: log_->Clear(); break;
            case LogAction::DeleteShownCall: log_->Delete(&shown); break;
          }
        });
        {
          automation::Script script;
          script.on_popup_menu([&](automation::PopupMenu& m) { m.pick(c.id); });
          script.on_any_dialog([](automation::Dialog& d) {
            if (d && d.item(IDOK)) d.click(IDOK);
          });
          script.on_message_box([](automation::Prompt& p) {
            if (!p.press(IDYES)) p.press(IDOK);
          });
          script.on_print_dialog([](automation::PrintDialog& p) {
            if (p) p.ok();
          });
          switch (c.way) {
            case LogCommand::MenuBarPick: automation::MenuBar(frame->m_hWnd).pick(c.id); break;
            case LogCommand::ContextPick: automation::Window(list->m_hWnd).right_click_at(rowPoint(list, 0)); break;
            case LogCommand::ToolbarButton: frame->SendMessage(WM_COMMAND, c.id); break;
            case LogCommand::Key:
              list->SetFocus();
              automation::Window(list->m_hWnd).press(c.id);
              break;
            case LogCommand::Accelerator:
              list->SetFocus();
              PressThroughHostLoop(list->m_hWnd, c.accel);
              break;
            case LogCommand::DoubleClick: {
              const POINT at = rowPoint(list, 0);
              automation::Window(list->m_hWnd).send(WM_LBUTTONDBLCLK, 0, MAKELPARAM(at.x, at.y));
              break;
            }
          }
          qv::user::deliver_queued_messages();
        }
        automation::set_loop_hook(previous);
        EXPECT_TRUE(after.empty()) << "a loop opened after the window had gone: " << after.front();
        // A key of the table reached its command: it opened a loop or dialled.
        if (c.way == LogCommand::Accelerator && k == 0) {
          EXPECT_TRUE(fired || dialled < log_->dialled.size()) << "the key did nothing";
        }
        if (fired && action == LogAction::CloseWindow) {
          EXPECT_EQ(log_->Frame(), nullptr);
          EXPECT_EQ(log_->GetNumbItems(), 2) << "an answer after the window had gone changed the log";
        }
        log_->Close();
        log_->Clear();
        if (!fired) break;
      }
    }
  }
  for (UINT id : {UINT{ID_CLOG_DELETE}, UINT{ID_CLOG_CLEAR}, UINT{ID_CLOG_PRINT}, UINT{ID_CLOG_PROPERTIES}})
    EXPECT_TRUE(walked.count(id)) << id;
  // The keys the window loaded: print, export, dial and properties.
  EXPECT_EQ(accelerators, (std::set<UINT>{11048, 40209, 11041, 11049}));
}

}  // namespace
}  // namespace phonelog_test

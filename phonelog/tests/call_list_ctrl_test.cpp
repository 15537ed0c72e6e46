// The call list: the rows of one line, sorting by each column, the log's callbacks, deleting
// rows and the settings kept per user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_bytes.h"
#include "call_list_ctrl.h"
#include "mfc/propsheet.h"
#include "log_fixture.h"
#include "gdi/bitmaps.h"
#include "gdi/dc.h"
#include "gdi/drawing.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#include "mfc/app.h"
#include "registry/registry.h"
#include "text/strings.h"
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
  std::strncpy(call.LineName, line, sizeof call.LineName - 1);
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

// A sort after a sort of more rows, of other values, orders only the rows shown, as a first sort.
TEST_F(CallListTest, SortsAfterASortOfMoreRowsAsAFirstSort) {
  SetUserText("LastLineDesc", "Line 1");
  SetUserBinary("LastColSorted", 4);
  std::vector<tagCLOGINFO> calls;
  for (int n = 0; n < 40; ++n)
    calls.push_back(Call(("Francoise Van Dyke " + std::to_string(n * 7 % 40)).c_str(), "Line 1", 1000 + n * 4096));
  const char* names[] = {"Echo", "alpha", "Delta", "bravo", "Charlie"};
  for (LONG n = 0; n < 5; ++n) calls.push_back(Call(names[n], "Line 2", 5 - n));
  Open(calls);
  ASSERT_EQ(list_->GetItemCount(), 40);
  ClickHeader(6);  // the 40 rows by time
  list_->SetLineFilter("Line 2");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Echo", "alpha", "Delta", "bravo", "Charlie"}));
  ClickHeader(4);  // descending, the first click after the stored ascending
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Echo", "Delta", "Charlie", "bravo", "alpha"}));
  ClickHeader(6);  // ascending again
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Charlie", "bravo", "Delta", "alpha", "Echo"}));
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

// The list's order is the platform's word sort, case ignored: symbols before digits before
// letters, a shorter text first where one begins the other, accents after the base letters,
// hyphens only between otherwise equal texts; equal texts keep the log's order, either way.
TEST_F(CallListTest, SortsTextsInThePlatformsCollationOrderKeepingTiesInLogOrder) {
  struct Column {
    int number;
    std::vector<std::string> texts;       // in log order
    std::vector<std::string> ascending;   // the rows then, by this column
    std::vector<std::string> descending;  // after a click on its header
  } columns[] = {
      {4,
       {"zoe", "Zo\xEB", "\xC9mile", "Anna", "emile", "Eve", "10 Downing", "2nd Line", "\xC5sa", "anna", "\xC4ngel",
        "co-op", "coop", "cop", "Olaf", "\xD6laf", "\xD8l", "Stra\xDF" "e", "strasse", "100", "9", "_x", ""},
       {"", "_x", "10 Downing", "100", "2nd Line", "9", "\xC4ngel", "Anna", "anna", "\xC5sa", "coop", "co-op", "cop",
        "emile", "\xC9mile", "Eve", "\xD8l", "Olaf", "\xD6laf", "strasse", "Stra\xDF" "e", "zoe", "Zo\xEB"},
       {"Zo\xEB", "zoe", "Stra\xDF" "e", "strasse", "\xD6laf", "Olaf", "\xD8l", "Eve", "\xC9mile", "emile", "cop",
        "co-op", "coop", "\xC5sa", "Anna", "anna", "\xC4ngel", "9", "2nd Line", "100", "10 Downing", "_x", ""}},
      {5,
       {"+44 20 7946 0000", "020 7946 0001", "(555) 0100", "5550100", "555-0100", "555 0100", "", "1-800-FLOWERS",
        "1800", "*31#"},
       {"", "(555) 0100", "*31#", "+44 20 7946 0000", "020 7946 0001", "1800", "1-800-FLOWERS", "555 0100", "5550100",
        "555-0100"},
       {"555-0100", "5550100", "555 0100", "1-800-FLOWERS", "1800", "020 7946 0001", "+44 20 7946 0000", "*31#",
        "(555) 0100", ""}},
      {9,
       {"berlin", "Athens", "\xC5rhus", "athens", "Aachen"},
       {"Aachen", "\xC5rhus", "Athens", "athens", "berlin"},
       {"berlin", "Athens", "athens", "\xC5rhus", "Aachen"}},
  };
  for (const Column& column : columns) {
    SCOPED_TRACE(column.number);
    SetUserText("LastLineDesc", "L");
    SetUserBinary("LastColSorted", static_cast<DWORD>(column.number));
    auto field = [&](tagCLOGINFO& call) -> std::pair<char*, size_t> {
      if (column.number == 4) return {call.TextB, sizeof call.TextB};
      if (column.number == 5) return {call.TextA, sizeof call.TextA};
      return {call.TextC, sizeof call.TextC};
    };
    std::vector<tagCLOGINFO> calls;
    for (const std::string& text : column.texts) {
      tagCLOGINFO call = Call("", "L");
      auto [chars, size] = field(call);
      std::memset(chars, 0, size);
      std::strcpy(chars, text.c_str());
      calls.push_back(call);
    }
    Open(calls);
    auto shown = [&] {
      std::vector<std::string> texts;
      for (int n = 0; n < list_->GetItemCount(); ++n) texts.push_back(field(*list_->GetCall(n)->GetInfo()).first);
      return texts;
    };
    EXPECT_EQ(shown(), column.ascending);
    ClickHeader(column.number);
    EXPECT_EQ(shown(), column.descending);
    list_.reset();
    log_.reset();
    std::filesystem::remove(DataFile());
  }
}

TEST_F(CallListTest, SortsManyCallsAsTheirTextsCompareOneByOne) {
  // Texts of random pieces: both cases, accents, digits, hyphens, apostrophes, blanks, repeats.
  const char* pieces[] = {"Anna", "anna", "\xC5", "\xC9", "e", "Zo\xEB", "o'", "-", " ", "10", "2", "\xDF", "ss",
                          "M\xFC", "Mu", "(", "+", "\xE6", "ae", "\xD8", ""};
  std::mt19937 random(3);
  std::vector<StoredCall> calls;
  for (int n = 0; n < 1500; ++n) {
    std::string name, number;
    for (int k = 0; k < 3; ++k) name += pieces[random() % std::size(pieces)];
    for (int k = 0; k < 2; ++k) number += pieces[random() % std::size(pieces)];
    tagCLOGINFO call = Call(name.c_str(), "L");
    std::memset(call.TextA, 0, sizeof call.TextA);
    std::strncpy(call.TextA, number.c_str(), sizeof call.TextA - 1);
    calls.push_back({call, "", {}});
  }
  SetUserText("LastLineDesc", "L");
  PutLog(LogFileBytes(calls));  // read whole, without a save a call
  Open({});
  ASSERT_EQ(list_->GetItemCount(), 1500);
  for (int column : {4, 5}) {
    SCOPED_TRACE(column);
    bool ascending = true;  // as stored: every click reverses it, then sorts
    auto text = [&](const tagCLOGINFO& call) { return std::string(column == 4 ? call.TextB : call.TextA); };
    // What the list must show: the log's order sorted stably by lstrcmpi, one comparison at a time.
    std::vector<tagCLOGINFO> expected;
    for (CCLogInfo* call : Calls(*log_)) expected.push_back(*call->GetInfo());
    std::stable_sort(expected.begin(), expected.end(), [&](const tagCLOGINFO& a, const tagCLOGINFO& b) {
      return lstrcmpiA(text(a).c_str(), text(b).c_str()) < 0;
    });
    for (bool descending : {false, true}) {
      // From the log's order each time, as the list shows a newly chosen line.
      list_->SetLineFilter("L");
      do {  // a second sort of sorted rows moves none of the equal ones
        ClickHeader(column);
        ascending = !ascending;
      } while (ascending == descending);
      std::vector<LONG> want;
      for (const tagCLOGINFO& call : expected) want.push_back(LONG{call.CallId});
      if (descending) {
        // Reversed, with equal texts still in log order.
        std::vector<tagCLOGINFO> reversed = expected;
        std::stable_sort(reversed.begin(), reversed.end(), [&](const tagCLOGINFO& a, const tagCLOGINFO& b) {
          return lstrcmpiA(text(a).c_str(), text(b).c_str()) > 0;
        });
        want.clear();
        for (const tagCLOGINFO& call : reversed) want.push_back(LONG{call.CallId});
      }
      std::vector<LONG> shown;
      for (int n = 0; n < list_->GetItemCount(); ++n) shown.push_back(list_->GetCall(n)->GetID());
      EXPECT_EQ(shown, want) << (descending ? "descending" : "ascending");
    }
  }
}

// Rows whose texts share far more than their first sixteen characters, a few and many: they are
// ordered by whole texts, a text that begins another first, texts equal but for case as one text
// (their rows in log order, either way), an accent after its base letter, a hyphen passed over.
// The selection stays with its call.
TEST_F(CallListTest, SortsLongTextsSharingTheirStartByTheWholeText) {
  for (int copies : {1, 4}) {
    SCOPED_TRACE(copies);
    // The texts in ascending order; texts of one entry are equal.
    const std::vector<std::vector<std::string>> ascending = {
        {""},
        {"Francoise Van Dyke"},
        {"Francoise Van Dyke 10", "FRANCOISE VAN DYKE 10", "francoise van dyke 10"},
        {"Fran\xE7oise Van Dyke 10"},
        {"Francoise Van Dyke 100"},
        {"Francoise Van Dyke 9"},
        {"Francoise Van Dyke A", "francoise van dyke a"},
        {"Francoise Van Dyke a1"},
        {"Francoise Van Dykes"},
        {"Francoise Van Dyke-Smith"},
    };
    // The log: every text as many times as copies, in an order of their own.
    std::vector<std::string> texts;
    for (const auto& equal : ascending) texts.insert(texts.end(), equal.begin(), equal.end());
    std::vector<std::string> log;
    for (int copy = 0; copy < copies; ++copy)
      for (size_t i = 0; i < texts.size(); ++i) log.push_back(texts[(i * 5 + static_cast<size_t>(copy) * 3) % texts.size()]);
    std::vector<StoredCall> calls;
    LONG id = 0;
    for (const std::string& text : log) {
      tagCLOGINFO call = Call(text.c_str(), "L");
      call.CallId = ++id;
      calls.push_back({call, "", {}});
  }
  // The call IDs (log positions from 1) the rows must show, for the entries in this order.
  auto expected = [&](bool descending) {
    std::vector<LONG> ids;
    for (size_t e = 0; e < ascending.size(); ++e) {
      const auto& equal = ascending[descending ? ascending.size() - 1 - e : e];
      for (size_t k = 0; k < log.size(); ++k)
        if (std::find(equal.begin(), equal.end(), log[k]) != equal.end()) ids.push_back(static_cast<LONG>(k + 1));
    }
    return ids;
  };
  auto shown = [&] {
    std::vector<LONG> ids;
    for (int n = 0; n < list_->GetItemCount(); ++n) ids.push_back(list_->GetCall(n)->GetID());
    return ids;
  };
  SetUserText("LastLineDesc", "L");
  SetUserBinary("LastColSorted", 4);
  PutLog(LogFileBytes(calls));
  Open({});
  ASSERT_EQ(list_->GetItemCount(), static_cast<int>(log.size()));
  EXPECT_EQ(shown(), expected(false));
  const int selected = 7;
  const LONG selected_id = list_->GetCall(selected)->GetID();
  Select({selected});
  ClickHeader(4);
  EXPECT_EQ(shown(), expected(true));
  ASSERT_EQ(list_->GetSelectedCount(), 1u);
  EXPECT_EQ(list_->GetCall(list_->GetNextItem(-1, LVNI_SELECTED))->GetID(), selected_id);
  ClickHeader(4);
  EXPECT_EQ(shown(), expected(false));
  list_.reset();
  log_.reset();
  }
}

TEST_F(CallListTest, SortsTimesAndDurationsAsSignedNumbers) {
  SetUserText("LastLineDesc", "L");
  SetUserBinary("LastColSorted", 6);
  const LONG times[] = {300, -5, 0x7FFFFFFF, 300, static_cast<LONG>(0x80000000), 0};
  std::vector<tagCLOGINFO> calls;
  int n = 0;
  for (LONG time : times) {
    tagCLOGINFO call = Call(("T" + std::to_string(n++)).c_str(), "L", time);
    call.Duration = -(time / 2);
    calls.push_back(call);
  }
  Open(calls);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"T4", "T1", "T5", "T0", "T3", "T2"}));
  ClickHeader(6);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"T2", "T0", "T3", "T5", "T1", "T4"}));
  ClickHeader(7);  // durations -time/2, descending from the stored ascending
  EXPECT_EQ(Rows(), (std::vector<std::string>{"T4", "T1", "T5", "T0", "T3", "T2"}));
}

// Times that differ in a few bits only, above the lowest six, with ties; durations all equal.
TEST_F(CallListTest, SortsNumbersThatDifferInAFewBitsKeepingTiesInTheirOrder) {
  SetUserText("LastLineDesc", "L");
  SetUserBinary("LastColSorted", 6);
  const LONG base = 1700000000;
  const LONG times[] = {base + 2048, base, base + 4032, base + 64, base, base + 2048};
  std::vector<tagCLOGINFO> calls;
  const char* names[] = {"A", "B", "C", "D", "E", "F"};
  for (size_t n = 0; n < std::size(times); ++n) {
    tagCLOGINFO call = Call(names[n], "L", times[n]);
    call.Duration = 1000;
    calls.push_back(call);
  }
  Open(calls);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"B", "E", "D", "A", "F", "C"}));
  ClickHeader(6);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C", "A", "F", "D", "B", "E"}));
  for (int click = 0; click < 2; ++click) {  // equal durations: no row moves, either way
    ClickHeader(7);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"C", "A", "F", "D", "B", "E"}));
  }
}

// Every column's order as the rows show it, either way, over calls with ties in every column:
// equal values keep the log's order in both directions.
TEST_F(CallListTest, SortsEveryColumnByItsRuleKeepingTiesInLogOrder) {
  struct Fields {
    const char* name;
    DWORD direction, activities;
    LONG time, duration;
    DWORD result;  // 0 "Answered", 1 "No answer", 2 "Busy", 4 "Voice mail"
    const char* comments;
  } fields[] = {
      {"A", 1, 0, 300, 5, 1, "beta"},          {"B", 0, 8, -2, 5, 0, ""},
      {"C", 1, 4 | 32, 300, -1, 2, "Alpha"},   {"D", 0, 1 | 2, 7, 0, 1, "beta"},
      {"E", 1, 32, -2, 5, 4, "alpha\r\nz"},    {"F", 0, 0, 0, -1, 0, "Beta"},
  };
  struct Column {
    int number;
    const char* ascending;  // the rows' names, top to bottom
    const char* descending;
  } columns[] = {
      {0, "BDFACE", "ACEBDF"},  // direction 0 first, the others equal
      {1, "BDACEF", "ACEFBD"},  // activity 1 or 8
      {2, "CDABEF", "ABEFCD"},  // activity 2 or 4
      {3, "CEABDF", "ABDFCE"},  // activity 32
      {6, "BEFDAC", "ACDFBE"},  {7, "CFDABE", "ABEDCF"},
      {8, "BFCADE", "EADCBF"},  // the result texts
      {10, "BCEADF", "ADFECB"},  // the one-line comments, case ignored: "alpha z" after "Alpha"
  };
  std::vector<StoredCall> calls;
  LONG id = 0;
  for (const Fields& f : fields) {
    tagCLOGINFO call = Call(f.name, "L", f.time);
    call.CallId = ++id;
    call.Direction = f.direction;
    call.Activities = f.activities;
    call.Duration = f.duration;
    call.Result = f.result;
    calls.push_back({call, f.comments, {}});
  }
  SetUserText("LastLineDesc", "L");
  for (const Column& column : columns) {
    SCOPED_TRACE(column.number);
    SetUserBinary("LastColSorted", static_cast<DWORD>(column.number));
    PutLog(LogFileBytes(calls));
    Open({});
    auto shown = [&] {
      std::string names;
      for (const std::string& row : Rows()) names += row;
      return names;
    };
    EXPECT_EQ(shown(), column.ascending);
    ClickHeader(column.number);
    EXPECT_EQ(shown(), column.descending);
    ClickHeader(column.number);
    EXPECT_EQ(shown(), column.ascending);
    list_.reset();
    log_.reset();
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

TEST_F(CallListTest, QuestionsFollowRowsTheHostChangedMeanwhile) {
  SetUserText("LastLineDesc", "L");
  Open({Call("A", "L"), Call("B", "L"), Call("C", "L"), Call("D", "L"), Call("E", "L")});
  Select({0, 1, 3, 4});
  tagCLOGINFO d = *list_->GetCall(3)->GetInfo(), a = *list_->GetCall(0)->GetInfo();
  automation::Script script;
  script.on_message_box([&](automation::Prompt& prompt) {
    // During the first question the host deletes a later selected call and the asked one too.
    if (script.count(automation::Kind::Message) == 0) {
      log_->Delete(&d);
      log_->Delete(&a);
    }
    prompt.press(IDYES);
  });
  list_->DeleteSelectedCalls();
  // A (gone before the Yes), then B and E; D was gone before its turn.
  EXPECT_EQ(script.count(automation::Kind::Message), 3u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(log_->GetNumbItems(), 1);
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

// A row drawn by DrawItem into a bitmap of the list's client width: its pixels.
struct DrawnRow {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  COLORREF at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // The region [left, right) x [0, height), row by row.
  std::vector<COLORREF> region(int left, int right) const {
    std::vector<COLORREF> part;
    for (int y = 0; y < height; ++y)
      for (int x = left; x < right; ++x) part.push_back(at(x, y));
    return part;
  }
  // Columns of [left, right) holding a pixel other than `background`: first and last, or -1.
  std::pair<int, int> ink(int left, int right, COLORREF background) const {
    int first = -1, last = -1;
    for (int x = left; x < right; ++x)
      for (int y = 0; y < height; ++y)
        if (at(x, y) != background) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }
  // Rows holding a pixel other than `background` within [left, right).
  int ink_rows(int left, int right, COLORREF background) const {
    int rows = 0;
    for (int y = 0; y < height; ++y) {
      bool any = false;
      for (int x = left; x < right; ++x) any = any || at(x, y) != background;
      rows += any;
    }
    return rows;
  }
};

class CallListDrawing : public CallListTest {
 protected:
  DrawnRow Draw(int nItem, bool selected, int height = 20) {
    CRect client;
    list_->GetClientRect(&client);
    DrawnRow row;
    row.width = client.Width();
    row.height = height;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, row.width, height);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    const RECT white = {0, 0, row.width, height};
    ::FillRect(dc, &white, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_LISTVIEW;
    dis.itemID = static_cast<UINT>(nItem);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = selected ? ODS_SELECTED : 0;
    dis.hwndItem = list_->m_hWnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 30, height};  // narrower than the client: the fill still spans it
    dis.itemData = reinterpret_cast<ULONG_PTR>(list_->GetCall(nItem));
    list_->DrawItem(&dis);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < row.width; ++x) row.pixels.push_back(::GetPixel(dc, x, y));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return row;
  }

  // The left edge of a column.
  int Left(int nColumn) const {
    int left = 0;
    for (int n = 0; n < nColumn; ++n) left += list_->GetColumnWidth(n);
    return left;
  }

  // The width of one character of the monospace face the tests draw with, at height -14.
  int MonoWidth() {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HFONT font = ::CreateFontA(-14, 0, 0, 0, 100, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "DejaVu Sans Mono");
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE one{}, ten{};
    ::GetTextExtentPoint32A(dc, "a", 1, &one);
    ::GetTextExtentPoint32A(dc, "abcdefghij", 10, &ten);
    ::SelectObject(dc, old);
    ::DeleteObject(font);
    ::DeleteDC(dc);
    EXPECT_EQ(ten.cx, 10 * one.cx);  // whole pixels: the cases below count in characters
    return static_cast<int>(one.cx);
  }

  void UseMonoRows(const char* height = "-14") {
    SetStrings({{11062, u"Delete this call?"}, {11021, u"Call log"}, {11023, u"Call properties"},
                {11087, u"DejaVu Sans Mono"}, {11088, u"0"},
                {11089, std::u16string(height, height + std::strlen(height))}});
  }
};

TEST_F(CallListDrawing, ShortensATextUntilItAndTheDotsFitTheCellLessFourteenPixels) {
  UseMonoRows();
  SetUserText("LastLineDesc", "L");
  const int w = MonoWidth();
  const struct {
    int width;             // of the name column
    const char* expected;  // what the cell shows of "abcdefghij"
  } cases[] = {
      {14 + 10 * w, "abcdefghij"},  // fits exactly: drawn whole
      {13 + 10 * w, "abcdef..."},   // one pixel short: six letters and the dots fit
      {14 + 9 * w, "abcdef..."},
      {13 + 9 * w, "abcde..."},
      {14 + 4 * w, "a..."},
      {13 + 4 * w, ""},             // not even one letter and the dots: shortened to nothing
      {15, ""},
      {14, ""},                     // narrower than 15 pixels: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    SetUserBinary("LastColSorted", 6);  // rows in log order
    Open({Call("abcdefghij", "L", 1), Call(c.expected, "L", 2), Call("abcdef...", "L", 3)});
    list_->SetColumnWidth(4, c.width);
    const int left = Left(4), right = left + c.width;
    for (bool selected : {false, true}) {
      const DrawnRow drawn = Draw(0, selected), expected = Draw(1, selected), dots = Draw(2, selected);
      EXPECT_EQ(drawn.region(left, right), expected.region(left, right)) << selected;
      if (std::string(c.expected) == "abcdefghij") { EXPECT_NE(drawn.region(left, right), dots.region(left, right)); }
    }
    list_.reset();
    log_.reset();
    std::filesystem::remove(DataFile());
  }
}

TEST_F(CallListDrawing, FillsTheWholeWidthAndDrawsIndentedTextInTheRowsColours) {
  UseMonoRows();
  SetUserText("LastLineDesc", "L");
  Open({Call("HHHH", "L")});
  const int left = Left(4), right = left + list_->GetColumnWidth(4);
  CRect client;
  list_->GetClientRect(&client);
  for (bool selected : {false, true}) {
    SCOPED_TRACE(selected);
    const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const DrawnRow row = Draw(0, selected);
    EXPECT_EQ(row.at(client.right - 1, 0), back);  // past the last column and the row's own rectangle
    EXPECT_EQ(row.at(client.right - 1, 19), back);
    const auto [first, last] = row.ink(left, right, back);
    EXPECT_GE(first, left + 7);  // the text begins 7 pixels into its cell
    EXPECT_LE(first, left + 9);
    bool solid = false;  // the stems of the H are drawn in the text colour itself
    for (int x = first; x <= last; ++x)
      for (int y = 0; y < row.height; ++y) solid = solid || row.at(x, y) == text;
    EXPECT_TRUE(solid);
  }
}

TEST_F(CallListDrawing, DrawsEachImageTransparentlyInTheMiddleOfItsCell) {
  SetUserText("LastLineDesc", "L");
  tagCLOGINFO in = Call("In", "L");
  in.Direction = 1;  // image 6
  in.Activities = 32;
  in.Result = 0;     // the third activity column's image 4
  Open({in});
  for (int width : {27, 40, 15}) {
    SCOPED_TRACE(width);
    list_->SetColumnWidth(0, width);
    list_->SetColumnWidth(3, width);
    const DrawnRow row = Draw(0, false);
    const COLORREF back = ::GetSysColor(COLOR_WINDOW);
    // The test images: column c of image n has red 16 n + c, on the row's top.
    for (auto [column, image] : {std::pair{0, 6}, std::pair{3, 4}}) {
      const int x = Left(column) + width / 2 - 8;
      for (int c : {0, 15}) {
        if (x + c >= Left(column) && x + c < Left(column) + width) { EXPECT_EQ(row.at(x + c, 0), RGB(16 * image + c, 0, 0)) << column << " " << c; }
      }
      if (x - 1 >= Left(column)) { EXPECT_EQ(row.at(x - 1, 0), back) << column; }
      EXPECT_EQ(row.at(x, 16), back) << column;  // 16 pixels high from the row's top
    }
  }
}

TEST_F(CallListDrawing, RowsTakeTheFontOfTheResourceStringsElseTheRowHeightElseTheListsOwn) {
  SetUserText("LastLineDesc", "L");
  const int w = MonoWidth();
  const COLORREF back = ::GetSysColor(COLOR_WINDOW);
  struct Case {
    const char* what;
    const char* height;  // 11089; NULL: no font strings at all
    int row_height;
    int ink_low, ink_high;  // rows of ink of "HHHH"
  } cases[] = {
      {"height -14", "-14", 30, 9, 12},
      {"height -28", "-28", 30, 19, 23},
      {"no height: the row's", "", 30, 19, 23},
      {"no height: the row's", "", 15, 9, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (*c.height) {
      UseMonoRows(c.height);
    } else {
      SetStrings({{11087, u"DejaVu Sans Mono"}, {11088, u"0"}});
    }
    Open({Call("HHHH", "L"), Call("iiii", "L")});
    const int left = Left(4), right = left + list_->GetColumnWidth(4);
    const DrawnRow wide = Draw(0, false, c.row_height), narrow = Draw(1, false, c.row_height);
    const int rows = wide.ink_rows(left, right, back);
    EXPECT_GE(rows, c.ink_low);
    EXPECT_LE(rows, c.ink_high);
    // The monospace face: "iiii" is as wide as "HHHH".
    const auto [wide_first, wide_last] = wide.ink(left, right, back);
    const auto [narrow_first, narrow_last] = narrow.ink(left, right, back);
    EXPECT_LE(std::abs((wide_last - wide_first) - (narrow_last - narrow_first)), w);
    list_.reset();
    log_.reset();
    std::filesystem::remove(DataFile());
  }
  // Without string 11087 the list's own font draws: here a monospace one.
  SetStrings({{11088, u"0"}, {11089, u"-28"}});
  Open({Call("abcdefghij", "L", 1), Call("abcdef...", "L", 2)});
  CFont own;
  own.CreateFont(-14, 0, 0, 0, 400, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, "DejaVu Sans Mono");
  list_->SetFont(&own);
  list_->SetColumnWidth(4, 13 + 10 * w);
  const int left = Left(4), right = left + 13 + 10 * w;
  EXPECT_EQ(Draw(0, false).region(left, right), Draw(1, false).region(left, right));
  EXPECT_LE(Draw(0, false).ink_rows(left, right, back), 12);
  list_.reset();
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

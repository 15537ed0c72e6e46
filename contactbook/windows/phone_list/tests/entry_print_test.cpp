// Printing of entries on the PDF printer, as a user sees the pages: one person a page, the whole
// book in last-name order, a group's members in tree order, copies as jobs of their own, notes
// that go on over a further page.
#include "entry_print_dialog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "gdi/printers.h"
#include "phone_list_fixture.h"
#include "picture_checks.h"
#include "row_edit.h"
#include "user/automation.h"
#include "window_points.h"

namespace contactbook::test {
namespace {

using qv::user::automation::PrintDialog;
using qv::user::automation::Script;

class EntryPrinting : public PhoneListTest {
 protected:
  void TearDown() override {
    if (tree_) {
      book_.DeleteEntries(key_, FALSE);
      book_.UnRegister(key_);
      DestroyWindow(tree_);
    }
    PhoneListTest::TearDown();
  }
  // The book in a tree of its own (persons and the group "Friends" of Ann and Cy).
  void FillTree() {
    AddGroup(1, "Friends");
    AddMember(1, 3);
    AddMember(1, 5);
    tree_ = MakeTree();
    key_ = book_.Register(tree_, TREEVIEW_TYPE, nullptr, nullptr);
    ASSERT_NE(key_, 0);
    ASSERT_TRUE(book_.InsertQVRoot(key_, 0));
    ASSERT_TRUE(book_.InsertQVPeople(key_, 0, 0, FALSE));
    ASSERT_TRUE(book_.InsertQVGroups(key_, 0, 0, FALSE));
  }
  ADDR_ENTRY* Group() {
    return GetTreeItemEntry(tree_, FindGroupTreeItem(tree_, book_.GetQuorvaneRoot(key_), 1));
  }
  // The entry's Print answered with the range and copies a user chooses.
  void Print(ADDR_ENTRY* entry, bool selection, int copies = 1) {
    Script script;
    script.on_print_dialog([&](PrintDialog& p) {
      // The dialog starts on the range the entry asked for.
      const bool root = entry->IsKindOf(RUNTIME_CLASS(CRootEntry));
      EXPECT_EQ(p.item(IDC_PRINT_ALL).check_state(), root ? 1u : 0u);
      EXPECT_EQ(p.item(IDC_PRINT_SELECTION).check_state(), root ? 0u : 1u);
      EXPECT_TRUE(p.click(selection ? IDC_PRINT_SELECTION : IDC_PRINT_ALL));
      EXPECT_EQ(p.item(IDC_PRINT_SELECTION).check_state(), selection ? 1u : 0u);
      EXPECT_TRUE(p.copies(copies));
      EXPECT_TRUE(p.ok());
    });
    EXPECT_TRUE(entry->Print(&book_, nullptr, key_));
    EXPECT_EQ(script.count(qv::user::automation::Kind::Print), 1u);
  }
  // The texts of the lines that begin a page's heading, in printed order: each page's first line.
  static std::vector<std::string> Headings(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    bool pageStart = true;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line[0] == '\f') {
        line.erase(0, 1);
        pageStart = true;
      }
      line.erase(0, line.find_first_not_of(' '));
      line.erase(line.find_last_not_of(' ') + 1);
      if (pageStart && !line.empty()) {
        out.push_back(line);
        pageStart = false;
      }
      at = end + 1;
    }
    return out;
  }

  HWND tree_ = nullptr;
  WORD key_ = 0;
};

TEST_F(EntryPrinting, APersonFillsOnePageWithNameAddressNumbersAndTitles) {
  FillTree();
  CPersonEntry ann(3, book_.GetAddressTable(key_), nullptr);
  Print(&ann, true);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PageCount(jobs[0]), 1);
  const std::string text = PdfText(jobs[0]);
  // Name order 0 (no parent): "Last, First"; the number line "+%s (%s) %s   %s" with type 0's name.
  for (const char* part : {"Lee, Ann", "Acme", "Phone Numbers", "Office", "+1 (206) 555-0199", "Voice",
                           "Call Handling", "Notes"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  EXPECT_LT(text.find("Lee, Ann"), text.find("Phone Numbers"));
  EXPECT_LT(text.find("Phone Numbers"), text.find("Call Handling"));
  EXPECT_LT(text.find("Call Handling"), text.find("Notes"));
}

TEST_F(EntryPrinting, AllEntriesPrintEveryShownPersonByLastNameInTheRootsNameStyle) {
  AddPeople({{{6, "Dee", "Abel", ""}, "", 0, true}, {{7, "Eve", "Moss", ""}, "", 1}, {{8, "Fay", "adams", ""}}});
  FillTree();
  auto* root = dynamic_cast<CRootEntry*>(book_.GetQuorvaneRootEntry(key_));
  ASSERT_NE(root, nullptr);
  root->SetSortMode(1);  // first name first: "%s %s"
  for (int run = 0; run < 2; ++run) Print(root, false);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) {
    // Abel is deleted and Moss a MAPI entry; "adams" sorts before "Lee" ignoring case.
    EXPECT_EQ(PageCount(job), 4);
    EXPECT_EQ(Headings(PdfText(job)), (std::vector<std::string>{"Fay adams", "Ann Lee", "Bob Ray", "Cy Zed"}));
  }
}

TEST_F(EntryPrinting, AGroupPrintsItsMemberPersonsInTreeOrderAndCopiesAreJobsOfTheirOwn) {
  FillTree();
  ADDR_ENTRY* group = Group();
  ASSERT_NE(group, nullptr);
  Print(group, true, 2);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) {
    EXPECT_EQ(PageCount(job), 2);
    EXPECT_EQ(Headings(PdfText(job)), (std::vector<std::string>{"Lee, Ann", "Zed, Cy"}));
  }
}

TEST_F(EntryPrinting, TheSelectionOfTheRootPrintsNoPageAndCancelPrintsNothing) {
  FillTree();
  ADDR_ENTRY* root = book_.GetQuorvaneRootEntry(key_);
  // The root is neither a person, a group nor a company: its job has no page (and no file).
  Print(root, true);
  EXPECT_TRUE(PrintedJobs().empty());
  Script cancel;  // unanswered: cancelled
  EXPECT_TRUE(root->Print(&book_, nullptr, key_));
  EXPECT_TRUE(PrintedJobs().empty());
}

// A person with a speed-dial number, every call-handling option and a number without an area
// code: the line of string 32004, the number without empty parentheses, and the five option lines
// (strings 32049 to 32053) in their order under "Call Handling".
TEST_F(EntryPrinting, SpeedDialCallHandlingAndANumberWithoutAreaCode) {
  AddPeople({{{6, "Dan", "Poe", "", {{0, "1", "", "+44 20 7946 0000", "London", 0}}}}});
  EditRow(*book_.GetAddressTable(Tables()), 6, [](ADDRESS& t) {
    t.SPEED_DIAL.assign_long(1);
    t.BAUD_RATE.assign_long(7);
    t.DONOT_RING.assign_long(1);
    t.USE_DIFFG.assign_long(1);
    t.DIFF_GREET.assign("hello.wav");
    t.USE_OTHER.assign_long(1);
    t.OTHER_RING.assign("bell.wav");
    t.DONOT_ANSR.assign_long(1);
    t.ANS_HANGUP.assign_long(1);
  });
  FillTree();
  CPersonEntry dan(6, book_.GetAddressTable(key_), nullptr);
  Print(&dan, true);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string text = PdfText(jobs[0]);
  EXPECT_EQ(text.find("()"), std::string::npos) << text;
  std::size_t at = 0;
  for (const char* line : {"Poe, Dan", "Speed dial", "Phone Numbers", "London", "+1 +44 20 7946 0000", "Voice",
                           "Call Handling", "Do not ring", "Greet with hello.wav", "Ring with bell.wav",
                           "Do not answer", "Answer and hang up", "Notes"}) {
    const std::size_t next = text.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << text;
    at = next;
  }
}

// The page's geometry follows the printer's resolution D: margin M = D / 2, text height
// T = D x 0.145, section height S = D x 0.174 and heading height H = T x 1.5 (cut to whole
// pixels). The page opens with a rule D / 32 wide through the middle of a T-high line; the heading
// stands at (M, M + T) in H-high letters, the company (no title before it) S below the heading's
// line in S-high letters, the numbers are indented by a further M; in points (72 an inch) that is
// the same place at 300 and at 600 dots an inch but for the cut pixels.
TEST_F(EntryPrinting, PageGeometryFollowsThePrintersResolution) {
  struct Case {
    short dpi;
    int margin, text, section, heading, rule;  // M, T, S, H and D / 32 in pixels, from the formulas above
  } cases[] = {{300, 150, 43, 52, 64, 9}, {600, 300, 87, 104, 130, 18}};
  FillTree();
  CPersonEntry ann(3, book_.GetAddressTable(key_), nullptr);
  for (const Case& c : cases) {
    const std::string printer = "PDF " + std::to_string(c.dpi);
    qv::gdi::PrinterSetup setup;
    setup.dpi = c.dpi;
    ASSERT_TRUE(qv::gdi::add_printer(printer, setup)) << printer;
    Script script;
    script.on_print_dialog([&](PrintDialog& p) {
      EXPECT_TRUE(p.printer(printer));
      EXPECT_TRUE(p.click(IDC_PRINT_SELECTION));
      EXPECT_TRUE(p.ok());
    });
    EXPECT_TRUE(ann.Print(&book_, nullptr, key_));
    const auto jobs = PrintedJobs(printer);
    ASSERT_EQ(jobs.size(), 1u) << printer;
    // Each word as <word xMin="…" yMin="…" xMax="…" yMax="…">text</word>.
    struct Box {
      double x0, y0, x1, y1;
    };
    auto box = [&](const std::string& word) {
      const std::string page = PdfWordBoxes(jobs[0]);
      const auto end = page.find(">" + word + "</word>");
      EXPECT_NE(end, std::string::npos) << word;
      Box b{};
      if (end == std::string::npos) return b;
      const auto start = page.rfind("<word", end);
      std::sscanf(page.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &b.x0, &b.y0,
                  &b.x1, &b.y1);
      return b;
    };
    const double pt = 72.0 / c.dpi;
    const Box heading = box("Lee,");
    EXPECT_NEAR(heading.x0, c.margin * pt, 0.15) << printer;
    EXPECT_NEAR(heading.y0, (c.margin + c.text) * pt, 0.15) << printer;
    EXPECT_NEAR(heading.y1 - heading.y0, c.heading * pt, 0.15) << printer;
    const Box company = box("Acme");
    EXPECT_NEAR(company.y0, (c.margin + c.text + c.heading + c.section) * pt, 0.15) << printer;
    EXPECT_NEAR(company.y1 - company.y0, c.section * pt, 0.15) << printer;
    const Box number = box("+1");
    EXPECT_NEAR(number.x0, 2 * c.margin * pt, 0.15) << printer;
    EXPECT_NEAR(number.y1 - number.y0, c.text * pt, 0.15) << printer;
    // The opening rule, drawn four times finer: its black rows in one column of the first line.
    constexpr int kFiner = 4;
    const auto column = PdfGreys(jobs[0], kFiner * c.dpi, kFiner * 2 * c.margin, kFiner * c.margin, 1,
                                 kFiner * c.text);
    ASSERT_EQ(column.size(), static_cast<std::size_t>(kFiner * c.text)) << printer;
    const auto black = std::count_if(column.begin(), column.end(), [](unsigned char g) { return g < 128; });
    EXPECT_NEAR(static_cast<double>(black) / kFiner, c.rule, 0.5) << printer;
  }
}

// The print template's range buttons sit inside its "Print" group box: the picture shows them,
// the printer box, the copies and collate controls and both buttons as they painted themselves.
TEST_F(EntryPrinting, ThePrintDialogShowsEveryControlInsideAndBesideItsGroupBox) {
  FillTree();
  CPersonEntry ann(3, book_.GetAddressTable(key_), nullptr);
  Script script;
  std::vector<std::string> faults{"the print dialog did not come"};
  script.on_print_dialog([&](PrintDialog& p) {
    faults = controls_not_seen(p.hwnd(), {1056, 1057, 1139, 1154, 1041, IDOK, IDCANCEL});
    p.click(IDCANCEL);
  });
  ann.Print(&book_, nullptr, key_);
  EXPECT_THAT(faults, ::testing::IsEmpty());
  EXPECT_TRUE(PrintedJobs().empty());
}

TEST_F(EntryPrinting, LongNotesGoOnAtTheTopOfAFurtherPage) {
  std::string notes;
  for (int i = 1; i <= 70; ++i) notes += "Note line " + std::to_string(i) + "\r\n";
  Person gilRow{9, "Gil", "Noth", ""};
  gilRow.notes = notes;
  AddPeople({{gilRow}});
  FillTree();
  CPersonEntry gil(9, book_.GetAddressTable(key_), nullptr);
  Print(&gil, true);
  const auto jobs = PrintedJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PageCount(jobs[0]), 2);
  const std::string text = PdfText(jobs[0]);
  const auto pageBreak = text.find('\f');
  // Every line once: the part drawn again above the top margin is clipped away.
  for (int i = 1; i <= 70; ++i) {
    const std::string line = "Note line " + std::to_string(i) + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find(line), text.rfind(line)) << line;
  }
  ASSERT_NE(pageBreak, std::string::npos);
  EXPECT_NE(text.find("Note line 1\n"), std::string::npos);
  EXPECT_LT(text.find("Note line 1\n"), pageBreak);
  EXPECT_GT(text.find("Note line 70"), pageBreak);
}

}  // namespace
}  // namespace contactbook::test

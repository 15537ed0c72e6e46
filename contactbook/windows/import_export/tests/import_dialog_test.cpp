// The import wizard driven through automation: the file, the delimiters and the qualifier, a
// template per column, then the run (one person per record, the progress dialog's Cancel, the
// question whether to take the persons back).
#include "import_dialog.h"
#include "import_support.h"

#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "engine_fixture.h"
#include "grid.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "text/codepage.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Prompt;
using qv::user::automation::Script;
using qv::user::automation::Window;

CImportDlg* Wizard(Dialog& d) { return static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd())); }

// Counts the added entries; posts Cancel to the progress dialog once `cancel_after` came.
struct AddedSink {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD) {
    auto* self = static_cast<AddedSink*>(object);
    if (notif->ulEvent == AB_ENTRY_ADDED) {
      ++self->added;
      if (HWND progress = ::FindWindowA(nullptr, "Importing"))
        self->position = static_cast<int>(::SendDlgItemMessageA(progress, 1165, PBM_GETPOS, 0, 0));
    }
    if (notif->ulEvent == AB_ENTRY_DELETED) ++self->deleted;
    if (notif->ulEvent == AB_ENTRY_ADDED && self->added == self->cancel_after) {
      if (HWND progress = ::FindWindowA(nullptr, "Importing")) ::PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
  }
  int added = 0;
  int deleted = 0;
  int cancel_after = 0;
  int position = -1;  // the progress bar when the last person was announced
};

class ImportDialog : public ServiceTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }

  // A file under C:\IN, written as bytes.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = "C:\\IN\\" + name;
    ::CreateDirectoryA("C:\\IN", nullptr);
    std::ofstream(qv::kernel::to_native(path), std::ios::binary) << bytes;
    return path;
  }

  struct Row {
    std::string first, last, company, area, number, hnum_ara, hnum;
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) {
      if (t.data.deleted()) continue;
      rows.push_back({t.FIRST_NAME.text(), t.LAST_NAME.text(), t.COMPANY.text(), t.NUM_AREA1.text(), t.NUM_1.text(),
                      t.HNUM_ARA1.text(), t.HNUM_1.text()});
    }
    return rows;
  }

  // Steps 0 to 2 on the file with the comma, then the templates given to the columns by a click
  // on each column and typing.
  void FillSteps(Dialog& d, const std::string& path, const std::vector<std::string>& templates) {
    d.type(IDC_IMPORT_FILE_NAME, path);
    d.click(IDC_WIZARD_NEXT);
    ASSERT_TRUE(d.item(IDC_DELIM_49));
    d.check(IDC_DELIM_49, true);
    d.click(IDC_WIZARD_NEXT);
    ASSERT_TRUE(d.item(IDC_TEMPLATE));
    CGrid& grid = Wizard(d)->m_wndViewer.m_grid;
    std::size_t i = 0;
    for (POSITION pos = grid.GetFirstColumnPosition(); pos && i < templates.size(); ++i) {
      CColumn* column = grid.GetNextColumn(pos);
      const CRect r = column->GetRect();
      Window(Wizard(d)->m_wndViewer.m_hWnd).click_at(POINT{r.left + 2, r.top + 2});
      ASSERT_EQ(Wizard(d)->m_wndViewer.m_pSelectedColumn, column) << i;
      d.type(IDC_TEMPLATE, templates[i]);
      d.item(IDC_FIELD_LIST).focus();  // the template goes to the column as the edit loses the focus
      EXPECT_EQ(std::string(column->m_strTitle), templates[i]);
    }
  }

  // One import of the file through the wizard with the columns' templates (`before_finish` runs
  // as the last step shows, `after_finish` as the run has ended): the message boxes it showed
  // ("caption: text"), each answered OK, and the dialog's result.
  struct Run {
    std::vector<std::string> messages;
    INT_PTR result = 0;
  };
  Run Import(const std::string& path, const std::vector<std::string>& templates,
             const std::function<void()>& before_finish = [] {},
             const std::function<void()>& after_finish = [] {}) {
    Run run;
    Script script;
    script.on_message_box([&](Prompt& p) {
      run.messages.push_back(p.caption() + ": " + p.text());
      p.press(IDOK);
    });
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      FillSteps(d, path, templates);
      before_finish();
      d.click(IDC_WIZARD_FINISH);
      after_finish();
      run.result = d.result();
    });
    book_.ImportDelimitedFile(nullptr);
    return run;
  }
  // The report the run showed: none for "", else the import's one message.
  static void ExpectReport(const Run& run, const char* message, const char* name) {
    if (*message) {
      EXPECT_EQ(run.messages, std::vector<std::string>{std::string("Import: ") + message}) << name;
    } else {
      EXPECT_TRUE(run.messages.empty()) << name;
    }
  }
};

TEST_F(ImportDialog, ImportsOnePersonPerRecordWithDialDigitsAndAnnouncesEach) {
  const std::string path =
      WriteFile("PEOPLE.TXT", "\"Ann\",\"Lee\",\"Acme, Inc.\",\"503\",\"555-CALL\"\r\nBob,Ray\r\n\r\nCy\r\n");
  AddedSink sink;
  const WORD key = book_.Register(nullptr, WINDOW_TYPE, AddedSink::Sink, &sink);
  std::string qualifier_shown;
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    d.type(IDC_IMPORT_FILE_NAME, path);
    d.click(IDC_WIZARD_NEXT);
    // The first load shows the dialog's own qualifier, not the file's unset character.
    qualifier_shown = d.item(IDC_QUALIFIER).text();
    d.click(IDC_WIZARD_BACK);
    FillSteps(d, path, {"[First Name]", "[Last Name]", "[Company]", "[Area Code 1]", "[Number 1]"});
    d.click(IDC_WIZARD_FINISH);
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.result(), IDOK);
  });
  EXPECT_EQ(book_.ImportDelimitedFile(nullptr), 1);
  EXPECT_EQ(qualifier_shown, "\" (double quote)");
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);  // the empty line is a person too
  EXPECT_EQ(rows[0].first, "Ann");
  EXPECT_EQ(rows[0].company, "Acme, Inc.");
  EXPECT_EQ(rows[0].hnum_ara, "503");
  EXPECT_EQ(rows[0].hnum, "5552255");
  EXPECT_EQ(rows[1].last, "Ray");
  EXPECT_EQ(rows[1].company, "");
  EXPECT_EQ(rows[2].first, "");
  EXPECT_EQ(rows[3].first, "Cy");
  EXPECT_EQ(sink.added, 4);
  EXPECT_EQ(sink.position, 100);
  book_.UnRegister(key);
}

TEST_F(ImportDialog, CancelAsksWhetherThePersonsAddedSoFarGoBack) {
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += "P" + std::to_string(i) + ",X\r\n";
  const std::string path = WriteFile("MANY.TXT", lines);
  struct Case {
    int answer;
    std::size_t left;
  } cases[] = {{IDNO, 3}, {IDYES, 0}};
  for (const Case& c : cases) {
    AddedSink sink;
    sink.cancel_after = 2;  // the record read with the cancel still comes in: three persons
    const WORD key = book_.Register(nullptr, WINDOW_TYPE, AddedSink::Sink, &sink);
    std::vector<std::string> questions;
    Script script;
    script.on_message_box([&](Prompt& p) {
      questions.push_back(p.caption() + ": " + p.text());
      p.press(c.answer);
    });
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      FillSteps(d, path, {"[First Name]", "[Last Name]"});
      d.click(IDC_WIZARD_FINISH);
      EXPECT_EQ(d.result(), IDOK);
    });
    book_.ImportDelimitedFile(nullptr);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "Import: The import was stopped. Do you want to remove the persons imported so far?");
    EXPECT_EQ(sink.added, 3);
    EXPECT_EQ(Rows().size(), c.left) << c.answer;
    book_.UnRegister(key);
    // Start the next case on an empty table.
    EmptyAddressTable();
  }
}

// Step 1's choices split the file's lines at once; the first line's fields as the grid shows them.
TEST_F(ImportDialog, DelimiterAndQualifierChoicesApplyToTheViewerAtOnce) {
  const std::string path = WriteFile("OPTIONS.TXT", "\"x;y\";z|w\r\n");
  struct Case {
    std::vector<int> checks;  // checked in this order after the comma was cleared
    const char* other;        // typed into the other-delimiter edit (with its check on)
    const char* qualifier;    // the combo entry chosen
    const char* fields;       // the first line's cells, '/' between them
  } cases[] = {
      {{IDC_DELIM_50}, "", "{none}", "\"x/y\"/z|w"},
      {{IDC_DELIM_50}, "", "\" (double quote)", "x;y/z|w"},
      {{IDC_DELIM_50, IDC_DELIM_OTHER}, "|", "{none}", "\"x/y\"/z/w"},
      {{IDC_DELIM_OTHER}, "", "' (apostrophe)", "\"x;y\";z|w"},
  };
  for (const Case& c : cases) {
    std::string shown, qualifier_back;
    Script script;
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      d.type(IDC_IMPORT_FILE_NAME, path);
      d.click(IDC_WIZARD_NEXT);
      d.check(IDC_DELIM_49, true);
      d.check(IDC_DELIM_49, false);
      for (int id : c.checks) d.check(id, true);
      if (*c.other) d.type(IDC_OTHER_DELIMITER, c.other);
      d.select(IDC_QUALIFIER, c.qualifier);
      CGrid& grid = Wizard(d)->m_wndViewer.m_grid;
      for (POSITION pos = grid.GetFirstColumnPosition(); pos;) {
        CCell* cell = grid.GetNextColumn(pos)->CellAt(0);
        shown += std::string(shown.empty() ? "" : "/") + (cell ? static_cast<LPCSTR>(cell->GetText()) : "");
      }
      // Back from step 2 shows the qualifier the file uses.
      d.click(IDC_WIZARD_NEXT);
      d.click(IDC_WIZARD_BACK);
      qualifier_back = d.item(IDC_QUALIFIER).text();
    });
    book_.ImportDelimitedFile(nullptr);
    EXPECT_EQ(shown, c.fields) << c.qualifier;
    EXPECT_EQ(qualifier_back, c.qualifier);  // quoting off shows as {none}
  }
}

// Back from step 2 reads step 1's choices back from the file: each named delimiter that the file
// splits at is checked, and the other delimiter is what the file splits at besides them. Other text
// typed with its check off splits nothing and does not come back.
TEST_F(ImportDialog, StepOneChoicesComeBackFromTheFile) {
  const std::string path = WriteFile("BACKOPTS.TXT", "a,b;c d\te|f\r\n");
  struct Case {
    std::vector<int> checks;  // checked after the comma was cleared
    const char* other;        // typed into the other-delimiter edit
    const char* fields;       // the first line's cells
    std::vector<int> back;    // the checks on after Next and Back
    const char* other_back;
  } cases[] = {
      {{IDC_DELIM_50, IDC_DELIM_TAB}, "", "a,b/c d/e|f", {IDC_DELIM_50, IDC_DELIM_TAB}, ""},
      {{IDC_DELIM_51, IDC_DELIM_OTHER}, "|", "a,b;c/d\te/f", {IDC_DELIM_51, IDC_DELIM_OTHER}, "|"},
      {{IDC_DELIM_49}, "|", "a/b;c d\te|f", {IDC_DELIM_49}, ""},  // the other check stays off
      {{IDC_DELIM_OTHER}, "", "a,b;c d\te|f", {}, ""},              // checked without a character
  };
  for (const Case& c : cases) {
    std::string shown, other_back;
    std::vector<int> back;
    Script script;
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      d.type(IDC_IMPORT_FILE_NAME, path);
      d.click(IDC_WIZARD_NEXT);
      d.check(IDC_DELIM_49, true);
      d.check(IDC_DELIM_49, false);
      d.type(IDC_OTHER_DELIMITER, c.other);
      for (int id : c.checks) d.check(id, true);
      CGrid& grid = Wizard(d)->m_wndViewer.m_grid;
      for (POSITION pos = grid.GetFirstColumnPosition(); pos;) {
        CCell* cell = grid.GetNextColumn(pos)->CellAt(0);
        shown += std::string(shown.empty() ? "" : "/") + (cell ? static_cast<LPCSTR>(cell->GetText()) : "");
      }
      d.click(IDC_WIZARD_NEXT);
      d.click(IDC_WIZARD_BACK);
      for (int id : {IDC_DELIM_49, IDC_DELIM_50, IDC_DELIM_51, IDC_DELIM_TAB, IDC_DELIM_OTHER})
        if (d.item(id).check_state() == BST_CHECKED) back.push_back(id);
      other_back = d.item(IDC_OTHER_DELIMITER).text();
    });
    book_.ImportDelimitedFile(nullptr);
    EXPECT_EQ(shown, c.fields) << c.other << c.checks.size();
    std::vector<int> want = c.back;
    std::sort(want.begin(), want.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, want) << c.fields;
    EXPECT_EQ(other_back, c.other_back) << c.fields;
  }
}

TEST_F(ImportDialog, ImportWithoutAFileLeavesTheDialogShownAndOpen) {
  bool shown = false, ended = true;
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    EXPECT_FALSE(d.item(IDC_WIZARD_FINISH).enabled());
    d.send(WM_COMMAND, IDC_WIZARD_FINISH);
    shown = d.visible();
    ended = d.ended();
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(ended);
  EXPECT_EQ(TracesWith("no file in the file viewer").size(), 1u);
  EXPECT_TRUE(Rows().empty());
}

// Paging through the file in step 2 loads the page anew: what was typed stays with its columns.
TEST_F(ImportDialog, ColumnTemplatesSurviveEveryReloadOfTheViewer) {
  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "F" + std::to_string(i) + ",L" + std::to_string(i) + "\r\n";
  const std::string path = WriteFile("LONG.TXT", lines);
  std::vector<std::string> titles;
  int top = -1;
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    FillSteps(d, path, {"[First Name]", "[Last Name]"});
    CFileViewer& viewer = Wizard(d)->m_wndViewer;
    for (UINT key : {VK_DOWN, VK_NEXT, VK_DOWN, VK_UP}) ::SendMessageA(viewer.m_hWnd, WM_KEYDOWN, key, 0);
    top = viewer.m_nTopLine;
    for (POSITION pos = viewer.m_grid.GetFirstColumnPosition(); pos;)
      titles.emplace_back(viewer.m_grid.GetNextColumn(pos)->m_strTitle);
    d.click(IDC_WIZARD_FINISH);
    EXPECT_EQ(d.result(), IDOK);
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_GT(top, 1);  // the page did move
  EXPECT_EQ(titles, (std::vector<std::string>{"[First Name]", "[Last Name]"}));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 80u);
  EXPECT_EQ(rows[0].first, "F0");
  EXPECT_EQ(rows[79].last, "L79");
}

// Step 1 shows the comma and the double quote on its first visit, and the import splits the file
// so, whether the step was visited or not.
TEST_F(ImportDialog, WhatStepOneShowsOnItsFirstVisitIsWhatTheImportApplies) {
  const std::string path = WriteFile("QUOTED.TXT", "\"Lee, Ann\",\"Acme\"\r\n");
  for (bool visit : {true, false}) {
    int comma = -1;
    std::string qualifier;
    Script script;
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      d.type(IDC_IMPORT_FILE_NAME, path);
      d.click(IDC_WIZARD_NEXT);
      if (visit) {
        comma = d.item(IDC_DELIM_49).check_state();
        qualifier = d.item(IDC_QUALIFIER).text();
      }
      d.click(IDC_WIZARD_NEXT);
      CGrid& grid = Wizard(d)->m_wndViewer.m_grid;
      POSITION pos = grid.GetFirstColumnPosition();
      ASSERT_TRUE(pos);
      grid.GetNextColumn(pos)->m_strTitle = "[First Name]";
      ASSERT_TRUE(pos);
      grid.GetNextColumn(pos)->m_strTitle = "[Company]";
      d.click(IDC_WIZARD_FINISH);
    });
    book_.ImportDelimitedFile(nullptr);
    if (visit) {
      EXPECT_EQ(comma, BST_CHECKED);
      EXPECT_EQ(qualifier, "\" (double quote)");
    }
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 1u) << visit;
    EXPECT_EQ(rows[0].first, "Lee, Ann") << visit;
    EXPECT_EQ(rows[0].company, "Acme") << visit;
    EmptyAddressTable();
  }
}

// An import that could not take every record says at its end how many and why, and ends with
// IDABORT instead of IDOK; the persons that came are whole, and no blank row is left.
TEST_F(ImportDialog, RecordsLeftOutAreCountedToldAndTheResultSaysSo) {
  enum Setup { kNothing, kHeldElsewhere, kSecondAppendFails };
  struct Case {
    const char* name;
    std::string bytes;
    Setup setup;
    std::vector<std::string> firsts;  // the persons' first names afterwards
    const char* message;              // empty: none
    INT_PTR result;
  } cases[] = {
      {"whole", "Ann\r\nBob\r\n", kNothing, {"Ann", "Bob"}, "", IDOK},
      {"empty file", "", kNothing, {}, "The file holds no records. Nothing was imported.", IDABORT},
      {"table held by another program", "Ann\r\nBob\r\nCy\r\n", kHeldElsewhere, {},
       "0 of 3 records were imported.\n3 records were not imported: the address book is in use by another program. "
       "Import them again when it is free.",
       IDABORT},
      {"a write fails", "Ann\r\nBob\r\nCy\r\n", kSecondAppendFails, {"Ann", "Cy"},
       "2 of 3 records were imported.\n1 record was not imported: the address book could not be written.", IDABORT},
      {"control characters", std::string("A\x01nn\r\nB\0ob\r\n", 11), kNothing, {"Ann", "Bob"},
       "2 of 2 records were imported.\n2 control characters were left out of the values.", IDABORT},
      {"a record over the longest", "Ann\r\n" + std::string((1 << 20) + 10, 'x') + "\r\nCy\r\n", kNothing,
       {"Ann", std::string(64, 'x'), "Cy"},  // the first name as wide as its field
       "3 of 3 records were imported.\n1 record was longer than 1048576 characters and was cut.\n"
       "1 value was longer than its field and was cut to fit.",
       IDABORT},
  };
  for (const Case& c : cases) {
    const std::string path = WriteFile("LEFT.TXT", c.bytes);
    ADDRESS other;
    ASSERT_EQ(other.Open(*book_.GetAddressTable(Tables())->data.context()), 0);
    const Run run = Import(path, {"[First Name]"}, [&] {
      if (c.setup == kHeldElsewhere) {
        ASSERT_EQ(other.data.lock_file(), 0);
      }
      if (c.setup == kSecondAppendFails)
        other.data.context()->inject_fault(qv::xbase::Fault::Append, qv::xbase::kErrWrite, 1);
    }, [&] { other.data.unlock(); });
    other.Close();
    ExpectReport(run, c.message, c.name);
    EXPECT_EQ(run.result, c.result) << c.name;
    std::vector<std::string> firsts;
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) {
      EXPECT_GT(t.PERSON_ID.as_long(), 0) << c.name;  // no blank row
      if (!t.data.deleted()) firsts.push_back(t.FIRST_NAME.text());
      t.data.mark_deleted();
    }
    t.data.flush();
    t.data.unlock();
    EXPECT_EQ(firsts, c.firsts) << c.name;
  }
}

// What an import could not keep as the file has it is counted and told at its end, in the
// singular for one, and the result says the file did not come in whole: characters with no form
// in the code page, a qualifier never closed (the rest of the file stays persons of their own),
// values longer than their fields. Each beside the case that loses nothing.
TEST_F(ImportDialog, LossesInsideRecordsAreCountedToldAndTheResultSaysSo) {
  const std::string company128(128, 'c');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Row> rows;  // first, last and company of the persons afterwards
    const char* message;    // empty: none
    INT_PTR result;
  } cases[] = {
      {"UTF-8 inside the code page", "\xEF\xBB\xBF" "Ren\xC3\xA9,Caf\xC3\xA9\r\n", {{"Ren\xE9", "Caf\xE9", ""}}, "", IDOK},
      {"UTF-8 with one character outside", "\xEF\xBB\xBF" "\xC5\x81ukasz,Nowak\r\n", {{"?ukasz", "Nowak", ""}},
       "1 of 1 record was imported.\n1 character has no form in the code page and was stored as \"?\".", IDABORT},
      {"UTF-8 with three outside", "\xEF\xBB\xBF" "\xC5\x81ukasz,\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nAnn,Lee\r\n",
       {{"?ukasz", "?\xF3" "d?", ""}, {"Ann", "Lee", ""}},
       "2 of 2 records were imported.\n3 characters have no form in the code page and were stored as \"?\".", IDABORT},
      {"a closed qualifier", "\"Lee Bob\",\"Ray, Cy\",Zed\r\nDot,Eve\r\n", {{"Lee Bob", "Ray, Cy", "Zed"}, {"Dot", "Eve", ""}},
       "", IDOK},
      {"a qualifier never closed", "Ann,Lee\r\n\"Lee Bob,Ray Cy,Zed\r\nDot,Eve\r\n",
       {{"Ann", "Lee", ""}, {"\"Lee Bob", "Ray Cy", "Zed"}, {"Dot", "Eve", ""}},
       "3 of 3 records were imported.\n1 record opens a qualifier that the file never closes; it was read to the end of "
       "its line.",
       IDABORT},
      {"a company as wide as its field", "Ann,Lee," + company128 + "\r\n", {{"Ann", "Lee", company128}}, "", IDOK},
      {"a company one character wider", "Ann,Lee," + company128 + "d\r\n", {{"Ann", "Lee", company128}},
       "1 of 1 record was imported.\n1 value was longer than its field and was cut to fit.", IDABORT},
      {"two companies far wider", "Ann,Lee," + std::string(70000, 'c') + "\r\nBob,Ray," + company128 + "dd\r\n",
       {{"Ann", "Lee", company128}, {"Bob", "Ray", company128}},
       "2 of 2 records were imported.\n2 values were longer than their fields and were cut to fit.", IDABORT},
  };
  for (const Case& c : cases) {
    const Run run = Import(WriteFile("LOSS.TXT", c.bytes), {"[First Name]", "[Last Name]", "[Company]"});
    ExpectReport(run, c.message, c.name);
    EXPECT_EQ(run.result, c.result) << c.name;
    const std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), c.rows.size()) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].first, c.rows[i].first) << c.name << " person " << i;
      EXPECT_EQ(rows[i].last, c.rows[i].last) << c.name << " person " << i;
      EXPECT_EQ(rows[i].company, c.rows[i].company) << c.name << " person " << i;
    }
    EmptyAddressTable();
  }
}

// Files from spreadsheets, mail programs and Python's csv module, imported as their writers meant.
TEST_F(ImportDialog, FilesOtherProgramsWriteImportAsTheirWritersMeant) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string script_path = WriteFile("make.py",
      "import csv, sys\n"
      "rows = [['Ann', 'Two\\nLines Ltd', 'first\\r\\nsecond, \"quoted\"'], ['Bob', 'Caf\\u00e9', '']]\n"
      "with open(sys.argv[1], 'w', newline='', encoding=sys.argv[3]) as f:\n"
      "    csv.writer(f, lineterminator=sys.argv[2].encode().decode('unicode_escape')).writerows(rows)\n");
  struct Case {
    const char* terminator;
    const char* encoding;
  } cases[] = {{"\\r\\n", "cp1252"}, {"\\n", "cp1252"}, {"\\r\\n", "utf-8-sig"}};
  for (const Case& c : cases) {
    const std::string label = std::string(c.terminator) + " " + c.encoding;
    const std::string path = "C:\\IN\\PY.CSV";
    std::filesystem::remove(qv::kernel::to_native(path));
    const std::string command = "/usr/bin/python3 '" + qv::kernel::to_native(script_path).string() + "' '" +
                                qv::kernel::to_native(path).string() + "' '" + c.terminator + "' " + c.encoding;
    ASSERT_EQ(std::system(command.c_str()), 0) << label;
    INT_PTR result = 0;
    Script script;
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      FillSteps(d, path, {"[First Name]", "[Company]", "[Notes]"});
      d.click(IDC_WIZARD_FINISH);
      result = d.result();
    });
    book_.ImportDelimitedFile(nullptr);
    EXPECT_EQ(result, IDOK) << label;
    std::vector<std::string> got;
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) {
      if (t.data.deleted()) continue;
      got.push_back(t.FIRST_NAME.text() + "|" + t.COMPANY.text() + "|" + t.NOTES.memo());
      t.data.mark_deleted();
    }
    t.data.flush();
    t.data.unlock();
    // A line break in a field of one line becomes a blank; the notes keep theirs as CR LF.
    EXPECT_EQ(got, (std::vector<std::string>{"Ann|Two Lines Ltd|first\r\nsecond, \"quoted\"", "Bob|Caf\xE9|"})) << label;
  }
}

// Random bytes: whatever they hold, no person gets a control character other than the tab or a
// NUL, and the run says what it left out.
TEST_F(ImportDialog, RandomBytesGiveNoControlCharactersInTheTable) {
  std::mt19937 random(31);
  std::string bytes(20000, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  const std::string path = WriteFile("NOISE.BIN", bytes);
  std::vector<std::string> messages;
  INT_PTR result = 0;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    result = ImportWithTemplates(d, path, {"[First Name]", "[Last Name]", "[Company]"});
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_EQ(result, IDABORT);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("control characters were left out"), std::string::npos) << messages[0];
  ADDRESS& t = *book_.GetAddressTable(Tables());
  int persons = 0;
  for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1), ++persons)
    for (const std::string& value : {t.FIRST_NAME.text(), t.LAST_NAME.text(), t.COMPANY.text()})
      for (char ch : value)  // a tab is text
        EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\t') || ch == 0x7F) << persons << " " << int(ch);
  EXPECT_GT(persons, 0);
}

// A window whose posted WM_APP, delivered by the undo loop's message pump, looks whether the
// removal's progress dialog is shown.
bool g_undo_progress_seen = false;
LRESULT CALLBACK UndoProbe(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) g_undo_progress_seen = ::FindWindowA(nullptr, "Removing imported persons") != nullptr;
  return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Yes after a cancel takes the persons back; above three of them the removal shows its own
// progress dialog ("Removing imported persons"), up to three it does not.
TEST_F(ImportDialog, TakingBackMoreThanThreePersonsShowsItsProgress) {
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += "P" + std::to_string(i) + ",X\r\n";
  const std::string path = WriteFile("UNDO.TXT", lines);
  WNDCLASSA wc{};
  wc.lpfnWndProc = UndoProbe;
  wc.lpszClassName = "ImportUndoProbe";
  ::RegisterClassA(&wc);
  HWND probe = ::CreateWindowExA(0, "ImportUndoProbe", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(probe);
  struct Case {
    int cancel_after;
    bool progress;
  } cases[] = {{2, false}, {3, true}};  // the record read with the cancel still comes in: 3, 4
  for (const Case& c : cases) {
    AddedSink sink;
    sink.cancel_after = c.cancel_after;
    const WORD key = book_.Register(nullptr, WINDOW_TYPE, AddedSink::Sink, &sink);
    g_undo_progress_seen = !c.progress;
    Script script;
    script.on_message_box([&](Prompt& p) {
      ::PostMessageA(probe, WM_APP, 0, 0);
      p.press(IDYES);
    });
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      FillSteps(d, path, {"[First Name]", "[Last Name]"});
      d.click(IDC_WIZARD_FINISH);
    });
    book_.ImportDelimitedFile(nullptr);
    EXPECT_EQ(sink.added, c.cancel_after + 1);
    EXPECT_EQ(g_undo_progress_seen, c.progress) << c.cancel_after;
    EXPECT_TRUE(Rows().empty()) << c.cancel_after;
    book_.UnRegister(key);
  }
  ::DestroyWindow(probe);
}

// The buttons follow the step: Back above step 0, Next below step 2, Import once a file is open.
// Next with a name that opens nothing stays in step 0 with the viewer's message; Enter in the name
// opens the file without leaving the step; Enter in step 1 does nothing; the last step makes
// Import the default button and Back to step 0 makes it Next again.
TEST_F(ImportDialog, ButtonsAndEnterFollowTheSteps) {
  const std::string path = WriteFile("STEPS.TXT", "Ann,Lee\r\n");
  struct State {
    int step;
    bool back, next, import, has_file;
    bool operator==(const State& o) const {
      return step == o.step && back == o.back && next == o.next && import == o.import && has_file == o.has_file;
    }
  };
  std::vector<State> states;
  std::vector<std::string> messages;
  std::vector<int> defaults;  // the default button after the last step and after Back to step 0
  bool import_focused = false, ended = true;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.caption() + ": " + p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    CImportDlg* wizard = Wizard(d);
    auto note = [&] {
      states.push_back({wizard->m_nStep, d.item(IDC_WIZARD_BACK).enabled(), d.item(IDC_WIZARD_NEXT).enabled(),
                        d.item(IDC_WIZARD_FINISH).enabled(), wizard->m_wndViewer.GetFile() != nullptr});
    };
    note();
    d.type(IDC_IMPORT_FILE_NAME, "C:\\IN\\NONE.TXT");
    d.click(IDC_WIZARD_NEXT);
    note();
    d.type(IDC_IMPORT_FILE_NAME, path);
    d.item(IDC_IMPORT_FILE_NAME).press(VK_RETURN);
    note();
    d.click(IDC_WIZARD_NEXT);
    PressEnter(d, IDC_DELIM_49);
    note();
    d.click(IDC_WIZARD_NEXT);
    note();
    defaults.push_back(LOWORD(d.send(DM_GETDEFID)));
    import_focused = d.item(IDC_WIZARD_FINISH).focused();
    d.click(IDC_WIZARD_BACK);
    d.click(IDC_WIZARD_BACK);
    note();
    defaults.push_back(LOWORD(d.send(DM_GETDEFID)));
    ended = d.ended();
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_EQ(states, (std::vector<State>{{0, false, true, false, false},
                                        {0, false, true, false, false},  // no such file
                                        {0, false, true, true, true},    // Enter opened it
                                        {1, true, true, true, true},     // Enter in step 1
                                        {2, true, false, true, true},
                                        {0, false, true, true, true}}));
  EXPECT_EQ(messages, std::vector<std::string>{"Import: The file cannot be opened. Check its name and location."});
  EXPECT_EQ(defaults, (std::vector<int>{1105, 1104}));
  EXPECT_TRUE(import_focused);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(Rows().empty());
}

// A double click on a field with no column selected does nothing; with a column selected it
// appends the field's token to the column's template, the field leaves the list and the field
// after it is selected.
TEST_F(ImportDialog, DoubleClickingAFieldAppendsItsTokenToTheSelectedColumn) {
  const std::string path = WriteFile("FIELDS.TXT", "Ann,Lee\r\n");
  std::vector<std::string> templates, titles, selected;
  std::vector<int> counts;
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    d.type(IDC_IMPORT_FILE_NAME, path);
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_NEXT);
    CImportDlg* wizard = Wizard(d);
    CGrid& grid = wizard->m_wndViewer.m_grid;
    POSITION pos = grid.GetFirstColumnPosition();
    ASSERT_TRUE(pos);
    CColumn* column = grid.GetNextColumn(pos);
    Window list = d.item(IDC_FIELD_LIST);
    auto text_at = [&](LRESULT index) {
      char text[256] = "";
      if (index >= 0) list.send(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
      return std::string(text);
    };
    auto double_click_first = [&] {
      list.send(LB_SETCURSEL, 0);
      ::SendMessageA(d.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_FIELD_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list.hwnd()));
      templates.push_back(d.item(IDC_TEMPLATE).text());
      titles.emplace_back(column->m_strTitle);
      counts.push_back(static_cast<int>(list.send(LB_GETCOUNT)));
      selected.push_back(text_at(list.send(LB_GETCURSEL)));
    };
    double_click_first();  // no column selected
    ASSERT_TRUE(ClickColumn(wizard->m_wndViewer, column));
    double_click_first();
    double_click_first();
  });
  book_.ImportDelimitedFile(nullptr);
  // The names, the sort key, company and title, six address fields, 24 of the numbers, the notes.
  EXPECT_EQ(templates, (std::vector<std::string>{"", "[First Name]", "[First Name][Last Name]"}));
  EXPECT_EQ(titles, templates);
  EXPECT_EQ(counts, (std::vector<int>{36, 35, 34}));
  EXPECT_EQ(selected, (std::vector<std::string>{"First Name", "Last Name", "Sort Key"}));
}

// How the record's fields meet the columns' templates: a column without a template gives
// nothing, where two columns name the same field the later one's piece wins and an empty piece
// blanks nothing, a column beyond the record's last field gives nothing, and letters of an area
// code become keypad digits in its dialling form.
TEST_F(ImportDialog, FieldsMeetTheColumnsTemplatesInOrder) {
  const std::string path = WriteFile("MEET.TXT",
                                     "Ann,Lee,Acme,BIG,extra,more\r\n"
                                     "Bob,Bolt,x,503,,tail\r\n"
                                     "Cy,Cord\r\n");
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    EXPECT_EQ(ImportWithTemplates(d, path, {"[First Name]", "[Company]", "", "[Area Code 1]", "[Company]"}), IDOK);
  });
  book_.ImportDelimitedFile(nullptr);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].first, "Ann");
  EXPECT_EQ(rows[0].company, "extra");  // the fifth column names the company again
  EXPECT_EQ(rows[0].last, "");          // Acme's column has no template
  EXPECT_EQ(rows[0].area, "BIG");
  EXPECT_EQ(rows[0].hnum_ara, "244");
  EXPECT_EQ(rows[1].company, "Bolt");  // the fifth field is empty
  EXPECT_EQ(rows[1].area, "503");
  EXPECT_EQ(rows[1].hnum_ara, "503");
  EXPECT_EQ(rows[2].first, "Cy");
  EXPECT_EQ(rows[2].company, "Cord");
  EXPECT_EQ(rows[2].area, "");
}

// A list of entries that shows every person the import adds (so that it hears of their deletion)
// and cancels the removal's progress dialog as the `cancel_at`th deletion comes.
struct ShowingSink {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
    auto* self = static_cast<ShowingSink*>(object);
    if (notif->ulEvent == AB_ENTRY_ADDED) {
      ADDR_ENTRY* entry = notif->pEntry;  // the record is packed: no reference to its members
      self->shown.emplace_back(entry);    // the list's own copy
      self->book->BeginNotification(key, reinterpret_cast<LPARAM>(entry), 0);
      if (++self->added == 5)  // the record read with the cancel still comes in: five persons
        if (HWND progress = ::FindWindowA(nullptr, "Importing")) ::PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
    }
    if (notif->ulEvent == AB_ENTRY_DELETED && ++self->deleted == self->cancel_at)
      if (HWND progress = ::FindWindowA(nullptr, "Removing imported persons"))
        ::PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  CAddressBook* book = nullptr;
  std::vector<std::unique_ptr<ADDR_ENTRY>> shown;
  int added = 0, deleted = 0, cancel_at = 0;
};

// Taking the persons back while another program holds the table: what could not be removed stays,
// is not announced as deleted, and the end of the import says how many stay. Cancelling the
// removal's own progress dialog keeps the persons not yet removed.
TEST_F(ImportDialog, PersonsThatCannotBeTakenBackStayAndAreCounted) {
  std::string lines;
  for (int i = 0; i < 8; ++i) lines += "P" + std::to_string(i) + ",X\r\n";
  const std::string path = WriteFile("BACK.TXT", lines);
  enum Setup { kHeldElsewhere, kRemovalCancelled };
  struct Case {
    const char* name;
    Setup setup;
    int deleted;                       // announced as deleted
    std::size_t left;                  // persons in the table afterwards
    std::vector<std::string> reports;  // message boxes after the question
  } cases[] = {
      {"table held", kHeldElsewhere, 0, 6,
       {"Import: 6 of the imported persons could not be removed; they stay in the address book."}},
      {"removal cancelled", kRemovalCancelled, 3, 3, {}},  // the cancel read with the third still takes it
  };
  for (const Case& c : cases) {
    ShowingSink sink;
    sink.book = &book_;
    sink.cancel_at = c.setup == kRemovalCancelled ? 2 : 0;
    const WORD key = book_.Register(nullptr, OBLIST_TYPE, ShowingSink::Sink, &sink);
    ADDRESS other;
    ASSERT_EQ(other.Open(*book_.GetAddressTable(Tables())->data.context()), 0);
    std::vector<std::string> reports;
    bool asked = false;
    Script script;
    script.on_message_box([&](Prompt& p) {
      if (!asked) {
        asked = true;
        if (c.setup == kHeldElsewhere) { EXPECT_EQ(other.data.lock_file(), 0); }
        p.press(IDYES);
        return;
      }
      reports.push_back(p.caption() + ": " + p.text());
      p.press(IDOK);
    });
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      FillSteps(d, path, {"[First Name]", "[Last Name]"});
      d.click(IDC_WIZARD_FINISH);
    });
    book_.ImportDelimitedFile(nullptr);
    other.data.unlock();
    other.Close();
    book_.UnRegister(key);
    EXPECT_TRUE(asked) << c.name;
    EXPECT_EQ(sink.added, 6) << c.name;
    EXPECT_EQ(sink.deleted, c.deleted) << c.name;
    EXPECT_EQ(Rows().size(), c.left) << c.name;
    EXPECT_EQ(reports, c.reports) << c.name;
    EmptyAddressTable();
  }
}

// Enter in step 2's template edit gives the selected column the typed template and takes the
// field it names out of the list, though Import is the default button there; back in step 1 Enter
// does nothing, and in step 0's file name it opens the file without leaving the step. Only Enter
// on the Import button itself imports.
TEST_F(ImportDialog, EnterAppliesWhatWasTypedAndImportsOnlyOnTheButton) {
  const std::string path = WriteFile("ENTER.TXT", "Ann,Acme\r\n");
  std::string title;
  bool listed = true;
  std::vector<std::pair<int, bool>> after;  // the step and whether the wizard ended, after each Enter
  INT_PTR result = 0;
  Script script;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    d.type(IDC_IMPORT_FILE_NAME, path);
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_NEXT);
    CImportDlg* wizard = Wizard(d);
    auto note = [&] { after.emplace_back(wizard->m_nStep, d.ended()); };
    CGrid& grid = wizard->m_wndViewer.m_grid;
    POSITION pos = grid.GetFirstColumnPosition();
    ASSERT_TRUE(pos);
    grid.GetNextColumn(pos);
    ASSERT_TRUE(pos);
    CColumn* second = grid.GetNextColumn(pos);
    ASSERT_TRUE(ClickColumn(wizard->m_wndViewer, second));
    d.type(IDC_TEMPLATE, "[Company]");
    d.item(IDC_TEMPLATE).press(VK_RETURN);
    note();
    if (d.ended()) return;
    title = second->m_strTitle;
    listed = d.item(IDC_FIELD_LIST).send(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                         reinterpret_cast<LPARAM>("Company")) != LB_ERR;
    d.click(IDC_WIZARD_BACK);
    PressEnter(d, IDC_DELIM_49);
    note();
    if (d.ended()) return;
    d.click(IDC_WIZARD_BACK);
    PressEnter(d, IDC_IMPORT_FILE_NAME);
    note();
    if (d.ended()) return;
    PressEnter(d, IDC_WIZARD_FINISH);
    note();
    result = d.result();
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_EQ(after, (std::vector<std::pair<int, bool>>{{2, false}, {1, false}, {0, false}, {0, true}}));
  EXPECT_EQ(title, "[Company]");
  EXPECT_FALSE(listed);
  EXPECT_EQ(result, IDOK);
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].company, "Acme");
}

// Browse picks the file: its name goes to the edit and the viewer shows the file at once.
TEST_F(ImportDialog, BrowsePutsTheChosenFileInTheEditAndTheViewer) {
  const std::string path = WriteFile("PICKED.TXT", "Ann,Lee\r\n");
  std::string edit, first_cell;
  Script script;
  script.on_file_dialog(path);
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    d.click(IDC_BROWSE);
    edit = d.item(IDC_IMPORT_FILE_NAME).text();
    CGrid& grid = Wizard(d)->m_wndViewer.m_grid;
    POSITION pos = grid.GetFirstColumnPosition();
    if (pos) {
      CCell* cell = grid.GetNextColumn(pos)->CellAt(0);
      if (cell) first_cell = cell->GetText();
    }
    EXPECT_TRUE(d.item(IDC_WIZARD_FINISH).enabled());
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_EQ(qv::text::to_upper(edit), qv::text::to_upper(path));
  EXPECT_EQ(first_cell, "Ann");  // split at the comma step 1 starts with
}

// Browse offers an open dialog for files that exist; a file chosen after the viewer was paged down
// shows from its first line; Cancel keeps the file shown; without the dialog's strings (39, 40,
// 41) Browse offers nothing.
TEST_F(ImportDialog, BrowseOpensTheChosenFileFromItsFirstLine) {
  std::string lines;
  for (int i = 0; i < 80; ++i) lines += "A" + std::to_string(i) + ",x\r\n";
  const std::string first = WriteFile("FIRST.TXT", lines);
  const std::string second = WriteFile("SECOND.TXT", "B0,y\r\nB1,y\r\nB2,y\r\n");
  struct Offer {
    bool save;
    DWORD flags;
    std::string extension;
  };
  std::vector<Offer> offers;
  std::string answer = second;
  Script script;
  script.on_file_dialog([&](qv::user::automation::FileDialog& f) {
    offers.push_back({f.save(), f.record().Flags, f.record().lpstrDefExt ? f.record().lpstrDefExt : ""});
    if (answer.empty()) {
      f.cancel();
    } else {
      f.choose(answer);
    }
  });
  auto first_cell = [](CFileViewer& viewer) {
    POSITION pos = viewer.m_grid.GetFirstColumnPosition();
    CCell* cell = pos ? viewer.m_grid.GetNextColumn(pos)->CellAt(0) : nullptr;
    return cell ? std::string(cell->GetText()) : std::string();
  };
  std::string paged, chosen, after_cancel, edit_after_cancel, without_strings;
  LONG offset_paged = 0, offset_chosen = -1;
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    CFileViewer& viewer = Wizard(d)->m_wndViewer;
    d.type(IDC_IMPORT_FILE_NAME, first);
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_BACK);
    for (int i = 0; i < 2; ++i) ::SendMessageA(viewer.m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
    paged = first_cell(viewer);
    offset_paged = viewer.GetStartOffset();
    d.click(IDC_BROWSE);
    chosen = first_cell(viewer);
    offset_chosen = viewer.GetStartOffset();
    answer.clear();
    d.click(IDC_BROWSE);
    after_cancel = first_cell(viewer);
    edit_after_cancel = d.item(IDC_IMPORT_FILE_NAME).text();
    {
      TestStrings missing({{40, "*.txt"}, {41, "Text files (*.txt)|*.txt||"}});
      d.click(IDC_BROWSE);
    }
    without_strings = d.item(IDC_IMPORT_FILE_NAME).text();
  });
  book_.ImportDelimitedFile(nullptr);
  EXPECT_EQ(paged, "A2");
  EXPECT_GT(offset_paged, 0);
  EXPECT_EQ(chosen, "B0");
  EXPECT_EQ(offset_chosen, 0);
  EXPECT_EQ(after_cancel, "B0");
  EXPECT_EQ(qv::text::to_upper(edit_after_cancel), qv::text::to_upper(second));
  EXPECT_EQ(without_strings, edit_after_cancel);
  ASSERT_EQ(offers.size(), 2u);  // none without the strings
  EXPECT_FALSE(offers[0].save);
  EXPECT_EQ(offers[0].flags & (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY), 0x1004u);
  EXPECT_EQ(offers[0].extension, "txt");
}

// Another program that appends to the table all the while: it gets in between the import's
// batches (its rows land among the imported ones), and the import still takes every record.
TEST_F(ImportDialog, AnotherProgramWritesBetweenTheBatches) {
  constexpr int kPersons = 6000;
  std::string lines;
  for (int i = 0; i < kPersons; ++i) lines += "P" + std::to_string(i) + ",X\r\n";
  const std::string path = WriteFile("BUSY.TXT", lines);
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  if (child == 0) {  // the other program: its own open of the table, an append every moment
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    qv::xbase::Context context;
    ADDRESS other;
    if (other.Open(context) != 0) ::_exit(1);
    char byte;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until && ::read(stop[0], &byte, 1) < 0) {  // until the end of the pipe
      if (other.data.lock_append() == 0 && other.data.append_start() == 0) {
        other.data.blank();
        other.FIRST_NAME.assign("OTHER");
        other.data.append();
      }
      other.data.unlock();
      ::usleep(500);
    }
    other.Close();
    ::_exit(0);
  }
  ::close(stop[0]);
  INT_PTR result = 0;
  Script script;
  script.on_message_box("", IDOK);
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) { result = ImportWithTemplates(d, path, {"[First Name]"}); });
  book_.ImportDelimitedFile(nullptr);
  ::close(stop[1]);  // the other program's read sees the end and it stops
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(result, IDOK);
  ADDRESS& t = *book_.GetAddressTable(Tables());
  std::uint32_t first = 0, last = 0;
  int imported = 0, between = 0;
  std::vector<std::uint32_t> others;
  for (std::uint32_t r = 1; r <= t.data.record_count(); ++r) {
    ASSERT_EQ(t.data.go(r), 0);
    if (t.FIRST_NAME.text() == "OTHER") {
      others.push_back(r);
      continue;
    }
    ++imported;
    if (!first) first = r;
    last = r;
  }
  for (std::uint32_t r : others) between += r > first && r < last;
  EXPECT_EQ(imported, kPersons);
  EXPECT_GT(between, 0) << others.size() << " rows of the other program, none among the imported ones";
}

}  // namespace
}  // namespace contactbook::test

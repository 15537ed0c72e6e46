// The import wizard driven through automation: the file, the delimiters and the qualifier, a
// template per column, then the run (one person per record, the progress dialog's Cancel, the
// question whether to take the persons back).
#include "import_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "grid.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/commctrl.h"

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
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) t.data.mark_deleted();
    t.data.flush();
    t.data.unlock();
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
    if (std::string(c.qualifier) != "{none}") EXPECT_EQ(qualifier_back, c.qualifier);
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

}  // namespace
}  // namespace contactbook::test

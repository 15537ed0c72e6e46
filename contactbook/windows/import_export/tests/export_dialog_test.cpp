// The export wizard on a filled table: the file name's checks, the written lines as bytes and as
// Python's csv module reads them, a failed run that keeps the previous file, and a round trip
// through the import.
#include "export_dialog.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "engine_fixture.h"
#include "grid.h"
#include "import_dialog.h"
#include "import_support.h"
#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "user/testing.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Prompt;
using qv::user::automation::Script;

std::string Slurp(const std::string& windows_path) {
  std::ifstream in(qv::kernel::to_native(windows_path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Python's csv module's rows of the file, one line per row, fields joined by '|'.
std::string PythonRows(const std::string& windows_path) {
  const std::string command = "python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): "
                              "print('|'.join(r))\" '" +
                              qv::kernel::to_native(windows_path).string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// A line of the default layout: first and last name, sort key, company, title, the six address
// fields, then country code, area code and number of the eight slots.
std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < 35; ++i) {
    line += "\"" + (i < fields.size() ? fields[i] : std::string()) + "\"";
    line += i + 1 < 35 ? "," : "\r\n";
  }
  return line;
}

// The same fields as Python prints them.
std::string Joined(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < 35; ++i) row += (i ? "|" : "") + (i < fields.size() ? fields[i] : std::string());
  return row + "\n";
}

class ExportDialog : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    ::CreateDirectoryA("C:\\OUT", nullptr);
    AddPeople({{{1, "Ann", "Lee", "Acme, \"Tools\"", {{0, "1", "503", "555-0100", "Home", 0}}}},
               {{2, "Bob", "Ray", "", {}}, "", 0, true},
               {{3, "", "Cy", "", {{1, "44", "20", "7946-0000", "Work", 0}}}}});
  }

  // Step 0 with the name, Next, Finish.
  static void Export(Dialog& d, const std::string& name) {
    d.type(IDC_EXPORT_FILE_NAME, name);
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_FINISH);
  }
};

// A wizard step whose template the product library lacks leaves the wizard unopened (no step
// without its controls) and names the library with the template.
TEST_F(ExportDialog, AWizardWhoseStepTemplateIsMissingDoesNotOpenAndNamesTheLibrary) {
  struct Case {
    const char* wizard;
    WORD step;
  };
  for (const Case& c : {Case{"export", IDD_EXPORT_TEMPLATES}, Case{"import", IDD_IMPORT_DELIMITERS}}) {
    SCOPED_TRACE(c.wizard);
    Stop();
    UseProductStringsWith({}, {{5, c.step}});
    ASSERT_TRUE(Start());
    std::string notes;
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes += text; });
    bool shown = false;
    {
      Script script;
      script.on_any_dialog([&](Dialog& d) {
        shown = true;
        d.click(IDCANCEL);
      });
      if (c.step == IDD_EXPORT_TEMPLATES) book_.ExportDelimitedFile(nullptr);
      else book_.ImportDelimitedFile(nullptr);
    }
    qv::kernel::set_debug_sink(previous);
    EXPECT_FALSE(shown);
    EXPECT_NE(notes.find("RESTEST.DLL: the dialog template " + std::to_string(c.step) + " is missing"),
              std::string::npos)
        << notes;
  }
}

TEST_F(ExportDialog, WritesOneQuotedLinePerPersonThatCsvReadersReadBack) {
  Script script;
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    Export(d, "C:\\OUT\\BOOK");
    EXPECT_EQ(d.result(), IDOK);
  });
  EXPECT_EQ(book_.ExportDelimitedFile(nullptr), 1);
  // The deleted person is left out; a qualifier inside a value is doubled.
  // The rows' unused slots hold the country code 1.
  const std::vector<std::string> ann = {"Ann", "Lee", "", "Acme, \"Tools\"", "", "", "", "", "", "", "",
                                        "1", "503", "555-0100", "1", "", "", "1", "", "", "1", "", "",
                                        "1", "", "", "1", "", "", "1", "", "", "1", "", ""};
  const std::vector<std::string> cy = {"", "Cy", "", "", "", "", "", "", "", "", "",
                                       "1", "", "", "44", "20", "7946-0000", "1", "", "", "1", "", "",
                                       "1", "", "", "1", "", "", "1", "", "", "1", "", ""};
  std::vector<std::string> ann_written = ann;
  ann_written[3] = "Acme, \"\"Tools\"\"";
  EXPECT_EQ(Slurp("C:\\OUT\\BOOK.txt"), Line(ann_written) + Line(cy));
  EXPECT_EQ(PythonRows("C:\\OUT\\BOOK.txt"), Joined(ann) + Joined(cy));
}

// Column templates of every shape, filled row by row: the bytes of the file are pinned here, so
// that a faster export writes exactly what this one wrote.
TEST_F(ExportDialog, FilledTemplatesWriteTheseBytes) {
  AddPeople({{{4, "[Last Name]", "Kay", "[Company] & Co", {{0, "1", "", "", "Home", 0}}}}});
  Script script;
  script.on_message_box("", IDYES);
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\PINNED.txt");
    d.click(IDC_DELIM_50);
    d.click(IDC_WIZARD_NEXT);
    auto* dialog = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    CGrid& grid = dialog->m_wndViewer.m_grid;
    const char* titles[] = {"[Last Name], [First Name]", "Tel: +[Country Code 1] ([Area Code 1]) [Number 1]",
                            "[First Name][First Name]", "", "{x}[Company]]", "[Title", "plain text"};
    POSITION pos = grid.GetFirstColumnPosition();
    for (const char* title : titles) {
      ASSERT_TRUE(pos);
      grid.GetNextColumn(pos)->m_strTitle = title;
    }
    while (pos) grid.GetNextColumn(pos)->m_strTitle = "";  // 28 empty columns follow
    d.click(IDC_WIZARD_FINISH);
    EXPECT_EQ(d.result(), IDOK);
  });
  book_.ExportDelimitedFile(nullptr);
  std::string empties;
  for (int i = 0; i < 28; ++i) empties += ";\"\"";
  EXPECT_EQ(Slurp("C:\\OUT\\PINNED.txt"),
            "\"Lee, Ann\";\"Tel: +1 (503) 555-0100\";\"AnnAnn\";\"\";\"{x}Acme, \"\"Tools\"\"]\";\"[Title\";\"plain text\"" +
                empties + "\r\n\"Cy, \";\"Tel: +1 () \";\"\";\"\";\"{x}]\";\"[Title\";\"plain text\"" + empties +
                "\r\n\"Kay, [Last Name]\";\"Tel: +1 () \";\"[Last Name][Last Name]\";\"\";\"{x}[Company] & Co]\";"
                "\"[Title\";\"plain text\"" +
                empties + "\r\n");
}

// One delimiter choice at a time; Back shows step 0 again as it was left; the first line written.
TEST_F(ExportDialog, TheChosenDelimiterAndQualifierSurviveBackAndShapeTheLines) {
  struct Case {
    int check;              // clicked once; the comma's own check clears it
    const char* other;      // the other-delimiter text
    const char* qualifier;  // the combo entry
    const char* begins;     // the file's first bytes
  } cases[] = {
      {IDC_DELIM_TAB, "", "' (apostrophe)", "'Ann'\t'Lee'\t''\t'Acme, \"Tools\"'\t"},
      {IDC_DELIM_49, "", "{none}", "AnnLeeAcme, \"Tools\"1503555-01001"},
      {IDC_DELIM_OTHER, ";", "\" (double quote)", "\"Ann\";\"Lee\";\"\";\"Acme, \"\"Tools\"\"\";"},
  };
  for (const Case& c : cases) {
    std::vector<int> checked;
    std::string other, qualifier;
    Script script;
    script.on_message_box("", IDYES);
    script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
      d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\SHAPE.txt");
      d.click(c.check);
      if (*c.other) d.type(IDC_OTHER_DELIMITER, c.other);
      d.select(IDC_QUALIFIER, c.qualifier);
      d.click(IDC_WIZARD_NEXT);
      d.click(IDC_WIZARD_BACK);
      for (int id : {IDC_DELIM_49, IDC_DELIM_OTHER, IDC_DELIM_50, IDC_DELIM_51, IDC_DELIM_TAB})
        if (d.item(id).check_state() == BST_CHECKED) checked.push_back(id);
      other = d.item(IDC_OTHER_DELIMITER).text();
      qualifier = d.item(IDC_QUALIFIER).text();
      d.click(IDC_WIZARD_FINISH);
    });
    book_.ExportDelimitedFile(nullptr);
    EXPECT_EQ(checked, c.check == IDC_DELIM_49 ? std::vector<int>{} : std::vector<int>{c.check}) << c.qualifier;
    EXPECT_EQ(other, c.other);
    EXPECT_EQ(qualifier, c.qualifier);
    EXPECT_EQ(Slurp("C:\\OUT\\SHAPE.txt").rfind(c.begins, 0), 0u) << Slurp("C:\\OUT\\SHAPE.txt");
  }
}

TEST_F(ExportDialog, FileNamesAreCompletedOrRefusedWithTheirMessages) {
  char current[MAX_PATH] = "";
  ::GetCurrentDirectoryA(sizeof current, current);
  std::ofstream(qv::kernel::to_native("C:\\OUT\\OLD.txt"), std::ios::binary) << "old";
  ::CreateDirectoryA("C:\\OUT.D", nullptr);
  const std::string bare = std::string(current) + (std::string(current).back() == '\\' ? "" : "\\") + "BOOK.txt";
  struct Case {
    const char* typed;
    const char* message;  // empty: none
    const char* path;     // the file name after Next; empty: cleared
  } cases[] = {
      {"", "Please enter the name of the file to export to.", ""},
      {"C:\\NONE\\BOOK", "The folder C:\\NONE does not exist.", ""},
      {"C:\\OUT\\", "\"\" is not a file name.", ""},
      {"C:\\OUT\\OLD", "The file already exists. Do you want to replace it?", ""},
      {"C:BOOK", "", "C:\\BOOK.txt"},
      {"BOOK", "", bare.c_str()},  // in the current directory
      {"C:\\OUT.D\\BOOK", "", "C:\\OUT.D\\BOOK.txt"},  // a dot in the folder is no extension
      {"C:\\OUT\\BOOK.csv", "", "C:\\OUT\\BOOK.csv"},
      {"C:\\ROOT", "", "C:\\ROOT.txt"},  // the root of the drive
  };
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(p.buttons().size() > 1 ? IDNO : IDOK);
  });
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    auto* dialog = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    for (const Case& c : cases) {
      messages.clear();
      if (dialog->m_nStep == 1) d.click(IDC_WIZARD_BACK);
      d.type(IDC_EXPORT_FILE_NAME, c.typed);
      d.click(IDC_WIZARD_NEXT);
      if (*c.message) {
        ASSERT_FALSE(messages.empty()) << c.typed;
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(dialog->m_nStep, 0) << c.typed;
      } else {
        EXPECT_TRUE(messages.empty()) << c.typed;
        EXPECT_EQ(dialog->m_nStep, 1) << c.typed;
      }
      EXPECT_EQ(std::string(dialog->m_strFileName), c.path) << c.typed;
    }
  });
  book_.ExportDelimitedFile(nullptr);
  char after[MAX_PATH] = "";
  ::GetCurrentDirectoryA(sizeof after, after);
  EXPECT_STREQ(after, current);
  EXPECT_EQ(Slurp("C:\\OUT\\OLD.txt"), "old");
}

TEST_F(ExportDialog, ATableLockedElsewhereKeepsThePreviousFile) {
  std::ofstream(qv::kernel::to_native("C:\\OUT\\BOOK.txt"), std::ios::binary) << "previous";
  ADDRESS& other = *book_.GetAddressTable(Tables());
  bool ended = true;
  std::vector<std::string> messages;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(p.buttons().size() > 1 ? IDYES : IDOK);
  });
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\BOOK.txt");
    d.click(IDC_WIZARD_NEXT);
    ASSERT_EQ(other.data.lock_file(), 0);
    d.click(IDC_WIZARD_FINISH);
    other.data.unlock();
    ended = d.ended();
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_FALSE(ended);
  EXPECT_FALSE(TracesWith("Could not lock master m_recADDRESS in FillAddressList").empty());
  // Not in silence: the user is told why Finish did nothing.
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "The address book is in use by another program. Export again when it is free.");
  EXPECT_EQ(Slurp("C:\\OUT\\BOOK.txt"), "previous");
}

// A name that is taken by a folder: the replacement is confirmed, then the file cannot be
// created (31019), and the wizard stays open with the folder as it was.
TEST_F(ExportDialog, ANameTakenByAFolderCannotBeCreatedAndSaysSo) {
  ::CreateDirectoryA("C:\\OUT\\TAKEN.txt", nullptr);
  std::vector<std::string> messages;
  bool ended = true;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(p.buttons().size() > 1 ? IDYES : IDOK);
  });
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    Export(d, "C:\\OUT\\TAKEN.txt");
    ended = d.ended();
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_FALSE(ended);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "The file cannot be created.");
  EXPECT_TRUE(std::filesystem::is_directory(qv::kernel::to_native("C:\\OUT\\TAKEN.txt")));
}

// While this lives a file of this process cannot grow beyond `bytes`, as on a full disk: a write
// past it fails (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

// The disk takes the first bytes of the file and no more: "The file could not be written."
// (31020), the wizard stays open, the file that was there is kept and nothing is left beside it;
// Finish once the disk has room writes the file.
TEST_F(ExportDialog, AWriteThatFailsSaysSoKeepsThePreviousFileAndTheWizard) {
  std::ofstream(qv::kernel::to_native("C:\\OUT\\FULL.txt"), std::ios::binary) << "previous";
  std::vector<std::string> messages;
  bool ended_after_failure = true;
  std::string kept;
  INT_PTR result = 0;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(p.buttons().size() > 1 ? IDYES : IDOK);
  });
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\FULL.txt");
    d.click(IDC_WIZARD_NEXT);
    messages.clear();  // the question whether to replace the file
    {
      FileSizeLimit full(64);  // less than one line of the two persons
      d.click(IDC_WIZARD_FINISH);
    }
    ended_after_failure = d.ended();
    kept = Slurp("C:\\OUT\\FULL.txt");
    d.click(IDC_WIZARD_FINISH);
    result = d.result();
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{"The file could not be written."});
  EXPECT_FALSE(ended_after_failure);
  EXPECT_EQ(kept, "previous");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Slurp("C:\\OUT\\FULL.txt").rfind("\"Ann\",\"Lee\",", 0), 0u);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(qv::kernel::to_native("C:\\OUT")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"FULL.txt"});
}

// Browse offers a save dialog on the text files with the default extension, and the chosen path
// becomes the file name, checked at once (the replace question for a file that exists) and
// selected in the edit; choosing the same path again asks nothing, Cancel changes nothing.
TEST_F(ExportDialog, BrowseChoosesTheFileAndChecksItAtOnce) {
  std::ofstream(qv::kernel::to_native("C:\\OUT\\PICKED.txt"), std::ios::binary) << "old";
  std::vector<std::string> questions;
  struct Offer {  // what the file dialog was opened with
    bool save;
    DWORD flags;
    std::string extension, initial, filter;
  };
  std::vector<Offer> offers;
  std::string answer = "C:\\OUT\\PICKED.txt";
  Script script;
  script.on_message_box([&](Prompt& p) {
    questions.push_back(p.text());
    p.press(IDYES);
  });
  script.on_file_dialog([&](qv::user::automation::FileDialog& f) {
    const OPENFILENAMEA& r = f.record();
    std::string filter;
    for (const char* at = r.lpstrFilter; at && *at; at += std::strlen(at) + 1) filter += std::string(at) + "|";
    offers.push_back({f.save(), r.Flags, r.lpstrDefExt ? r.lpstrDefExt : "", r.lpstrFile ? r.lpstrFile : "", filter});
    if (answer.empty()) {
      f.cancel();
    } else {
      f.choose(answer);
    }
  });
  std::vector<std::string> edits;
  std::vector<DWORD> selections;
  std::vector<std::size_t> asked;
  bool finish_enabled = false;
  INT_PTR result = 0;
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    auto browse = [&] {
      d.click(IDC_BROWSE);
      edits.push_back(d.item(IDC_EXPORT_FILE_NAME).text());
      selections.push_back(static_cast<DWORD>(d.item(IDC_EXPORT_FILE_NAME).send(EM_GETSEL, 0, 0)));
      asked.push_back(questions.size());
    };
    browse();  // an existing file: the question
    finish_enabled = d.item(IDC_WIZARD_FINISH).enabled();
    browse();  // the same again: no question
    answer.clear();
    browse();  // Cancel
    d.click(IDC_WIZARD_FINISH);
    result = d.result();
  });
  book_.ExportDelimitedFile(nullptr);
  ASSERT_EQ(offers.size(), 3u);
  EXPECT_TRUE(offers[0].save);
  EXPECT_EQ(offers[0].flags & (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST), 0x804u);
  EXPECT_EQ(offers[0].flags & OFN_FILEMUSTEXIST, 0u);
  EXPECT_EQ(offers[0].extension, "txt");
  EXPECT_EQ(offers[0].initial, "*.txt");
  EXPECT_EQ(offers[0].filter, "Text files (*.txt)|*.txt|Comma separated files (*.csv)|*.csv|All files (*.*)|*.*|");
  const std::string picked = "C:\\OUT\\PICKED.txt";
  EXPECT_EQ(edits, (std::vector<std::string>{picked, picked, picked}));
  const DWORD whole = MAKELONG(0, picked.size());
  EXPECT_EQ(selections, (std::vector<DWORD>{whole, whole, whole}));
  EXPECT_EQ(asked, (std::vector<std::size_t>{1, 1, 1}));
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(questions[0], "The file already exists. Do you want to replace it?");
  EXPECT_TRUE(finish_enabled);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Slurp(picked).rfind("\"Ann\",\"Lee\",", 0), 0u);
}

// Step 1's template edit, field list and their label work only while a column is selected; a
// double click on a field appends its bracketed caption to the column's template and the page
// shows the column filled at once.
TEST_F(ExportDialog, AFieldDoubleClickedGoesIntoTheSelectedColumn) {
  std::vector<std::vector<bool>> enabled;
  std::string template_text, title, cell;
  Script script;
  script.on_message_box("", IDYES);
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\COLUMNS.txt");
    d.click(IDC_WIZARD_NEXT);
    auto* dialog = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    auto note = [&] {
      enabled.push_back({d.item(1131).enabled(), d.item(1129).enabled(), d.item(1132).enabled()});
    };
    note();
    CGrid& grid = dialog->m_wndViewer.m_grid;
    POSITION pos = grid.GetFirstColumnPosition();
    ASSERT_TRUE(pos);
    CColumn* column = grid.GetNextColumn(pos);
    ASSERT_TRUE(pos);
    column = grid.GetNextColumn(pos);  // the second column: the last name
    ASSERT_TRUE(ClickColumn(dialog->m_wndViewer, column));
    note();
    qv::user::automation::Window list = d.item(IDC_FIELD_LIST);
    list.send(LB_SETCURSEL, 0);  // the first name
    ::SendMessageA(d.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_FIELD_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list.hwnd()));
    template_text = d.item(IDC_TEMPLATE).text();
    // The column object may be made anew by the reload: look it up by its place.
    pos = grid.GetFirstColumnPosition();
    grid.GetNextColumn(pos);
    column = grid.GetNextColumn(pos);
    title = column->m_strTitle;
    if (CCell* c = column->CellAt(0)) cell = c->GetText();
    EXPECT_FALSE(ClickColumn(dialog->m_wndViewer, column));  // unselects
    note();
    d.click(IDC_WIZARD_FINISH);
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_EQ(enabled, (std::vector<std::vector<bool>>{{false, false, false}, {true, true, true}, {false, false, false}}));
  EXPECT_EQ(template_text, "[Last Name][First Name]");
  EXPECT_EQ(title, "[Last Name][First Name]");
  EXPECT_EQ(cell, "LeeAnn");
  EXPECT_EQ(Slurp("C:\\OUT\\COLUMNS.txt").rfind("\"Ann\",\"LeeAnn\",", 0), 0u);
}

// Each wizard's Help button opens its own topic (70 for the import, 71 for the export), and both
// offer the caption's "?" button.
TEST_F(ExportDialog, EachWizardsHelpButtonOpensItsTopic) {
  struct Case {
    int dialog;
    ULONG_PTR topic;
  } cases[] = {{IDD_IMPORT, 70}, {IDD_EXPORT, 71}};
  for (const Case& c : cases) {
    std::vector<qv::user::testing::HelpRequest> requests;
    DWORD ex_style = 0;
    Script script;
    script.on_dialog(c.dialog, [&](Dialog& d) {
      const std::size_t before = qv::user::testing::help_requests().size();
      d.click(57669);
      const auto all = qv::user::testing::help_requests();
      requests.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
      ex_style = static_cast<DWORD>(::GetWindowLongA(d.hwnd(), GWL_EXSTYLE));
    });
    if (c.dialog == IDD_IMPORT) {
      book_.ImportDelimitedFile(nullptr);
    } else {
      book_.ExportDelimitedFile(nullptr);
    }
    ASSERT_EQ(requests.size(), 1u) << c.dialog;
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT)) << c.dialog;
    EXPECT_EQ(requests[0].data, c.topic);
    EXPECT_TRUE(ex_style & WS_EX_CONTEXTHELP) << c.dialog;
  }
}

// Rows whose PERSON_ID is 0 or below are no persons and are not written.
TEST_F(ExportDialog, RowsWithoutAPersonIdAreNotWritten) {
  AddPeople({{{0, "Zero", "Row", "", {}}}, {{-4, "Minus", "Row", "", {}}}});
  Script script;
  script.on_message_box("", IDYES);
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) { Export(d, "C:\\OUT\\IDS.txt"); });
  book_.ExportDelimitedFile(nullptr);
  const std::string written = Slurp("C:\\OUT\\IDS.txt");
  EXPECT_EQ(written.rfind("\"Ann\",", 0), 0u) << written;
  EXPECT_EQ(written.find("Zero"), std::string::npos);
  EXPECT_EQ(written.find("Minus"), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);  // Ann and Cy
}

// Step 0's qualifier entries: on the first visit in the order {none}, apostrophe, double quote
// with the double quote chosen, once the step is shown again double quote, apostrophe, {none}.
// Enter in the file name checks the name without leaving the step, and Cancel writes nothing.
TEST_F(ExportDialog, StepZeroQualifiersEnterAndCancel) {
  std::vector<std::vector<std::string>> entries;
  std::vector<std::string> chosen, messages;
  std::vector<bool> finish;
  int step_after_enter = -1;
  INT_PTR result = 0;
  Script script;
  script.on_message_box([&](Prompt& p) {
    messages.push_back(p.text());
    p.press(IDOK);
  });
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    auto note = [&] {
      qv::user::automation::Window combo = d.item(IDC_QUALIFIER);
      std::vector<std::string> texts;
      for (LRESULT i = 0, n = combo.send(CB_GETCOUNT); i < n; ++i) {
        char text[64] = "";
        combo.send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.emplace_back(text);
      }
      entries.push_back(texts);
      chosen.push_back(combo.text());
    };
    note();
    d.type(IDC_EXPORT_FILE_NAME, "C:\\NONE\\BOOK");
    d.item(IDC_EXPORT_FILE_NAME).press(VK_RETURN);
    finish.push_back(d.item(IDC_WIZARD_FINISH).enabled());
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\CANCELLED");
    d.item(IDC_EXPORT_FILE_NAME).press(VK_RETURN);
    finish.push_back(d.item(IDC_WIZARD_FINISH).enabled());
    step_after_enter = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()))->m_nStep;
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_BACK);
    note();
    d.click(IDCANCEL);
    result = d.result();
  });
  book_.ExportDelimitedFile(nullptr);
  const std::vector<std::string> first = {"{none}", "' (apostrophe)", "\" (double quote)"};
  const std::vector<std::string> again = {"\" (double quote)", "' (apostrophe)", "{none}"};
  EXPECT_EQ(entries, (std::vector<std::vector<std::string>>{first, again}));
  EXPECT_EQ(chosen, (std::vector<std::string>{"\" (double quote)", "\" (double quote)"}));
  EXPECT_EQ(messages, std::vector<std::string>{"The folder C:\\NONE does not exist."});
  EXPECT_EQ(finish, (std::vector<bool>{false, true}));
  EXPECT_EQ(step_after_enter, 0);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(qv::kernel::to_native("C:\\OUT\\CANCELLED.txt")));
}

// Finish works in step 0 as well, and a grid whose columns were all deleted writes an empty file.
TEST_F(ExportDialog, FinishInStepZeroAndAGridWithoutColumns) {
  std::ofstream(qv::kernel::to_native("C:\\OUT\\NOCOLS.txt"), std::ios::binary) << "old";
  struct Case {
    const char* name;
    bool next;  // go to step 1 and delete every column first
  } cases[] = {{"C:\\OUT\\STEP0.txt", false}, {"C:\\OUT\\NOCOLS.txt", true}};
  std::vector<INT_PTR> results;
  for (const Case& c : cases) {
    Script script;
    script.on_message_box("", IDYES);
    script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
      d.type(IDC_EXPORT_FILE_NAME, c.name);
      if (c.next) {
        d.click(IDC_WIZARD_NEXT);
        CGrid& grid = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()))->m_wndViewer.m_grid;
        while (POSITION pos = grid.GetFirstColumnPosition()) grid.RemoveColumn(grid.GetNextColumn(pos));
      }
      d.click(IDC_WIZARD_FINISH);
      results.push_back(d.result());
    });
    book_.ExportDelimitedFile(nullptr);
  }
  EXPECT_EQ(results, (std::vector<INT_PTR>{IDOK, IDOK}));
  EXPECT_EQ(Slurp("C:\\OUT\\STEP0.txt").rfind("\"Ann\",\"Lee\",", 0), 0u);
  EXPECT_EQ(Slurp("C:\\OUT\\NOCOLS.txt"), "");
}

// Enter in step 1's template edit gives the selected column the typed template, though Finish is
// the default button there; back in step 0 Enter in the file name checks the name without leaving
// the step. Only Enter on the Finish button itself writes the file.
TEST_F(ExportDialog, EnterAppliesWhatWasTypedAndFinishesOnlyOnTheButton) {
  std::string title;
  std::vector<std::pair<int, bool>> after;  // the step and whether the wizard ended, after each Enter
  INT_PTR result = 0;
  Script script;
  script.on_message_box("", IDYES);
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\ENTER.txt");
    d.click(IDC_WIZARD_NEXT);
    auto* dialog = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    auto note = [&] { after.emplace_back(dialog->m_nStep, d.ended()); };
    CGrid& grid = dialog->m_wndViewer.m_grid;
    POSITION pos = grid.GetFirstColumnPosition();
    ASSERT_TRUE(pos);
    CColumn* first = grid.GetNextColumn(pos);
    ASSERT_TRUE(ClickColumn(dialog->m_wndViewer, first));
    d.type(IDC_TEMPLATE, "Name: [First Name]");
    d.item(IDC_TEMPLATE).press(VK_RETURN);
    note();
    if (d.ended()) return;
    pos = grid.GetFirstColumnPosition();
    title = grid.GetNextColumn(pos)->m_strTitle;
    d.click(IDC_WIZARD_BACK);
    PressEnter(d, IDC_EXPORT_FILE_NAME);
    note();
    if (d.ended()) return;
    PressEnter(d, IDC_WIZARD_FINISH);
    note();
    result = d.result();
  });
  book_.ExportDelimitedFile(nullptr);
  EXPECT_EQ(after, (std::vector<std::pair<int, bool>>{{1, false}, {0, false}, {0, true}}));
  EXPECT_EQ(title, "Name: [First Name]");
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(Slurp("C:\\OUT\\ENTER.txt").rfind("\"Name: Ann\",\"Lee\",", 0), 0u);
}

// Both wizards take one character as the other delimiter, on the step's first visit and after
// Back.
TEST_F(ExportDialog, TheOtherDelimiterTakesOneCharacterInBothWizards) {
  std::ofstream(qv::kernel::to_native("C:\\OUT\\ONE.txt"), std::ios::binary) << "a,b\r\n";
  std::vector<std::string> typed;
  auto type_two = [&](Dialog& d) {
    d.type(IDC_OTHER_DELIMITER, "|;");
    typed.push_back(d.item(IDC_OTHER_DELIMITER).text());
  };
  {
    Script script;
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      d.type(IDC_IMPORT_FILE_NAME, "C:\\OUT\\ONE.txt");
      d.click(IDC_WIZARD_NEXT);
      type_two(d);
      d.click(IDC_WIZARD_NEXT);
      d.click(IDC_WIZARD_BACK);
      type_two(d);
    });
    book_.ImportDelimitedFile(nullptr);
  }
  {
    Script script;
    script.on_message_box("", IDYES);
    script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
      type_two(d);
      d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\ONE.txt");
      d.click(IDC_WIZARD_NEXT);
      d.click(IDC_WIZARD_BACK);
      type_two(d);
    });
    book_.ExportDelimitedFile(nullptr);
  }
  EXPECT_EQ(typed, (std::vector<std::string>{"|", "|", "|", "|"}));
}

TEST_F(ExportDialog, ImportThenExportGivesBackTheFile) {
  std::string target;
  std::vector<std::string> titles;
  Script script;
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) { Export(d, target); });
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    auto* dialog = static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    d.type(IDC_IMPORT_FILE_NAME, "C:\\OUT\\FIRST.txt");
    d.click(IDC_WIZARD_NEXT);
    d.check(IDC_DELIM_49, true);
    d.click(IDC_WIZARD_NEXT);
    std::size_t i = 0;
    CGrid& grid = dialog->m_wndViewer.m_grid;
    for (POSITION pos = grid.GetFirstColumnPosition(); pos && i < titles.size(); ++i)
      grid.GetNextColumn(pos)->m_strTitle = titles[i].c_str();
    EXPECT_EQ(i, titles.size());
    d.click(IDC_WIZARD_FINISH);
  });
  target = "C:\\OUT\\FIRST.txt";
  book_.ExportDelimitedFile(nullptr);
  const std::string first = Slurp(target);
  ASSERT_FALSE(first.empty());

  // The book emptied, then the file imported with the export's column templates.
  EmptyAddressTable();
  ADDRESS& t = *book_.GetAddressTable(Tables());
  CPtrList labels;
  AppendFieldLabels(labels, t, TRUE, FALSE);
  for (POSITION pos = labels.GetHeadPosition(); pos;)
    titles.push_back(std::string(static_cast<CFieldLabel*>(labels.GetNext(pos))->m_strCaption));
  DeleteFieldLabels(labels);
  book_.ImportDelimitedFile(nullptr);
  target = "C:\\OUT\\SECOND.txt";
  book_.ExportDelimitedFile(nullptr);
  EXPECT_EQ(Slurp(target), first);
}

// Notes of several lines, with quotes and delimiters, go out in a column of their own and come
// back whole through the import; Python's csv module reads the same notes from the file.
TEST_F(ExportDialog, NotesWithLineBreaksQuotesAndDelimitersComeBackWhole) {
  const std::vector<std::string> notes = {"Line one\r\nLine two, with \"quotes\"; and , delimiters",
                                          "\"Quoted\" start\r\n\r\nafter an empty line,", "one line"};
  ADDRESS& t = *book_.GetAddressTable(Tables());
  EmptyAddressTable();
  for (size_t i = 0; i < notes.size(); ++i) {
    Person p;
    p.id = static_cast<int>(10 + i);
    p.first = "N" + std::to_string(i);
    p.notes = notes[i];
    AddPeople({{p}});
  }
  std::vector<std::string> titles;
  Script script;
  script.on_message_box("", IDYES);
  script.on_dialog(IDD_EXPORT, [&](Dialog& d) {
    d.type(IDC_EXPORT_FILE_NAME, "C:\\OUT\\NOTES.txt");
    d.click(IDC_WIZARD_NEXT);
    auto* dialog = static_cast<CExportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    CGrid& grid = dialog->m_wndViewer.m_grid;
    const int before = grid.m_columns.GetCount();
    ::SendMessageA(dialog->m_wndViewer.m_hWnd, WM_KEYDOWN, VK_INSERT, 0);
    ASSERT_EQ(grid.m_columns.GetCount(), before + 1);
    for (POSITION pos = grid.GetFirstColumnPosition(); pos;) {
      CColumn* column = grid.GetNextColumn(pos);
      if (column->m_strTitle.IsEmpty()) column->m_strTitle = "[Notes]";
      titles.emplace_back(column->m_strTitle);
    }
    d.click(IDC_WIZARD_FINISH);
    EXPECT_EQ(d.result(), IDOK);
  });
  book_.ExportDelimitedFile(nullptr);
  const auto at = std::find(titles.begin(), titles.end(), "[Notes]");
  ASSERT_NE(at, titles.end());
  const size_t notes_column = static_cast<size_t>(at - titles.begin());

  // Python reads each person's notes from the file.
  const std::string command = "python3 -c \"import csv,sys,json\nprint(json.dumps([r[" + std::to_string(notes_column) +
                              "] for r in csv.reader(open(sys.argv[1], newline=''))]))\" '" +
                              qv::kernel::to_native("C:\\OUT\\NOTES.txt").string() + "'";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  EXPECT_EQ(out,
            "[\"Line one\\r\\nLine two, with \\\"quotes\\\"; and , delimiters\", "
            "\"\\\"Quoted\\\" start\\r\\n\\r\\nafter an empty line,\", \"one line\"]\n");

  // Back through the import, each column with the template it was written with.
  EmptyAddressTable();
  script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
    auto* dialog = static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
    d.type(IDC_IMPORT_FILE_NAME, "C:\\OUT\\NOTES.txt");
    d.click(IDC_WIZARD_NEXT);
    d.click(IDC_WIZARD_NEXT);
    size_t i = 0;
    for (POSITION pos = dialog->m_wndViewer.m_grid.GetFirstColumnPosition(); pos && i < titles.size(); ++i)
      dialog->m_wndViewer.m_grid.GetNextColumn(pos)->m_strTitle = titles[i].c_str();
    EXPECT_EQ(i, titles.size());
    d.click(IDC_WIZARD_FINISH);
    EXPECT_EQ(d.result(), IDOK);
  });
  book_.ImportDelimitedFile(nullptr);
  std::vector<std::string> back;
  for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1))
    if (!t.data.deleted()) back.push_back(t.FIRST_NAME.text() + ":" + t.NOTES.memo());
  EXPECT_EQ(back, (std::vector<std::string>{"N0:" + notes[0], "N1:" + notes[1], "N2:" + notes[2]}));
}

// The fields of the wizards in their order for each switch of the name order (40091), the address
// order (40094) and the sort text (40082); captions bracketed for the export, bare for the import,
// which adds the notes.
TEST_F(ExportDialog, FieldLabelsFollowTheNameAddressAndSortSwitches) {
  ADDRESS& t = *book_.GetAddressTable(Tables());
  using F = qv::xbase::Field ADDRESS::*;
  const std::vector<std::pair<F, UINT>> name = {{&ADDRESS::FIRST_NAME, 40046}, {&ADDRESS::LAST_NAME, 40047}};
  const std::vector<std::pair<F, UINT>> name_a = {{&ADDRESS::LAST_NAME, 40047}, {&ADDRESS::FIRST_NAME, 40046}};
  const std::vector<std::pair<F, UINT>> address = {{&ADDRESS::ADDR1, 40050}, {&ADDRESS::ADDR2, 40051},
                                                   {&ADDRESS::CITY, 40052},  {&ADDRESS::STATE, 40053},
                                                   {&ADDRESS::ZIP, 40054},   {&ADDRESS::COUNTRY, 40055}};
  const std::vector<std::pair<F, UINT>> address_b = {{&ADDRESS::COUNTRY, 40055}, {&ADDRESS::ZIP, 40054},
                                                     {&ADDRESS::STATE, 40053},   {&ADDRESS::CITY, 40052},
                                                     {&ADDRESS::ADDR1, 40050},   {&ADDRESS::ADDR2, 40051}};
  struct Case {
    const char *a, *b, *c;
  } cases[] = {{"0", "0", "0"}, {"1", "0", "0"}, {"0", "1", "0"}, {"0", "0", "1"}, {"1", "1", "1"}};
  for (const Case& c : cases) {
    std::vector<std::pair<UINT, const char*>> strings = {{40091, c.a}, {40094, c.b}, {40082, c.c}};
    qv::contactbook::ResetFeatureCache();
    TestStrings resources(strings);

    std::vector<std::pair<qv::xbase::Field*, UINT>> expected;
    auto add = [&](const std::vector<std::pair<F, UINT>>& part) {
      for (auto& [field, id] : part) expected.emplace_back(&(t.*field), id);
    };
    add(*c.a == '1' ? name_a : name);
    if (*c.c == '1') add({{&ADDRESS::SORT, 40081}});
    add({{&ADDRESS::COMPANY, 40049}, {&ADDRESS::TITLE, 40048}});
    add(*c.b == '1' ? address_b : address);
    for (int slot = 0; slot < 8; ++slot)
      expected.insert(expected.end(), {{&t.NumCtry(slot), 40056u + 3 * slot},
                                       {&t.NumArea(slot), 40057u + 3 * slot},
                                       {&t.Num(slot), 40058u + 3 * slot}});

    for (BOOL import : {FALSE, TRUE}) {
      CPtrList labels;
      AppendFieldLabels(labels, t, !import, import);
      std::vector<qv::xbase::Field*> got, want;
      for (POSITION pos = labels.GetHeadPosition(); pos;) {
        auto* label = static_cast<CFieldLabel*>(labels.GetNext(pos));
        got.push_back(label->m_pField);
        const std::string caption(label->m_strCaption);
        EXPECT_EQ(!caption.empty() && caption.front() == '[' && caption.back() == ']', !import) << caption;
      }
      DeleteFieldLabels(labels);
      for (auto& [field, id] : expected) want.push_back(field);
      if (import) want.push_back(&t.NOTES);
      EXPECT_EQ(got, want) << c.a << c.b << c.c << (import ? " import" : " export");
    }
  }
  qv::contactbook::ResetFeatureCache();
}

}  // namespace
}  // namespace contactbook::test

// The export wizard on a filled table: the file name's checks, the written lines as bytes and as
// Python's csv module reads them, a failed run that keeps the previous file, and a round trip
// through the import.
#include "export_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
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
#include "kernel/files.h"
#include "kernel/paths.h"
#include "service_fixture.h"
#include "user/automation.h"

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
  Script script;
  script.on_message_box("", IDYES);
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
  EXPECT_EQ(Slurp("C:\\OUT\\BOOK.txt"), "previous");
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
  ADDRESS& t = *book_.GetAddressTable(Tables());
  for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) t.data.mark_deleted();
  t.data.flush();
  t.data.unlock();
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

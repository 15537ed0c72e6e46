// Export of the call list: the dialog's file name, delimiter and qualifier choices, and the file
// as a delimited-text reader (Python's csv module) reads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/files.h"
#include "kernel/testing.h"
#include "log_fixture.h"
#include "user/automation.h"
#include "user/commdlg.h"
#include "user/controls.h"
#include "user/dialogs.h"

namespace phonelog_test {
namespace {

namespace automation = qv::user::automation;
namespace res = qv::resources;

// Exports a log of two known calls through a scripted export dialog and checks the file's
// contents, the messages shown and the return value. The fixture sets up strings and templates,
// makes the log and adds the calls. A test then registers handlers on an automation script and
// calls Export, which runs them to fill in, accept or cancel dialog 127, so the script and the
// locals they capture by reference must outlive that call. The file is read back as raw bytes or
// as rows parsed by Python.
tagCLOGINFO Call(const char* name, const char* number, const char* location, DWORD result, LONG seconds) {
  tagCLOGINFO call = SampleCall(name);
  // Clearing the whole field supplies the terminator as well: strncpy stops at size - 1 and adds
  // no zero after a text that fills that space.
  std::memset(call.TextA, 0, sizeof call.TextA);
  std::strncpy(call.TextA, number, sizeof call.TextA - 1);
  std::memset(call.TextC, 0, sizeof call.TextC);
  std::strncpy(call.TextC, location, sizeof call.TextC - 1);
  call.Result = result;
  call.Duration = seconds;
  return call;
}

// The rows Python's csv module reads from the file with the delimiter and the quote character
// ("" for none), one field per line of output, rows ending in a line "--".
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& file, const std::string& delimiter,
                                              const std::string& quote) {
  const std::filesystem::path script = file.parent_path() / "read_csv.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before popen starts Python. Opening the export with newline='' leaves the CR LF row
  // ends to the csv reader.
  std::ofstream(script) << "import csv, sys\n"
                           "quote = sys.argv[3]\n"
                           "kw = dict(quotechar=quote) if quote else dict(quoting=csv.QUOTE_NONE)\n"
                           "with open(sys.argv[1], newline='', encoding='cp1252') as f:\n"
                           "    for row in csv.reader(f, delimiter=sys.argv[2], **kw):\n"
                           "        for field in row: print(field)\n"
                           "        print('--')\n";
  // Each argument stands in single quotes for the shell, so ; | # and a tab pass through
  // literally. A single quote cannot stand inside such quotes: '\'' closes them, adds an escaped
  // quote and opens them again. An empty quote still arrives as an empty third argument, which the
  // script turns into QUOTE_NONE.
  const std::string command = "python3 '" + script.string() + "' '" + file.string() + "' '" + delimiter + "' '" +
                              (quote == "'" ? "'\\''" : quote) + "'";
  // The last row is the one being filled: a line "--" opens the next, so the end of the output
  // leaves one empty row too many. Two calls give three rows here, and the final pop_back leaves
  // two; no output at all leaves none.
  std::vector<std::vector<std::string>> rows(1);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string field(line);
    if (!field.empty() && field.back() == '\n') field.pop_back();
    if (field == "--") rows.emplace_back();
    else rows.back().push_back(field);
  }
  ::pclose(pipe);
  rows.pop_back();
  return rows;
}

// Binary mode keeps CR LF as two characters, which the byte comparisons count on. A file that
// cannot be opened also gives an empty string.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ExportTest : public CallLogTest {
 protected:
  // Strings and templates come before MakeLog, the order the Browse test repeats when it swaps the
  // strings.
  ExportTest() {
    add_resources_ = AddExportTemplates;
    SetStrings({{11064, u"txt"}, {11066, u"'"}, {11067, u"\""}, {11068, u"(none)"}, {11072, u",;"},
                {11073, u";"}, {1659, u" "}, {11070, u"Replace the file?"}, {11021, u"Call log"},
                {11069, u"There is no folder %s."}, {11071, u"\"%s\" names no file."},
                {11075, u"The file cannot be made."}, {11076, u"The file cannot be written."}});
    log_ = MakeLog();
    // The name holds a comma and quotes, so with a comma as delimiter it reads back in one piece
    // only through the qualifier. The second call's 3725 seconds are 1 hour, 2 minutes and 5
    // seconds, read back as 01:02:05, and the results 0 and 2 come out as Answered and Busy.
    tagCLOGINFO first = Call("Ann, \"the\" Boss", "555-0100", "Home", 0, 65);
    tagCLOGINFO second = Call("Bob", "555-0199", "Office", 2, 3725);
    log_->Update(&first, nullptr);
    log_->Update(&second, nullptr);
  }
  // The export's file name for the dialog, in the data directory.
  std::string WindowsPath(const char* name) const { return std::string("C:\\DATA\\") + name; }

  std::unique_ptr<CCallLog> log_;
};

TEST_F(ExportTest, DelimiterAndQualifierChoicesReadBackAsTheColumnsTexts) {
  struct Case {
    int check;              // the delimiter check clicked, 0 for the default (1112)
    const char* other;      // the other delimiter's text
    const char* qualifier;  // the qualifier entry chosen, nullptr for the default
    std::string delimiter, quote;
  };
  const Case cases[] = {
      {0, "", nullptr, ",", "\""},    // the first character of string 11072, string 11067
      {1110, "", "'", ";", "'"},
      {1109, "", "(none)", " ", ""},
      {1108, "", "\"", "\t", "\""},
      {1111, "|", "\"", "|", "\""},
      {1111, "#;", "\"", "#", "\""},  // the other delimiter's edit takes one character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delimiter);
    // Each case starts without the file: one left by the case before would bring up the replace
    // question, which this script gives no answer to, and could pass for the new export.
    std::filesystem::remove(DataFile("CALLS.TXT"));
    automation::Script script;
    script.on_dialog(127, [&](automation::Dialog& d) {
      d.type(1130, WindowsPath("CALLS.TXT"));
      // Case 0 clicks nothing, since a click on the check that is already on would turn it off.
      if (c.check) d.click(c.check);
      if (c.check == 1111) d.type(1121, c.other);
      if (c.qualifier) d.select(1113, c.qualifier);
      d.click(1105);
    });
    ASSERT_EQ(log_->Export(nullptr), 1);
    if (c.quote.empty() && c.delimiter == " ") {
      // Bare fields separated by blanks: a text holding blanks splits, so compare the bytes.
      const std::string text = FileText(DataFile("CALLS.TXT"));
      // Four empty fields, each followed by its one-blank delimiter, make four blanks before the
      // name.
      EXPECT_EQ(text.substr(0, 4), "    ");
      EXPECT_NE(text.find("Ann, \"the\" Boss 555-0100 "), std::string::npos);
      EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
      continue;
    }
    const auto rows = ReadCsv(DataFile("CALLS.TXT"), c.delimiter, c.quote);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) ASSERT_EQ(row.size(), 11u);
    EXPECT_EQ(rows[0][0] + rows[0][1] + rows[0][2] + rows[0][3], "");
    EXPECT_EQ(rows[1][4], "Bob");
    EXPECT_EQ(rows[1][5], "555-0199");
    EXPECT_EQ(rows[1][7], "01:02:05");
    EXPECT_EQ(rows[1][8], "Busy");
    EXPECT_EQ(rows[1][9], "Office");
    EXPECT_EQ(rows[0][8], "Answered");
    EXPECT_EQ(rows[0][4], "Ann, \"the\" Boss");  // delimiter and quotes inside the name read back
  }
}

TEST_F(ExportTest, EachDelimiterClickInvertsItAndTurnsTheOthersOff) {
  const int checks[] = {1112, 1111, 1110, 1109, 1108};
  std::vector<std::vector<int>> states;  // the checked ones after each click
  automation::Script script;
  script.on_dialog(127, [&](automation::Dialog& d) {
    auto checked = [&] {
      std::vector<int> on;
      for (int id : checks)
        if (d.item(id).send(BM_GETCHECK) == BST_CHECKED) on.push_back(id);
      return on;
    };
    states.push_back(checked());  // as it opens
    // From the opening {1112}, a click on 1110 leaves {1110}, one on 1108 leaves {1108}, the same
    // again leaves none, and 1112 leaves {1112}.
    for (int id : {1110, 1108, 1108, 1112}) {
      d.click(id);
      states.push_back(checked());
    }
    // The first of these clicks turns 1112 off and 1108 on, the second turns 1108 off again.
    d.click(1108);
    d.click(1108);  // none is on: the fields follow each other
    states.push_back(checked());
    d.type(1130, WindowsPath("CALLS.TXT"));
    d.click(1105);
  });
  ASSERT_EQ(log_->Export(nullptr), 1);
  const std::vector<std::vector<int>> expected = {{1112}, {1110}, {1108}, {}, {1112}, {}};
  EXPECT_EQ(states, expected);
  const std::string text = FileText(DataFile("CALLS.TXT"));
  // Eight quotes are the four empty fields and the ninth opens the name, so its A is the tenth
  // character.
  EXPECT_EQ(text.substr(0, 10), "\"\"\"\"\"\"\"\"\"A");  // four empty qualified fields, then the name
  EXPECT_EQ(text.find(','), text.find("Ann, ") + 3);     // the comma inside the name only
}

TEST_F(ExportTest, TheDialogOpensOnItsOnlyPageWithTheQualifiersInOrderAndControl1120Enabled) {
  std::vector<std::string> entries;
  std::string selected;
  // Each starts as the opposite of what is expected, so a handler that never ran could not pass.
  bool back = true, next = true, enabled = false;
  automation::Script script;
  script.on_dialog(127, [&](automation::Dialog& d) {
    automation::Window box = d.item(1113);
    for (LRESULT n = 0; n < box.send(CB_GETCOUNT); ++n) {
      char text[64] = "";
      box.send(CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
      entries.emplace_back(text);
    }
    selected = box.text();
    back = d.item(1360).enabled();
    next = d.item(1104).enabled();
    enabled = d.item(1120).enabled();  // disabled in the template
    d.click(IDCANCEL);
  });
  ASSERT_EQ(log_->Export(nullptr), 1);
  // Strings 11068, 11066 and 11067, the last one chosen.
  EXPECT_EQ(entries, (std::vector<std::string>{"(none)", "'", "\""}));
  EXPECT_EQ(selected, "\"");
  EXPECT_FALSE(back);
  EXPECT_FALSE(next);
  EXPECT_TRUE(enabled);
}

TEST_F(ExportTest, BrowseOffersTheSaveDialogWithTheLibrarysNameExtensionAndFilter) {
  log_.reset();  // one log at a time: a log's end forgets the resource library
  SetStrings({{11064, u"txt"}, {11065, u"calls.txt"}, {11074, u"Text files (*.txt)|*.txt|All files (*.*)|*.*||"},
              {11066, u"'"}, {11067, u"\""}, {11068, u"(none)"}, {11072, u","}, {11070, u"Replace the file?"},
              {11021, u"Call log"}});
  log_ = MakeLog();
  std::filesystem::create_directories(DataFile("OUT"));
  // A copy of the dialog's record, pointers included. The texts they lead to are copied inside the
  // handler; after Export only Flags is read from it.
  OPENFILENAMEA asked{};
  std::string filter, initial, extension, shown;
  automation::Script script;
  script.on_file_dialog([&](automation::FileDialog& f) {
    asked = f.record();
    extension = asked.lpstrDefExt ? asked.lpstrDefExt : "";
    initial = asked.lpstrFile ? asked.lpstrFile : "";
    // The filter is a run of zero-terminated strings closed by an empty one. A bar after each
    // brings back the form of string 11074, with a single closing bar.
    for (const char* p = asked.lpstrFilter; p && *p; p += std::strlen(p) + 1) filter += std::string(p) + "|";
    EXPECT_TRUE(f.save());
    f.choose("C:\\DATA\\out\\chosen");
  });
  script.on_dialog(127, [&](automation::Dialog& d) {
    d.click(1116);
    shown = d.item(1130).text();
    d.click(IDCANCEL);
  });
  ASSERT_EQ(log_->Export(nullptr), 1);
  EXPECT_EQ(script.count(automation::Kind::SaveFile), 1u);
  EXPECT_EQ(extension, "txt");
  EXPECT_EQ(initial, "calls.txt");
  EXPECT_EQ(filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*|");
  EXPECT_EQ(asked.Flags & (OFN_HIDEREADONLY | OFN_PATHMUSTEXIST), static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST));
  // The chosen name, with the dialog's extension, in the case it was given (as a typed one keeps).
  EXPECT_EQ(shown, "C:\\DATA\\out\\chosen.txt");

  // Without the initial name the library gives, Browse opens nothing.
  log_.reset();
  SetStrings({{11064, u"txt"}, {11065, u""}, {11074, u"Text files (*.txt)|*.txt||"}});
  log_ = MakeLog();
  automation::Script second;
  second.on_dialog(127, [&](automation::Dialog& d) {
    d.click(1116);
    d.click(IDCANCEL);
  });
  ASSERT_EQ(log_->Export(nullptr), 1);
  EXPECT_EQ(second.count(automation::Kind::SaveFile), 0u);
}

TEST_F(ExportTest, QualifierWrapsEveryFieldAndIsDoubledInsideTexts) {
  automation::Script script;
  script.on_dialog(127, [&](automation::Dialog& d) {
    d.type(1130, WindowsPath("calls.txt"));
    d.click(1105);
  });
  ASSERT_EQ(log_->Export(nullptr), 1);
  const std::string text = FileText(DataFile("calls.txt"));
  // Eleven qualified fields, the first four empty; the quotes inside the name doubled.
  const std::string start = "\"\",\"\",\"\",\"\",\"Ann, \"\"the\"\" Boss\",\"555-0100\",";
  EXPECT_EQ(text.substr(0, start.size()), start);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_EQ(text.substr(text.size() - 4), "\"\"\r\n");  // empty comments, then CR LF
}

TEST_F(ExportTest, FileNameIsCompletedInTheCaseTyped) {
  // The current directory belongs to the whole process, so it is saved here and put back after the
  // export. The export is checked with EXPECT, which does not leave the test, so a failure still
  // reaches the restoring call.
  char current[MAX_PATH] = "";
  ::GetCurrentDirectoryA(sizeof current, current);
  ASSERT_TRUE(::SetCurrentDirectoryA("C:\\DATA"));
  automation::Script script;
  std::string shown;
  script.on_dialog(127, [&](automation::Dialog& d) {
    d.type(1130, "calls");
    d.press(VK_RETURN);
    shown = d.item(1130).text();
  });
  EXPECT_EQ(log_->Export(nullptr), 1);
  ::SetCurrentDirectoryA(current);
  EXPECT_EQ(shown, "C:\\DATA\\calls.txt");
  EXPECT_TRUE(std::filesystem::exists(DataFile("calls.txt")));
}

TEST_F(ExportTest, NamesThatNameNoFileKeepTheDialogOpen) {
  struct Case {
    std::string name, message;
  };
  // The first name ends in a backslash, so the part put into string 11071 is empty and the message
  // shows a bare pair of quotes. The second names a folder that does not exist, and string 11069
  // gets that folder without the file name.
  const Case cases[] = {{"C:\\DATA\\", "\"\" names no file."},
                        {"C:\\NOWHERE\\calls.txt", "There is no folder C:\\NOWHERE."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    automation::Script script;
    std::vector<std::string> messages;
    bool open_after = false;
    script.on_message_box([&](automation::Prompt& p) {
      messages.push_back(p.text());
      p.press(IDOK);
    });
    script.on_dialog(127, [&](automation::Dialog& d) {
      d.type(1130, c.name);
      d.click(1105);
      // Asked before the cancel, which ends the dialog in any case. The message box has been
      // answered by then, inside the click.
      open_after = !d.ended();
      d.click(IDCANCEL);
    });
    EXPECT_EQ(log_->Export(nullptr), 1);
    EXPECT_TRUE(open_after);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
  }
}

TEST_F(ExportTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
  std::ofstream(DataFile("CALLS.TXT"), std::ios::binary) << "earlier export\r\n";
  // No has to come first: it must find the earlier bytes untouched, and Yes then replaces that
  // same file.
  for (int answer : {IDNO, IDYES}) {
    automation::Script script;
    script.on_message_box("Replace the file?", answer);
    script.on_dialog(127, [&](automation::Dialog& d) {
      d.type(1130, WindowsPath("CALLS.TXT"));
      d.click(1105);
      if (!d.ended()) d.click(IDCANCEL);
    });
    EXPECT_EQ(log_->Export(nullptr), 1);
    EXPECT_EQ(script.count(automation::Kind::Message), 1u);
    const std::string text = FileText(DataFile("CALLS.TXT"));
    if (answer == IDNO) { EXPECT_EQ(text, "earlier export\r\n"); }
    else EXPECT_NE(text.find("555-0199"), std::string::npos);
  }
}

TEST_F(ExportTest, AFileThatCannotBeMadeOrWrittenIsReportedAndExportAnswersZero) {
  struct Case {
    bool folder_before;  // a folder stands where the file should go before the export...
    bool folder_while;   // ...or comes there while the file is written
    const char* message;
  } cases[] = {{true, false, "The file cannot be made."}, {false, true, "The file cannot be written."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::filesystem::path target = DataFile("CALLS.TXT");
    std::filesystem::remove_all(target);
    if (c.folder_before) std::filesystem::create_directories(target);
    automation::Script script;
    std::vector<std::string> messages;
    UINT icon = 0;
    script.on_message_box([&](automation::Prompt& p) {
      messages.push_back(p.text());
      icon = p.type() & MB_ICONMASK;
      p.press(IDOK);
    });
    script.on_dialog(127, [&](automation::Dialog& d) {
      d.type(1130, WindowsPath("CALLS.TXT"));
      // The folder appears at the step created, when the making has already succeeded, so the
      // failure falls in the writing and brings the other message.
      if (c.folder_while)
        qv::kernel::testing::set_replace_step_hook([&](qv::kernel::testing::ReplaceStep step) {
          if (step == qv::kernel::testing::ReplaceStep::created) std::filesystem::create_directories(target);
        });
      d.click(1105);
    });
    // A failed write answers 0, where a cancelled dialog answers 1.
    EXPECT_EQ(log_->Export(nullptr), 0);
    // The hook refers to target, a local of this round, so it has to go before the round ends.
    // EXPECT above keeps a wrong result from skipping this.
    qv::kernel::testing::set_replace_step_hook({});
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    EXPECT_EQ(icon, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(std::filesystem::is_directory(target));
  }
}

TEST_F(ExportTest, AnEmptyLogWritesAnEmptyFileAndCancelWritesNothing) {
  {
    // This script ends with the block, before the second one registers its own handler for dialog
    // 127. Its handler types a name and returns without clicking 1105, so nothing is written.
    automation::Script script;
    script.on_dialog(127, [&](automation::Dialog& d) { d.type(1130, WindowsPath("CALLS.TXT")); });
    EXPECT_EQ(log_->Export(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(DataFile("CALLS.TXT")));
  }
  log_->Clear();
  automation::Script script;
  script.on_dialog(127, [&](automation::Dialog& d) {
    d.type(1130, WindowsPath("CALLS.TXT"));
    d.click(1105);
  });
  EXPECT_EQ(log_->Export(nullptr), 1);
  EXPECT_EQ(FileText(DataFile("CALLS.TXT")), "");
}

}  // namespace
}  // namespace phonelog_test

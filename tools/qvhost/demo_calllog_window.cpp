// The call log window's road: the log window opened with View, its rows read back as the user
// sees them, its picture, the list printed on the default printer, exported to a delimited text
// file, and the window closed again.
#include <fstream>
#include <optional>
#include <string>

#include "phonelog/phonelog.h"
#include "resources/module_format.h"
#include "road.h"
#include "gdi/testing.h"
#include "root_lock.h"
#include "user/automation.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace qvhost {
namespace {

constexpr int kListId = 500;
constexpr int kColumns = 11;
constexpr UINT kPrintCommand = 11048;
constexpr UINT kExportCommand = 40209;
constexpr UINT kPropertiesCommand = 11049;
constexpr int kExportDialog = 127, kExportFileName = 1130, kExportFinish = 1105;

// The texts of one row, column by column, as the list asks its window for them.
std::string RowText(HWND list, int row) {
  std::string text;
  for (int column = 4; column < kColumns; ++column) {
    char cell[256] = {};
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = cell;
    item.cchTextMax = sizeof cell;
    ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    if (column > 4) text += " | ";
    text += cell;
  }
  return text;
}

// The window's Print command with the print dialog answered OK; the job ends inside the command.
void PrintList(Road& road, HWND frame) {
  std::optional<qv::gdi::testing::PrintedJob> job;
  qv::gdi::testing::set_job_observer([&](const qv::gdi::testing::PrintedJob& done) {
    if (!job) job = done;
  });
  {
    qv::user::automation::Script script;
    script.on_print_dialog([](qv::user::automation::PrintDialog& p) { p.ok(); });
    ::SendMessageA(frame, WM_COMMAND, kPrintCommand, 0);
  }
  qv::gdi::testing::set_job_observer({});
  if (!road.check(job.has_value() && !job->aborted && !job->file.empty(), "print the call list")) return;
  road.step("call list printed on \"%s\": %s, %d page(s)", job->printer.c_str(), job->file.string().c_str(),
            job->pages);
  road.file("printed call list", job->file.string());
}

// The first call's property sheet, its pages as tabs; closed with Cancel.
void ShowProperties(Road& road, HWND frame) {
  bool shown = false;
  {
    qv::user::automation::Script script;
    script.on_any_dialog([&](qv::user::automation::Dialog& d) {
      shown = true;
      road.picture(d.hwnd(), "call-properties");
      d.click(IDCANCEL);
    });
    ::SendMessageA(frame, WM_COMMAND, kPropertiesCommand, 0);
  }
  road.check(shown, "show the first call's property sheet");
}

// The window's Export command: the file named in the export dialog, the defaults kept (comma,
// double quotes); a file from an earlier run is replaced.
void ExportList(Road& road, HWND frame) {
  const std::string file = std::string(kInstallDir) + "\\CALLS.TXT";
  bool finished = false;
  {
    qv::user::automation::Script script;
    script.on_message_box("", IDYES);
    script.on_dialog(kExportDialog, [&](qv::user::automation::Dialog& d) {
      d.type(kExportFileName, file);
      road.picture(d.hwnd(), "export");
      d.click(kExportFinish);
      finished = d.ended();
    });
    ::SendMessageA(frame, WM_COMMAND, kExportCommand, 0);
  }
  std::ifstream in(native(file), std::ios::binary);
  std::string first;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines)
    if (lines == 0) first = line.substr(0, line.find('\r'));
  if (!road.check(finished && in.eof() && lines > 0, "export the call list to " + native(file))) return;
  road.step("call list exported, %d line(s); the first: %s", lines, first.c_str());
  road.file("exported call list (comma-delimited, double-quoted)", native(file));
}

}  // namespace

bool demo_calllog_window(Road& road) {
  road.section("phonelog: the call log window");
  const std::string data = std::string(kInstallDir) + "\\DATA\\";
  // The log reads CALL.LOG and writes it back when it closes: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the call log", turn.reason())) return false;

  CCallLog log(kProductName, data.c_str());
  SetLastError(ERROR_SUCCESS);
  if (log.View(nullptr) != 1) {
    // The window's texts and templates come from the log's resource library: name it when it is
    // what stands in the way.
    const DWORD error = GetLastError();
    std::string reason = error == ERROR_SUCCESS ? "" : error_text(error);
    const std::string module = native(std::string(kInstallDir) + "\\CALLLOG.DLL");
    if (const std::string problem = qv::resources::module_file_problem(module); !problem.empty())
      reason = "the call log's resource library " + module + ": " + problem + (reason.empty() ? "" : " (" + reason + ")");
    return road.check(false, "open the log window (View)", reason);
  }
  HWND frame = ::FindWindowA(nullptr, "Call Log");
  HWND list = frame ? ::GetDlgItem(frame, kListId) : nullptr;
  if (!road.check(list != nullptr, "find the log window's call list")) {
    log.Close();
    return false;
  }
  road.check(log.View(nullptr) == 1, "bring the open window forward (View again)");
  const int rows = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  road.step("the window lists %d of the log's %d call(s) (name | number | time | duration | result | location | "
            "comments):", rows, log.GetNumbItems());
  for (int row = 0; row < rows; ++row) road.step("  %s", RowText(list, row).c_str());
  road.picture(frame, "call-log");
  ShowProperties(road, frame);
  PrintList(road, frame);
  ExportList(road, frame);
  log.Close();
  return road.check(::IsWindow(frame) == FALSE, "close the log window (Close)");
}

}  // namespace qvhost

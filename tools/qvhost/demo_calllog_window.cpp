// The call log window's road: the log window opened with View, its rows read back as the user
// sees them, its picture, and the window closed again.
#include <string>

#include "phonelog/phonelog.h"
#include "road.h"
#include "root_lock.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace qvhost {
namespace {

constexpr int kListId = 500;
constexpr int kColumns = 11;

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

}  // namespace

bool demo_calllog_window(Road& road) {
  road.section("phonelog: the call log window");
  const std::string data = std::string(kInstallDir) + "\\DATA\\";
  // The log reads CALL.LOG and writes it back when it closes: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the call log", turn.reason())) return false;

  CCallLog log(kProductName, data.c_str());
  if (!road.attempt("open the log window (View)", [&] { return log.View(nullptr) == 1; })) return false;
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
  road.step("printing and export of the list are not built yet");
  log.Close();
  return road.check(::IsWindow(frame) == FALSE, "close the log window (Close)");
}

}  // namespace qvhost

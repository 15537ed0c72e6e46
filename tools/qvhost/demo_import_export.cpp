// The import and export wizards: the book exported to a delimited text file through the export
// wizard, then imported through the import wizard into a fresh address table, and the persons
// counted on both ways.
#include <filesystem>
#include <fstream>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/tables.h"
#include "grid.h"
#include "import_dialog.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "road.h"
#include "root_lock.h"
#include "text/codepage.h"
#include "user/automation.h"
#include "user/windows.h"

namespace qvhost {
namespace {

constexpr const char* kExportDir = "C:\\QUORVANE\\EXPORT";
constexpr const char* kExportFile = "C:\\QUORVANE\\EXPORT\\BOOK.TXT";
constexpr const char* kFreshDir = "C:\\QUORVANE\\EXPORT\\FRESH";
constexpr const char* kFreshTable = "C:\\QUORVANE\\EXPORT\\FRESH\\ADDRESS.DBF";
constexpr const char* kContactbookKey = "SOFTWARE\\Varnex Corporation\\Quorvane\\Contactbook";
// Controls of the wizards' templates.
constexpr int kNext = 1104, kFinish = 1105, kImportFileName = 1107, kComma = 1112, kExportFileName = 1130,
              kFieldList = 1129, kTemplate = 1131;

// Persons of the book that are not deleted.
int CountPersons(CAddressBook& book) {
  const WORD key = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  ADDRESS* table = key ? book.GetAddressTable(key) : nullptr;
  int count = 0;
  if (table) {
    for (int rc = table->data.top(); rc == 0; rc = table->data.skip(1))
      if (!table->data.deleted() && table->PERSON_ID.as_long() > 0) ++count;
  }
  book.UnRegister(key);
  return count;
}

int CountLines(const std::string& windows_path) {
  std::ifstream in(qv::kernel::to_native(windows_path), std::ios::binary);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// Points the address table of the service at another file for the road, and back afterwards.
class TableSwitch {
 public:
  explicit TableSwitch(const char* path) {
    char previous[260] = {};
    had_ = qvhelpGetRegistryLocalString("\\Contactbook", "Address Database", previous, sizeof previous) != 0;
    previous_ = previous;
    // A host killed inside the road left the switch in place: the table it replaced is the default.
    if (had_ && qv::text::equals_nocase(previous_, path)) had_ = false;
    // The road goes on only once the service reads the fresh table: an import that ran after a
    // failed switch would add every person to the book itself.
    SetLastError(ERROR_SUCCESS);
    if (!qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", path)) {
      error_ = GetLastError();
      return;
    }
    char now[260] = {};
    switched_ = qvhelpGetRegistryLocalString("\\Contactbook", "Address Database", now, sizeof now) &&
                qv::text::equals_nocase(now, path);
    if (!switched_) error_ = GetLastError();
  }
  bool switched() const { return switched_; }
  DWORD error() const { return error_; }
  ~TableSwitch() {
    if (!switched_) return;
    if (had_) {
      qvhelpSetRegistryLocalString("\\Contactbook", "Address Database", previous_.c_str());
    } else {
      HKEY key = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kContactbookKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "Address Database");
        RegCloseKey(key);
      }
    }
  }
  TableSwitch(const TableSwitch&) = delete;
  TableSwitch& operator=(const TableSwitch&) = delete;

 private:
  bool had_ = false;
  bool switched_ = false;
  DWORD error_ = ERROR_SUCCESS;
  std::string previous_;
};

}  // namespace

void mend_table_switch(Road& road) {
  char current[260] = {};
  if (!qvhelpGetRegistryLocalString("\\Contactbook", "Address Database", current, sizeof current) ||
      !qv::text::equals_nocase(current, kFreshTable))
    return;
  // Seen while another host runs the road, the switch is that host's; seen under the lock, it is
  // what a killed host left.
  RootLock turn(road);
  if (!turn.held()) return;
  TableSwitch leftover(kFreshTable);
  road.step("the address table switched by a host killed in the import road set back");
}

bool demo_import_export(Road& road) {
  road.section("contactbook: export and import of delimited text");
  // The road rewrites its files and switches the address table for a moment: hosts take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the import and export", turn.reason())) return false;
  ::CreateDirectoryA(kExportDir, nullptr);

  int went_out = 0;
  std::string titles[64];
  int title_count = 0;
  {
    CAddressBook book;
    if (!road.check(book.InitInstance(), "CAddressBook::InitInstance")) return false;
    road.step("the book holds %d persons", CountPersons(book));
    qv::user::automation::Script script;
    script.on_message_box("", IDYES);  // replace the file of an earlier run
    script.on_dialog(127, [&](qv::user::automation::Dialog& d) {
      d.type(kExportFileName, kExportFile);
      road.picture(d.hwnd(), "export-wizard-file");
      d.click(kNext);
      road.picture(d.hwnd(), "export-wizard-columns");
      d.click(kFinish);
    });
    road.check(book.ExportDelimitedFile(nullptr) == 1, "CAddressBook::ExportDelimitedFile");
    went_out = CountLines(kExportFile);
    road.file("the exported book (delimited text)", qv::kernel::to_native(kExportFile).string());
    road.step("%d persons went out to %s", went_out, kExportFile);
    const WORD key = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
    if (ADDRESS* table = key ? book.GetAddressTable(key) : nullptr) {
      CPtrList labels;
      AppendFieldLabels(labels, *table, TRUE, FALSE);
      for (POSITION pos = labels.GetHeadPosition(); pos && title_count < 64;)
        titles[title_count++] = static_cast<CFieldLabel*>(labels.GetNext(pos))->m_strCaption;
      DeleteFieldLabels(labels);
    }
    book.UnRegister(key);
    book.ExitInstance();
  }

  // A fresh address table each run: a file of the last one that cannot go (an immutable index)
  // stops the road there, named, rather than leaving a table without its memo file or index.
  const std::filesystem::path fresh_dir = qv::kernel::to_native(kFreshDir);
  std::error_code error;
  for (std::filesystem::directory_iterator it(fresh_dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code removed;
    std::filesystem::remove_all(it->path(), removed);
    if (!road.check(!removed, std::string("empty ") + kFreshDir + " for a fresh table",
                    it->path().string() + " cannot be removed (" + removed.message() + ")"))
      return false;
  }
  ::CreateDirectoryA(kFreshDir, nullptr);
  int came_back = 0;
  {
    TableSwitch fresh(kFreshTable);
    if (!road.check(fresh.switched(), std::string("point the address table at ") + kFreshTable,
                    (fresh.error() != ERROR_SUCCESS ? error_text(fresh.error())
                                                    : std::string("the registry did not take the change")) +
                        "; nothing is imported, as it would go into the book itself"))
      return false;
    CAddressBook book;
    if (!road.check(book.InitInstance(), "CAddressBook::InitInstance on the fresh table")) return false;
    qv::user::automation::Script script;
    script.on_dialog(122, [&](qv::user::automation::Dialog& d) {
      d.type(kImportFileName, kExportFile);
      d.click(kNext);
      d.check(kComma, true);
      road.picture(d.hwnd(), "import-wizard-delimiters");
      d.click(kNext);
      // Each column takes the template the export wrote it with.
      auto* dialog = static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
      int i = 0;
      for (POSITION pos = dialog->m_wndViewer.m_grid.GetFirstColumnPosition(); pos && i < title_count; ++i)
        dialog->m_wndViewer.m_grid.GetNextColumn(pos)->m_strTitle = titles[i].c_str();
      // The first column once more through the template edit, which takes the used fields off the list.
      if (POSITION first = dialog->m_wndViewer.m_grid.GetFirstColumnPosition()) {
        const CRect r = dialog->m_wndViewer.m_grid.GetNextColumn(first)->GetRect();
        qv::user::automation::Window(dialog->m_wndViewer.m_hWnd).click_at(POINT{r.left + 2, r.top + 2});
        d.type(kTemplate, titles[0]);
        d.item(kFieldList).focus();
      }
      road.picture(d.hwnd(), "import-wizard-columns");
      d.click(kFinish);
    });
    road.check(book.ImportDelimitedFile(nullptr) == 1, "CAddressBook::ImportDelimitedFile");
    came_back = CountPersons(book);
    road.file("the fresh address table", qv::kernel::to_native(kFreshTable).string());
    road.step("%d persons came back into %s", came_back, kFreshTable);
    book.ExitInstance();
  }
  road.check(went_out == came_back && went_out > 0, "every person exported came back",
             std::to_string(went_out) + " went out, " + std::to_string(came_back) + " came back");
  return road.ok();
}

}  // namespace qvhost

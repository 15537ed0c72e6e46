// The phone list: GetAddressBook opens it, a demo person is chosen (the record printed), then
// another is dialled and the simulator places the call; last the whole book prints on the PDF
// printer.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/records.h"
#include "gdi/printers.h"
#include "kernel/platform_root.h"
#include "demo_telephony.h"
#include "road.h"
#include "root_lock.h"
#include "tapi/simulator.h"
#include "telclass/telclass.h"
#include "user/automation.h"
#include "user/commctrl.h"

namespace qvhost {
namespace {

constexpr int kPhoneList = 117, kTree = 560, kDial = 40014;

// The tree item of a person, by PERSON_ID.
HTREEITEM FindPerson(HWND tree, HTREEITEM first, LONG id) {
  // Walks depth first: each item is tested before its children, and its whole subtree is searched
  // before the next sibling. A null `first`, as an item without children gives, skips the loop and
  // answers null, which ends the recursion.
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    TVITEMA tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    TreeView_GetItem(tree, &tv);
    // The item's parameter holds an entry pointer, and the tree mixes kinds of entries. The cast
    // goes through CObject so that dynamic_cast can tell persons from the rest; anything else
    // yields null and only its children are searched.
    auto* entry = reinterpret_cast<CObject*>(tv.lParam);
    if (auto* person = dynamic_cast<CPersonEntry*>(entry); person && person->m_lID == id) return item;
    if (HTREEITEM found = FindPerson(tree, TreeView_GetChild(tree, item), id)) return found;
  }
  return nullptr;
}

// Runs the phone list; the answer selects the person and sends `command` (IDOK or Dial).
LONG RunPhoneList(Road& road, CAddressBook& book, tagADDR_RECORD& record, BOOL select, LONG id, UINT command,
                  const char* picture) {
  // The script has to be in place before GetAddressBook opens the dialog, since the handler does
  // its work while that call is still running. The handler captures by reference, so the script
  // must not outlive this function's arguments.
  qv::user::automation::Script script;
  script.on_dialog(kPhoneList, [&](qv::user::automation::Dialog& d) {
    HWND tree = d.item(kTree).hwnd();
    road.step("the phone list \"%s\" is open with %u items", d.caption().c_str(), TreeView_GetCount(tree));
    HTREEITEM item = FindPerson(tree, TreeView_GetRoot(tree), id);
    if (!road.check(item != nullptr, "person " + std::to_string(id) + " in the phone list")) return;
    TreeView_SelectItem(tree, item);
    road.step("selected person %d", static_cast<int>(id));
    if (picture) road.picture(d.hwnd(), picture);
    // IDOK is a button of the dialog and is clicked; any other command, such as kDial, is sent
    // straight to the dialog as WM_COMMAND.
    if (command == IDOK) d.click(IDOK);
    else d.send(WM_COMMAND, command);
  });
  return book.GetAddressBook(nullptr, 0, &record, select, nullptr, 0);
}

// The number in canonical form ("+country (area) number"); one typed whole as "+44 20 7946 0000"
// takes its first two groups as country and area code.
std::string Canonical(const tagPHONE_CONNECTION& c) {
  const std::string whole = c.NUM;
  // "+44 20 7946 0000" has its first blanks at 3 and 6, so it becomes "+44 (20) 7946 0000". A
  // number with fewer than two blanks can't be split and is returned as typed. One that already
  // has a parenthesis does not take this branch.
  if (!whole.empty() && whole[0] == '+' && whole.find('(') == std::string::npos) {
    const auto first = whole.find(' '), second = first == std::string::npos ? first : whole.find(' ', first + 1);
    if (second == std::string::npos) return whole;
    return whole.substr(0, first) + " (" + whole.substr(first + 1, second - first - 1) + ")" + whole.substr(second);
  }
  // Built from the separate fields: country "1", area "503" and number "5550142" give "+1 (503)
  // 5550142". An empty area leaves out the parentheses.
  std::string number = "+" + std::string(c.NUM_CTRY);
  if (c.NUM_AREA[0]) number += " (" + std::string(c.NUM_AREA) + ")";
  return number + " " + c.NUM;
}

void PlaceCall(Road& road, qv::tapi::Simulator& sim, CTapiApp& app, const std::string& number) {
  CTapiLine line;
  if (!road.check(line.FindLineName("Simulator Line 1") != FALSE, "find the line \"Simulator Line 1\"")) return;
  LINETRANSLATEOUTPUT* out = nullptr;
  if (!road.check(line.TranslateAddress(number.c_str(), nullptr, 0, &out) == 0 && out, "lineTranslateAddress")) return;
  // The dialable string lies inside the translation block, at an offset counted from the block's
  // start. It is copied here because the block is freed on the next line; a size of zero means
  // there is no such string.
  const std::string dialable =
      out->dwDialableStringSize ? reinterpret_cast<const char*>(out) + out->dwDialableStringOffset : "";
  CTapiApp::FreeVarStruct(out);
  if (!road.check(line.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE) == 0, "lineOpen")) return;
  CTapiCall* call = nullptr;
  // TAPI answers an asynchronous request with a positive identifier and an error with a negative
  // value, hence the test for >= 0. Messages are processed after each step so that the line's
  // events are handled before the next one.
  if (road.check(line.lineMakeCall(&call, dialable.c_str(), 0, nullptr, TRUE) >= 0 && call, "lineMakeCall")) {
    app.ProcessTapiMessages(TRUE);
    sim.connect(sim.last_call());
    app.ProcessTapiMessages(TRUE);
    road.step("the simulator placed the call to %s (dialled %s); hanging up", number.c_str(), dialable.c_str());
    call->lineDrop(nullptr, 0, TRUE);
    app.ProcessTapiMessages(TRUE);
  }
  // Reached whether or not the call was made, so every line opened above is closed again.
  line.lineClose();
}

void PrintBook(Road& road, CAddressBook& book) {
  const WORD key = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (!road.check(key != 0, "a registration for printing")) return;
  CRootEntry root(book.GetAddressTable(key), book.GetGroupInfoTable(key), book.GetGroupDataTable(key));
  root.SetSortMode(1);
  const auto spool = qv::kernel::platform_root() / "spool";
  // Taken before printing, so that PDFs left in the spool by earlier runs are not mistaken for
  // this job.
  const auto before = std::filesystem::file_time_type::clock::now();
  qv::user::automation::Script script;
  script.on_print_dialog([&](qv::user::automation::PrintDialog& p) {
    road.step("the print dialog \"%s\" is open; printing all entries", p.caption().c_str());
    road.picture(p.hwnd(), "entry-print-dialog");
    p.all_pages();
    p.ok();
  });
  root.Print(&book, nullptr, key);
  // The root entry works on tables obtained through this key, so the registration is given up only
  // after Print returns.
  book.UnRegister(key);
  std::filesystem::path job;
  std::error_code ec;
  // Each printer has its own directory under the spool. With the error code, a spool that is
  // missing gives an empty loop, and the check below then reports that no job appeared.
  for (const auto& printer : std::filesystem::directory_iterator(spool, ec)) {
    for (const auto& file : std::filesystem::directory_iterator(printer.path(), ec)) {
      if (file.path().extension() == ".pdf" && file.last_write_time() >= before &&
          (job.empty() || file.last_write_time() > std::filesystem::last_write_time(job)))
        job = file.path();
    }
  }
  if (!road.check(!job.empty(), "print the whole address book", "no job appeared in " + spool.string())) return;
  // The question mark stays when pdfinfo cannot be run or prints no "Pages:" line. From "Pages:
  // 12", atoi skips the blanks after the six-character label and gives 12.
  std::string pages = "?";
  if (FILE* pipe = ::popen(("pdfinfo '" + job.string() + "' 2>/dev/null").c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
      if (std::strncmp(line, "Pages:", 6) == 0) pages = std::to_string(std::atoi(line + 6));
    }
    ::pclose(pipe);
  }
  road.step("the address book printed: %s page(s), one person a page", pages.c_str());
  road.file("the printed address book (pdfinfo, pdftotext)", job.string());
}

}  // namespace

bool demo_phone_list(Road& road) {
  road.section("contactbook: the phone list and printing of entries");
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the phone list", turn.reason())) return false;
  CAddressBook book;
  if (!road.check(book.InitInstance(), "CAddressBook::InitInstance")) return false;
  DemoTelephony telephony(road);

  tagADDR_RECORD record;
  InitAddressRecord(&record);
  const LONG chosen = RunPhoneList(road, book, record, TRUE, 4, IDOK, "phone-list");
  if (road.check(chosen == 1, "choose person 4 in the phone list", "GetAddressBook answered " + std::to_string(chosen))) {
    road.step("chosen: PERSON_ID %d, %s %s of %s", record.PERSON_ID, record.FIRST_NAME, record.LAST_NAME,
              record.COMPANY);
  }
  // The notes are freed before the record is initialised again for the second run, and also when
  // the choice failed, since the block is the caller's to release.
  if (record.lpszNotes) FreeGlobal(record.lpszNotes);

  InitAddressRecord(&record);
  const LONG dialled = RunPhoneList(road, book, record, FALSE, 3, kDial, nullptr);
  if (road.check(dialled == 5, "dial person 3 from the phone list", "GetAddressBook answered " + std::to_string(dialled))) {
    // The default connection may be null or an e-mail address. A null one is printed as "(none)",
    // and neither is dialled; nor is a number when the simulator did not start.
    const auto* number = static_cast<const tagPHONE_CONNECTION*>(record.Default.lpConnection);
    road.step("dial: %s %s, default number %s", record.FIRST_NAME, record.LAST_NAME,
              number ? Canonical(*number).c_str() : "(none)");
    if (telephony.started && number && !record.Default.bEMail)
      PlaceCall(road, *telephony.sim, *telephony.app, Canonical(*number));
  }
  if (record.lpszNotes) FreeGlobal(record.lpszNotes);

  PrintBook(road, book);

  road.check(book.ExitInstance() == 0, "CAddressBook::ExitInstance");
  return road.ok();
}

}  // namespace qvhost

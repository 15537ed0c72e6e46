// The product's main road: calls come in on the simulator's line, the address book names each
// caller (an unknown one is added), the call is logged under that name and read back from
// CALL.LOG, a person's default number is checked for dialling, and the speed-dial menu is built.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "contactbook/address_book.h"
#include "contactbook/lookups.h"
#include "kernel/memory.h"
#include "mfc/menu.h"
#include "phonelog/phonelog.h"
#include "demo_telephony.h"
#include "road.h"
#include "root_lock.h"
#include "tapi/simulator.h"
#include "telclass/telclass.h"

namespace qvhost {
namespace {

constexpr LONG kCallTime = 1700003600;  // fixed, so that every run logs the same call

// The host's line: it notes the caller of each offered call.
class CallerLine : public CTapiLine {
 public:
  std::vector<std::pair<std::string, std::string>> callers;  // number, name

 protected:
  void OnOffering(CTapiCall* call, DWORD, DWORD, DWORD) {
    if (call) callers.emplace_back(call->GetCallerId(), call->GetCallerIdName());
  }
  DECLARE_TAPILINE_MAP()
};

BEGIN_TAPILINE_MAP(CallerLine, CTapiLine)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
END_TAPILINE_MAP()

// A caller number as the line reports it, in its parts: "+C (A) N", "+C N" or the number alone.
tagPHONE_CONNECTION Split(const std::string& caller) {
  tagPHONE_CONNECTION c;
  std::memset(&c, 0, sizeof c);
  std::string rest = caller;
  auto put = [](char* member, std::size_t size, const std::string& text) {
    std::strncpy(member, text.c_str(), size - 1);
  };
  if (!rest.empty() && rest[0] == '+') {
    const auto blank = rest.find(' ');
    put(c.NUM_CTRY, sizeof c.NUM_CTRY, rest.substr(1, blank == std::string::npos ? std::string::npos : blank - 1));
    rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
    if (!rest.empty() && rest[0] == '(' && rest.find(')') != std::string::npos) {
      put(c.NUM_AREA, sizeof c.NUM_AREA, rest.substr(1, rest.find(')') - 1));
      rest = rest.substr(rest.find(')') + 1);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
  }
  put(c.NUM, sizeof c.NUM, rest);
  return c;
}

void FreeChain(tagADDR_RECORD& head) {
  for (tagADDR_RECORD* r = &head; r;) {
    tagADDR_RECORD* next = r->lpNext;
    FreeGlobal(r->lpszNotes);
    if (r != &head) {
      HGLOBAL block = GlobalHandle(r);
      GlobalUnlock(block);
      GlobalFree(block);
    }
    r = next;
  }
  head.lpNext = nullptr;
  head.lpszNotes = nullptr;
}

// The name of the first person with the caller's number, "" for nobody.
std::string Identify(CAddressBook& book, const std::string& number, LONG* id) {
  tagPHONE_CONNECTION connection = Split(number);
  tagADDR_RECORD found;
  InitAddressRecord(&found);
  std::string name;
  *id = -1;
  if (book.FindPersonByPhone(&connection, &found) == 1 && found.PERSON_ID != -1) {
    name = std::string(found.FIRST_NAME) + " " + found.LAST_NAME;
    *id = found.PERSON_ID;
  }
  FreeChain(found);
  return name;
}

// The call under the caller's name, once: hosts sharing the root log it once between them.
void LogCall(Road& road, const std::string& number, const std::string& name) {
  const std::string data = std::string(kInstallDir) + "\\DATA\\";
  CCallLog log(kProductName, data.c_str());
  bool there = false;
  CObList& calls = log.GetCallList();
  for (POSITION pos = calls.GetHeadPosition(); pos;) {
    const tagCLOGINFO* info = static_cast<CCLogInfo*>(calls.GetNext(pos))->GetInfo();
    there = there || (info->CallTime == kCallTime && number == info->TextA);
  }
  if (!there) {
    tagCLOGINFO call;
    std::memset(&call, 0, sizeof call);
    call.CallTime = kCallTime;
    call.Duration = 42;
    call.Direction = 1;
    call.Activities = 1;
    std::strncpy(call.TextA, number.c_str(), sizeof call.TextA - 1);
    std::strncpy(call.TextB, name.c_str(), sizeof call.TextB - 1);
    std::strncpy(call.LineName, "Simulator Line 1", sizeof call.LineName - 1);
    tagCLOGACTIVITYINFO answered;
    std::memset(&answered, 0, sizeof answered);
    answered.Kind = 1;
    answered.StartTime = kCallTime;
    answered.EndTime = kCallTime + call.Duration;
    answered.Duration = call.Duration;
    if (!road.attempt("log the call from " + number + " and save " + native(data + "CALL.LOG"),
                      [&] { return log.Update(&call, &answered); }))
      return;
    road.step("logged as call %d under \"%s\"", +call.CallId, name.c_str());
  } else {
    road.step("the call from %s is in the log already (another host on this root logged it)", number.c_str());
  }
}

void ReadBack(Road& road, const std::string& number) {
  CCallLog reread(kProductName, (std::string(kInstallDir) + "\\DATA\\").c_str());
  CObList& calls = reread.GetCallList();
  bool found = false;
  for (POSITION pos = calls.GetHeadPosition(); pos;) {
    auto* call = static_cast<CCLogInfo*>(calls.GetNext(pos));
    if (call->GetInfo()->CallTime != kCallTime || number != call->GetInfo()->TextA) continue;
    road.step("read back from CALL.LOG: call %d from %s, \"%s\"", call->GetID(), call->GetInfo()->TextA,
              call->GetInfo()->TextB);
    found = true;
  }
  road.check(found, "find the logged call in CALL.LOG");
}

// Ada and Charles get speed-dial entries 1 and 2, as a user gives them in the property dialog.
void GiveSpeedDials(CAddressBook& book, WORD key) {
  ADDRESS& people = *book.GetAddressTable(key);
  people.data.select_tag(people.TAG_PERSON_ID);
  for (LONG id : {1, 2}) {
    if (people.data.seek(static_cast<double>(id)) != qv::xbase::kOk || people.SPEED_DIAL.as_long() == 1) continue;
    people.SPEED_DIAL.assign_long(1);
    people.BAUD_RATE.assign_long(id);
    people.data.flush();
  }
  people.data.unlock();
}

}  // namespace

bool demo_caller(Road& road) {
  road.section("the main road: incoming calls identified by name and logged");
  // The road may add a caller, give speed dials and rewrite CALL.LOG: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the incoming calls", turn.reason())) return false;
  CAddressBook book;
  if (!road.check(book.InitInstance(), "CAddressBook::InitInstance")) return false;

  DemoTelephony telephony(road);
  qv::tapi::Simulator* sim = telephony.sim.get();
  CTapiApp* app = telephony.app.get();
  // The line object ends before the line side shuts down, which deletes the lines it still has.
  std::vector<std::pair<std::string, std::string>> callers;
  if (telephony.started) {
    CallerLine line;
    if (road.check(line.FindLineName("Simulator Line 1") != FALSE, "find the line \"Simulator Line 1\"") &&
        road.check(line.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE) == 0, "lineOpen")) {
      for (const auto& [number, name] : {std::pair<std::string, std::string>{"8003569377", ""},
                                         {"+1 (206) 555-0199", "Ann Example"}}) {
        const qv::tapi::CallId call = sim->offer_call(0, 0, number, name);
        app->ProcessTapiMessages(TRUE);
        sim->remote_hangup(call);
        app->ProcessTapiMessages(TRUE);
      }
      line.lineClose();
    }
    callers = line.callers;
  }

  for (const auto& [number, shown] : callers) {
    road.step("a call rings from %s%s", number.c_str(), shown.empty() ? "" : (" (\"" + shown + "\")").c_str());
    LONG id = -1;
    std::string name = Identify(book, number, &id);
    if (name.empty()) {
      // Nobody has the number: the caller goes into the book under the name the line gave.
      tagADDR_RECORD caller;
      InitAddressRecord(&caller);
      const auto blank = shown.find(' ');
      std::strncpy(caller.FIRST_NAME, shown.substr(0, blank).c_str(), sizeof caller.FIRST_NAME - 1);
      if (blank != std::string::npos) std::strncpy(caller.LAST_NAME, shown.substr(blank + 1).c_str(), sizeof caller.LAST_NAME - 1);
      caller.Number[0] = Split(number);
      std::strncpy(caller.Number[0].NUM_DES, "Caller", sizeof caller.Number[0].NUM_DES - 1);
      if (!road.check(book.AddToPhoneBook(nullptr, &caller) == 1, "AddToPhoneBook for " + number)) continue;
      name = Identify(book, number, &id);
      road.step("nobody had the number: added to the address book, now %s (PERSON_ID %d)", name.c_str(), id);
    } else {
      road.step("FindPersonByPhone: the caller is %s (PERSON_ID %d)", name.c_str(), id);
    }
    if (!road.check(!name.empty(), "identify the caller " + number)) continue;
    LogCall(road, number, name);
    ReadBack(road, number);
  }

  const WORD key = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (road.check(key != 0, "a registration for the speed dials")) {
    GiveSpeedDials(book, key);
    tagADDR_RECORD ada;
    InitAddressRecord(&ada);
    ada.PERSON_ID = 1;
    if (road.check(GetPerson(nullptr, &ada) != FALSE, "GetPerson 1")) {
      const auto* number = static_cast<const tagPHONE_CONNECTION*>(ada.Default.lpConnection);
      road.step("CanWeDialThisNumber: %s %s's default number %s: %s", ada.FIRST_NAME, ada.LAST_NAME,
                number ? number->NUM : "(none)", CanWeDialThisNumber(&ada) ? "dialable" : "not dialable");
    }
    FreeChain(ada);
    CMenu menu;
    CDWordArray persons;
    if (road.check(menu.CreatePopupMenu() && book.GenerateSpeedDialListMenu(key, 100, 0, menu, persons, 0),
                   "GenerateSpeedDialListMenu")) {
      road.step("the speed-dial menu:");
      for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
        char text[256] = {};
        menu.GetMenuString(i, text, sizeof text, MF_BYPOSITION);
        const UINT command = GetMenuItemID(menu.GetSafeHmenu(), static_cast<int>(i));
        road.step("  command %u: %s (PERSON_ID %lu)", command, text,
                  static_cast<unsigned long>(persons[static_cast<INT_PTR>(command - 100)]));
      }
    }
    menu.DestroyMenu();
    book.UnRegister(key);
  }

  road.check(book.ExitInstance() == 0, "CAddressBook::ExitInstance");
  return road.ok();
}

}  // namespace qvhost

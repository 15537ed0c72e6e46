// The address book's data: the three tables at their configured paths, two persons written
// through the table classes as a user enters them, and every person shown with the names the
// printed book gives them.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/paths.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "kernel/modules.h"
#include "road.h"
#include "root_lock.h"

namespace qvhost {
namespace {

// A demo person as a user enters one: names, company, and one number in the first slot with its
// country code, area code and the number itself; the other slots stay empty.
struct DemoPerson {
  LONG id;
  const char* first;
  const char* last;
  const char* company;
  const char* country;
  const char* area;
  const char* number;
};

constexpr DemoPerson kPersons[] = {{1, "Ada", "Lovelace", "Analytical Engines", "1", "", "(800) FLOWERS"},
                                   {2, "Charles", "Babbage", "Difference Works", "44", "20", "7946 0000"}};

// The engine's result codes as the reason of a failed step.
std::string EngineError(int code) {
  struct Text {
    int code;
    const char* text;
  };
  static constexpr Text kTexts[] = {
      {qv::xbase::kLocked, "another program holds a lock on it"},
      {qv::xbase::kErrOpen, "it is missing or cannot be opened"},
      {qv::xbase::kErrCreate, "it cannot be made"},
      {qv::xbase::kErrRead, "it cannot be read"},
      {qv::xbase::kErrWrite, "it cannot be written"},
      {qv::xbase::kErrFormat, "the table, its memo file or its index is cut short, inconsistent or not a dBASE file"},
      {qv::xbase::kErrStale, "its index no longer matches the table"},
      {qv::xbase::kErrField, "a field is missing or of the wrong kind"},
      {qv::xbase::kErrTag, "a tag is missing"},
      {qv::xbase::kErrWidth, "a value does not fit its field"},
  };
  for (const Text& t : kTexts)
    if (t.code == code) return std::string(t.text) + " (dBASE code " + std::to_string(code) + ")";
  return "dBASE code " + std::to_string(code);
}

// Opens (or creates) one table; a failure names its file.
template <class T>
bool OpenTable(Road& road, qv::xbase::Context& context, T& table, const char* value, const char* name) {
  const std::string path = qv::contactbook::TablePath(value, name);
  SetLastError(ERROR_SUCCESS);
  int code = table.Open(context);
  DWORD error = GetLastError();
  if (code != 0 && GetFileAttributesA((path + ".DBF").c_str()) != INVALID_FILE_ATTRIBUTES) {
    // A table that is there but does not open is refused as a new one too; the open says why.
    qv::xbase::Table probe;
    SetLastError(ERROR_SUCCESS);
    if (const int opened = probe.open(context, path); opened != 0) {
      code = opened;
      error = GetLastError();
    }
    context.clear_error();
  }
  return road.check(code == 0, "open or create the table " + native(path) + ".DBF",
                    EngineError(code) + (error == ERROR_SUCCESS ? "" : "; " + error_text(error)));
}

int WritePerson(ADDRESS& t, const DemoPerson& p) {
  if (int rc = t.data.append_start(); rc != qv::xbase::kOk) return rc;
  t.data.blank();
  t.PERSON_ID.assign_long(p.id);
  t.FIRST_NAME.assign(p.first);
  t.LAST_NAME.assign(p.last);
  t.COMPANY.assign(p.company);
  t.NumCtry(0).assign(p.country);
  t.NumArea(0).assign(p.area);
  t.Num(0).assign(p.number);
  t.NumType(0).assign_long(NUMBER_TYPE_VOICE);
  t.NtStr(0).assign(static_cast<LPCSTR>(GetNumberTypeDigits(NUMBER_TYPE_VOICE)));
  t.HNumAra(0).assign(static_cast<LPCSTR>(MakeDialDigits(p.area)));
  t.HNum(0).assign(static_cast<LPCSTR>(MakeDialDigits(p.number)));
  t.DEF_NUM.assign_long(0);
  t.DEFNT_STR.assign(static_cast<LPCSTR>(GetNumberTypeDigits(NUMBER_TYPE_VOICE)));
  t.NOTES.set_memo("Met at the demo");
  return t.data.append();
}

// Each demo person is written once, found by its PERSON_ID: a host killed between two appends
// leaves the earlier persons whole (an append writes its memo and row before the row count), and
// the next run writes the ones still missing. The look-ups and appends run under the table's file
// lock, so hosts that start together on one root write each person once between them.
bool WritePersons(Road& road, ADDRESS& address) {
  if (int rc = address.data.lock_file(); rc != qv::xbase::kOk)
    return road.check(false, "lock the table ADDRESS", EngineError(rc));
  const std::uint32_t earlier = address.data.record_count();
  address.data.select_tag(address.TAG_PERSON_ID);
  int rc = qv::xbase::kOk;
  int written = 0;
  for (const DemoPerson& p : kPersons) {
    const int found = address.data.seek(static_cast<double>(p.id));
    if (found == qv::xbase::kOk) continue;
    if (found < 0 || found == qv::xbase::kLocked) {
      rc = found;
      break;
    }
    if ((rc = WritePerson(address, p)) != qv::xbase::kOk) break;
    ++written;
  }
  const int unlocked = address.data.unlock();
  if (rc == qv::xbase::kOk) rc = unlocked;
  if (earlier > 0) road.found(std::to_string(earlier) + " person(s) in ADDRESS");
  if (written > 0 && earlier > 0)
    road.step("%d demo person(s) missing from ADDRESS written again", written);
  return road.check(rc == qv::xbase::kOk, "write the demo's persons into ADDRESS", EngineError(rc));
}

// A person as the address book shows one: id, name, company, default number, notes, each left
// out when empty.
std::string PersonLine(const tagADDR_RECORD& r) {
  std::string line = "person " + std::to_string(r.PERSON_ID) + ", ";
  const std::string name = std::string(r.FIRST_NAME) + (*r.FIRST_NAME && *r.LAST_NAME ? " " : "") + r.LAST_NAME;
  line += name.empty() ? "no name" : name;
  if (*r.COMPANY) line += std::string(" of ") + r.COMPANY;
  const auto* number = static_cast<const tagPHONE_CONNECTION*>(r.Default.lpConnection);
  if (number && *number->NUM) {
    line += ": number ";
    if (*number->NUM_CTRY) line += std::string("+") + number->NUM_CTRY + " ";
    if (*number->NUM_AREA) line += std::string("(") + number->NUM_AREA + ") ";
    line += number->NUM;
  } else {
    line += ": no number";
  }
  if (r.lpszNotes && *r.lpszNotes) line += std::string("; notes \"") + r.lpszNotes + "\"";
  return line;
}

// How the printed address book names the person in each of its sort orders, one name for the
// orders that agree.
std::string PrintedNames(tagADDR_RECORD& record) {
  static const char* kOrders[] = {"last name", "first name", "last name", "company", "first name"};
  std::vector<std::pair<std::string, std::vector<std::string>>> names;
  for (int order = 0; order <= 4; ++order) {
    CString name;
    FormatRecordNameForPrint(order, &record, name);
    auto same = std::find_if(names.begin(), names.end(), [&](const auto& n) { return n.first == static_cast<LPCSTR>(name); });
    if (same == names.end()) same = names.insert(names.end(), {static_cast<LPCSTR>(name), {}});
    if (std::find(same->second.begin(), same->second.end(), kOrders[order]) == same->second.end())
      same->second.push_back(kOrders[order]);
  }
  std::string line = "printed as";
  for (std::size_t i = 0; i < names.size(); ++i) {
    line += (i ? "; " : " ") + ("\"" + names[i].first + "\" by ");
    for (std::size_t k = 0; k < names[i].second.size(); ++k)
      line += (k ? (k + 1 == names[i].second.size() ? " and " : ", ") : "") + names[i].second[k];
  }
  return line;
}

void FreeNotes(tagADDR_RECORD& record) {
  if (HGLOBAL block = GlobalHandle(record.lpszNotes)) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  record.lpszNotes = nullptr;
}

}  // namespace

bool demo_contactbook(Road& road) {
  road.section("contactbook: address book tables and records");
  HMODULE resources = nullptr;
  road.attempt("load the product resource library", [&] { return (resources = qvhelpLoadQuorvaneResources()) != nullptr; });
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(resources);

  qv::xbase::Context context;
  // Another host may hold a table's lock for a moment: wait up to ten seconds, no longer.
  context.settings().lock_attempts = 200;
  context.settings().lock_retry_ms = 50;
  ADDRESS address;
  GROUPINF groups;
  GROUPDAT members;
  std::string directory;
  bool opened = false;
  {
    // Opening a table that is not there creates it, which is not one step: a second host that
    // looks meanwhile finds a table half made. Hosts on one root take turns for it.
    RootLock turn(road);
    directory = qv::contactbook::TableDirectory("Address Database", "ADDRESS");
    opened = road.check(turn.held(), "take the root's lock for the tables", turn.reason()) &&
             OpenTable(road, context, address, "Address Database", "ADDRESS") &&
             OpenTable(road, context, groups, "Group Database", "GROUPINF") &&
             OpenTable(road, context, members, "Group Member Data", "GROUPDAT");
  }
  if (opened) {
    road.step("ADDRESS (%d fields, %d tags), GROUPINF and GROUPDAT at %s", address.data.field_count(),
              address.data.tag_count(), directory.c_str());
    WritePersons(road, address);
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    for (int rc = address.data.top(); rc == qv::xbase::kOk; rc = address.data.skip(1)) {
      CopyToAddressRecord(&record, address);
      road.step("%s", PersonLine(record).c_str());
      road.step("  %s", PrintedNames(record).c_str());
    }
    FreeNotes(record);
    road.step("the dBASE files (ADDRESS.DBF, .DBT, .MDX; GROUPINF, GROUPDAT) open in other programs: %s",
              native(directory).c_str());
    road.file("address book tables in", native(directory));
  }
  address.Close();
  groups.Close();
  members.Close();
  AfxSetResourceHandle(previous);
  if (resources) FreeLibrary(resources);
  return road.ok();
}

}  // namespace qvhost

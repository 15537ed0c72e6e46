// The address book's data: the three tables at their configured paths, two persons written
// through the table classes and shown as records by their display names in every name order.
#include <string>

#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "kernel/memory.h"
#include "kernel/paths.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "kernel/modules.h"
#include "road.h"

namespace qvhost {
namespace {

struct DemoPerson {
  LONG id;
  const char* first;
  const char* last;
  const char* company;
  const char* number;
};

constexpr DemoPerson kPersons[] = {{1, "Ada", "Lovelace", "Analytical Engines", "(800) FLOWERS"},
                                   {2, "Charles", "Babbage", "Difference Works", "+44 20 7946 0000"}};

void WritePerson(ADDRESS& t, const DemoPerson& p) {
  t.data.append_start();
  t.data.blank();
  t.PERSON_ID.assign_long(p.id);
  t.FIRST_NAME.assign(p.first);
  t.LAST_NAME.assign(p.last);
  t.COMPANY.assign(p.company);
  for (int s = 0; s < PHONE_SLOT_COUNT; ++s) {
    t.NumCtry(s).assign("1");
    t.NumType(s).assign_long(NUMBER_TYPE_VOICE);
    t.NtStr(s).assign(static_cast<LPCSTR>(GetNumberTypeDigits(NUMBER_TYPE_VOICE)));
  }
  t.Num(0).assign(p.number);
  t.HNum(0).assign(static_cast<LPCSTR>(MakeDialDigits(p.number)));
  t.DEF_NUM.assign_long(0);
  t.DEFNT_STR.assign(static_cast<LPCSTR>(GetNumberTypeDigits(NUMBER_TYPE_VOICE)));
  t.NOTES.set_memo(std::string("Met at the demo; dials ") + static_cast<LPCSTR>(MakeDialDigits(p.number)));
  t.data.append();
  t.data.unlock();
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
  HMODULE resources = qvhelpLoadQuorvaneResources();
  road.check(resources != nullptr, "product resource library");
  HINSTANCE previous = AfxGetResourceHandle();
  AfxSetResourceHandle(resources);

  qv::xbase::Context context;
  ADDRESS address;
  GROUPINF groups;
  GROUPDAT members;
  const std::string path = qv::contactbook::TablePath("Address Database", "ADDRESS");
  if (road.check(address.Open(context) == 0 && groups.Open(context) == 0 && members.Open(context) == 0,
                 "open or create the tables")) {
    road.step("ADDRESS (%d fields, %d tags), GROUPINF and GROUPDAT at %s", address.data.field_count(),
              address.data.tag_count(), qv::contactbook::TableDirectory("Address Database", "ADDRESS").c_str());
    if (address.data.record_count() == 0) {
      for (const DemoPerson& p : kPersons) WritePerson(address, p);
    }
    static const char* kOrders[] = {"last name", "first name", "last name", "company", "first name"};
    tagADDR_RECORD record;
    InitAddressRecord(&record);
    for (int rc = address.data.top(); rc == qv::xbase::kOk; rc = address.data.skip(1)) {
      CopyToAddressRecord(&record, address);
      road.step("person %d: %s, number %s, notes \"%s\"", record.PERSON_ID, record.COMPANY,
                static_cast<tagPHONE_CONNECTION*>(record.Default.lpConnection)->NUM,
                record.lpszNotes ? record.lpszNotes : "");
      for (int order = 0; order <= 4; ++order) {
        CString name;
        FormatRecordNameForPrint(order, &record, name);
        road.step("  order %d (%s): %s", order, kOrders[order], static_cast<LPCSTR>(name));
      }
    }
    FreeNotes(record);
    address.Close();
    groups.Close();
    members.Close();
    road.step("the dBASE files (ADDRESS.DBF, .DBT, .MDX; GROUPINF, GROUPDAT) open in other programs: %s",
              qv::kernel::to_native(path).parent_path().string().c_str());
  }
  AfxSetResourceHandle(previous);
  if (resources) FreeLibrary(resources);
  return road.ok();
}

}  // namespace qvhost

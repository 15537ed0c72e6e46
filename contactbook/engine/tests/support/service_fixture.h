// A started address book service on a fresh platform root: the product resource library as
// "ResourceDll", trace lines collected, tree windows and rows of the three tables made on
// request, and trees written out as indented text.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contactbook/address_book.h"
#include "engine_fixture.h"
#include "kernel/debug.h"
#include "person_rows.h"

class CTapiApp;

namespace contactbook::test {

struct PersonRow {
  Person person;
  std::string sort;
  int mapi_entry = 0;
  bool deleted = false;
};

// Frees the records behind the head of a result chain and every notes block, as a host does.
void FreeRecordChain(tagADDR_RECORD& head);
// The text of a tree item.
std::string TreeItemText(HWND tree, HTREEITEM item);

// A skin that keeps what a canonical number is made of (C:\SKINTEST.DLL, the default skin) and
// the telephony simulator with the line "Office Line" at a location in country 1, city 206;
// answers the telephony application, its line side initialised. The caller shuts it down and
// removes the provider (StopTelephony). Without `withLine` the location has no line at all.
std::unique_ptr<CTapiApp> StartTelephony(const qv::test::TempRoot& root, bool withLine = true);
void StopTelephony(std::unique_ptr<CTapiApp>& app);

class ServiceTest : public EngineTest {
 protected:
  ServiceTest();
  ~ServiceTest() override;

  // InitInstance; ExitInstance follows at the end of the test unless Stop() ran.
  BOOL Start();
  int Stop();
  // A tree view window (no parent) and a list view with two columns.
  HWND MakeTree();
  HWND MakeListView();
  // A registration without window or sink whose tables the rows go into.
  WORD Tables();
  void AddPeople(const std::vector<PersonRow>& rows);
  // Marks every row of the address table deleted, so that a case starts on an empty book.
  void EmptyAddressTable();
  // Writes the MAPI provider's file, logs on and places the session and its address book in the
  // service (the caller logs off).
  void PlaceMAPISession(const std::string& bookFile);
  // A person row that stands for the MAPI entry of that display name (as a group member).
  void AddMAPIPerson(long id, const std::string& displayName);
  void AddGroup(long id, const std::string& name, bool deleted = false);
  void AddMember(long group, long person, bool deleted = false);
  // Before Start: "ResourceDll" becomes a copy of the product resource library (C:\RESTEST.DLL) in
  // which these strings read as given, so that a test sees which string the service chose, and
  // without the resources named (type and name ordinals).
  void UseProductStringsWith(const std::vector<std::pair<UINT, std::string>>& strings,
                             const std::vector<std::pair<WORD, WORD>>& dropped = {});
  // Every item's text, two blanks of indent per level.
  static std::string Dump(HWND tree);
  // Trace lines so far that contain the text.
  std::vector<std::string> TracesWith(const std::string& text) const;

  CAddressBook book_;
  std::vector<std::string> traces_;

 private:
  bool started_ = false;
  WORD tables_ = 0;
  qv::kernel::DebugSink previous_sink_;
};

}  // namespace contactbook::test

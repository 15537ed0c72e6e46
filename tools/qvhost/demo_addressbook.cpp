// The address book service: started as a host starts it, a registered tree filled in two sort
// orders, a group with its members, the containers of a MAPI address book read from the
// provider's file, and the service stopped again.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/mapi_entry.h"
#include "kernel/memory.h"
#include "kernel/paths.h"
#include "mapi/mapi.h"
#include "mapi/provider.h"
#include "qvhelp/qvhelp.h"
#include "kernel/whole_file.h"
#include "road.h"
#include "root_lock.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace qvhost {
namespace {

constexpr const char* kMAPIBook =
    "QVMAPIAB\t2\n"
    "container\t1\t0\tContacts\n"
    "mailuser\t2\t1\tGrace Hopper\n"
    "mailuser\t3\t1\tAlan Turing\n"
    "distlist\t4\t1\tCompilers\n"
    "member\t4\t2\n"
    "# end of address book\n";

// The tree's sink: an added entry becomes an item, a deleted one goes with its item.
struct TreeSink {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
    auto* self = static_cast<TreeSink*>(object);
    if (notif->ulEvent == AB_ENTRY_ADDED && notif->TreeItem.item.lParam) {
      TV_INSERTSTRUCT is;
      std::memcpy(&is, &notif->TreeItem, sizeof is);  // the record is packed
      is.item.hItem = InsertItem(self->tree, is);
      notif->TreeItem.item.hItem = is.item.hItem;
      self->book->BeginNotification(key, is.item.lParam, reinterpret_cast<LPARAM>(&is));
    } else if (notif->ulEvent == AB_ENTRY_DELETED && notif->TreeItem.item.hItem) {
      FreeListCtrlItem(self->book, key, self->tree, notif->TreeItem.item.hItem, TRUE);
      TreeView_DeleteItem(self->tree, notif->TreeItem.item.hItem);
      return 1;
    }
    return 0;
  }
  CAddressBook* book;
  HWND tree;
};

void PrintItems(Road& road, HWND tree, HTREEITEM first, int depth) {
  for (HTREEITEM item = first; item; item = TreeView_GetNextSibling(tree, item)) {
    char text[260] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT | TVIF_IMAGE;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    TreeView_GetItem(tree, &tv);
    // The icon in words where it tells a kind of entry apart from the persons.
    const char* kind = tv.iImage == IMAGE_GROUP     ? " (group)"
                       : tv.iImage == IMAGE_COMPANY ? " (company)"
                       : tv.iImage == IMAGE_ROOT    ? " (the whole book)"
                                                    : "";
    road.step("  %s%s%s", std::string(static_cast<std::size_t>(depth) * 2, ' ').c_str(), text, kind);
    PrintItems(road, tree, TreeView_GetChild(tree, item), depth + 1);
  }
}

// Persons 3 and 4 and the group "Pioneers" (1 and 3) beside what the tables demo wrote.
void AddDemoRows(CAddressBook& book, WORD key) {
  ADDRESS& people = *book.GetAddressTable(key);
  people.data.select_tag(people.TAG_PERSON_ID);
  struct Row {
    LONG id;
    const char* first;
    const char* last;
    const char* company;
  } rows[] = {{3, "Grace", "Hopper", "Analytical Engines"}, {4, "Alan", "Turing", "Difference Works"}};
  for (const Row& r : rows) {
    if (people.data.seek(static_cast<double>(r.id)) == qv::xbase::kOk) continue;
    if (people.data.append_start() != 0) continue;
    people.data.blank();
    people.PERSON_ID.assign_long(r.id);
    people.FIRST_NAME.assign(r.first);
    people.LAST_NAME.assign(r.last);
    people.COMPANY.assign(r.company);
    people.data.append();
    people.data.unlock();
  }
  // The group is made, named and given its members in three writes: each run does what a host
  // killed part way left undone (naming again, and adding a member twice, change nothing).
  GROUPINF& groups = *book.GetGroupInfoTable(key);
  groups.data.select_tag(groups.TAG_GROUP_ID);
  CGroupEntry group(1, nullptr, &people, &groups, book.GetGroupDataTable(key));
  if (groups.data.seek(1.0) != qv::xbase::kOk && !group.Create(&book, FALSE, nullptr)) return;
  char name[] = "Pioneers";
  groups.data.select_tag(groups.TAG_GROUP_ID);
  if (groups.data.seek(static_cast<double>(group.m_lGroupID)) == qv::xbase::kOk &&
      groups.GROUP_NAME.text() != name)
    group.SetName(&book, name);
  for (LONG id : {1, 3}) {
    CPersonEntry person(id, &people, book.GetGroupDataTable(key));
    group.Accept(&person);
  }
}

}  // namespace

bool demo_addressbook(Road& road) {
  road.section("contactbook: the address book service");
  // The service finds the resource library under "\Contactbook"; the product's is at the root.
  char resources[260] = {};
  if (!qvhelpGetRegistryLocalString("\\Contactbook", "ResourceDll", resources, sizeof resources) &&
      qvhelpGetRegistryLocalString("", "ResourceDll", resources, sizeof resources)) {
    qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", resources);
  }
  // The road adds rows and may write the provider's file: hosts on one root take turns.
  RootLock turn(road);
  if (!road.check(turn.held(), "take the root's lock for the address book service", turn.reason())) return false;
  CAddressBook book;
  if (!road.check(book.InitInstance(), "CAddressBook::InitInstance")) return false;
  road.step("started: command window \"AddrCmdTarget\", entry icons from bitmap 108");

  WORD tables = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (!road.check(tables != 0, "a registration for the engine's own rows", "the address book's tables did not open")) {
    book.ExitInstance();
    return false;
  }
  AddDemoRows(book, tables);

  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP, 0, 0, 300, 400, nullptr, nullptr, nullptr, nullptr);
  TreeSink sink{&book, tree};
  const WORD key = book.Register(tree, TREEVIEW_TYPE, TreeSink::Sink, &sink);
  road.check(key != 0, "a tree registration");
  static const char* kOrders[] = {"by last name", "by first name", "", "by company"};
  for (int order : {0, 1, 3}) {
    book.DeleteEntries(key, FALSE);
    road.check(book.InsertQVEntries(0, key, order, TRUE, FALSE), "fill the tree");
    road.step("the tree %s:", kOrders[order]);
    PrintItems(road, tree, TreeView_GetRoot(tree), 0);
  }

  CGroupEntry pioneers(1, nullptr, book.GetAddressTable(tables), book.GetGroupInfoTable(tables),
                       book.GetGroupDataTable(tables));
  tagADDR_RECORD head;
  InitAddressRecord(&head);
  if (road.check(pioneers.ConvertToAddressRecord(&head), "the group's members as records")) {
    char name[260] = {};
    pioneers.ConstructName(0, name);
    road.step("group \"%s\":", name);
    for (tagADDR_RECORD* r = &head; r && r->PERSON_ID != -1; r = r->lpNext) {
      road.step("  member %d: %s %s", r->PERSON_ID, r->FIRST_NAME, r->LAST_NAME);
    }
    for (tagADDR_RECORD* r = head.lpNext; r;) {
      tagADDR_RECORD* next = r->lpNext;
      FreeGlobal(r->lpszNotes);
      HGLOBAL block = GlobalHandle(r);
      GlobalUnlock(block);
      GlobalFree(block);
      r = next;
    }
    FreeGlobal(head.lpszNotes);
  }

  // A MAPI address book: the host opens the session and hands it to the service.
  const auto file = qv::mapi::address_book_file();
  if (!std::filesystem::exists(file))
    road.attempt("write the MAPI address book " + file.string(),
                 [&] { return qv::kernel::replace_file_atomically(file, kMAPIBook); });
  LPMAPISESSION session = nullptr;
  const HRESULT logon = MAPILogonEx(0, nullptr, nullptr, 0, &session);
  std::string reason;
  if (logon != S_OK) {
    const std::string problem = qv::mapi::address_book_problem(file);
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(logon));
    reason = file.string() + ": " + (problem.empty() ? std::string("MAPILogonEx failed") : problem) + " (MAPI " + code +
             ")";
  }
  if (road.check(logon == S_OK, "a MAPI session on the provider", reason)) {
    book.SetMAPISession(session);
    session->Release();
    road.check(book.MAPIGetAB(nullptr), "the session's address book");
    book.DeleteEntries(key, FALSE);
    road.check(book.InsertMAPIEntries(key), "the MAPI containers in the tree");
    road.step("the MAPI address book from %s:", file.string().c_str());
    PrintItems(road, tree, TreeView_GetRoot(tree), 0);
    book.DeleteEntries(key, FALSE);
    road.check(book.MAPILogoff(nullptr), "MAPI log-off");
  } else {
    book.DeleteEntries(key, FALSE);  // the last filling of the tree
  }
  book.DeleteEntries(key, FALSE);  // also when the MAPI part failed: the items' entries are freed
  book.UnRegister(key);
  book.UnRegister(tables);
  DestroyWindow(tree);
  road.check(book.ExitInstance() == 0, "CAddressBook::ExitInstance");
  road.step("stopped");
  return road.ok();
}

}  // namespace qvhost

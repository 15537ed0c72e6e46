// Fills a registered tree with N persons (1,000, 10,000 and 100,000 unless sizes are given) as the
// phone list does, with a sink that applies each notification to the tree as the entry tree does,
// and times one AB_ENTRY_CHANGED and one AB_ENTRY_DELETED (the least of five each), a refill of the filled tree and emptying
// it. Each is printed in CPU and elapsed time and as a ratio to one fill of the tree at the same
// size (targets: a change or a delete at most 0.01 of a fill at 100,000, and no cost growing more
// than tenfold from one size to the next). Never run as a test.
//
//   qv_notification_bench [persons...]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "address_book_bench.h"
#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/items.h"
#include "contactbook/tables.h"
#include "kernel/files.h"
#include "kernel/modules.h"
#include "kernel/platform_root.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace {

struct Cost {
  double cpu = 0, wall = 0;
};

Cost measure(const std::function<void()>& f) {
  timespec t0{}, t1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  const auto w0 = std::chrono::steady_clock::now();
  f();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  return {static_cast<double>(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) * 1e-9, wall};
}

// What the entry tree's sink does: insert and begin what is added, end, free and remove what is
// deleted, rewrite what is changed.
struct TreeSink {
  static LONG WINAPI Sink(LPVOID object, tagADDR_NOTIF* notif, WORD key) {
    auto* self = static_cast<TreeSink*>(object);
    TV_INSERTSTRUCT is;
    std::memcpy(&is, &notif->TreeItem, sizeof is);
    switch (notif->ulEvent) {
      case AB_ENTRY_ADDED:
        is.item.hItem = InsertItem(self->tree, is);
        self->book->BeginNotification(key, is.item.lParam, reinterpret_cast<LPARAM>(&is));
        return 0;
      case AB_ENTRY_DELETED:
        if (is.item.hItem == nullptr) return 0;
        FreeListCtrlItem(self->book, key, self->tree, is.item.hItem, TRUE);
        TreeView_DeleteItem(self->tree, is.item.hItem);
        return 1;
      case AB_ENTRY_CHANGED:
        if (is.item.hItem) UpdateItem(self->tree, is);
        return 0;
      default:
        return 0;
    }
  }
  CAddressBook* book;
  HWND tree;
};

void fail(const char* what) {
  std::fprintf(stderr, "qv_notification_bench: %s\n", what);
  std::exit(1);
}

void append_people(CAddressBook& book, WORD key, int from, int to) {
  ADDRESS& t = *book.GetAddressTable(key);
  char first[32], last[32];
  for (int id = from; id < to; ++id) {
    if (t.data.append_start() != 0) fail("append_start");
    t.data.blank();
    std::snprintf(first, sizeof first, "First%06d", static_cast<int>((id * 7919LL) % 1000003));
    std::snprintf(last, sizeof last, "Last%06d", static_cast<int>((id * 104729LL) % 1000003));
    t.PERSON_ID.assign_long(id);
    t.FIRST_NAME.assign(first);
    t.LAST_NAME.assign(last);
    if (t.data.append() != 0) fail("append");
  }
  t.data.unlock();
}

// The tree item of the entry with that person ID.
HTREEITEM person_item(HWND tree, long id) {
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM item = TreeView_GetChild(tree, root); item; item = TreeView_GetNextSibling(tree, item)) {
    TVITEMA tv{};
    tv.mask = TVIF_PARAM;
    tv.hItem = item;
    TreeView_GetItem(tree, &tv);
    auto* person = dynamic_cast<CPersonEntry*>(reinterpret_cast<ADDR_ENTRY*>(tv.lParam));
    if (person && person->m_lID == id) return item;
  }
  return nullptr;
}

void fill(CAddressBook& book, WORD key) {
  if (!book.InsertQVRoot(key, 0) || !book.InsertQVPeople(key, 0, 0, FALSE)) fail("fill");
}

void row(const char* what, int n, const Cost& c, const Cost& fill) {
  std::printf("%-8s %7d  cpu %10.6f s  wall %10.6f s  ratio to a fill %.6f\n", what, n, c.cpu, c.wall,
              fill.cpu > 0 ? c.cpu / fill.cpu : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(10, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  namespace fs = std::filesystem;
  const fs::path dir = qv::bench::address_book_root("qv-notification-bench", CONTACTBOOK_PRODUCT_MODULE);
  CAddressBook book;
  if (!book.InitInstance()) fail("InitInstance");
  InitCommonControls();
  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_POPUP | TVS_HASLINES, 0, 0, 200, 300, nullptr, nullptr,
                              nullptr, nullptr);
  TreeSink sink{&book, tree};
  const WORD key = book.Register(tree, TREEVIEW_TYPE, TreeSink::Sink, &sink);
  const WORD tables = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (key == 0 || tables == 0) fail("Register");
  std::printf("persons  %7s  (one change, one delete, a refill and emptying, each against one fill)\n", "");
  int have = 1;
  for (int n : sizes) {
    append_people(book, tables, have, n + 1);
    have = n + 1;
    const Cost filled = measure([&] { fill(book, key); });
    row("fill", n, filled, filled);
    // The least of five: a change of one person five times, a delete of five persons.
    Cost change{1e9, 1e9}, removal{1e9, 1e9};
    auto least = [](Cost& best, const Cost& c) {
      best.cpu = std::min(best.cpu, c.cpu);
      best.wall = std::min(best.wall, c.wall);
    };
    for (int i = 0; i < 5; ++i) {
      const long id = n / 2 + i;
      CPersonEntry person(id, book.GetAddressTable(tables), book.GetGroupDataTable(tables));
      if (person_item(tree, id) == nullptr) fail("no item for the person");
      tagADDR_NOTIF notif;
      std::memset(&notif, 0, sizeof notif);
      notif.ulEvent = AB_ENTRY_CHANGED;
      notif.pEntry = &person;
      least(change, measure([&] { book.NotifySinks(&notif); }));
      notif.ulEvent = AB_ENTRY_DELETED;
      least(removal, measure([&] { book.NotifySinks(&notif); }));
      if (person_item(tree, id) != nullptr) fail("the deleted person's item stayed");
    }
    row("change", n, change, filled);
    row("delete", n, removal, filled);
    row("refill", n, measure([&] {
          if (!book.RefillWithRestoredQVRoot(0, key, 0, FALSE)) fail("refill");
        }),
        filled);
    row("empty", n, measure([&] { book.DeleteEntries(key, FALSE); }), filled);
  }
  book.UnRegister(tables);
  book.UnRegister(key);
  DestroyWindow(tree);
  book.ExitInstance();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

// Opens and closes the phone list's tree of persons at 1,000, 10,000 and 100,000 persons (or the
// sizes given) and reads the same display names in the same order from SQLite, in interleaved
// rounds. Ours: CAddressBook::RefillWithRestoredQVRoot on a registered, empty tree view, a child of
// a window as in the phone list's dialog so that its notifications are sent (what the
// phone list does when it opens: the persons read in name order from the person table, their
// entries made, the tree filled and every entry registered for notifications), then
// DeleteEntries (what it does when it closes). SQLite: opening the database, the query
// SELECT LAST_NAME || ', ' || FIRST_NAME ... ORDER BY that name ignoring case, then with case,
// stepping every row into a vector of strings, closing. Each figure is the median of the rounds'
// CPU times; the names in the tree and SQLite's are compared byte for byte. Targets: an open at
// most 1.3 of SQLite's read at 100,000, 3 at 1,000; a close at most 0.3 of an open; growth per
// ten times the persons at most 10.5. Never run as a test.
//
//   qv_phone_list_bench [persons...]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "address_book_bench.h"
#include "contactbook/address_book.h"
#include "contactbook/tables.h"
#include "bench_support.h"
#include "kernel/files.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::cpu_now;
using qv::bench::median;

constexpr int kRounds = 7;

void fail(const char* what) {
  std::fprintf(stderr, "qv_phone_list_bench: %s\n", what);
  std::exit(1);
}

// Names as an address book holds them, ASCII letters and digits with one capital, so that the
// locale's order and SQLite's order of the upper-cased bytes agree and the two outputs can be
// compared byte for byte; repeats included, which both sides keep in table order.
struct Person {
  std::string first, last;
};

Person make_person(std::mt19937& random) {
  static const char* first[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda",
                                "William", "Elizabeth", "David", "Barbara", "Anna", "Lukas", "Sofia", "Jonas",
                                "Emma", "Noah", "Mia", "Elias", "Jo", "Joe"};
  static const char* last[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis",
                               "Rodriguez", "Martinez", "Lopez", "Wilson", "Anderson", "Thomas", "Taylor", "Moore",
                               "Jackson", "Martin", "Lee", "Perez", "Thompson", "White", "Harris", "Mill",
                               "Millers", "Young", "King", "Wright", "Scott", "Nguyen", "Hill", "Green", "Adams"};
  Person p;
  p.first = first[random() % std::size(first)];
  p.last = std::string(last[random() % std::size(last)]) + std::to_string(random() % 5000);
  return p;
}

void append_people(CAddressBook& book, WORD key, const std::vector<Person>& people, size_t from) {
  ADDRESS& t = *book.GetAddressTable(key);
  for (size_t i = from; i < people.size(); ++i) {
    if (t.data.append_start() != 0) fail("append_start");
    t.data.blank();
    t.PERSON_ID.assign_long(static_cast<long>(i + 1));
    t.FIRST_NAME.assign(people[i].first.c_str());
    t.LAST_NAME.assign(people[i].last.c_str());
    t.MAPI_ENTRY.assign_long(0);
    if (t.data.append() != 0) fail("append");
  }
  t.data.unlock();
}

struct Sqlite {
  sqlite3* db = nullptr;
  explicit Sqlite(const fs::path& file) {
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) fail("sqlite3_open");
  }
  ~Sqlite() { sqlite3_close(db); }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  }
};

void append_sqlite(const fs::path& file, const std::vector<Person>& people, size_t from) {
  Sqlite s(file);
  s.exec("CREATE TABLE IF NOT EXISTS address(PERSON_ID INTEGER, FIRST_NAME TEXT, LAST_NAME TEXT, MAPI_ENTRY INTEGER)");
  s.exec("BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(s.db, "INSERT INTO address VALUES(?, ?, ?, 0)", -1, &insert, nullptr);
  for (size_t i = from; i < people.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    sqlite3_bind_text(insert, 2, people[i].first.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, people[i].last.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) fail("insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  s.exec("COMMIT");
}

// SQLite's side of one round: the display names, last name first, in name order.
std::vector<std::string> sqlite_read(const fs::path& file) {
  Sqlite s(file);
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(s.db,
                         "SELECT LAST_NAME || ', ' || FIRST_NAME AS name FROM address WHERE MAPI_ENTRY = 0 "
                         "ORDER BY UPPER(name), name, rowid",
                         -1, &query, nullptr) != SQLITE_OK)
    fail(sqlite3_errmsg(s.db));
  std::vector<std::string> names;
  while (sqlite3_step(query) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                       static_cast<size_t>(sqlite3_column_bytes(query, 0)));
  sqlite3_finalize(query);
  return names;
}

// The persons' labels below the tree's own root, top to bottom.
std::vector<std::string> tree_names(HWND tree) {
  std::vector<std::string> names;
  HTREEITEM root = TreeView_GetRoot(tree);
  for (HTREEITEM item = TreeView_GetChild(tree, root); item; item = TreeView_GetNextSibling(tree, item)) {
    char text[256] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    TreeView_GetItem(tree, &tv);
    names.emplace_back(text);
  }
  return names;
}

struct Result {
  int persons = 0;
  double open = 0, close = 0, sqlite = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(10, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::sort(sizes.begin(), sizes.end());
  const fs::path dir = qv::bench::address_book_root("qv-phone-list-bench", CONTACTBOOK_PRODUCT_MODULE);
  CAddressBook book;
  if (!book.InitInstance()) fail("InitInstance");
  InitCommonControls();
  // The tree is a child of a window, as in the phone list's dialog, so its notifications go out.
  HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 220, 320, nullptr, nullptr, nullptr, nullptr);
  HWND tree = CreateWindowExA(0, WC_TREEVIEWA, "", WS_CHILD | TVS_HASLINES, 0, 0, 200, 300, owner, nullptr,
                              nullptr, nullptr);
  const WORD key = book.Register(tree, TREEVIEW_TYPE, nullptr, nullptr);
  const WORD tables = book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
  if (key == 0 || tables == 0) fail("Register");
  const fs::path database = dir / "address.sqlite";

  std::printf("the phone list: ours opens its tree (RefillWithRestoredQVRoot: the person table read in name order,\n"
              "an entry and a tree item per person, each entry registered) and closes it (DeleteEntries); SQLite\n"
              "opens the database, reads LAST_NAME || ', ' || FIRST_NAME of every row ORDER BY that name upper-cased,\n"
              "then as it is, into a vector, and closes it. Median CPU time of %d interleaved rounds each; the\n"
              "names of the tree and of SQLite compared byte for byte.\n",
              kRounds);
  std::mt19937 random(2024);
  std::vector<Person> people;
  std::vector<Result> results;
  bool ok = true;
  for (int n : sizes) {
    const size_t had = people.size();
    while (people.size() < static_cast<size_t>(n)) people.push_back(make_person(random));
    append_people(book, tables, people, had);
    append_sqlite(database, people, had);
    std::vector<double> opens, closes, reads;
    std::vector<std::string> ours, theirs;
    for (int r = 0; r < kRounds; ++r) {
      double t0 = cpu_now();
      if (!book.RefillWithRestoredQVRoot(0, key, 0, TRUE)) fail("open");
      double t1 = cpu_now();
      opens.push_back(t1 - t0);
      if (r == 0) ours = tree_names(tree);
      t0 = cpu_now();
      book.DeleteEntries(key, FALSE);
      t1 = cpu_now();
      closes.push_back(t1 - t0);
      if (TreeView_GetCount(tree) != 0) fail("the tree was not emptied");
      t0 = cpu_now();
      std::vector<std::string> names = sqlite_read(database);
      t1 = cpu_now();
      reads.push_back(t1 - t0);
      if (r == 0) theirs = std::move(names);
    }
    Result result{n, median(opens), median(closes), median(reads)};
    const bool same = ours == theirs;
    if (!same) {
      ok = false;
      size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
      std::printf("%7d persons: the outputs differ at name %zu (ours %zu names, \"%s\"; SQLite %zu, \"%s\")\n", n, at,
                  ours.size(), at < ours.size() ? ours[at].c_str() : "", theirs.size(),
                  at < theirs.size() ? theirs[at].c_str() : "");
    }
    std::printf("%7d persons: open %9.2f ms, SQLite %8.2f ms, ratio %5.2f (target %.1f); close %8.2f ms, %.2f of "
                "an open (target 0.3); %s",
                n, result.open * 1000, result.sqlite * 1000, result.open / result.sqlite, n >= 100000 ? 1.3 : 3.0,
                result.close * 1000, result.close / result.open,
                same ? "the same names byte for byte" : "DIFFERENT names");
    if (!results.empty()) {
      const Result& p = results.back();
      const double tens = std::log10(static_cast<double>(n) / p.persons);
      std::printf("; growth per 10x: open %.1f, close %.1f, SQLite %.1f (target 10.5)",
                  std::pow(result.open / p.open, 1 / tens), std::pow(result.close / p.close, 1 / tens),
                  std::pow(result.sqlite / p.sqlite, 1 / tens));
    }
    std::printf("\n");
    results.push_back(result);
  }
  book.UnRegister(tables);
  book.UnRegister(key);
  DestroyWindow(tree);
  DestroyWindow(owner);
  book.ExitInstance();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return ok ? 0 : 1;
}

// Measures the dBASE engine against SQLite on the address book's person table (108 fields,
// 21 tags) at 1,000, 10,000 and 100,000 rows: opening, a PERSON_ID seek, the caller identification over
// the eight phone slots (at the engine's level and through the address book's FindPersonByPhone),
// a name query by full scan, a sorted walk, a walk row by row (against reading the file whole in
// this process), appends and an index rebuild; at the end the caller lookup and the walk at each
// size, with their growth per ten times the rows.
// Data is generated at run time in a temporary directory. Prints medians and our time over SQLite's.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "address_tables.h"
#include "contactbook/address_book.h"
#include "contactbook/tables.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "xbase/context.h"
#include "xbase/expression.h"
#include "xbase/relation.h"
#include "xbase/table.h"

namespace {

using namespace qv::xbase;
namespace fs = std::filesystem;

// Both engines are filled from these same strings, so they must agree on what "" means: fill_row
// leaves the field blank, while load_sqlite stores 0 in a numeric column and an empty text in the
// others.
struct Person {
  std::vector<std::string> values;  // one per field, in field order ("" = blank)
};

// Names are drawn from these lists with replacement. 28 first and 44 last names give 1,232 pairs,
// so from that many rows upward full names must repeat, and repeats turn up well before.
const char* kFirst[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda", "William",
                        "Elizabeth", "David", "Barbara", "Richard", "Susan", "Joseph", "Jessica", "Thomas", "Sarah",
                        "Charles", "Karen", "Anna", "Lukas", "Sofia", "Jonas", "Emma", "Noah", "Mia", "Elias"};
const char* kLast[] = {"Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Rodriguez",
                       "Martinez", "Hernandez", "Lopez", "Gonzalez", "Wilson", "Anderson", "Thomas", "Taylor",
                       "Moore", "Jackson", "Martin", "Lee", "Perez", "Thompson", "White", "Harris", "Sanchez",
                       "Clark", "Ramirez", "Lewis", "Robinson", "Walker", "Young", "Allen", "King", "Wright",
                       "Scott", "Torres", "Nguyen", "Hill", "Flores", "Green", "Adams", "Nelson", "Baker"};
const char* kCity[] = {"Springfield", "Riverside", "Franklin", "Greenville", "Bristol", "Clinton", "Fairview",
                       "Salem", "Madison", "Georgetown", "Arlington", "Ashland", "Dover", "Oxford", "Jackson"};
// The empty last entry gives about one person in fourteen a blank COMPANY.
const char* kCompany[] = {"Acme Corp", "Globex", "Initech", "Umbrella", "Hooli", "Vandelay Industries", "Stark",
                          "Wayne Enterprises", "Wonka", "Cyberdyne", "Soylent", "Tyrell", "Massive Dynamic", ""};
// One description per phone slot, read as kDesc[s - 1] for s from 1 to 8, so the list may not
// become shorter than eight.
const char* kDesc[] = {"Work", "Home", "Fax", "Mobile", "Pager", "Data", "Other", "Assistant"};
const char* kTypeDigits[] = {"0", "1", "01", "3", "2", "012", "4"};

// The result stays a string so that leading zeros survive, as in "0415". It takes n draws from
// rng, so a call added or moved changes all data generated after it.
std::string digits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(char('0' + rng() % 10));
  return s;
}

// Builds the persons with PERSON_ID 1 to n and no gaps, person id at index id - 1; run relies on
// this when it draws ids to seek. The content depends on the state of rng alone, so the same seed
// gives the same people on each run.
std::vector<Person> make_people(const test::TableSpec& spec, int n, std::mt19937& rng) {
  // Finds a field's position by name. The set helper uses the result directly as an index, so a
  // name given to it has to be a field of the spec.
  auto index_of = [&](const std::string& name) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i)
      if (spec.fields[i].name == name) return int(i);
    return -1;
  };
  std::vector<Person> people(static_cast<std::size_t>(n));
  for (int id = 1; id <= n; ++id) {
    Person& p = people[std::size_t(id - 1)];
    p.values.assign(spec.fields.size(), "");
    auto set = [&](const std::string& f, std::string v) { p.values[std::size_t(index_of(f))] = std::move(v); };
    std::string first = kFirst[rng() % std::size(kFirst)], last = kLast[rng() % std::size(kLast)];
    std::string company = kCompany[rng() % std::size(kCompany)];
    set("PERSON_ID", std::to_string(id));
    set("FIRST_NAME", first);
    set("LAST_NAME", last);
    set("COMPANY", company);
    set("TITLE", rng() % 3 ? "Engineer" : "Manager");
    set("ADDR1", std::to_string(1 + rng() % 9999) + " Main Street");
    set("CITY", kCity[rng() % std::size(kCity)]);
    set("STATE", "CA");
    set("ZIP", digits(rng, 5));
    set("COUNTRY", "USA");
    // These flags are written as an explicit "0" rather than left "", because fill_row skips empty
    // values and would leave the fields blank.
    for (const char* f : {"DONOT_RING", "USE_DIFFG", "USE_OTHER", "DONOT_ANSR", "ANS_HANGUP", "SEVEN_DATB",
                          "ONE_STOPB", "SPEED_DIAL", "MAPI_ENTRY"})
      set(f, "0");
    for (const char* f : {"TERM_EMUL", "TRAN_PROTO", "BAUD_RATE", "PARITY", "FLOW_CTRL"}) set(f, "0");
    set("EMAIL_ADR1", first + "." + last + "@example.com");
    set("EMAIL_DES1", "Work");
    for (int s = 1; s <= 8; ++s) set("NUM_DES" + std::to_string(s), kDesc[s - 1]);
    // One to three slots get a number, always from slot 1 upward. Slots 4 to 8 therefore hold a
    // description and a type but no number, and lookups over all eight slots find matches in the
    // first three only.
    int slots = 1 + int(rng() % 3);
    for (int s = 1; s <= 8; ++s) {
      std::string k = std::to_string(s);
      // Slot 3 is the one described as "Fax", and it alone gets type 1; NT_STR takes the matching
      // entry of kTypeDigits.
      int type = s == 3 ? 1 : 0;
      set("NUM_TYPE" + k, std::to_string(type));
      set("NT_STR" + k, kTypeDigits[type]);
      if (s > slots) continue;
      // The number is stored in two forms. Area "415" and number "5550123" give NUM_ "(415)
      // 555-0123" for display and HNUM_ "4155550123" in bare digits; the lookups compare against
      // the bare form.
      std::string area = digits(rng, 3), number = digits(rng, 7);
      set("NUM_CTRY" + k, "1");
      set("HNUM_ARA" + k, area);
      set("NUM_AREA" + k, area);
      set("NUM_" + k, "(" + area + ") " + number.substr(0, 3) + "-" + number.substr(3));
      set("HNUM_" + k, area + number);
    }
    set("DEF_NUM", "0");
    set("DEF_TYPE", "0");
    set("DEFNT_STR", "0");
    set("DISP_NAME", first + " " + last);
    // About one person in ten gets a memo, with a line break and trailing blanks in its text.
    if (rng() % 10 == 0) set("NOTES", "Met at the conference.\r\nCall back about the offer.  ");
  }
  return people;
}

// Times `runs` rounds of `per_run` calls and returns the median round's mean time per call in
// microseconds. f receives 0 to per_run - 1 in each round, so a list it indexes needs per_run
// entries. With nine runs the result is element 4 of the sorted times; runs must be at least 1.
template <class F>
double median_us(int runs, int per_run, F f) {
  // This call is not timed but its effects remain: a function that appends does so runs * per_run
  // + 1 times.
  f(0);  // warm the caches first
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    auto a = std::chrono::steady_clock::now();
    for (int i = 0; i < per_run; ++i) f(i);
    auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::micro>(b - a).count() / per_run);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Fills the record of a table whose fields stand in the same order as the person's values. The
// caller opens the record with append_start before and stores it with append after.
void fill_row(Table& t, const Person& p) {
  // Fields with an empty value are skipped below, so the record has to be blanked first or they
  // would keep whatever it held before.
  t.blank();
  for (int i = 0; i < t.field_count(); ++i) {
    const std::string& v = p.values[std::size_t(i)];
    if (v.empty()) continue;
    Field f = t.field_at(i);
    if (f.type() == 'N') f.assign_long(std::stoi(v));
    else if (f.type() == 'M') f.set_memo(v);
    else f.assign(v);
  }
}

// Owns one connection and closes it on destruction. sqlite3_close refuses while statements are
// still open, so statements from prepare must be finalized before the object goes.
struct Sqlite {
  sqlite3* db = nullptr;
  ~Sqlite() {
    if (db) sqlite3_close(db);
  }
  // A failure is printed and the benchmark goes on. SQLite allocates the message, so it is
  // released with sqlite3_free, which accepts null.
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
      sqlite3_free(err);
    }
  }
  // The caller owns the statement and must finalize it. When the SQL does not compile, the error
  // is printed and the result is null.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "sqlite prepare: %s\n", sqlite3_errmsg(db));
    return s;
  }
};

// Writes the same people into SQLite, with one column per field and one index per tag. Each tag's
// name is used as the column to index, so a tag has to be named after its field.
void load_sqlite(const fs::path& file, const test::TableSpec& spec, const std::vector<Person>& people) {
  Sqlite s;
  sqlite3_open(file.c_str(), &s.db);
  std::string cols, marks;
  for (const auto& f : spec.fields) {
    cols += (cols.empty() ? "" : ", ") + f.name + (f.type == 'N' ? " INTEGER" : " TEXT");
    marks += marks.empty() ? "?" : ", ?";
  }
  s.exec("CREATE TABLE address(" + cols + ")");
  // One transaction around all inserts; otherwise each row would be committed on its own and
  // loading 100,000 rows would take far longer.
  s.exec("BEGIN");
  sqlite3_stmt* ins = s.prepare("INSERT INTO address VALUES(" + marks + ")");
  for (const Person& p : people) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      // SQLite counts parameters from 1, hence the + 1. SQLITE_STATIC makes it keep the pointer
      // instead of a copy, which holds because `people` outlives each step.
      if (spec.fields[i].type == 'N') sqlite3_bind_int64(ins, int(i) + 1, p.values[i].empty() ? 0 : std::stoll(p.values[i]));
      else sqlite3_bind_text(ins, int(i) + 1, p.values[i].c_str(), -1, SQLITE_STATIC);
    }
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  s.exec("COMMIT");
  // The indexes are created after the rows are in, so each is built in one pass instead of being
  // updated by every insert.
  for (const auto& t : spec.tags) s.exec("CREATE INDEX ix_" + t.name + " ON address(" + t.name + ")");
}

// The address book service on a platform root of its own, for the lookups the host makes.
struct Service {
  fs::path root;
  CAddressBook book;
  bool started = false;

  Service() {
    // The process id keeps two benchmarks running at the same time out of each other's root.
    root = fs::temp_directory_path() / ("qvxb-bench-root-" + std::to_string(getpid()));
    fs::create_directories(root);
    qv::kernel::set_platform_root(root);
    qvhelpSetProductName("Quorvane");
    qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", QV_BENCH_PRODUCT_MODULE);
  }
  ~Service() {
    // The service is shut down before its root is deleted beneath it, and only if InitInstance had
    // succeeded.
    if (started) book.ExitInstance();
    fs::remove_all(root);
  }

  // Writes the persons as the service's ADDRESS table in C:\ROWSn and points the service there.
  bool load(const test::TableSpec& spec, const std::vector<Person>& people, int rows) {
    // Each size has a directory of its own, such as C:\ROWS1000, so a later load does not meet the
    // table of an earlier one.
    const std::string dir = "C:\\ROWS" + std::to_string(rows);
    CreateDirectoryA(dir.c_str(), nullptr);
    qvhelpSetRegistryLocalString("", "DefaultDir", dir.c_str());
    {
      // This block ends the loader's own Context and Table before the service is started or used
      // on the same files.
      Context c;
      Table t;
      if (t.create(c, qv::contactbook::TablePath("Address Database", "ADDRESS"),
                   std::vector<FieldSpec>(qv::contactbook::AddressFieldSpecs().begin(),
                                          qv::contactbook::AddressFieldSpecs().end())) != 0)
        return false;
      // The table is created from the service's field list, not from the spec, so fields are
      // matched by name instead of position. A spec field the service does not have gives an
      // invalid Field and is skipped below.
      std::vector<Field> fields;
      for (const auto& f : spec.fields) fields.push_back(t.field(f.name));
      for (const Person& p : people) {
        t.append_start();
        t.blank();
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const std::string& v = p.values[i];
          if (v.empty() || !fields[i].valid()) continue;
          if (fields[i].type() == 'N') fields[i].assign_long(std::stoi(v));
          else if (fields[i].type() == 'M') fields[i].set_memo(v);
          else fields[i].assign(v);
        }
        t.append();
      }
      t.unlock();
      std::vector<TagSpec> tags(qv::contactbook::AddressTagSpecs().begin(), qv::contactbook::AddressTagSpecs().end());
      if (t.create_index(tags) != 0) return false;
    }
    // The service starts once, at the first load. Later loads only write new files and move
    // DefaultDir; after a failed start the next load tries again.
    if (!started) started = book.InitInstance();
    return started;
  }

  // The host's call: the number alone, every match freed as the host frees it; the persons found
  // go into `ids` when given.
  std::size_t find(const std::string& number, std::vector<long>* ids = nullptr) {
    tagPHONE_CONNECTION connection{};
    // snprintf cuts a number too long for NUM and still ends it with a zero byte.
    std::snprintf(connection.NUM, sizeof connection.NUM, "%s", number.c_str());
    tagADDR_RECORD record;
    std::size_t found = 0;
    if (book.FindPersonByPhone(&connection, &record) == 1) {
      // The matches form a list whose head is the local record and whose further nodes are heap
      // blocks. The link is read before the node is freed, and a PERSON_ID of -1 marks a record
      // that is not counted as a person.
      for (tagADDR_RECORD* r = &record; r;) {
        tagADDR_RECORD* next = r->lpNext;
        if (r->PERSON_ID != -1) ++found;
        if (r->PERSON_ID != -1 && ids) ids->push_back(r->PERSON_ID);
        if (r->lpszNotes) GlobalFree(GlobalHandle(r->lpszNotes));
        // The head lives on the stack, so only the nodes after it are freed, whereas the notes are
        // freed for the head too. GlobalHandle turns each pointer back into the handle GlobalFree
        // expects.
        if (r != &record) GlobalFree(GlobalHandle(r));
        r = next;
      }
    }
    return found;
  }
};

// One size's result of a row, for the table of sizes at the end.
struct Sized {
  int rows;
  double ours, theirs;  // microseconds
};
// run adds one entry per size to each list and main prints both at the end. The peer's time is
// SQLite's in g_caller and the plain file read in g_walk.
std::vector<Sized> g_caller, g_walk;

// The bytes of the file, read whole through a 64 KiB buffer.
std::size_t read_whole(const std::string& path) {
  std::size_t total = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  // Static, so the 64 KiB do not sit on the stack; the function is therefore not for use from two
  // threads.
  static char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += static_cast<std::size_t>(n);
  ::close(fd);
  return total;
}

// The row at each size beside the peer, with the growth of each side per ten times the rows.
void print_sizes(const char* what, const char* peer, double target, const std::vector<Sized>& sized) {
  std::printf("\n%s (target ours / %s <= %.2f)\n  %8s %12s %12s %8s %10s %10s\n", what, peer, target, "rows", "ours us",
              "peer us", "ratio", "growth", "peer gr.");
  for (std::size_t i = 0; i < sized.size(); ++i) {
    const Sized& r = sized[i];
    char g[16] = "", pg[16] = "";
    // Growth is shown only when the size before is exactly a tenth. After 1000, a size of 10000
    // that takes 30 us instead of 10 us prints "3.00x", while 5000 leaves the column empty.
    if (i > 0 && sized[i - 1].rows * 10 == r.rows) {
      std::snprintf(g, sizeof g, "%.2fx", r.ours / sized[i - 1].ours);
      std::snprintf(pg, sizeof pg, "%.2fx", r.theirs / sized[i - 1].theirs);
    }
    std::printf("  %8d %12.1f %12.1f %8.2f %10s %10s\n", r.rows, r.ours, r.theirs, r.ours / r.theirs, g, pg);
  }
}

void print(const char* what, double ours, double theirs) {
  std::printf("  %-44s %12.1f us %12.1f us %8.2f\n", what, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

// Runs all comparisons at one size. The order matters: lookups, scans and walks come first, on
// exactly `rows` rows, and the appends that enlarge both tables come after them, before the index
// rebuild. `rows` must be above 0, since it is used as a divisor when ids are drawn.
void run(int rows, Service& service) {
  fs::path dir = fs::temp_directory_path() / ("qvxb-bench-" + std::to_string(getpid()) + "-" + std::to_string(rows));
  fs::create_directories(dir);
  // The seed depends on the size alone (1000 rows give 21240), so runs of the same size work on
  // the same data.
  std::mt19937 rng(20240 + rows);
  test::TableSpec spec = test::address_table();
  std::vector<Person> people = make_people(spec, rows, rng);
  const std::string base = (dir / "ADDRESS").string();
  {
    // The scope ends the writing Table and Context before the timed opens below.
    Context ctx;
    Table t;
    t.create(ctx, base, spec.fields);
    for (const Person& p : people) {
      t.append_start();
      fill_row(t, p);
      t.append();
    }
    t.unlock();
    t.create_index(spec.tags);
  }
  load_sqlite(dir / "address.sqlite", spec, people);
  std::printf("\n%d rows                                            ours         SQLite    ours/SQLite\n", rows);

  // Opening the table and its index.
  double open_ours = median_us(9, 20, [&](int) {
    Context c;
    Table t;
    t.open(c, base);
    t.open_index();
  });
  double open_sqlite = median_us(9, 20, [&](int) {
    Sqlite s;
    sqlite3_open_v2((dir / "address.sqlite").c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr);
    // SQLite reads the schema only when it is first needed, so an open alone would measure almost
    // nothing. Preparing and stepping one query makes it do the work that open and open_index
    // stand for on our side.
    sqlite3_stmt* st = s.prepare("SELECT PERSON_ID FROM address WHERE PERSON_ID = 1");
    sqlite3_step(st);
    sqlite3_finalize(st);
  });
  print("open table and index", open_ours, open_sqlite);

  Context ctx;
  Table t;
  t.open(ctx, base);
  t.open_index();
  Sqlite s;
  sqlite3_open((dir / "address.sqlite").c_str(), &s.db);

  std::vector<int> ids;
  // 1,000 ids, as many as each timed round calls for, drawn before timing so that neither side
  // pays for the random numbers.
  for (int i = 0; i < 1000; ++i) ids.push_back(1 + int(rng() % std::uint32_t(rows)));
  t.select_tag(t.tag("PERSON_ID"));
  Field first = t.field("FIRST_NAME");
  // Collects something from each result so that the optimizer cannot drop the reads being timed.
  std::size_t sink = 0;
  double seek_ours = median_us(9, 1000, [&](int i) {
    // seek searches through the tag selected above and returns 0 on a match. `first` then reads
    // from the record it stopped at.
    if (t.seek(double(ids[std::size_t(i)])) == 0) sink += first.raw().size();
  });
  sqlite3_stmt* by_id = s.prepare("SELECT FIRST_NAME FROM address WHERE PERSON_ID = ?");
  double seek_sqlite = median_us(9, 1000, [&](int i) {
    sqlite3_bind_int(by_id, 1, ids[std::size_t(i)]);
    if (sqlite3_step(by_id) == SQLITE_ROW) sink += std::size_t(sqlite3_column_bytes(by_id, 0));
    sqlite3_reset(by_id);
  });
  print("seek PERSON_ID", seek_ours, seek_sqlite);

  // Caller identification: half hits (a person's number in some slot), half misses.
  std::vector<std::string> numbers;
  for (int i = 0; i < 200; ++i) {
    if (i % 2) {
      numbers.push_back("999" + digits(rng, 7));
    } else {
      const Person& p = people[rng() % people.size()];
      // The slot is drawn from 1 to 3 though a person may have fewer filled. One, two or three
      // filled slots are equally likely, so about two in three of these draws find a number; the
      // rest become "999" numbers, leaving about 67 of the 200 as real hits.
      int slot = 1 + int(rng() % 3);
      std::string n;
      for (std::size_t f = 0; f < spec.fields.size(); ++f)
        if (spec.fields[f].name == "HNUM_" + std::to_string(slot)) n = p.values[f];
      numbers.push_back(n.empty() ? "999" + digits(rng, 7) : n);
    }
  }
  // An empty Tag drops the PERSON_ID order chosen for the seeks.
  t.select_tag(Tag());
  Field pid = t.field("PERSON_ID");
  // The eight calculations and the query compiled once, as SQLite prepares its statement once;
  // each lookup gives the calculations' literals the number.
  std::vector<Calculation*> kept;
  std::string kept_query;
  for (int k = 0; k < 8; ++k) {
    // The '?' is an ordinary string literal holding the place of the number. It is literal 0 of
    // its expression, which set_literal(0, ...) replaces before each lookup.
    std::string expr = "(HNUM_" + std::to_string(k + 1) + " = '?')";
    kept.push_back(ctx.create_calc("ISNUM" + std::to_string(k), Expression::parse(t, expr)));
    // Builds "ISNUM0 () .OR. ISNUM1 () .OR. ..." up to ISNUM7, so the query refers to the
    // calculations by name. They must be named until set_query has read it.
    kept_query += (k ? " .OR. " : "") + std::string("ISNUM") + std::to_string(k) + " ()";
  }
  Relation prepared;
  prepared.init(t);
  prepared.set_query(kept_query);
  for (Calculation* c : kept) ctx.unname_calc(c);
  double caller_ours = median_us(9, 200, [&](int i) {
    for (Calculation* c : kept) c->expression().set_literal(0, numbers[std::size_t(i)]);
    if (prepared.lock() == 0) {
      // top and skip return 0 as long as they stand on a matching row, so any other result ends
      // the loop.
      for (int rc = prepared.top(); rc == 0; rc = prepared.skip(1)) sink += std::size_t(pid.as_long());
      prepared.unlock();
    }
  });
  // The relation's query uses the calculations, so it is freed before they are deleted.
  prepared.free();
  for (Calculation* c : kept) ctx.delete_calc(c);
  std::string or8 = "SELECT PERSON_ID, FIRST_NAME, LAST_NAME FROM address WHERE ";
  // All eight comparisons share parameter ?1, so one bind sets the number for every slot.
  for (int k = 1; k <= 8; ++k) or8 += (k > 1 ? " OR " : "") + std::string("HNUM_") + std::to_string(k) + " = ?1";
  sqlite3_stmt* caller = s.prepare(or8);
  double caller_sqlite = median_us(9, 200, [&](int i) {
    sqlite3_bind_text(caller, 1, numbers[std::size_t(i)].c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(caller) == SQLITE_ROW) sink += std::size_t(sqlite3_column_int(caller, 0));
    sqlite3_reset(caller);
  });
  print("caller identification, compiled once", caller_ours, caller_sqlite);
  if (service.load(spec, people, rows)) {
    // With QV_BENCH_ONLY=caller the run ends after this loop, 50 rounds unless QV_BENCH_ROUNDS
    // says otherwise. The lists for the closing tables get no entry for this size.
    if (const char* only = std::getenv("QV_BENCH_ONLY"); only && std::strcmp(only, "caller") == 0) {
      // The host's lookup alone, many times over, for a profiler.
      median_us(std::atoi(std::getenv("QV_BENCH_ROUNDS") ? std::getenv("QV_BENCH_ROUNDS") : "50"), 200,
                [&](int i) { sink += service.find(numbers[std::size_t(i)]); });
      return;
    }
    // Ours and SQLite's in turn, 15 rounds of the 200 numbers each, so that a slow spell of the
    // machine falls on both; the medians.
    std::vector<double> ours_rounds, sqlite_rounds;
    // median_us with one run makes an untimed warm-up call and then one timed round of 200. The
    // median of the 15 rounds is element 7 after sorting.
    for (int round = 0; round < 15; ++round) {
      ours_rounds.push_back(median_us(1, 200, [&](int i) { sink += service.find(numbers[std::size_t(i)]); }));
      sqlite_rounds.push_back(median_us(1, 200, [&](int i) {
        sqlite3_bind_text(caller, 1, numbers[std::size_t(i)].c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(caller) == SQLITE_ROW) sink += std::size_t(sqlite3_column_int(caller, 0));
        sqlite3_reset(caller);
      }));
    }
    std::sort(ours_rounds.begin(), ours_rounds.end());
    std::sort(sqlite_rounds.begin(), sqlite_rounds.end());
    const double service_ours = ours_rounds[ours_rounds.size() / 2];
    // Replaces the figure taken earlier, so that both service rows below are set against the
    // SQLite rounds timed in turn with ours.
    caller_sqlite = sqlite_rounds[sqlite_rounds.size() / 2];
    // Both find the same persons for every number.
    int differ = 0;
    for (const std::string& n : numbers) {
      std::vector<long> a, b;
      service.find(n, &a);
      sqlite3_bind_text(caller, 1, n.c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(caller) == SQLITE_ROW) b.push_back(sqlite3_column_int(caller, 0));
      sqlite3_reset(caller);
      // The two sides may return persons in different order, so both lists are sorted before
      // comparing. Duplicates still count: a person returned twice by one side only is a
      // difference.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      if (a != b) ++differ;
    }
    if (differ) std::printf("  FindPersonByPhone and SQLite disagree on %d of %zu numbers\n", differ, numbers.size());
    g_caller.push_back({rows, service_ours, caller_sqlite});
    print("FindPersonByPhone (the host's lookup)", service_ours, caller_sqlite);
    // A host that shows the address book has its tree registered, so the tables stand open.
    const WORD shown = service.book.Register(nullptr, WINDOW_TYPE, nullptr, nullptr);
    double shown_ours = median_us(9, 200, [&](int i) { sink += service.find(numbers[std::size_t(i)]); });
    print("FindPersonByPhone, the host's tree registered", shown_ours, caller_sqlite);
    service.book.UnRegister(shown);
  } else {
    std::printf("  FindPersonByPhone: the address book service did not start\n");
  }

  // A name query by full scan.
  const std::string& name = people[people.size() / 2].values[6] + people[people.size() / 2].values[7];
  double scan_ours = median_us(5, 1, [&](int) {
    Relation r;
    r.init(t);
    // The name is pasted into a quoted literal, so it may not contain an apostrophe; none of the
    // generated names does.
    r.set_query("TRIM(FIRST_NAME)+TRIM(LAST_NAME)='" + name + "'");
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) ++sink;
    r.free();
  });
  // The condition is on a computed value, which the single-column indexes cannot answer, so SQLite
  // has to read every row as well.
  sqlite3_stmt* scan = s.prepare("SELECT PERSON_ID FROM address WHERE rtrim(FIRST_NAME)||rtrim(LAST_NAME) = ?");
  double scan_sqlite = median_us(5, 1, [&](int) {
    sqlite3_bind_text(scan, 1, name.c_str(), -1, SQLITE_STATIC);
    while (sqlite3_step(scan) == SQLITE_ROW) ++sink;
    sqlite3_reset(scan);
  });
  print("name query by full scan", scan_ours, scan_sqlite);

  // A sorted walk by UPPER(LAST_NAME).
  Field last = t.field("LAST_NAME");
  double sort_ours = median_us(5, 1, [&](int) {
    Relation r;
    r.init(t);
    r.set_sort("UPPER(LAST_NAME)");
    for (int rc = r.top(); rc == 0; rc = r.skip(1)) sink += last.raw().size();
    r.free();
  });
  // The index on a plain column does not give the order of UPPER(LAST_NAME), so SQLite has to sort
  // the rows on each execution.
  sqlite3_stmt* sorted = s.prepare("SELECT LAST_NAME FROM address ORDER BY UPPER(LAST_NAME)");
  double sort_sqlite = median_us(5, 1, [&](int) {
    while (sqlite3_step(sorted) == SQLITE_ROW) sink += std::size_t(sqlite3_column_bytes(sorted, 0));
    sqlite3_reset(sorted);
  });
  print("sorted walk by UPPER(LAST_NAME)", sort_ours, sort_sqlite);

  // Every row in turn (top, then skip), against reading the table file with cat.
  t.select_tag(Tag());
  double walk_ours = median_us(5, 1, [&](int) {
    for (int rc = t.top(); rc == 0; rc = t.skip(1)) sink += last.raw().size();
  });
  // Reading the file whole, in this process, 64 KiB at a time: what any walk of it must at least do.
  const std::string dbf = base + ".DBF";
  double walk_read = median_us(5, 1, [&](int) { sink += read_whole(dbf); });
  print("walk row by row (top, skip) / read of the file", walk_ours, walk_read);
  g_walk.push_back({rows, walk_ours, walk_read});

  // Appends with all 21 tags kept, one row at a time (each SQLite insert its own transaction).
  std::mt19937 more(7);
  std::vector<Person> extra = make_people(spec, 500, more);
  // Three rounds of 100 and the warm-up call add 301 rows, and the SQLite side adds the same 301.
  // The rebuild below thus works on 1,301 rows at the 1,000 size.
  double append_ours = median_us(3, 100, [&](int i) {
    t.append_start();
    fill_row(t, extra[std::size_t(i)]);
    t.append();
    t.unlock();
  });
  // SQLite then does not wait for the disk at each commit; with one transaction per insert, those
  // waits would otherwise dominate its time.
  s.exec("PRAGMA synchronous=OFF");
  std::string marks;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) marks += i ? ", ?" : "?";
  sqlite3_stmt* ins = s.prepare("INSERT INTO address VALUES(" + marks + ")");
  double append_sqlite = median_us(3, 100, [&](int i) {
    const Person& p = extra[std::size_t(i)];
    for (std::size_t f = 0; f < spec.fields.size(); ++f) {
      if (spec.fields[f].type == 'N') sqlite3_bind_int64(ins, int(f) + 1, p.values[f].empty() ? 0 : std::stoll(p.values[f]));
      else sqlite3_bind_text(ins, int(f) + 1, p.values[f].c_str(), -1, SQLITE_STATIC);
    }
    sqlite3_step(ins);
    sqlite3_reset(ins);
  });
  print("append a row (21 tags kept)", append_ours, append_sqlite);

  double rebuild_ours = median_us(3, 1, [&](int) { t.create_index(spec.tags); });
  // REINDEX with the table's name rebuilds all of its indexes, the counterpart of passing every
  // tag to create_index.
  double rebuild_sqlite = median_us(3, 1, [&](int) { s.exec("REINDEX address"); });
  print("rebuild the index (21 tags)", rebuild_ours, rebuild_sqlite);

  // The statements go before `s` leaves scope, since its destructor could not close the connection
  // while they are open.
  sqlite3_finalize(by_id);
  sqlite3_finalize(caller);
  sqlite3_finalize(scan);
  sqlite3_finalize(sorted);
  sqlite3_finalize(ins);
  t.close();
  // Using the sum in a condition with visible output keeps the collected reads alive; the blank
  // itself means nothing.
  if (sink == 42) std::printf(" ");
  fs::remove_all(dir);
}

}  // namespace

// Arguments, when given, are the table sizes to run (1000, 10000 and 100000 by default).
int main(int argc, char** argv) {
  std::printf("dBASE engine against SQLite, medians of warm runs (per operation)\n");
  std::vector<int> sizes;
  // Text that is no number becomes 0 and is skipped in the loop below. The defaults apply only
  // when no argument is given at all.
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  // One service is shared by all sizes, because the platform root is set for the whole process. It
  // shuts down and removes its root when main returns, after the tables are printed.
  Service service;
  for (int rows : sizes)
    if (rows > 0) run(rows, service);
  // The targets 0.8 and 1.0 are only printed in the headings; missing one does not change the exit
  // code.
  print_sizes("caller lookup (FindPersonByPhone, the number alone) against SQLite's indexed lookup", "SQLite", 0.8,
              g_caller);
  print_sizes("walk row by row (top, skip) against reading the table file whole in this process", "read", 1.0,
              g_walk);
  return 0;
}

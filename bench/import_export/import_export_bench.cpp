// The export and import wizards at 1,000, 10,000 and 100,000 persons against their peers, each
// peer run right after ours: the export (35 columns) against Python's csv.writer writing the same
// rows and against sqlite3's `.mode csv` of the same rows; the import (5 columns) against sqlite3's
// `.import` into a 108-column table with the address table's 21 indexes, each side timed from the
// start of its import to its end, the median of five rounds, each round into a fresh table, the
// sizes taking turns round by round.
// Prints the elapsed seconds, the ratio, each side's growth per 10x, and the system calls the
// import makes per person (counted by tracing a run of its own); never run as a test.
//
//   qv_import_export_bench [largest] [--import] [--no-trace]
//     largest: 100000 unless told; --import: the import alone; --no-trace: no count of system calls
#include <signal.h>
#include <sqlite3.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contactbook/address_book.h"
#include "contactbook/tables.h"
#include "grid.h"
#include "import_dialog.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/platform_root.h"
#include "qvhelp/qvhelp.h"
#include "user/automation.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;
using qv::xbase::Context;
using qv::xbase::Table;

// Controls of the wizards' templates.
constexpr int kExportDialog = 127, kImportDialog = 122;
constexpr int kNext = 1104, kFinish = 1105, kImportFileName = 1107, kExportFileName = 1130;

double seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string quote(const fs::path& p) { return "'" + p.string() + "'"; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The system calls that work makes, run in a child that this process traces: the total, and by
// number where the registers tell it. -1 when tracing is not possible here.
struct SyscallCount {
  long total = -1;
  std::map<long, long> by_number;
};

SyscallCount count_syscalls(const std::function<void()>& work) {
  SyscallCount count;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return count;
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(2);
    ::raise(SIGSTOP);
    work();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return count;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE));
  ::ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  count.total = 0;
  std::map<pid_t, bool> inside;  // each thread between a call's entry and its exit
  for (;;) {
    const pid_t t = ::waitpid(-1, &status, __WALL);
    if (t < 0) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (t == pid) break;
      continue;
    }
    int signal = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      bool& in = inside[t];
      if (!in) {
        ++count.total;
#if defined(__x86_64__)
        user_regs_struct regs{};
        if (::ptrace(PTRACE_GETREGS, t, nullptr, &regs) == 0) ++count.by_number[static_cast<long>(regs.orig_rax)];
#endif
      }
      in = !in;
    } else if (WSTOPSIG(status) != SIGTRAP && WSTOPSIG(status) != SIGSTOP) {
      signal = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_SYSCALL, t, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
  }
  return count;
}

// The values of person i: name, company (with a comma and quotes now and then), title, address,
// the first number, and a note on every tenth.
struct Person {
  std::map<std::string, std::string> values;
};

Person person(int i) {
  Person p;
  auto& v = p.values;
  v["FIRST_NAME"] = "First" + std::to_string(i);
  v["LAST_NAME"] = "Last" + std::to_string(i % 997);
  v["COMPANY"] = i % 7 ? "Company " + std::to_string(i % 101) : "Acme, \"Tools\" " + std::to_string(i % 13);
  v["TITLE"] = i % 3 ? "" : "Dr";
  v["ADDR1"] = std::to_string(i % 500) + " Main Street";
  v["CITY"] = "Springfield";
  v["STATE"] = "OR";
  v["ZIP"] = std::to_string(97000 + i % 1000);
  v["COUNTRY"] = "USA";
  v["NUM_AREA1"] = "503";
  v["NUM_1"] = "555-" + std::to_string(1000 + i % 9000);
  if (i % 10 == 0) v["NOTES"] = "Called about the order.";
  return p;
}

// The address book service on a platform root of its own.
struct Service {
  fs::path root;

  Service() {
    root = fs::temp_directory_path() / ("qvie-bench-" + std::to_string(getpid()));
    fs::create_directories(root);
    qv::kernel::set_platform_root(root);
    qvhelpSetProductName("Quorvane");
    qvhelpSetRegistryLocalString("\\Contactbook", "ResourceDll", QV_BENCH_PRODUCT_MODULE);
  }
  ~Service() { fs::remove_all(root); }

  fs::path native(const std::string& windows) const { return qv::kernel::to_native(windows); }

  // An address table of n persons in its own folder, the service's data folder from now on.
  bool fill(int n, const std::string& dir) {
    CreateDirectoryA(dir.c_str(), nullptr);
    qvhelpSetRegistryLocalString("", "DefaultDir", dir.c_str());
    if (n == 0) return true;
    Context c;
    Table t;
    if (t.create(c, qv::contactbook::TablePath("Address Database", "ADDRESS"),
                 std::vector<qv::xbase::FieldSpec>(qv::contactbook::AddressFieldSpecs().begin(),
                                                   qv::contactbook::AddressFieldSpecs().end())) != 0)
      return false;
    for (int i = 1; i <= n; ++i) {
      const Person p = person(i);
      t.append_start();
      t.blank();
      t.field("PERSON_ID").assign_long(i);
      for (int slot = 1; slot <= 8; ++slot) t.field("NUM_CTRY" + std::to_string(slot)).assign("1");
      for (const auto& [name, value] : p.values) {
        qv::xbase::Field f = t.field(name);
        if (f.type() == 'M') f.set_memo(value);
        else f.assign(value);
      }
      t.append();
    }
    t.unlock();
    std::vector<qv::xbase::TagSpec> tags(qv::contactbook::AddressTagSpecs().begin(),
                                         qv::contactbook::AddressTagSpecs().end());
    return t.create_index(tags) == 0;
  }

  double export_book(const std::string& file) {
    CAddressBook book;
    if (!book.InitInstance()) return -1;
    qv::user::automation::Script script;
    script.on_message_box("", IDYES);
    double t = -1;
    script.on_dialog(kExportDialog, [&](qv::user::automation::Dialog& d) {
      d.type(kExportFileName, file);
      d.click(kNext);
      t = seconds([&] { d.click(kFinish); });
    });
    book.ExportDelimitedFile(nullptr);
    book.ExitInstance();
    return t;
  }

  double import_file(const std::string& file, const std::vector<std::string>& templates) {
    CAddressBook book;
    if (!book.InitInstance()) return -1;
    qv::user::automation::Script script;
    double t = -1;
    script.on_dialog(kImportDialog, [&](qv::user::automation::Dialog& d) {
      d.type(kImportFileName, file);
      d.click(kNext);
      d.click(kNext);
      auto* dialog = static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
      size_t i = 0;
      for (POSITION pos = dialog->m_wndViewer.m_grid.GetFirstColumnPosition(); pos && i < templates.size(); ++i)
        dialog->m_wndViewer.m_grid.GetNextColumn(pos)->m_strTitle = templates[i].c_str();
      t = seconds([&] { d.click(kFinish); });
    });
    book.ImportDelimitedFile(nullptr);
    book.ExitInstance();
    return t;
  }
};

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
    sqlite3_free(error);
  }
}

// The address table's columns, all as text.
std::vector<std::string> address_columns() {
  std::vector<std::string> names;
  for (const auto& f : qv::contactbook::AddressFieldSpecs()) names.push_back(f.name);
  return names;
}

// One index per tag of the address table, on the first column its key names.
std::vector<std::string> index_statements() {
  std::vector<std::string> out;
  const std::vector<std::string> columns = address_columns();
  for (const auto& tag : qv::contactbook::AddressTagSpecs()) {
    std::string column;
    size_t best = std::string::npos;
    for (const std::string& c : columns) {
      size_t at = tag.expression.find(c);
      if (at != std::string::npos && (at < best || (at == best && c.size() > column.size()))) {
        best = at;
        column = c;
      }
    }
    if (column.empty()) column = columns.front();
    out.push_back("CREATE INDEX ix_" + tag.name + " ON address(" + column + ")");
  }
  return out;
}

struct Row {
  int n;
  double ours, python, sqlite_out, import_ours, import_sqlite;
};

void print_growth(const char* what, const std::vector<Row>& rows, double Row::*member) {
  std::printf("  %-36s", what);
  for (size_t i = 1; i < rows.size(); ++i)
    std::printf("  %d->%d: %6.2fx", rows[i - 1].n, rows[i].n, rows[i].*member / rows[i - 1].*member);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 100000;
  bool import_only = false, trace = true;
  for (int a = 1; a < argc; ++a) {
    import_only = import_only || std::string(argv[a]) == "--import";
    trace = trace && std::string(argv[a]) != "--no-trace";
  }
  if (run_output("command -v python3").empty() || run_output("command -v sqlite3").empty()) {
    std::fprintf(stderr, "python3 and sqlite3 are needed (scripts/install-deps.sh)\n");
    return 1;
  }
  Service service;
  const fs::path work = service.root / "work";
  fs::create_directories(work);
  const fs::path writer = work / "writer.py";
  std::ofstream(writer) << "import csv, sys, time\n"
                           "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252')))\n"
                           "t = time.perf_counter()\n"
                           "with open(sys.argv[2], 'w', newline='', encoding='cp1252') as f:\n"
                           "    csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator='\\r\\n').writerows(rows)\n"
                           "print(time.perf_counter() - t)\n";

  std::vector<Row> rows;
  std::vector<std::string> fives;  // each size's import file
  for (int n = 1000; n <= largest; n *= 10) {
    Row r{n, 0, 0, 0, 0, 0};
    if (!import_only) {
      const std::string dir = "C:\\BOOK" + std::to_string(n);
      if (!service.fill(n, dir)) {
        std::fprintf(stderr, "could not fill the table of %d persons\n", n);
        return 1;
      }
      // Export: ours, then Python's writer and sqlite3's csv mode on the same rows.
      const std::string out = dir + "\\OUT.TXT";
      r.ours = service.export_book(out);
      const fs::path ours_file = service.native(out);
      r.python = std::atof(run_output("python3 " + quote(writer) + " " + quote(ours_file) + " " +
                                      quote(work / "python.csv")).c_str());
      if (run_output("cmp -s " + quote(ours_file) + " " + quote(work / "python.csv") + " && echo same") != "same\n")
        std::fprintf(stderr, "note: Python's file differs from ours at %d persons\n", n);
      const fs::path out_db = work / ("out" + std::to_string(n) + ".db");
      {
        sqlite3* db = nullptr;
        sqlite3_open(out_db.c_str(), &db);
        std::string create = "CREATE TABLE t(";
        for (int c = 0; c < 35; ++c) create += (c ? ",c" : "c") + std::to_string(c) + " TEXT";
        exec(db, create + ")");
        exec(db, "BEGIN");
        sqlite3_stmt* ins = nullptr;
        std::string sql = "INSERT INTO t VALUES(";
        for (int c = 0; c < 35; ++c) sql += c ? ",?" : "?";
        sqlite3_prepare_v2(db, (sql + ")").c_str(), -1, &ins, nullptr);
        std::ifstream in(work / "python.csv");
        // The rows as Python read them: take our file's fields through Python once more.
        const std::string dump = run_output("python3 -c \"import csv,sys\nfor r in csv.reader(open(sys.argv[1], "
                                            "newline='', encoding='cp1252')): print('\\x1f'.join(r))\" " +
                                            quote(ours_file));
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
          std::vector<std::string> fields;
          std::string field;
          std::istringstream split(line);
          while (std::getline(split, field, '\x1f')) fields.push_back(field);
          for (int c = 0; c < 35; ++c)
            sqlite3_bind_text(ins, c + 1, c < static_cast<int>(fields.size()) ? fields[c].c_str() : "", -1,
                              SQLITE_TRANSIENT);
          sqlite3_step(ins);
          sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec(db, "COMMIT");
        sqlite3_close(db);
      }
      r.sqlite_out = seconds([&] {
        run_output("sqlite3 " + quote(out_db) + " '.mode csv' '.output " + (work / "sqlite.csv").string() +
                   "' 'SELECT * FROM t'");
      });
    }

    // Import: a file of five columns into a fresh table, against sqlite3's .import of the same
    // values (108 columns, the rest empty) into a table with the 21 indexes.
    std::string five, wide;
    for (int i = 1; i <= n; ++i) {
      const Person p = person(i);
      auto q = [](const std::string& v) {
        std::string o = "\"";
        for (char ch : v) o += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        return o + "\"";
      };
      const std::string values = q(p.values.at("FIRST_NAME")) + "," + q(p.values.at("LAST_NAME")) + "," +
                                 q(p.values.at("COMPANY")) + "," + q(p.values.at("NUM_AREA1")) + "," +
                                 q(p.values.at("NUM_1"));
      five += values + "\r\n";
      wide += values + std::string(103, ',') + "\r\n";
    }
    std::ofstream(work / ("wide" + std::to_string(n) + ".csv"), std::ios::binary) << wide;
    rows.push_back(r);
    fives.push_back(std::move(five));
  }

  const std::vector<std::string> templates = {"[First Name]", "[Last Name]", "[Company]", "[Area Code 1]",
                                              "[Number 1]"};
  // Each round imports into a table of its own: a fresh folder here, a fresh database there.
  auto fresh_import = [&](const std::string& name, const std::string& text) {
    const std::string in_dir = "C:\\" + name;
    service.fill(0, in_dir);
    std::ofstream(service.native(in_dir + "\\IN.TXT"), std::ios::binary) << text;
    return in_dir + "\\IN.TXT";
  };
  // The rounds of every size take turns, so that a machine busier at one time than another
  // weighs on every size alike and the growth per 10x compares like with like.
  constexpr int kRounds = 5;
  std::vector<std::vector<double>> ours_times(rows.size()), sqlite_times(rows.size());
  for (int round = 0; round < kRounds; ++round)
    for (size_t k = 0; k < rows.size(); ++k) {
      const int n = rows[k].n;
      const std::string file = fresh_import("IMPORT" + std::to_string(n) + "_" + std::to_string(round), fives[k]);
      ours_times[k].push_back(service.import_file(file, templates));
      const fs::path in_db = work / ("in" + std::to_string(n) + "_" + std::to_string(round) + ".db");
      {
        sqlite3* db = nullptr;
        sqlite3_open(in_db.c_str(), &db);
        std::string create = "CREATE TABLE address(";
        const std::vector<std::string> columns = address_columns();
        for (size_t c = 0; c < columns.size(); ++c) create += (c ? "," : "") + columns[c] + " TEXT";
        exec(db, create + ")");
        for (const std::string& s : index_statements()) exec(db, s);
        sqlite3_close(db);
      }
      const fs::path wide_file = work / ("wide" + std::to_string(n) + ".csv");
      sqlite_times[k].push_back(seconds([&] {
        run_output("sqlite3 " + quote(in_db) + " '.mode csv' '.import " + wide_file.string() + " address'");
      }));
    }

  for (size_t k = 0; k < rows.size(); ++k) {
    Row& r = rows[k];
    const int n = r.n;
    const std::string& five = fives[k];
    r.import_ours = median(ours_times[k]);
    r.import_sqlite = median(sqlite_times[k]);
    // System calls per person: a traced import of n persons less one of a tenth of them.
    std::string calls_line;
    if (trace && n >= 10000) {
      const std::string tenth(five.data(), five.size() / 10);
      const std::string small_file = fresh_import("TRACE" + std::to_string(n) + "S", tenth);
      const std::string large_file = fresh_import("TRACE" + std::to_string(n) + "L", five);
      const SyscallCount small = count_syscalls([&] { service.import_file(small_file, templates); });
      const SyscallCount large = count_syscalls([&] { service.import_file(large_file, templates); });
      if (small.total >= 0 && large.total >= 0) {
        const double persons = n - n / 10;
        char text[128];
        std::snprintf(text, sizeof text, "  system calls per person: %.2f", (large.total - small.total) / persons);
        calls_line = text;
        std::map<long, long> per;
        for (const auto& [number, calls] : large.by_number) {
          auto it = small.by_number.find(number);
          per[number] = calls - (it == small.by_number.end() ? 0 : it->second);
        }
#if defined(__x86_64__)
        const std::pair<long, const char*> named[] = {{SYS_pwrite64, "pwrite64"}, {SYS_pwritev, "pwritev"}, {SYS_pread64, "pread64"},
                                                      {SYS_fcntl, "fcntl"},       {SYS_fstat, "fstat"},
                                                      {SYS_newfstatat, "newfstatat"}, {SYS_lseek, "lseek"},
                                                      {SYS_read, "read"},         {SYS_write, "write"},
                                                      {SYS_mmap, "mmap"},         {SYS_munmap, "munmap"}};
        for (const auto& [number, name] : named)
          if (per[number]) {
            std::snprintf(text, sizeof text, ", %s %.2f", name, per[number] / persons);
            calls_line += text;
          }
#endif
        calls_line += "\n";
      }
    }
    std::printf("%7d persons\n", n);
    if (!import_only) {
      std::printf("  %-36s %10.4f s %10.4f s %8.2f (target <= 3)\n", "export / Python csv.writer", r.ours, r.python,
                  r.ours / r.python);
      std::printf("  %-36s %10.4f s %10.4f s %8.2f (target <= 2)\n", "export / sqlite3 .mode csv", r.ours,
                  r.sqlite_out, r.ours / r.sqlite_out);
    }
    std::printf("  %-36s %10.4f s %10.4f s %8.2f (target <= 1 at 100000)\n", "import / sqlite3 .import (median)",
                r.import_ours, r.import_sqlite, r.import_ours / r.import_sqlite);
    std::fputs(calls_line.c_str(), stdout);
    std::fflush(stdout);
  }
  std::printf("growth per 10x\n");
  if (!import_only) {
    print_growth("export (ours)", rows, &Row::ours);
    print_growth("export (Python)", rows, &Row::python);
    print_growth("export (sqlite3)", rows, &Row::sqlite_out);
  }
  print_growth("import (ours, target <= 10.5x)", rows, &Row::import_ours);
  print_growth("import (sqlite3)", rows, &Row::import_sqlite);
  return 0;
}

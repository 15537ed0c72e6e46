// Times a click on the name, number and time headers of the log window's call list (the rows
// sorted as the user sees them) against Python's sorted() of the same calls in the same run, at
// 1,000, 10,000 and 65,000 calls, with the ratio and the growth per ten times the calls. A click
// also repaints the header at once, which takes as long at every size: it is timed on its own
// (CCallLog::WinIniChanged does only that) and the sort is the click less that repaint.
// The peer sorts (name, number, time) tuples by name.casefold(), number.casefold() and time.
// Every sort starts from the log's order, as the peer's does. Never run as a test.
//
//   qv_calllog_sort_bench [sizes...]      (default 1000 10000 65000)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/platform_root.h"
#include "phonelog/phonelog.h"
#include "registry/registry.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr int kListId = 500;
constexpr int kLineBoxId = 12122;
struct Sorted {
  const char* what;
  int column;
  const char* python_key;
};
constexpr Sorted kSorts[] = {
    {"by name", 4, "lambda r: r[0].casefold()"},
    {"by number", 5, "lambda r: r[1].casefold()"},
    {"by time", 6, "lambda r: r[2]"},
};

double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Names and numbers as an address book holds them: both cases, accents, digits, hyphens, blanks.
struct Calls {
  std::vector<std::string> names, numbers;
  std::vector<LONG> times;
};

Calls make_calls(int n) {
  static const char* first[] = {"Anna", "anna", "\xC5sa", "\xC9mile", "emile", "Zo\xEB", "Olaf", "\xD6mer", "Jos\xE9",
                                "Fran\xE7oise", "J\xFCrgen", "S\xF8ren", "M\xFCller", "o'Brien", "co-op", "2nd"};
  static const char* last[] = {"Smith", "smith", "\xC5str\xF6m", "M\xFCller", "Mueller", "Stra\xDF" "e", "Strasse",
                               "L\xE9vesque", "de la Cruz", "O'Neil", "Van-Dyke", "N\xFA\xF1" "ez", "10 Downing"};
  std::mt19937 random(12345);
  Calls calls;
  for (int i = 0; i < n; ++i) {
    char number[37];
    const unsigned digits = random() % 10000000;
    switch (random() % 4) {
      case 0: std::snprintf(number, sizeof number, "+44 20 %04u %04u", digits / 10000 % 10000, digits % 10000); break;
      case 1: std::snprintf(number, sizeof number, "(555) %07u", digits); break;
      case 2: std::snprintf(number, sizeof number, "555-%04u", digits % 10000); break;
      default: std::snprintf(number, sizeof number, "0%u", digits); break;
    }
    calls.names.push_back(std::string(first[random() % std::size(first)]) + " " + last[random() % std::size(last)] +
                          " " + std::to_string(random() % 1000));
    calls.numbers.push_back(number);
    calls.times.push_back(static_cast<LONG>(1700000000 + random() % 30000000));
  }
  return calls;
}

// The Python peer: reads the calls (UTF-8, tab-separated) and prints the least CPU seconds of
// kRuns sorts, one line a sort.
std::vector<double> python_sorts(const fs::path& dir, const Calls& calls) {
  auto utf8 = [](const std::string& ansi) {
    std::string out;
    for (unsigned char c : ansi) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {  // the Latin-1 letters used here
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  const fs::path data = dir / "calls.tsv", script = dir / "peer.py", result = dir / "peer.out";
  {
    std::ofstream out(data, std::ios::binary);
    for (size_t i = 0; i < calls.names.size(); ++i)
      out << utf8(calls.names[i]) << '\t' << calls.numbers[i] << '\t' << calls.times[i] << '\n';
  }
  {
    std::ofstream out(script);
    out << "import sys, time\n"
           "rows = []\n"
           "with open(sys.argv[1], encoding='utf-8') as f:\n"
           "    for line in f:\n"
           "        a, b, c = line.rstrip('\\n').split('\\t')\n"
           "        rows.append((a, b, int(c)))\n"
           "keys = [";
    for (const Sorted& s : kSorts) out << s.python_key << ", ";
    out << "]\n"
           "for key in keys:\n"
           "    best = None\n"
           "    for _ in range(" << kRuns << "):\n"
           "        t = time.process_time()\n"
           "        sorted(rows, key=key)\n"
           "        t = time.process_time() - t\n"
           "        best = t if best is None or t < best else best\n"
           "    print(best)\n";
  }
  const std::string command = "python3 '" + script.string() + "' '" + data.string() + "' > '" + result.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<double> seconds;
  std::ifstream in(result);
  for (double s; in >> s;) seconds.push_back(s);
  return seconds;
}

void click_header(HWND frame, HWND list, int column) {
  NMLISTVIEW click = {};
  click.hdr.hwndFrom = list;
  click.hdr.idFrom = kListId;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iSubItem = column;
  ::SendMessageA(frame, WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&click));
}

// Back to the log's order: the line box's choice refills the list unsorted.
void refill(HWND frame) {
  HWND box = ::GetDlgItem(::GetDlgItem(frame, 15555), kLineBoxId);
  ::SendMessageA(box, CB_SETCURSEL, 0, 0);
  ::SendMessageA(frame, WM_COMMAND, MAKEWPARAM(kLineBoxId, CBN_CLOSEUP), reinterpret_cast<LPARAM>(box));
}

struct Result {
  int calls;
  std::vector<double> ours, peer;  // ours: the whole click
  std::vector<double> sorts;       // the click less the header's repaint just before it
  double header = 0;               // the header's repaint alone
};

Result run(const fs::path& dir, int n) {
  Result result{n, {}, {}, {}, 0};
  const fs::path root = dir / ("root-" + std::to_string(n));
  fs::create_directories(root / "drive_c" / "DATA");
  qv::kernel::set_platform_root(root);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnex Corporation\\Quorvane\\Phonelog", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return result;
  RegSetValueExA(key, "ResourceDLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(CALLLOG_RESOURCES),
                 static_cast<DWORD>(std::strlen(CALLLOG_RESOURCES) + 1));
  RegCloseKey(key);

  const Calls calls = make_calls(n);
  result.peer = python_sorts(dir, calls);
  auto log = std::make_unique<CCallLog>("Quorvane", "C:\\DATA\\");
  CObList& list = log->GetCallList();
  for (int i = 0; i < n; ++i) {
    auto call = std::make_unique<CCLogInfo>();
    tagCLOGINFO* r = call->GetInfo();
    std::strncpy(r->TextB, calls.names[i].c_str(), sizeof r->TextB - 1);
    std::strncpy(r->TextA, calls.numbers[i].c_str(), sizeof r->TextA - 1);
    std::strcpy(r->LineName, "Line 1");
    r->CallTime = calls.times[i];
    call->SetID(i + 1);
    list.AddTail(call.release());
  }
  if (!log->View(nullptr)) {
    std::fprintf(stderr, "the log window did not open (resources: %s)\n", CALLLOG_RESOURCES);
    return result;
  }
  HWND frame = ::FindWindowA(nullptr, "Call Log");
  HWND list_window = ::GetDlgItem(frame, kListId);
  if (!frame || !list_window || ::SendMessageA(list_window, LVM_GETITEMCOUNT, 0, 0) != n) {
    std::fprintf(stderr, "the list does not show the %d calls\n", n);
    return result;
  }
  // Each click is timed between two repaints of the header alone, in the same state; the sort is
  // the click less the cheaper of the two, and the median of the runs (at least as slow as the
  // least, so the ratio never flatters us).
  double header = -1;
  for (const Sorted& s : kSorts) {
    double best = -1;
    std::vector<double> sorts;
    for (int r = 0; r < kRuns; ++r) {
      refill(frame);
      const double t0 = cpu_now();
      log->WinIniChanged(nullptr);
      const double t1 = cpu_now();
      click_header(frame, list_window, s.column);
      const double t2 = cpu_now();
      log->WinIniChanged(nullptr);
      const double t3 = cpu_now();
      const double repaint = std::min(t1 - t0, t3 - t2), click = t2 - t1;
      if (best < 0 || click < best) best = click;
      if (header < 0 || repaint < header) header = repaint;
      sorts.push_back(std::max(click - repaint, 1e-6));
    }
    std::sort(sorts.begin(), sorts.end());
    result.ours.push_back(best);
    result.sorts.push_back(sorts[sorts.size() / 2]);
  }
  result.header = header;
  log->Close();
  log.reset();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {1000, 10000, 65000};
  const fs::path dir = fs::temp_directory_path() / ("qv-calllog-sort-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<Result> results;
  for (int n : sizes) results.push_back(run(dir, n));
  fs::remove_all(dir);

  std::printf("sorting the call list (a header click; CPU time of %d runs: the sort their median, the click and Python "
              "their least) beside Python sorted() of the same calls\n",
              kRuns);
  bool complete = true;
  for (size_t s = 0; s < std::size(kSorts); ++s) {
    for (size_t i = 0; i < results.size(); ++i) {
      const Result& r = results[i];
      if (r.sorts.size() <= s || r.peer.size() <= s) {
        std::printf("%-10s %6d calls: no result\n", kSorts[s].what, r.calls);
        complete = false;
        continue;
      }
      const double sort = r.sorts[s];
      std::printf("%-10s %6d calls: sort %8.2f ms, Python %8.2f ms, ratio %5.2f (target 3.0); the click %8.2f ms "
                  "(ratio %5.2f) with the header's repaint %.2f ms",
                  kSorts[s].what, r.calls, sort * 1000, r.peer[s] * 1000, sort / r.peer[s], r.ours[s] * 1000,
                  r.ours[s] / r.peer[s], r.header * 1000);
      if (i > 0 && results[i - 1].sorts.size() > s) {
        const Result& p = results[i - 1];
        const double before = p.sorts[s];
        const double per10 = std::pow(sort / before, 1.0 / std::log10(static_cast<double>(r.calls) / p.calls));
        const double peer10 = std::pow(r.peer[s] / p.peer[s], 1.0 / std::log10(static_cast<double>(r.calls) / p.calls));
        std::printf("; growth per 10x %.1f (Python %.1f)", per10, peer10);
      }
      std::printf("\n");
    }
  }
  return complete ? 0 : 1;
}

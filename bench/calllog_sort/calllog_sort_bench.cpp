// Times a click on each header of the log window's call list (the rows sorted as the user sees
// them) against Python's sorted() of the same calls, at 1,000, 10,000 and 65,000 calls, with the
// ratio and the growth per ten times the calls. A click also repaints the header at once, which
// takes as long at every size: it is timed on its own (CCallLog::WinIniChanged does only that)
// and the sort is the click less that repaint. The peer, one Python process that lives through
// the run, sorts tuples of the same fields with sorted(key=..., reverse=...) in the direction the
// click gives; the rounds alternate, ours then Python's, for every column, and each side's figure
// is the median of its rounds' CPU times. Every sort starts from the log's order on both sides.
// The orders both sides give, as call IDs, are compared byte for byte in both directions. The
// texts are ASCII letters, digits, blanks and the symbols ( and +, where Python's casefold()
// order and the locale's case-insensitive order agree. Never run as a test.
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
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kernel/platform_root.h"
#include "phonelog/phonelog.h"
#include "registry/registry.h"
#include "user/commctrl.h"
#include "user/windows.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::cpu_now;
using qv::bench::median;

constexpr int kRuns = 7;
constexpr int kListId = 500;
constexpr int kLineBoxId = 12122;
struct Sorted {
  const char* what;
  int column;
  const char* python_key;  // over (name, number, time, direction, activities, duration, result, location, comments)
};
constexpr Sorted kSorts[] = {
    {"direction", 0, "lambda r: r[3] != 0"},
    {"activity 1", 1, "lambda r: (r[4] & 9) == 0"},
    {"activity 2", 2, "lambda r: (r[4] & 6) == 0"},
    {"activity 3", 3, "lambda r: (r[4] & 32) == 0"},
    {"name", 4, "lambda r: r[0].casefold()"},
    {"number", 5, "lambda r: r[1].casefold()"},
    {"time", 6, "lambda r: r[2]"},
    {"duration", 7, "lambda r: r[5]"},
    {"result", 8, "lambda r: r[6].casefold()"},
    {"location", 9, "lambda r: r[7].casefold()"},
    {"comments", 10, "lambda r: r[8].casefold()"},
};

// Names, numbers and places as an address book holds them: both cases, digits, blanks, repeats.
struct Calls {
  std::vector<std::string> names, numbers, places;
  std::vector<LONG> times, durations;
  std::vector<DWORD> directions, activities, results;
};

Calls make_calls(int n) {
  static const char* first[] = {"Anna", "anna", "Asa", "Emile", "emile", "Zoe", "Olaf", "Omer", "Jose",
                                "Francoise", "Jurgen", "Soren", "MULLER", "OBrien", "coop", "2nd"};
  static const char* last[] = {"Smith", "smith", "Astrom", "Muller", "Mueller", "Strasse", "strasse",
                               "Levesque", "de la Cruz", "ONeil", "Van Dyke", "Nunez", "10 Downing"};
  static const char* places[] = {"Berlin", "berlin", "Athens", "Aachen", "New York", "Paris", "", "Oslo"};
  std::mt19937 random(12345);
  Calls calls;
  for (int i = 0; i < n; ++i) {
    char number[37];
    const unsigned digits = random() % 10000000;
    switch (random() % 4) {
      case 0: std::snprintf(number, sizeof number, "+44 20 %04u %04u", digits / 10000 % 10000, digits % 10000); break;
      case 1: std::snprintf(number, sizeof number, "(555) %07u", digits); break;
      case 2: std::snprintf(number, sizeof number, "555 %04u", digits % 10000); break;
      default: std::snprintf(number, sizeof number, "0%u", digits); break;
    }
    calls.names.push_back(std::string(first[random() % std::size(first)]) + " " + last[random() % std::size(last)] +
                          " " + std::to_string(random() % 1000));
    calls.numbers.push_back(number);
    calls.places.push_back(places[random() % std::size(places)]);
    calls.times.push_back(static_cast<LONG>(1700000000 + random() % 30000000));
    calls.durations.push_back(static_cast<LONG>(random() % 3600));
    calls.directions.push_back(random() % 2);
    calls.activities.push_back(random() % 64);
    calls.results.push_back(random() % 7);
  }
  return calls;
}

// The Python peer: one process for the run. It reads the calls (tab-separated) and then answers
// each line "<column index> <0|1 reversed>" with the CPU seconds of one sorted() of the rows by
// that column's key, writing the order (call IDs, one a line) to "<order>" when a third word
// names a file.
class Peer {
 public:
  Peer(const fs::path& dir, const Calls& calls, const std::vector<std::string>& result_texts) {
    const fs::path data = dir / "calls.tsv", script = dir / "peer.py";
    {
      std::ofstream out(data, std::ios::binary);
      for (size_t i = 0; i < calls.names.size(); ++i)
        out << calls.names[i] << '\t' << calls.numbers[i] << '\t' << calls.times[i] << '\t' << calls.directions[i]
            << '\t' << calls.activities[i] << '\t' << calls.durations[i] << '\t' << result_texts[calls.results[i]]
            << '\t' << calls.places[i] << '\t' << "" << '\t' << (i + 1) << '\n';
    }
    {
      std::ofstream out(script);
      out << "import sys, time\n"
             "rows = []\n"
             "with open(sys.argv[1], encoding='utf-8') as f:\n"
             "    for line in f:\n"
             "        v = line.rstrip('\\n').split('\\t')\n"
             "        rows.append((v[0], v[1], int(v[2]), int(v[3]), int(v[4]), int(v[5]), v[6], v[7], v[8], int(v[9])))\n"
             "keys = [";
      for (const Sorted& sort : kSorts) out << sort.python_key << ", ";
      out << "]\n"
             "for request in sys.stdin:\n"
             "    words = request.split()\n"
             "    key, reverse = keys[int(words[0])], words[1] == '1'\n"
             "    t = time.process_time()\n"
             "    ordered = sorted(rows, key=key, reverse=reverse)\n"
             "    t = time.process_time() - t\n"
             "    if len(words) > 2:\n"
             "        with open(words[2], 'w') as f:\n"
             "            f.write(''.join('%d\\n' % r[9] for r in ordered))\n"
             "    print(t, flush=True)\n";
    }
    int to_peer[2], from_peer[2];
    if (pipe(to_peer) != 0 || pipe(from_peer) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_peer[0], 0);
      dup2(from_peer[1], 1);
      close(to_peer[1]);
      close(from_peer[0]);
      execlp("python3", "python3", script.c_str(), data.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_peer[0]);
    close(from_peer[1]);
    to_ = fdopen(to_peer[1], "w");
    from_ = fdopen(from_peer[0], "r");
  }
  ~Peer() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // The seconds of one sort, or a negative number when the peer did not answer.
  double sort(size_t key, bool reversed, const std::string& order_file) {
    if (!to_ || !from_) return -1;
    std::fprintf(to_, "%zu %d %s\n", key, reversed ? 1 : 0, order_file.c_str());
    std::fflush(to_);
    double seconds = -1;
    if (std::fscanf(from_, "%lf", &seconds) != 1) return -1;
    return seconds;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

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

// The rows' call IDs, top to bottom, one a line, as the peer writes its order.
std::string shown_order(HWND list) {
  std::string ids;
  const int count = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    ::SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    ids += std::to_string(reinterpret_cast<CCLogInfo*>(item.lParam)->GetID()) + "\n";
  }
  return ids;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Result {
  int calls = 0;
  std::vector<double> sorts, peer;  // per column: the medians
  std::vector<int> same;            // per column: the directions whose orders agreed byte for byte (of 2)
  double header = 0;                // the header's repaint alone, the least
};

Result run(const fs::path& dir, int n) {
  Result result;
  result.calls = n;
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
  auto log = std::make_unique<CCallLog>("Quorvane", "C:\\DATA\\");
  CObList& list = log->GetCallList();
  for (int i = 0; i < n; ++i) {
    auto call = std::make_unique<CCLogInfo>();
    tagCLOGINFO* r = call->GetInfo();
    std::strncpy(r->TextB, calls.names[i].c_str(), sizeof r->TextB - 1);
    std::strncpy(r->TextA, calls.numbers[i].c_str(), sizeof r->TextA - 1);
    std::strncpy(r->TextC, calls.places[i].c_str(), sizeof r->TextC - 1);
    std::strcpy(r->LineName, "Line 1");
    r->CallTime = calls.times[i];
    r->Duration = calls.durations[i];
    r->Direction = calls.directions[i];
    r->Activities = calls.activities[i];
    r->Result = calls.results[i];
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
  // The result texts as the list shows them, for the peer.
  std::vector<std::string> result_texts(7);
  for (int i = 0; i < n; ++i) {
    LVITEMA item{};
    char text[64] = {};
    item.iSubItem = 8;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(list_window, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    item.mask = LVIF_PARAM;
    item.iItem = i;
    ::SendMessageA(list_window, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    result_texts[reinterpret_cast<CCLogInfo*>(item.lParam)->GetInfo()->Result] = text;
  }
  Peer peer(dir, calls, result_texts);
  const std::string peer_order = (dir / "peer-order.txt").string();

  // Rounds: in each, every column once, ours then the peer's in the same direction. Each click is
  // timed between two repaints of the header alone, in the same state; the sort is the click
  // less the cheaper of the two.
  std::vector<std::vector<double>> ours(std::size(kSorts)), theirs(std::size(kSorts));
  std::vector<bool> ascending(std::size(kSorts), true);  // every column's stored direction
  result.same.assign(std::size(kSorts), 0);
  double header = -1;
  for (int round = 0; round < kRuns; ++round) {
    for (size_t s = 0; s < std::size(kSorts); ++s) {
      refill(frame);
      const double t0 = cpu_now();
      log->WinIniChanged(nullptr);
      const double t1 = cpu_now();
      click_header(frame, list_window, kSorts[s].column);
      const double t2 = cpu_now();
      log->WinIniChanged(nullptr);
      const double t3 = cpu_now();
      ascending[s] = !ascending[s];
      const double repaint = std::min(t1 - t0, t3 - t2);
      if (header < 0 || repaint < header) header = repaint;
      ours[s].push_back(std::max(t2 - t1 - repaint, 1e-6));
      const bool compare = round < 2;  // one round in each direction
      theirs[s].push_back(peer.sort(s, !ascending[s], compare ? peer_order : std::string()));
      if (compare && shown_order(list_window) == read_file(peer_order)) ++result.same[s];
    }
  }
  for (size_t s = 0; s < std::size(kSorts); ++s) {
    result.sorts.push_back(median(ours[s]));
    result.peer.push_back(median(theirs[s]));
  }
  result.header = header;
  log->Close();
  log.reset();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1, std::atoi(argv[i])));
  if (sizes.empty()) sizes = {1000, 10000, 65000};
  const fs::path dir = fs::temp_directory_path() / ("qv-calllog-sort-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<Result> results;
  for (int n : sizes) results.push_back(run(dir, n));
  fs::remove_all(dir);

  std::printf("sorting the call list: ours a header click less the header's repaint (reading the rows, their\n"
              "values, the sort, the rows moved), Python one sorted(rows, key, reverse) of tuples of the same\n"
              "fields; median CPU time of %d interleaved rounds each; the orders (call IDs) compared byte for byte\n"
              "in both directions. Targets: ratio at most 1.5, growth per 10x at most 12.\n",
              kRuns);
  bool complete = true;
  for (size_t s = 0; s < std::size(kSorts); ++s) {
    for (size_t i = 0; i < results.size(); ++i) {
      const Result& r = results[i];
      if (r.sorts.size() <= s || r.peer.size() <= s || r.peer[s] <= 0) {
        std::printf("%-10s %6d calls: no result\n", kSorts[s].what, r.calls);
        complete = false;
        continue;
      }
      const double sort = r.sorts[s];
      std::printf("%-10s %6d calls: ours %8.3f ms, Python %8.3f ms, ratio %5.2f; orders %s", kSorts[s].what, r.calls,
                  sort * 1000, r.peer[s] * 1000, sort / r.peer[s], r.same[s] == 2 ? "the same" : "DIFFERENT");
      if (r.same[s] != 2) complete = false;
      if (i > 0 && results[i - 1].sorts.size() > s && results[i - 1].peer[s] > 0) {
        const Result& p = results[i - 1];
        const double tens = std::log10(static_cast<double>(r.calls) / p.calls);
        std::printf("; growth per 10x %.1f (Python %.1f)", std::pow(sort / p.sorts[s], 1 / tens),
                    std::pow(r.peer[s] / p.peer[s], 1 / tens));
      }
      std::printf("\n");
    }
  }
  if (!results.empty()) std::printf("the header's repaint alone: %.3f ms\n", results.back().header * 1000);
  return complete ? 0 : 1;
}

// Times CCallLog::Save of a log of 10,000 calls (some with activities and comments) against
// writing the same bytes to a new file, fsyncing it, renaming it over another and fsyncing the
// folder, and the load
// (CCallLog's constructor reads the file) against reading the file whole. Prints each side in CPU
// time and in elapsed time, with their ratios; never run as a test.
//
//   qv_calllog_bench [calls]      (default 10000)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "kernel/platform_root.h"
#include "phonelog/phonelog.h"

namespace {

struct Cost {
  double cpu = -1, wall = -1;
};

// The CPU and elapsed time of one run of f.
Cost once(const std::function<void()>& f) {
  const double cpu0 = qv::bench::cpu_now();
  auto w0 = std::chrono::steady_clock::now();
  f();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  return {qv::bench::cpu_now() - cpu0, wall};
}

// The medians of the rounds' CPU and elapsed times.
Cost median(const std::vector<Cost>& rounds) {
  std::vector<double> cpu, wall;
  for (const Cost& c : rounds) {
    cpu.push_back(c.cpu);
    wall.push_back(c.wall);
  }
  return {qv::bench::median(cpu), qv::bench::median(wall)};
}

void fill(CCallLog& log, int calls) {
  CObList& list = log.GetCallList();
  for (int i = 0; i < calls; ++i) {
    auto call = std::make_unique<CCLogInfo>();
    tagCLOGINFO* r = call->GetInfo();
    r->CallTime = 1766000000 + i * 60;
    r->Duration = i % 900;
    r->Direction = i % 2;
    r->Activities = i % 3 ? 0 : 1;
    std::snprintf(r->TextA, sizeof r->TextA, "+44 20 7946 %04d", i % 10000);
    std::snprintf(r->TextB, sizeof r->TextB, "Caller number %d", i);
    std::snprintf(r->LineName, sizeof r->LineName, "Line %d", i % 4);
    call->SetID(i + 1);
    if (i % 3 == 0) {
      auto activity = std::make_unique<CCLogActivityInfo>();
      activity->GetActivityInfo()->Kind = 1;
      activity->GetActivityInfo()->Duration = 60;
      activity->SetID(1);
      call->GetActivityList().AddTail(activity.release());
    }
    if (i % 5 == 0) *call->GetComments() = "Called back about the order; wants the quote by Friday.";
    list.AddTail(call.release());
  }
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string read_all(const std::filesystem::path& file) {
  std::string bytes;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return bytes;
}

void print(const char* what, Cost ours, Cost plain, double target) {
  std::printf("%s: %.2f ms CPU (%.2f ms elapsed); plain: %.2f ms CPU (%.2f ms elapsed); ratio %.2f CPU, %.2f elapsed "
              "(target %.1f)\n",
              what, ours.cpu * 1000, ours.wall * 1000, plain.cpu * 1000, plain.wall * 1000, ours.cpu / plain.cpu,
              ours.wall / plain.wall, target);
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv-calllog-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "drive_c" / "DATA");
  qv::kernel::set_platform_root(dir);
  const fs::path log_file = dir / "drive_c" / "DATA" / "CALL.LOG";
  constexpr int kRuns = 15;

  // Rounds, ours then the plain side: a save of the whole log (a delete of no call is a change of
  // nothing, and saves) against writing the bytes the save wrote to a new file, fsyncing it,
  // renaming it over the copy and fsyncing the directory, the steps of a replace that outlives a
  // crash, as the save's are; the two files are compared byte for byte after every round.
  std::vector<Cost> saves, writes, loads, reads, in_a_row;
  const fs::path copy = dir / "drive_c" / "DATA" / "COPY.LOG", temp = dir / "drive_c" / "DATA" / ".COPY.tmp";
  std::string bytes;
  bool same = true;
  {
    CCallLog log("Quorvane", "C:\\DATA\\");
    fill(log, calls);
    if (!log.Delete(nullptr)) {
      std::fprintf(stderr, "save failed\n");
      return 1;
    }
    bytes = read_all(log_file);
    for (int i = 0; i < kRuns; ++i) {
      saves.push_back(once([&] { log.Delete(nullptr); }));
      writes.push_back(once([&] {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !write_all(fd, bytes) || ::fsync(fd) != 0) std::exit(1);
        ::close(fd);
        fs::rename(temp, copy);
        int dir_fd = ::open(copy.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd < 0 || ::fsync(dir_fd) != 0) std::exit(1);
        ::close(dir_fd);
      }));
      same = same && read_all(log_file) == read_all(copy);
    }
  }
  // A log's destructor saves it again, and a read soon after a save (whose fsync leaves the caches
  // cold) costs two to three times one of many reads in a row. So each load is followed by a plain
  // read of the same file, before the log is destroyed and saved: both read the file just after a
  // save, the plain read second, with whatever the load left in the caches.
  int loaded_calls = 0;
  for (int i = 0; i < kRuns; ++i) {
    std::unique_ptr<CCallLog> loaded;
    loads.push_back(once([&] { loaded = std::make_unique<CCallLog>("Quorvane", "C:\\DATA\\"); }));
    loaded_calls = loaded->GetNumbItems();
    reads.push_back(once([&] {
      if (read_all(log_file).size() != bytes.size()) std::exit(1);
    }));
  }
  for (int i = 0; i < kRuns; ++i) in_a_row.push_back(once([&] {
    if (read_all(log_file).size() != bytes.size()) std::exit(1);
  }));
  const Cost save = median(saves), write = median(writes), load = median(loads), read = median(reads),
             row_read = median(in_a_row);
  std::printf("CALL.LOG of %d calls, %zu bytes; %d calls loaded. Medians of %d interleaved rounds each side.\n"
              "save: CCallLog saves the whole log (a temporary file, fsync, rename, fsync of the folder); plain: the\n"
              "same bytes written to a new file, fsynced, renamed over another, the folder fsynced; the two\n"
              "files %s byte for byte.\n"
              "load: CCallLog's constructor reads and decodes the file; plain: the file read whole.\n",
              calls, bytes.size(), loaded_calls, kRuns, same ? "the same" : "DIFFERENT");
  print("save", save, write, 2.0);
  print("load", load, read, 3.0);
  std::printf("(reads one after another, no save between: %.2f ms CPU; the load is %.2f times that)\n",
              row_read.cpu * 1000, load.cpu / row_read.cpu);
  fs::remove_all(dir);
  return same ? 0 : 1;
}

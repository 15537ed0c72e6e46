// "CALL.LOG": its bytes, what a damaged or hostile file loads, copies of files that were not read
// whole, saves that fail without touching the old file, and the limits of the file's counts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "kernel/debug.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "mfc/archive.h"
#include "mfc/file.h"
#include "log_fixture.h"

namespace phonelog_test {
namespace {

// Puts hand-built or golden bytes in place as CALL.LOG, opens a log on them, and compares what it
// loads, what it writes back and which copies it keeps. The small helpers build the file's form
// piece by piece, low byte first, so a case can break one word and leave the rest valid. The log
// also saves as it is destroyed, so many tests close it in an inner block before reading the file.
// Loops delete the kept copy so that each case starts at number 1 again. The last tests fill the
// 16-bit counts and class tags to their limits.
std::string Word(unsigned w) { return {static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)}; }
std::string Header(unsigned calls) { return Word(1) + Word(1) + Word(calls); }
// The tag FFFF announces a class by name: schema word, length word, then the letters with no zero
// after them. For CCLogInfo that is 2 + 2 + 2 + 9 = 15 bytes, and later objects refer to the class
// by its index instead.
std::string NewClass(const char* name) { return Word(0xFFFF) + Word(1) + Word(std::strlen(name)) + name; }
// The file holds records as they lie in memory, so Record must be a plain struct.
template <class Record>
std::string Bytes(const Record& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

tagCLOGINFO StoredCallRecord(LONG id, const char* name = "Alice Example") {
  tagCLOGINFO call = SampleCall(name);
  call.CallId = id;
  return call;
}

tagCLOGACTIVITYINFO StoredActivity(LONG id) {
  tagCLOGACTIVITYINFO activity = SampleActivity();
  activity.ActivityId = id;
  return activity;
}

// Every record can carry id 1, because loading numbers calls by their place. Empty comments and no
// activities keep a file of 65535 calls small.
std::vector<StoredCall> PlainCalls(size_t n) {
  return std::vector<StoredCall>(n, StoredCall{StoredCallRecord(1), "", {}});
}

// Runs fn in a forked child and returns its exit code.
int InChild(const std::function<int()>& fn) {
  const pid_t pid = fork();
  // _exit leaves the child without running the exit handlers and stream flushes it inherited from
  // the test process. An exit code keeps only eight bits, so fn must answer between 0 and 255; 255
  // also stands for a child ended by a signal.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class CallLogFile : public CallLogTest {
 protected:
  bool Exists(const char* name) const { return std::filesystem::exists(DataFile(name)); }
};

TEST_F(CallLogFile, WritesTheGoldenBytes) {
  {
    auto log = MakeLog();
  }
  EXPECT_EQ(LogBytes(), Golden("empty"));
  EXPECT_EQ(LogBytes().size(), 6u);

  std::filesystem::remove(DataFile());
  {
    auto log = MakeLog();
    tagCLOGINFO call = SampleCall();
    ASSERT_EQ(log->Update(&call, nullptr), 1);
    EXPECT_EQ(LogBytes(), Golden("one_call"));
    // 6 for the header, 15 for the class entry, 2 for the call's version, 315 for the record, 1
    // for the empty comments and 4 for the empty activity list make 343.
    EXPECT_EQ(LogBytes().size(), 343u);
  }

  std::filesystem::remove(DataFile());
  auto log = MakeLog();
  tagCLOGINFO alice = SampleCall("Alice Example"), bob = SampleCall("Bob Example"), carol = SampleCall("Carol Example");
  tagCLOGACTIVITYINFO first = SampleActivity(), second = SampleActivity(), third = SampleActivity();
  ASSERT_EQ(log->Update(&alice, &first), 1);
  // Update has given alice an id by now, so this adds a second activity to the same call instead
  // of a new call.
  ASSERT_EQ(log->Update(&alice, &second), 1);
  ASSERT_EQ(log->Update(&bob, &third), 1);
  ASSERT_EQ(log->Update(&carol, nullptr), 1);
  EXPECT_EQ(LogBytes(), Golden("activities"));
}

TEST_F(CallLogFile, ReadsTheGoldenFilesAndWritesThemBackUnchanged) {
  // The lengths of the long comments sit on the edges of the length forms: 254 is the last in one
  // byte, 255 the first behind FF as a word, and 65534 needs the double word behind FF FFFF.
  const struct {
    const char* name;
    std::vector<int> activities;
    std::vector<int> comment_lengths;
  } cases[] = {
      {"empty", {}, {}},
      {"one_call", {0}, {0}},
      {"activities", {2, 1, 0}, {0, 0, 0}},
      {"long_comments", {0, 0, 0, 0}, {254, 255, 300, 65534}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutLog(Golden(c.name));
    {
      auto log = MakeLog();
      auto calls = Calls(*log);
      ASSERT_EQ(calls.size(), c.activities.size());
      for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i]->GetID(), static_cast<LONG>(i + 1));
        EXPECT_EQ(calls[i]->GetNumbActivities(), c.activities[i]);
        EXPECT_EQ(calls[i]->GetComments()->GetLength(), c.comment_lengths[i]);
      }
    }
    EXPECT_EQ(LogBytes(), Golden(c.name));
    EXPECT_FALSE(Exists("CALL.LOG.unread-1"));
  }
}

TEST_F(CallLogFile, SavesEveryCallInTheArchiveForm) {
  // Calls before the first with activities (whose class then takes a late index), comments in
  // every length form, calls of several activities.
  const size_t comment_lengths[] = {0, 1, 254, 255, 256, 65533, 65534, 65535, 70000};
  std::vector<StoredCall> calls;
  for (size_t i = 0; i < 60; ++i) {
    StoredCall call{StoredCallRecord(static_cast<LONG>(i + 1), i % 2 ? "Bob" : "Alice Example"),
                    std::string(comment_lengths[i % 9], static_cast<char>('a' + i % 26)),
                    {}};
    // Calls 1 to 7 have no activities. Call 8 (i = 7) is the first, with 7 % 4 = 3, so the
    // activity class gets index 10: the call class and eight calls come before it.
    for (size_t a = 0; i >= 7 && a < i % 4; ++a) call.activities.push_back(StoredActivity(static_cast<LONG>(a + 1)));
    calls.push_back(call);
  }
  PutLog(LogFileBytes(calls));
  std::string archived;
  {
    auto log = MakeLog();
    ASSERT_EQ(log->GetNumbItems(), 60);
    // The class library's own form of the log, through an archive.
    CMemFile memory;
    CArchive ar(&memory, CArchive::store);
    static_cast<CObject&>(*log).Serialize(ar);
    ar.Close();
    const DWORD length = memory.GetLength();
    // Detach hands the buffer to the caller, who frees it, and leaves the memory file empty, so
    // the length is taken first.
    BYTE* bytes = memory.Detach();
    archived.assign(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    // Removing the file while the log is open proves that the bytes compared below are written by
    // the log as it ends, not the ones put there at the start.
    std::filesystem::remove(DataFile());
  }  // the log saves itself as it goes
  EXPECT_EQ(LogBytes(), LogFileBytes(calls));
  EXPECT_EQ(LogBytes(), archived);
}

// A log of a class derived from CCallLog reads its file through an archive; the log itself reads
// the same calls, and a file in a form only the archive takes (a length in a longer form than
// needed) loads whole and is saved back in the short form.
TEST_F(CallLogFile, LoadsWhatTheArchiveLoads) {
  class ArchivedLog : public CCallLog {
   public:
    ArchivedLog() : CCallLog(kProductKey, kDataDirectory) {}
  };
  const size_t comment_lengths[] = {0, 3, 254, 255, 65534, 65535};
  std::vector<StoredCall> calls;
  for (size_t i = 0; i < 24; ++i) {
    StoredCall call{StoredCallRecord(static_cast<LONG>(i + 1)), std::string(comment_lengths[i % 6], 'c'), {}};
    for (size_t a = 0; i >= 5 && a < i % 3; ++a) call.activities.push_back(StoredActivity(static_cast<LONG>(a + 1)));
    calls.push_back(call);
  }
  const std::string canonical = LogFileBytes(calls);
  // The first call's empty comments as FF 00 00.
  const size_t comments_at = 6 + 2 + 2 + 2 + 9 + 2 + sizeof(tagCLOGINFO);
  // The sum walks the header, the class entry (tag, schema, name length, nine letters), the call's
  // version and the record. The byte there is the length of the first call's comments; turning 00
  // into FF 00 00 makes the file two bytes longer with the same meaning.
  ASSERT_EQ(canonical[comments_at], '\0');
  const std::string long_form = canonical.substr(0, comments_at) + "\xFF" + Word(0) + canonical.substr(comments_at + 1);
  for (const std::string& bytes : {canonical, long_form}) {
    SCOPED_TRACE(bytes.size());
    PutLog(bytes);
    {
      ArchivedLog archived;
      // Both logs read the same bytes, one after the other. Locals are destroyed in reverse order,
      // so this log saves first and the archived one last, and the file checked afterwards is the
      // archived one's.
      auto log = MakeLog();
      const auto expected = Calls(archived), loaded = Calls(*log);
      ASSERT_EQ(loaded.size(), calls.size());
      ASSERT_EQ(expected.size(), calls.size());
      for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(Bytes(*loaded[i]->GetInfo()), Bytes(*expected[i]->GetInfo())) << i;
        EXPECT_EQ(loaded[i]->GetID(), static_cast<LONG>(i + 1));
        EXPECT_EQ(std::string(*loaded[i]->GetComments()), std::string(*expected[i]->GetComments())) << i;
        CObList& got = loaded[i]->GetActivityList();
        CObList& want = expected[i]->GetActivityList();
        ASSERT_EQ(got.GetCount(), want.GetCount()) << i;
        for (POSITION g = got.GetHeadPosition(), w = want.GetHeadPosition(); g && w;)
          EXPECT_EQ(Bytes(*static_cast<CCLogActivityInfo*>(got.GetNext(g))->GetActivityInfo()),
                    Bytes(*static_cast<CCLogActivityInfo*>(want.GetNext(w))->GetActivityInfo()));
      }
    }  // both save the calls as they go
    EXPECT_EQ(LogBytes(), canonical);
    EXPECT_FALSE(Exists("CALL.LOG.unread-1"));
  }
}

TEST_F(CallLogFile, ReloadRenumbersCallsAndActivities) {
  // Stored ids 5, 9 and 12 become 1, 2 and 3, and activities 4 and 6 become 1 and 2. Activity
  // numbering starts again in each call, so the lone activity 7 becomes 1.
  std::vector<StoredCall> calls = {
      {StoredCallRecord(5), "", {StoredActivity(4), StoredActivity(6)}},
      {StoredCallRecord(9), "", {}},
      {StoredCallRecord(12), "", {StoredActivity(7)}},
  };
  PutLog(LogFileBytes(calls));
  auto log = MakeLog();
  auto loaded = Calls(*log);
  ASSERT_EQ(loaded.size(), 3u);
  for (LONG i = 0; i < 3; ++i) EXPECT_EQ(loaded[i]->GetID(), i + 1);
  CObList& activities = loaded[0]->GetActivityList();
  ASSERT_EQ(activities.GetCount(), 2);
  EXPECT_EQ(static_cast<CCLogActivityInfo*>(activities.GetHead())->GetID(), 1);
  EXPECT_EQ(static_cast<CCLogActivityInfo*>(activities.GetTail())->GetID(), 2);
  EXPECT_EQ(static_cast<CCLogActivityInfo*>(loaded[2]->GetActivityList().GetHead())->GetID(), 1);
}

TEST_F(CallLogFile, CutFileLoadsTheCallsBeforeTheCutAndIsKept) {
  const std::vector<StoredCall> calls = {
      {StoredCallRecord(1), "first", {StoredActivity(1), StoredActivity(2)}},
      {StoredCallRecord(2), "second", {StoredActivity(1)}},
      {StoredCallRecord(3), "", {}},
  };
  const std::string whole = LogFileBytes(calls);
  const std::vector<size_t> ends = CallEnds(calls);
  std::vector<size_t> cuts;
  // Steps of 7 bytes reach into headers, records and texts; the cuts at each call's end then take
  // one byte less, exactly the end and one byte more.
  for (size_t cut = 0; cut < whole.size(); cut += 7) cuts.push_back(cut);
  for (size_t end : ends) cuts.insert(cuts.end(), {end - 1, end, end + 1});
  for (size_t cut : cuts) {
    // The last call ends where the file does, so its cuts at end and end + 1 would damage nothing.
    if (cut >= whole.size()) continue;
    SCOPED_TRACE(cut);
    const std::string damaged = whole.substr(0, cut);
    PutLog(damaged);
    // Counts the calls that end at or before the cut: one byte short of the first end gives 0, the
    // end itself gives 1.
    size_t expected = 0;
    while (expected < ends.size() && ends[expected] <= cut) ++expected;
    {
      auto log = MakeLog();
      EXPECT_EQ(static_cast<size_t>(log->GetNumbItems()), expected);
    }
    EXPECT_EQ(qv::test::read_file(DataFile("CALL.LOG.unread-1")), damaged);
    std::filesystem::remove(DataFile("CALL.LOG.unread-1"));
  }
}

TEST_F(CallLogFile, HostileFilesLoadWhatTheyCanAndAreKept) {
  const std::string record = Bytes(StoredCallRecord(1));
  const std::string activity = Bytes(StoredActivity(1));
  // A call with one activity: indices 1 (class), 2 (call), 3 (activity class), 4 (activity).
  const std::string first = LogFileBytes({{StoredCallRecord(1), "", {StoredActivity(1)}}}).substr(6);
  // The high bit marks a class by index, so 8001 is the call class that first has named. After it
  // come version, record, empty comments, the activity list's version and its count of zero.
  const std::string second = Word(0x8001) + Word(1) + record + '\0' + Word(1) + Word(0);
  // Changes one byte of a copy. In first, byte 2 is the low byte of the class schema after the
  // FFFF tag, and byte 15, just past the 15-byte class entry, that of the call's version.
  auto with = [](std::string bytes, size_t at, char value) {
    bytes[at] = value;
    return bytes;
  };
  // A call counts as loaded only when it read to its end, and reading stops at the first thing
  // that does not fit. Indices 1 to 4 are taken after first: a plain 2 points back at the call,
  // 8002 uses that call as a class, and 8005 names an index nothing has filled. The overlong
  // comment claims 7FFFFFFF bytes with three present.
  const struct {
    const char* what;
    std::string bytes;
    int loaded;
  } cases[] = {
      {"empty file", "", 0},
      {"newer log version", Word(2) + Word(1) + Word(1) + first, 0},
      {"newer call list version", Word(1) + Word(2) + Word(1) + first, 0},
      {"newer class schema", Header(1) + with(first, 2, 2), 0},
      {"newer call version", Header(1) + with(first, 15, 2), 0},
      {"activity where a call belongs", Header(1) + NewClass("CCLogActivityInfo") + Word(1) + activity, 0},
      {"fax utility class where a call belongs", Header(1) + NewClass("CLineInfo") + Word(1) + record, 0},
      {"unknown class", Header(1) + NewClass("CEvilInfo") + Word(1) + record, 0},
      {"call where an activity belongs",
       Header(1) + NewClass("CCLogInfo") + Word(1) + record + '\0' + Word(1) + Word(1) + Word(0x8001) + Word(1) + record,
       0},
      {"no object where a call belongs", Header(1) + Word(0), 0},
      {"reference to an earlier call", Header(2) + first + Word(2), 1},
      {"class index never named", Header(2) + first + Word(0x8005) + Word(1) + record, 1},
      {"object index used as a class", Header(2) + first + Word(0x8002) + Word(1) + record, 1},
      {"class name longer than the file", Header(1) + Word(0xFFFF) + Word(1) + Word(0x7FFF) + "CCLogInfo", 0},
      {"comment length past the end", Header(2) + first + Word(0x8001) + Word(1) + record + "\xFF\xFF\xFF\xFF\xFF\xFF\x7F" + "abc", 1},
      {"activity count past the end",
       Header(2) + first + Word(0x8001) + Word(1) + record + '\0' + Word(1) + Word(0xFFFF) + Word(0x8003) + Word(1) + activity,
       1},
      {"call count past the end", Header(0xFFFF) + first + second, 2},
      {"bytes after the log", Header(2) + first + second + "junk", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutLog(c.bytes);
    {
      auto log = MakeLog();
      auto calls = Calls(*log);
      ASSERT_EQ(calls.size(), static_cast<size_t>(c.loaded));
      for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i]->GetID(), static_cast<LONG>(i + 1));
      tagCLOGINFO added = SampleCall("Added");
      EXPECT_EQ(log->Update(&added, nullptr), 1);
    }
    EXPECT_EQ(qv::test::read_file(DataFile("CALL.LOG.unread-1")), c.bytes);
    std::filesystem::remove(DataFile("CALL.LOG.unread-1"));
    auto reread = MakeLog();
    EXPECT_EQ(reread->GetNumbItems(), c.loaded + 1);
  }
}

TEST_F(CallLogFile, TheHostIsToldOfEveryFileKeptAndWhy) {
  const std::vector<StoredCall> calls = {{StoredCallRecord(1), "first", {}}, {StoredCallRecord(2), "second", {}}};
  const std::string whole = LogFileBytes(calls);
  const struct {
    const char* what;
    std::string bytes;
    const char* why;  // empty: a file read whole, of which nothing is said
  } cases[] = {
      {"cut inside the second call", whole.substr(0, CallEnds(calls)[0] + 9), "it ends inside its call 2; 1 call read"},
      {"empty file", "", "it is empty; 0 calls read"},
      {"newer log version", Word(2) + whole.substr(2), "it holds a version of the log this one does not read; 0 calls read"},
      {"unknown class", Header(1) + NewClass("CEvilInfo") + Word(1) + Bytes(StoredCallRecord(1)),
       "it holds something other than calls and their activities; 0 calls read"},
      {"bytes after the log", whole + "junk", "bytes follow its last call; 2 calls read"},
      {"whole", whole, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutLog(c.bytes);
    std::vector<std::string> notes;
    // Set before the log opens, so a note made while loading or saving is caught. The sink refers
    // to notes and has to be put back before that goes out of scope.
    auto previous = qv::kernel::set_debug_sink([&](std::string_view text) { notes.emplace_back(text); });
    {
      auto log = MakeLog();
      tagCLOGINFO added = SampleCall("Added");
      EXPECT_EQ(log->Update(&added, nullptr), 1);
      EXPECT_EQ(log->Update(&added, nullptr), 1);  // the file is the log's own now: one note
    }
    qv::kernel::set_debug_sink(previous);
    if (!*c.why) {
      EXPECT_TRUE(notes.empty());
      continue;
    }
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], std::string("phonelog: C:\\DATA\\CALL.LOG could not be read whole (") + c.why +
                            "): kept as C:\\DATA\\CALL.LOG.unread-1; the log goes on with the calls read\n");
    EXPECT_EQ(qv::test::read_file(DataFile("CALL.LOG.unread-1")), c.bytes);
    std::filesystem::remove(DataFile("CALL.LOG.unread-1"));
  }
}

TEST_F(CallLogFile, KeptCopiesNeverReplaceEarlierOnes) {
  const std::string damaged1 = Golden("one_call").substr(0, 100), damaged2 = Golden("one_call").substr(0, 200);
  PutLog(damaged1);
  {
    auto log = MakeLog();
    tagCLOGINFO call = SampleCall();
    EXPECT_EQ(log->Update(&call, nullptr), 1);
    EXPECT_EQ(log->Update(&call, nullptr), 1);  // the file is the log's own now
  }
  PutLog(damaged2);
  {
    // Opening and closing is enough to have the damaged file kept, here under the next free
    // number.
    auto log = MakeLog();
  }
  EXPECT_EQ(qv::test::read_file(DataFile("CALL.LOG.unread-1")), damaged1);
  EXPECT_EQ(qv::test::read_file(DataFile("CALL.LOG.unread-2")), damaged2);
  EXPECT_FALSE(Exists("CALL.LOG.unread-3"));

  // A file read whole, and a missing one, get no copy.
  {
    auto log = MakeLog();
  }
  std::filesystem::remove(DataFile());
  {
    auto log = MakeLog();
  }
  EXPECT_FALSE(Exists("CALL.LOG.unread-3"));
}

TEST_F(CallLogFile, FailedSaveReturnsZeroAndLeavesTheOldFileWhole) {
  const struct {
    const char* what;
    // Makes saves fail; returns what lifts that again.
    std::function<std::function<void()>(CallLogFile&)> block;
  } cases[] = {
      {"held open by another process",
       [](CallLogFile& t) -> std::function<void()> {
         // The child holds the file open between two signals: a byte on ready says it is open, a
         // byte on done tells it to leave. Without the first the parent could save before the file
         // is held.
         int ready[2], done[2];
         EXPECT_EQ(pipe(ready), 0);
         EXPECT_EQ(pipe(done), 0);
         const pid_t pid = fork();
         if (pid == 0) {
           // FILE_SHARE_DELETE is left out, so nobody can replace or delete the file while this
           // handle is open.
           HANDLE h = CreateFile("C:\\DATA\\CALL.LOG", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
           char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
           (void)!write(ready[1], &c, 1);
           (void)!read(done[0], &c, 1);
           _exit(0);
         }
         char c = 0;
         EXPECT_EQ(read(ready[0], &c, 1), 1);
         EXPECT_EQ(c, 'y');
         (void)t;
         // Captured by value, since the pipe ends and the pid are locals of a function that has
         // returned by the time this runs.
         return [=] {
           char go = 'x';
           (void)!write(done[1], &go, 1);
           waitpid(pid, nullptr, 0);
           for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
         };
       }},
      {"read-only file",
       [](CallLogFile&) -> std::function<void()> {
         EXPECT_TRUE(SetFileAttributes("C:\\DATA\\CALL.LOG", FILE_ATTRIBUTE_READONLY));
         return [] { SetFileAttributes("C:\\DATA\\CALL.LOG", FILE_ATTRIBUTE_NORMAL); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutLog(Golden("one_call"));
    auto log = MakeLog();
    auto lift = c.block(*this);
    tagCLOGINFO call = SampleCall("Bob Example");
    EXPECT_EQ(log->Update(&call, nullptr), 0);
    EXPECT_EQ(+call.CallId, 2);  // the change stays in memory
    EXPECT_EQ(log->GetNumbItems(), 2);
    EXPECT_EQ(log->Clear(), 0);
    EXPECT_EQ(LogBytes(), Golden("one_call"));
    lift();
    // Call 2 went with the Clear; id 0 asks for a new call.
    call.CallId = 0;
    EXPECT_EQ(log->Update(&call, nullptr), 1);  // the next save writes what is in memory
    log.reset();
    EXPECT_EQ(MakeLog()->GetNumbItems(), 1);
    EXPECT_FALSE(Exists("CALL.LOG.unread-1"));
  }
}

TEST_F(CallLogFile, SaveIntoReadOnlyDirectoryReturnsZeroAndLeavesTheOldFileWhole) {
  PutLog(Golden("one_call"));
  auto log = MakeLog();
  // Root writes anywhere, so the save runs in a child as an ordinary user.
  for (const auto& dir : {root_.path(), root_.drive_c()}) std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(DataFile(), std::filesystem::perms(0666));
  // Without write permission no entry can be made or replaced in the directory. It comes after the
  // log has loaded and the file's own permissions are set.
  std::filesystem::permissions(DataFile().parent_path(), std::filesystem::perms(0555));
  const int result = InChild([&] {
    // The group goes first, because a process that has given up root can no longer change it. 99
    // and 98 mark a failed setup and differ from Update's 0 and 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
    // The file itself may be written: what stops the save is the directory.
    HANDLE h = CreateFile("C:\\DATA\\CALL.LOG", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 98;
    CloseHandle(h);
    tagCLOGINFO call = SampleCall("Bob Example");
    return log->Update(&call, nullptr);
  });
  std::filesystem::permissions(DataFile().parent_path(), std::filesystem::perms(0755));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(LogBytes(), Golden("one_call"));
}

class CallLogLimits : public CallLogFile {};

TEST_F(CallLogLimits, RefusesThe65536thCall) {
  PutLog(LogFileBytes(PlainCalls(0xFFFF)));
  const std::string before = LogBytes();
  auto log = MakeLog();
  ASSERT_EQ(log->GetNumbItems(), 0xFFFF);
  int notified = 0;
  auto sink = +[](CCLogInfo*, DWORD, void* n) -> int { return ++*static_cast<int*>(n); };
  log->Register(AsCallback(sink), &notified);
  tagCLOGINFO call = SampleCall();
  tagCLOGACTIVITYINFO activity = SampleActivity();
  EXPECT_EQ(log->Update(&call, &activity), 0);
  EXPECT_EQ(log->Update(&call, nullptr), 0);
  EXPECT_EQ(+call.CallId, 0);
  EXPECT_EQ(+activity.ActivityId, 0);
  EXPECT_EQ(log->GetNumbItems(), 0xFFFF);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(LogBytes(), before);
}

TEST_F(CallLogLimits, RefusesThe65536thActivityOfACall) {
  StoredCall busy{StoredCallRecord(1), "", std::vector<tagCLOGACTIVITYINFO>(0xFFFF, StoredActivity(1))};
  PutLog(LogFileBytes({busy}));
  const std::string before = LogBytes();
  auto log = MakeLog();
  CCLogInfo* loaded = Calls(*log).at(0);
  ASSERT_EQ(loaded->GetNumbActivities(), 0xFFFF);
  tagCLOGINFO call = StoredCallRecord(1);
  tagCLOGACTIVITYINFO activity = SampleActivity();
  EXPECT_EQ(log->Update(&call, &activity), 0);
  log->UpdateActivity(loaded, 1, &activity);
  EXPECT_EQ(+activity.ActivityId, 0);
  EXPECT_EQ(loaded->GetNumbActivities(), 0xFFFF);
  EXPECT_EQ(LogBytes(), before);

  // Id FFFF names the last activity, so the count stays as it is and the save goes through.
  activity.ActivityId = 0xFFFF;  // overwriting one still works
  activity.Duration = 99;
  EXPECT_EQ(log->Update(&call, &activity), 1);
  EXPECT_EQ(+static_cast<CCLogActivityInfo*>(loaded->GetActivityList().GetTail())->GetActivityInfo()->Duration, 99);
}

TEST_F(CallLogLimits, KeepsEveryClassTagWithinSixteenBits) {
  // The activity class takes index 2 + the position of the first call with an activity; 0x7FFE
  // is the largest a 16-bit tag names.
  PutLog(LogFileBytes(PlainCalls(0x7FFC)));
  auto log = MakeLog();
  tagCLOGINFO fresh = SampleCall();
  tagCLOGACTIVITYINFO activity = SampleActivity();
  // Index 2 + 7FFD = 7FFF would be one past the largest, so the call is refused and not added.
  EXPECT_EQ(log->Update(&fresh, &activity), 0);  // would be call 0x7FFD
  EXPECT_EQ(log->GetNumbItems(), 0x7FFC);

  tagCLOGINFO last = StoredCallRecord(0x7FFC);
  // Call 7FFC puts the class at 2 + 7FFC = 7FFE. The first activity writes the class by name, so
  // it takes the second to write the tag 8000 + 7FFE = FFFE.
  EXPECT_EQ(log->Update(&last, &activity), 1);
  activity.ActivityId = 0;
  EXPECT_EQ(log->Update(&last, &activity), 1);
  EXPECT_NE(LogBytes().find(Word(0xFFFE) + Word(1)), std::string::npos);  // a later activity of class 0x7FFE
  EXPECT_EQ(log->Update(&fresh, &activity), 1);  // the first activity comes earlier now
  log.reset();
  auto reread = MakeLog();
  auto calls = Calls(*reread);
  ASSERT_EQ(calls.size(), 0x7FFDu);
  EXPECT_EQ(calls[0x7FFB]->GetNumbActivities(), 2);
  EXPECT_EQ(calls[0x7FFC]->GetNumbActivities(), 1);
}

TEST_F(CallLogLimits, DeleteThatWouldNeedAWideTagIsNotSaved) {
  std::vector<StoredCall> calls = PlainCalls(0x7FFE);
  calls.front().activities = {StoredActivity(1)};
  calls.back().activities = {StoredActivity(1)};
  PutLog(LogFileBytes(calls));
  const std::string before = LogBytes();
  auto log = MakeLog();
  tagCLOGINFO first = StoredCallRecord(1);
  // Removing call 1 takes away the early activity and moves the last call to position 7FFD, so the
  // class would need index 7FFF. The call leaves memory all the same, and the file keeps its old
  // bytes.
  EXPECT_EQ(log->Delete(&first), 0);
  EXPECT_EQ(log->GetNumbItems(), 0x7FFD);
  EXPECT_EQ(LogBytes(), before);
  tagCLOGINFO next = StoredCallRecord(2);
  // With another call gone the last one stands at 7FFC, the class gets index 7FFE, and the save
  // goes through with both deletions.
  EXPECT_EQ(log->Delete(&next), 1);
}

}  // namespace
}  // namespace phonelog_test

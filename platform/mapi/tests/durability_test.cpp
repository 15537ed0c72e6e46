// The provider's file under damage, kills and other processes: nothing acknowledged is lost,
// nothing unreadable is overwritten, and no temporary file stays behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include "book.h"
#include "crash_child.h"
#include "debug_capture.h"
#include "mapi_fixture.h"

namespace qv::mapi::test {
namespace {

class MapiDurability : public MapiTest {
 protected:
  // Adds mail users "<prefix> <i>" to container 2, one save each, calling ack(i) (when given)
  // after each save returned S_OK. For child processes: returns only through _exit.
  [[noreturn]] void add_users(const std::string& prefix, int count, const std::function<void(int)>& ack) {
    Ref<IMAPISession> s;
    Ref<IAddrBook> ab;
    if (open_session(file(), s.out()) != S_OK || s->OpenAddressBook(0, nullptr, 0, ab.out()) != S_OK) _exit(2);
    std::vector<BYTE> eid = entry_id(MAPI_ABCONT, 2), tmpl = template_entry_id(MAPI_MAILUSER);
    Ref<IABContainer> container;
    if (ab->OpenEntry(static_cast<ULONG>(eid.size()), reinterpret_cast<LPENTRYID>(eid.data()), nullptr, 0, nullptr,
                      container.out_unknown()) != S_OK)
      _exit(3);
    for (int i = 0; i < count; ++i) {
      Ref<IMAPIProp> entry;
      if (container->CreateEntry(static_cast<ULONG>(tmpl.size()), reinterpret_cast<LPENTRYID>(tmpl.data()), 0,
                                 entry.out()) != S_OK)
        _exit(4);
      std::string name = prefix + " " + std::to_string(i);
      SPropValue v{};
      v.ulPropTag = PR_DISPLAY_NAME;
      v.Value.lpszA = name.data();
      if (entry->SetProps(1, &v, nullptr) != S_OK || entry->SaveChanges(0) != S_OK) _exit(5);
      if (ack) ack(i);
    }
    _exit(0);
  }

  std::set<std::string> names_in_file() {
    std::string error;
    auto book = parse_book(qv::test::read_file(file()), &error);
    EXPECT_TRUE(book) << error;
    std::set<std::string> out;
    if (book)
      for (const auto& [id, e] : book->entries) out.insert(e.name);
    return out;
  }

  std::vector<std::string> files_in_root() {
    std::vector<std::string> out;
    for (const auto& item : std::filesystem::directory_iterator(root.path()))
      if (item.is_regular_file()) out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(MapiDurability, DamagedFileFailsLogonAndIsNeverRewritten) {
  const std::string damaged = std::string(kSampleBook) + "member\t20\t99\n";
  write(damaged);
  Ref<IMAPISession> s;
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, s.out()), MAPI_E_CORRUPT_DATA);
  EXPECT_EQ(s.get(), nullptr);

  // A session whose file is damaged later answers MAPI_E_CORRUPT_DATA and writes nothing; once
  // the file is repaired it goes on.
  write(kSampleBook);
  logon();
  Ref<IABContainer> suppliers;
  ASSERT_EQ(open(MAPI_ABCONT, 2, suppliers), S_OK);
  Ref<IMAPITable> table;
  ASSERT_EQ(suppliers->GetContentsTable(0, table.out()), S_OK);
  write(damaged);
  ULONG count = 0;
  EXPECT_EQ(table->GetRowCount(0, &count), MAPI_E_CORRUPT_DATA);
  std::vector<BYTE> dan = entry_id(MAPI_MAILUSER, 30);
  SBinary bin{static_cast<ULONG>(dan.size()), dan.data()};
  ENTRYLIST list{1, &bin};
  EXPECT_EQ(suppliers->DeleteEntries(&list, 0), MAPI_E_CORRUPT_DATA);
  Ref<IMailUser> user;
  EXPECT_EQ(open(MAPI_MAILUSER, 30, user), MAPI_E_CORRUPT_DATA);
  EXPECT_EQ(qv::test::read_file(file()), damaged);

  write(kSampleBook);
  EXPECT_EQ(suppliers->DeleteEntries(&list, 0), S_OK);
  ASSERT_EQ(table->GetRowCount(0, &count), S_OK);
  EXPECT_EQ(count, 0u);
}

// What is wrong is said with the file: through the debug output once per state of the file, and
// to a host that asks. A file that exists and is empty lost its entries: it is no empty book.
TEST_F(MapiDurability, DamageIsNamedWithTheFileAndAnEmptyFileIsNoEmptyBook) {
  EXPECT_EQ(address_book_problem(file()), "");
  struct Case {
    const char* what;
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"empty", "", "empty (0 bytes): the entries it held are lost"},
      {"a bad member", std::string(kSampleBook) + "member\t20\t99\n", "line "},
      {"not a book", "not an address book\n", "line 1: not an address book file (header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    qv::test::DebugCapture debug;
    Ref<IMAPISession> s;
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, s.out()), MAPI_E_CORRUPT_DATA);
    EXPECT_EQ(address_book_problem(file()).rfind(c.problem, 0), 0u) << address_book_problem(file());
    EXPECT_EQ(debug.count({file().string() + ": " + c.problem}), 1u) << debug.all();
    EXPECT_EQ(qv::test::read_file(file()), c.bytes);
  }
}

TEST_F(MapiDurability, KilledWritersLoseNoAcknowledgedEntry) {
  write(kSampleBook);
  std::set<std::string> acknowledged;
  // Each round kills the writer after a growing number of saves, a little later each time.
  for (int round = 0; round < 8; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string prefix = "Round" + std::to_string(round);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      add_users(prefix, 1000, [&](int i) {
        if (::write(fds[1], &i, sizeof i) != sizeof i) _exit(6);
      });
    }
    close(fds[1]);
    int i = 0, acks = 0;
    while (acks < round * 3 && read(fds[0], &i, sizeof i) == sizeof i) {
      acknowledged.insert(prefix + " " + std::to_string(i));
      ++acks;
    }
    usleep(static_cast<useconds_t>(round * 700));
    kill(pid, SIGKILL);
    while (read(fds[0], &i, sizeof i) == sizeof i) acknowledged.insert(prefix + " " + std::to_string(i));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    std::set<std::string> stored = names_in_file();
    for (const std::string& name : acknowledged) EXPECT_TRUE(stored.count(name)) << name << " in round " << round;
  }
  // The next write clears what a killed writer left.
  pid_t pid = fork();
  if (pid == 0) add_users("Last", 1, nullptr);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(files_in_root(), (std::vector<std::string>{"mapiab.txt", "mapiab.txt.lock"}));
}

TEST_F(MapiDurability, ConcurrentWritersInOtherProcessesKeepEachOthersEntries) {
  write(kSampleBook);
  std::vector<pid_t> children;
  for (const char* prefix : {"Left", "Right", "Middle"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) add_users(prefix, 15, nullptr);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> stored = names_in_file();
  for (const char* prefix : {"Left", "Right", "Middle"})
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(stored.count(std::string(prefix) + " " + std::to_string(i)));
  logon();
  EXPECT_EQ(contents(MAPI_ABCONT, 2).size(), 46u);
}

// Writers at once, some killed part way: every entry a writer was told it saved is in the file
// once, no two entries share an id, and the next id is above every id given.
TEST_F(MapiDurability, WritersAtOnceKilledPartWayKeepEveryAcknowledgedEntryOnce) {
  write(kSampleBook);
  std::set<std::string> acknowledged;
  for (int round = 0; round < 4 && !HasFailure(); ++round) {
    const std::chrono::microseconds soon(3000 + 4000 * round);
    const std::vector<std::chrono::microseconds> kill_after = {soon, std::chrono::microseconds(0), soon * 2};
    struct Saved {
      int host, i;
    };
    const std::vector<int> ends = qv::test::run_hosts<Saved>(
        3,
        [&](int host, const std::function<void(const Saved&)>& tell, qv::test::HostSide& side) {
          side.wait_for_start();
          add_users("R" + std::to_string(round) + "H" + std::to_string(host), 25, [&](int i) { tell({host, i}); });
        },
        [&](int, const Saved& saved) {
          acknowledged.insert("R" + std::to_string(round) + "H" + std::to_string(saved.host) + " " + std::to_string(saved.i));
        },
        kill_after);
    for (size_t h = 0; h < ends.size(); ++h)
      EXPECT_TRUE(qv::test::host_ended_well(ends[h], kill_after[h].count() > 0)) << "round " << round << " host " << h;
    std::string error;
    auto book = parse_book(qv::test::read_file(file()), &error);
    ASSERT_TRUE(book) << error;
    std::map<std::string, int> names;
    ULONG highest = 0;
    for (const auto& [id, e] : book->entries) {
      EXPECT_EQ(id, e.id);
      ++names[e.name];
      highest = std::max(highest, id);
    }
    EXPECT_GT(book->next_id, highest);
    for (const std::string& name : acknowledged) EXPECT_EQ(names[name], 1) << name << " in round " << round;
  }
  EXPECT_GT(acknowledged.size(), 25u);
}

}  // namespace
}  // namespace qv::mapi::test

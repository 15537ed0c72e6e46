// Several hosts on one book at once: each new person and group takes a key no other row has, each
// membership is made once, and the tags hold exactly the rows a scan of the tables finds, also
// when hosts are killed at any write.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "contactbook/entries.h"
#include "crash_child.h"
#include "contactbook/tables.h"
#include "service_fixture.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

constexpr int kHosts = 3;
// Persons 1..3 and groups 1..2 are there before the hosts start; every host adds each of these
// persons to each of these groups, so that they compete for the same memberships.
constexpr int kOldPersons = 3, kOldGroups = 2;

struct Ack {
  char kind;  // 'P' person, 'G' group, 'M' membership
  std::int32_t a, b;  // the key; a membership's group and person
};

// What a host was told it made.
struct Told {
  std::vector<LONG> persons, groups;
  std::set<std::pair<LONG, LONG>> memberships;
};

// A host on tables of its own context (its own descriptors, so its locks meet the other hosts'),
// killed at its kill_at-th write when that is nonzero. A refused lock is tried again, as a user
// would; a host that cannot get the tables in time ends. A batching host makes its persons as an
// import does: several under one taking of the whole table's lock.
void RunHost(const std::function<void(const Ack&)>& tell, qv::test::HostSide& side, int kill_at, int each, bool batching) {
  qv::xbase::Context context;
  context.settings().lock_attempts = 5;
  context.settings().lock_retry_ms = 1;
  if (kill_at > 0)
    context.set_write_hook([kill_at, writes = 0]() mutable {
      if (++writes == kill_at) raise(SIGKILL);
      return 0;
    });
  ADDRESS people;
  GROUPINF groups;
  GROUPDAT members;
  if (people.Open(context) != 0 || groups.Open(context) != 0 || members.Open(context) != 0) _exit(2);
  side.wait_for_start();
  auto retried = [](auto step) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
      if (step()) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  };
  for (int i = 0; i < each; ++i) {
    if (batching && i % 5 == 0) {
      if (!retried([&] { return people.data.lock_file() == 0; })) _exit(5);
      for (int k = 0; k < 5; ++k) {
        CPersonEntry person(-1, &people, &members);
        if (person.CreateWhole(nullptr, TRUE) == 0) tell({'P', person.m_lID, 0});
      }
      people.data.unlock();
    }
    CPersonEntry person(-1, &people, &members);
    if (retried([&] { return person.CreateWhole(nullptr, FALSE) != qv::xbase::kLocked; }) && person.m_lID > 0)
      tell({'P', person.m_lID, 0});
    if (i % 4 == 0) {
      CGroupEntry group(-1, nullptr, &people, &groups, &members);
      if (retried([&] { return group.Create(nullptr, FALSE, nullptr) == TRUE; })) tell({'G', group.m_lGroupID, 0});
    }
    if (i < kOldPersons * kOldGroups) {
      const LONG g = 1 + i % kOldGroups, p = 1 + i / kOldGroups;
      CGroupEntry group(g, nullptr, &people, &groups, &members);
      CPersonEntry member(p, &people, &members);
      if (group.Accept(&member)) tell({'M', g, p});
    }
  }
  people.Close();
  groups.Close();
  members.Close();
}

class SharedNumbering : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    for (int p = 1; p <= kOldPersons; ++p) AddPeople({{{p, "Old", "Person" + std::to_string(p)}}});
    for (int g = 1; g <= kOldGroups; ++g) AddGroup(g, "Old group");
  }

  // Runs the hosts at once, the i-th killed at its kill_at[i]-th write (0: not killed).
  void RunHosts(const std::vector<int>& kill_at, int each) {
    const std::vector<int> ends = qv::test::run_hosts<Ack>(
        static_cast<int>(kill_at.size()),
        [&](int h, const std::function<void(const Ack&)>& tell, qv::test::HostSide& side) {
          RunHost(tell, side, kill_at[static_cast<std::size_t>(h)], each, h == 0);
        },
        [&](int, const Ack& ack) {
          if (ack.kind == 'P') told_.persons.push_back(ack.a);
          if (ack.kind == 'G') told_.groups.push_back(ack.a);
          if (ack.kind == 'M') {
            EXPECT_TRUE(told_.memberships.insert({ack.a, ack.b}).second) << "membership told twice";
          }
        });
    for (std::size_t h = 0; h < ends.size(); ++h)
      EXPECT_TRUE(qv::test::host_ended_well(ends[h], kill_at[h] > 0)) << "host " << h;
  }

  // Record numbers of the table's rows in record order, and through each of its tags.
  static void ExpectTagsHoldTheScannedRows(qv::xbase::Table& table) {
    std::set<std::uint32_t> scanned;
    table.select_tag(qv::xbase::Tag());
    for (int rc = table.top(); rc == qv::xbase::kOk; rc = table.skip(1)) scanned.insert(table.recno());
    EXPECT_EQ(scanned.size(), table.record_count());
    for (int t = 0; t < table.tag_count(); ++t) {
      const qv::xbase::Tag tag = table.tag_at(t);
      if (!tag.filter().empty()) continue;
      table.select_tag(tag);
      std::vector<std::uint32_t> listed;
      for (int rc = table.top(); rc == qv::xbase::kOk; rc = table.skip(1)) listed.push_back(table.recno());
      EXPECT_EQ(std::set<std::uint32_t>(listed.begin(), listed.end()), scanned) << tag.name();
      EXPECT_EQ(listed.size(), scanned.size()) << tag.name();
    }
  }

  // Every row of the book by key, as a scan in record order finds them, and the tags checked.
  void Check() {
    ADDRESS people;
    GROUPINF groups;
    GROUPDAT members;
    qv::xbase::Context context;
    ASSERT_EQ(people.Open(context), 0);
    ASSERT_EQ(groups.Open(context), 0);
    ASSERT_EQ(members.Open(context), 0);
    std::map<LONG, int> personRows, groupRows;
    std::map<std::pair<LONG, LONG>, int> memberRows;
    people.data.select_tag(qv::xbase::Tag());
    for (int rc = people.data.top(); rc == qv::xbase::kOk; rc = people.data.skip(1))
      ++personRows[people.PERSON_ID.as_long()];
    groups.data.select_tag(qv::xbase::Tag());
    for (int rc = groups.data.top(); rc == qv::xbase::kOk; rc = groups.data.skip(1))
      ++groupRows[groups.GROUP_ID.as_long()];
    members.data.select_tag(qv::xbase::Tag());
    for (int rc = members.data.top(); rc == qv::xbase::kOk; rc = members.data.skip(1))
      if (!members.data.deleted()) ++memberRows[{members.GROUP_ID.as_long(), members.PERSON_ID.as_long()}];
    for (auto [id, rows] : personRows) EXPECT_EQ(rows, 1) << "PERSON_ID " << id;
    for (auto [id, rows] : groupRows) EXPECT_EQ(rows, 1) << "GROUP_ID " << id;
    for (auto [pair, rows] : memberRows) EXPECT_EQ(rows, 1) << "group " << pair.first << " person " << pair.second;
    for (LONG id : told_.persons) EXPECT_EQ(personRows.count(id), 1u) << "told person " << id;
    for (LONG id : told_.groups) EXPECT_EQ(groupRows.count(id), 1u) << "told group " << id;
    for (const auto& pair : told_.memberships)
      EXPECT_EQ(memberRows.count(pair), 1u) << "told membership " << pair.first << "/" << pair.second;
    std::set<LONG> persons(told_.persons.begin(), told_.persons.end());
    std::set<LONG> groupIds(told_.groups.begin(), told_.groups.end());
    EXPECT_EQ(persons.size(), told_.persons.size()) << "one person id told twice";
    EXPECT_EQ(groupIds.size(), told_.groups.size()) << "one group id told twice";
    ExpectTagsHoldTheScannedRows(people.data);
    ExpectTagsHoldTheScannedRows(groups.data);
    ExpectTagsHoldTheScannedRows(members.data);
  }

  Told told_;
};

TEST_F(SharedNumbering, HostsCreatingAtOnceGiveEveryPersonGroupAndMembershipOneRow) {
  RunHosts(std::vector<int>(kHosts, 0), 300);
  EXPECT_EQ(told_.persons.size(), std::size_t(kHosts * 300 + 300));  // the first host batches 300 more
  EXPECT_EQ(told_.groups.size(), std::size_t(kHosts * 75));
  EXPECT_EQ(told_.memberships.size(), std::size_t(kOldPersons * kOldGroups));
  Check();
}

TEST_F(SharedNumbering, HostsKilledAtAnyWriteKeepEveryToldKeyOnOneRow) {
  // Each round kills the hosts at other writes, one host of three living through it.
  for (int round = 0; round < 12; ++round) {
    RunHosts({3 + round * 5, 0, 7 + round * 11}, 12);
    if (HasFailure()) break;
  }
  EXPECT_GT(told_.persons.size(), 12u);
  Check();
}

}  // namespace
}  // namespace contactbook::test

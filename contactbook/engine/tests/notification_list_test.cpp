// The notification records of a registration, found by entry ID and by the order they were begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "contactbook/address_book.h"

namespace {

// The live records of one entry ID, oldest first.
std::vector<CNotification*> RecordsOf(const CNotificationList& list, const std::vector<BYTE>& id) {
  std::vector<CNotification*> found;
  for (CNotification* rec = list.NextOfEntry(id.data(), static_cast<ULONG>(id.size()), 0, list.End()); rec;
       rec = list.NextOfEntry(id.data(), static_cast<ULONG>(id.size()), rec->serial + 1, list.End()))
    found.push_back(rec);
  return found;
}

// An entry ID of 24 bytes that carries n.
std::vector<BYTE> id_of(int n) {
  std::vector<BYTE> id(24, 0);
  id[0] = 0x51;
  std::memcpy(id.data() + 20, &n, sizeof n);
  return id;
}

// Records of a few hundred entry IDs (of lengths 0 to 31, many sharing their first bytes) are
// begun and ended at random, so that the table of IDs fills, grows, and frees slots inside runs
// of taken ones. After every step each ID still finds exactly its live records, oldest first, and
// a walk by order finds every live record once, in the order they were begun. Records that
// were removed come back empty from Fresh.
TEST(NotificationList, FindsEveryLiveRecordOfEachIDThroughAddsAndRemoves) {
  std::mt19937 random(41);
  std::vector<std::vector<BYTE>> ids;
  for (int i = 0; i < 300; ++i) {
    std::vector<BYTE> id(static_cast<std::size_t>(i == 0 || i % 31 ? i % 31 : 31), 0x5A);  // one empty ID
    if (!id.empty()) id.back() = static_cast<BYTE>(i);
    if (id.size() > 8) id[7] = static_cast<BYTE>(i / 7);
    ids.push_back(id);
  }
  CNotificationList list;
  std::map<std::size_t, std::vector<CNotification*>> byID;  // the model: live records per ID, oldest first
  std::vector<std::pair<CNotification*, std::size_t>> live;   // in the order begun
  for (int step = 0; step < 6000; ++step) {
    if (live.empty() || random() % 100 < 55) {
      const std::size_t which = random() % ids.size();
      // Half the records come from those removed before: each comes back empty.
      auto rec = step % 2 ? list.Fresh() : std::make_unique<CNotification>();
      ASSERT_TRUE(rec->entryID.empty());
      ASSERT_EQ(rec->olderOfEntry, nullptr);
      ASSERT_EQ(rec->newerOfEntry, nullptr);
      ASSERT_EQ(std::count(std::begin(rec->locator.bytes), std::end(rec->locator.bytes), 0),
                static_cast<std::ptrdiff_t>(sizeof rec->locator.bytes));
      rec->entryID = ids[which];
      rec->locator.ListRow = step;
      CNotification* added = list.Add(std::move(rec));
      byID[which].push_back(added);
      live.emplace_back(added, which);
    } else {
      const std::size_t at = random() % live.size();
      auto [rec, which] = live[at];
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
      auto& chain = byID[which];
      chain.erase(std::find(chain.begin(), chain.end(), rec));
      list.Remove(rec);
    }
    if (step % 97 != 0 && step < 5990) continue;
    SCOPED_TRACE(step);
    ASSERT_EQ(list.size(), live.size());
    for (std::size_t which = 0; which < ids.size(); ++which) {
      ASSERT_EQ(RecordsOf(list, ids[which]), byID[which]) << "ID " << which;
    }
    std::vector<CNotification*> walked;
    for (CNotification* rec = list.NextFrom(0, list.End()); rec; rec = list.NextFrom(rec->serial + 1, list.End()))
      walked.push_back(rec);
    std::vector<CNotification*> expected;
    for (const auto& [rec, which] : live) expected.push_back(rec);
    ASSERT_EQ(walked, expected);
  }
  // An ID never begun finds nothing.
  const BYTE stranger[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(list.NextOfEntry(stranger, sizeof stranger, 0, list.End()), nullptr);
  // Emptied, the list finds nothing, and its records serve again.
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.NextFrom(0, list.End()), nullptr);
  for (const auto& id : ids) {
    auto rec = list.Fresh();
    ASSERT_TRUE(rec->entryID.empty());
    rec->entryID = id;
    list.Add(std::move(rec));
  }
  EXPECT_EQ(list.size(), ids.size());
  for (const auto& id : ids) {
    CNotification* rec = list.NextOfEntry(id.data(), static_cast<ULONG>(id.size()), 0, list.End());
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(list.NextOfEntry(id.data(), static_cast<ULONG>(id.size()), rec->serial + 1, list.End()), nullptr);
  }
  list.clear();
  EXPECT_EQ(list.NextOfEntry(ids[3].data(), static_cast<ULONG>(ids[3].size()), 0, list.End()), nullptr);
}

// Emptied and filled again many times over with other IDs, some shared with earlier fillings, and
// records ended in between: every ID finds exactly its records of the present filling, and none
// from one before it (the slots those left behind are never taken for the present's).
TEST(NotificationList, EveryFillingAfterAnEmptyingFindsOnlyItsOwnRecords) {
  std::mt19937 random(4141);
  CNotificationList list;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    list.clear();
    EXPECT_TRUE(list.empty());
    std::map<int, std::vector<CNotification*>> live;
    const int count = round % 3 == 2 ? 0 : 2000 + static_cast<int>(random() % 3000);
    for (int i = 0; i < count; ++i) {
      const int n = static_cast<int>(random() % 6000);
      auto rec = list.Fresh();
      rec->entryID = id_of(n);
      live[n].push_back(list.Add(std::move(rec)));
    }
    for (auto& [n, recs] : live) {
      if (random() % 2 == 0) continue;
      list.Remove(recs.front());
      recs.erase(recs.begin());
    }
    std::size_t total = 0;
    for (int n = 0; n < 6000; ++n) {
      const std::vector<CNotification*> found = RecordsOf(list, id_of(n));
      auto it = live.find(n);
      ASSERT_EQ(found, it == live.end() ? std::vector<CNotification*>{} : it->second) << n;
      total += found.size();
    }
    EXPECT_EQ(list.size(), total);
  }
}

}  // namespace

// A filling of many thousand IDs, as a large address book's tree makes: the table of IDs grows
// past the size at which its room is mapped on its own, and from there on through larger rooms.
// Every ID then finds its records, oldest first; removing every third record leaves the others
// found; an emptying and a smaller filling find only the new records.
TEST(NotificationList, AFillingOfManyThousandIDsFindsEveryRecordAsTheTableGrows) {
  CNotificationList list;
  constexpr int kIDs = 120000;
  std::vector<std::vector<CNotification*>> byID(kIDs);
  // The first tenth of the IDs is shown twice, as an entry shown in two places.
  for (int pass = 0; pass < 2; ++pass) {
    for (int n = 0; n < (pass == 0 ? kIDs : kIDs / 10); ++n) {
      auto rec = list.Fresh();
      rec->entryID = id_of(n);
      rec->locator.ListRow = n;
      byID[static_cast<std::size_t>(n)].push_back(list.Add(std::move(rec)));
    }
  }
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kIDs + kIDs / 10));
  for (int n = 0; n < kIDs; ++n) {
    const auto& expected = byID[static_cast<std::size_t>(n)];
    ASSERT_EQ(RecordsOf(list, id_of(n)), expected) << n;
    ASSERT_EQ(expected.front()->locator.ListRow, n);
  }
  for (int n = 0; n < kIDs; n += 3) {
    auto& recs = byID[static_cast<std::size_t>(n)];
    list.Remove(recs.front());
    recs.erase(recs.begin());
  }
  for (int n = 0; n < kIDs; ++n) ASSERT_EQ(RecordsOf(list, id_of(n)), byID[static_cast<std::size_t>(n)]) << n;
  list.clear();
  for (int n = kIDs; n < kIDs + 500; ++n) {
    auto rec = list.Fresh();
    rec->entryID = id_of(n);
    list.Add(std::move(rec));
  }
  for (int n = 0; n < kIDs; n += 997) ASSERT_TRUE(RecordsOf(list, id_of(n)).empty()) << n;
  for (int n = kIDs; n < kIDs + 500; ++n) ASSERT_EQ(RecordsOf(list, id_of(n)).size(), 1u) << n;
}

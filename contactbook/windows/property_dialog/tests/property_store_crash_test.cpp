// The property dialog's store under a host that dies while it stores: every store the dialog
// acknowledged (closed with OK) is in the table, the table reads whole, and the next host stores
// again.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "contactbook/addr_prop.h"
#include "contactbook/entries.h"
#include "crash_child.h"
#include "property_pages.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "xbase/context.h"
#include "xbase/table.h"

namespace contactbook::test {
namespace {

constexpr uint32_t kStoresPerChild = 12;
constexpr long kPerson = 3;

std::string Note(int run, uint32_t i) { return "run " + std::to_string(run) + " store " + std::to_string(i); }

class PropertyStoreCrash : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    AddPeople({{{kPerson, "Ann", "Lee", "Acme", {{0, "1", "503", "555-0100", "Home", 0}}}}});
    ASSERT_EQ(Stop(), 0);
  }

  // In a host of its own: opens the person's modal property dialog again and again, types a new
  // note and presses OK, acknowledging each edit the dialog reported stored.
  void StoreNotes(int run, const qv::test::Ack& ack) {
    if (!Start()) return;
    const WORD tables = Tables();
    for (uint32_t i = 1; i <= kStoresPerChild; ++i) {
      qv::user::automation::Script script;
      script.on_dialog(IDD_ADDR_PROP_MODAL, [&](qv::user::automation::Dialog& d) {
        d.send(WM_COMMAND, ID_VIEW_NOTES);
        d.type(IDC_NOTES, Note(run, i));
        d.click(IDOK);
      });
      CPersonEntry person(kPerson, book_.GetAddressTable(tables), nullptr);
      if (!person.Edit(nullptr, &book_)) return;
      ack(i);
    }
  }

  // The person's note as another program reads it; false when the table or its memo does not
  // read whole.
  bool ReadNote(std::string& note) {
    qv::xbase::Context context;
    qv::xbase::Table table;
    if (table.open(context, std::string(kDataDir) + "\\ADDRESS") != 0) return false;
    for (int rc = table.top(); rc == qv::xbase::kOk; rc = table.skip(1)) {
      if (table.field("PERSON_ID").as_long() != kPerson) continue;
      return table.field("NOTES").memo(note) == 0;
    }
    return false;
  }
};

TEST_F(PropertyStoreCrash, EveryAcknowledgedStoreSurvivesAKillAndTheNextHostStores) {
  const int runs = qv::test::crash_runs(12);
  std::mt19937 random(20261224);
  // How long one child takes for all its stores, so that kills fall inside them.
  const auto started = std::chrono::steady_clock::now();
  std::vector<uint32_t> acks =
      qv::test::run_and_kill([&](const qv::test::Ack& ack) { StoreNotes(-1, ack); }, std::chrono::microseconds(0));
  const auto whole_run =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  ASSERT_EQ(acks.size(), kStoresPerChild);
  std::string note;
  ASSERT_TRUE(ReadNote(note));
  ASSERT_EQ(note, Note(-1, kStoresPerChild));

  std::string last_acked = note;
  int cut_short = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::chrono::microseconds delay(
        std::uniform_int_distribution<long>(0, static_cast<long>(whole_run.count()))(random));
    acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { StoreNotes(run, ack); }, delay);
    if (acks.size() < kStoresPerChild) ++cut_short;
    ASSERT_TRUE(ReadNote(note)) << "the table does not read whole";
    // The last acknowledged note, or the one of the store under way when the kill came.
    const uint32_t last = acks.empty() ? 0 : acks.back();
    const std::string next = Note(run, last + 1);
    if (last > 0) last_acked = Note(run, last);
    EXPECT_TRUE(note == last_acked || note == next) << "found \"" << note << "\", last acknowledged \"" << last_acked
                                                    << "\"";
    if (note == next) last_acked = next;
  }
  EXPECT_GT(cut_short, 0) << "no kill landed before the child's last store";
  // The next host stores as before.
  acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { StoreNotes(runs, ack); }, std::chrono::microseconds(0));
  EXPECT_EQ(acks.size(), kStoresPerChild);
  ASSERT_TRUE(ReadNote(note));
  EXPECT_EQ(note, Note(runs, kStoresPerChild));
}

}  // namespace
}  // namespace contactbook::test

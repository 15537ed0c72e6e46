// The import run in a host that is killed part way: before many of the writes it makes, and at
// moments in between. Every person the run announced is in the table whole afterwards, no blank or
// half person is there, and the next run imports the whole file.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "contactbook/entries.h"
#include "crash_child.h"
#include "grid.h"
#include "import_dialog.h"
#include "import_support.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "service_fixture.h"
#include "user/automation.h"
#include "xbase/context.h"

namespace contactbook::test {
namespace {

using qv::user::automation::Dialog;
using qv::user::automation::Script;

constexpr int kRecords = 40;
constexpr const char* kFile = "C:\\IN\\CRASH.TXT";

class ImportCrash : public ServiceTest {
 protected:
  void SetUp() override {
    ::CreateDirectoryA("C:\\IN", nullptr);
    std::string lines;
    for (int i = 1; i <= kRecords; ++i) {
      const std::string n = std::to_string(i);
      lines += "F" + n + ",L" + n + ",\"C" + n + ", Inc.\",\"note " + n + "\r\nsecond line\"\r\n";
    }
    std::ofstream(qv::kernel::to_native(kFile), std::ios::binary) << lines;
  }

  // The import of the file through the wizard; ack gets each person's id as it is announced.
  // With kill_at > 0 the process dies before the kill_at-th write of the address book's files;
  // *pWrites: the writes the run made.
  static INT_PTR Import(const qv::test::Ack* ack, int kill_at, int* pWrites = nullptr) {
    CAddressBook book;
    if (!book.InitInstance()) return -1;
    struct Sink {
      const qv::test::Ack* ack;
      static LONG WINAPI Added(LPVOID object, tagADDR_NOTIF* notif, WORD) {
        auto* self = static_cast<Sink*>(object);
        auto* person = dynamic_cast<CPersonEntry*>(static_cast<ADDR_ENTRY*>(notif->pEntry));
        if (notif->ulEvent == AB_ENTRY_ADDED && person && self->ack) (*self->ack)(static_cast<uint32_t>(person->m_lID));
        return 0;
      }
    } sink{ack};
    const WORD key = book.Register(nullptr, WINDOW_TYPE, Sink::Added, &sink);
    int writes = 0;
    book.GetAddressTable(key)->data.context()->set_write_hook([&] {
      if (++writes == kill_at) ::raise(SIGKILL);
      return 0;
    });
    INT_PTR result = 0;
    Script script;
    script.on_message_box("", IDOK);
    script.on_dialog(IDD_IMPORT, [&](Dialog& d) {
      result = ImportWithTemplates(d, kFile, {"[First Name]", "[Last Name]", "[Company]", "[Notes]"});
    });
    book.ImportDelimitedFile(nullptr);
    if (pWrites) *pWrites = writes;
    // The context outlives this service (the process has one): the hook must not outlive `writes`.
    book.GetAddressTable(key)->data.context()->set_write_hook(nullptr);
    book.UnRegister(key);
    book.ExitInstance();
    return result;
  }

  // The persons in the table, each checked whole: its values all of one record of the file.
  std::set<uint32_t> WholePersons(const std::string& label) {
    std::set<uint32_t> ids;
    EXPECT_TRUE(Start()) << label;
    ADDRESS& t = *book_.GetAddressTable(Tables());
    for (int rc = t.data.top(); rc == 0; rc = t.data.skip(1)) {
      const long id = t.PERSON_ID.as_long();
      EXPECT_GT(id, 0) << label << ": a blank row";
      const std::string first = t.FIRST_NAME.text();
      EXPECT_GT(first.size(), 1u) << label << ": person " << id << " has no name";
      if (first.size() < 2) continue;
      const std::string n = first.substr(1);
      EXPECT_EQ(t.LAST_NAME.text(), "L" + n) << label << " " << id;
      EXPECT_EQ(t.COMPANY.text(), "C" + n + ", Inc.") << label << " " << id;
      EXPECT_EQ(t.NOTES.memo(), "note " + n + "\r\nsecond line") << label << " " << id;
      if (!t.data.deleted()) ids.insert(static_cast<uint32_t>(id));
    }
    Stop();
    return ids;
  }
};

TEST_F(ImportCrash, EveryAnnouncedPersonIsWholeAfterAKillAndTheNextRunSucceeds) {
  // A whole run first, in a child like the others: its result and how many writes it makes, so
  // that the kills spread over all of them.
  const auto first = qv::test::run_and_kill(
      [&](const qv::test::Ack& ack) {
        int count = 0;
        ack(static_cast<uint32_t>(Import(nullptr, 0, &count)));
        ack(static_cast<uint32_t>(count));
      },
      std::chrono::microseconds(0));
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(first[0], static_cast<uint32_t>(IDOK));
  const int writes = static_cast<int>(first[1]);
  ASSERT_GT(writes, kRecords);
  ASSERT_EQ(WholePersons("the first run").size(), static_cast<size_t>(kRecords));

  std::set<uint32_t> acknowledged;
  const int runs = qv::test::crash_runs(24);
  for (int run = 0; run < runs; ++run) {
    // Before a write spread over the run, or after a moment of time.
    const int kill_at = run % 3 == 2 ? 0 : 1 + (run * 97 + run / 3) % writes;
    const auto delay = std::chrono::microseconds(run % 3 == 2 ? 2000 + run * 1500 : 0);
    const auto acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { Import(&ack, kill_at); }, delay);
    acknowledged.insert(acks.begin(), acks.end());
    const std::string label = "run " + std::to_string(run) + " (kill before write " + std::to_string(kill_at) + ")";
    const std::set<uint32_t> present = WholePersons(label);
    for (uint32_t id : acknowledged) EXPECT_TRUE(present.count(id)) << label << ": announced person " << id << " is gone";
  }

  // The next run takes the whole file.
  const size_t before = WholePersons("before the last run").size();
  EXPECT_EQ(Import(nullptr, 0), IDOK);
  EXPECT_EQ(WholePersons("after the last run").size(), before + kRecords);
}

}  // namespace
}  // namespace contactbook::test

// The registration record: its bytes, its permissions, a file that cannot be written, and writers
// killed part way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "crash_child.h"
#include "kernel/testing.h"

#include "fax_client_fixture.h"
#include "faxutil/fax_driver.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"

namespace {

constexpr const char* kKey = "SOFTWARE\\Pellam Development Corp\\User Registration";

// The tests fill registry values through set(), have the record written, and compare the file at
// record() byte by byte or field by field.
class FaxRegistration : public qv::test::FaxClientTest {
 protected:
  std::filesystem::path record() const { return root_.drive_c() / "windows" / "QVREG.DAT"; }
  static void set(const char* name, const char* value) {
    ASSERT_TRUE(qvhelpSetRegistryString(HKEY_LOCAL_MACHINE, kKey, name, value));
  }
};

TEST_F(FaxRegistration, WithoutDetailsOnlyTheTabsAndTheText) {
  // The record has 18 fields parted by 17 tabs: 15 tabs come before the text and two after it. A
  // tab, CR or LF inside the text becomes one space each, so "\r\n" leaves two spaces and the
  // number of fields stays the same.
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {{"Host text", std::string(15, '\t') + "Host text\t\t"},
               {"", std::string(17, '\t')},
               {"two\tlines\r\nof text", std::string(15, '\t') + "two lines  of text\t\t"}};
  for (const Case& c : cases) {
    EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, c.text), 1);
    EXPECT_EQ(qv::test::read_file(record()), c.bytes) << c.text;
  }
}

TEST_F(FaxRegistration, DetailsInTheirFieldsOwnerOnly) {
  // 500 bytes are longer than the new record, so any remainder of the old content would show in
  // the comparison.
  qv::test::write_file(record(), std::string(500, 'x'));  // replaced, not appended to
  ::chmod(record().c_str(), 0644);
  set("FirstName", "Ada");
  set("LastName", "Lovelace");
  set("Company", "Analytical\tEngines");
  set("City", "London");
  set("EmailAddress", "ada@example.org");
  EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, ""), 1);
  // Values not set still keep their place as empty fields. Counting from 1, the five set here are
  // fields 1, 3, 4, 7 and 13, and the tab in the company name has become a space.
  EXPECT_EQ(qv::test::read_file(record()),
            "Ada\t\tLovelace\tAnalytical Engines\t\t\tLondon\t\t\t\t\t\tada@example.org\t\t\t\t\t");
  struct stat st {};
  ASSERT_EQ(::stat(record().c_str(), &st), 0);
  // The file stood at 0644 before the call, so the mode of the replaced file must not carry over.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FaxRegistration, FailureIsReported) {
  // Without its folder the record cannot be created; the call has to return 0 and leave nothing at
  // that path.
  std::filesystem::remove_all(root_.drive_c() / "windows");
  EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, "text"), 0);
  EXPECT_FALSE(std::filesystem::exists(record()));
}

}  // namespace

namespace {

// The record's text field (the 16th), or "?" when the file is not one whole record.
std::string record_text(const std::string& bytes) {
  // Starting with one field makes n tabs give n + 1 fields. An empty file therefore has one field,
  // not 18, and comes out as "?".
  std::vector<std::string> fields(1);
  for (char c : bytes) {
    if (c == '\t')
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields.size() == 18 ? fields[15] : "?";
}

TEST_F(FaxRegistration, AKillAtAnyPointLeavesTheLastOrTheNextRecordWhole) {
  const int runs = qv::test::crash_runs(40);
  // The fixed seed gives the same sequence of delays on each execution, though where a delay lands
  // in the writing still varies.
  std::mt19937 random(20261219);
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // Writes up to 30 records with texts such as "4-7" for run 4, record 7. Each is acknowledged
    // only after the call has returned 1, so an acknowledged record must survive the kill.
    auto write_records = [&](const qv::test::Ack& ack) {
      for (uint32_t i = 1; i <= 30; ++i) {
        const std::string text = std::to_string(run) + "-" + std::to_string(i);
        if (qvfaxutilCreateFaxRegistration(0, 0, text.c_str()) != 1) return;
        ack(i);
      }
    };
    std::vector<uint32_t> acks;
    // Even runs die at a chosen step of the file replacement, odd runs after a random delay of up
    // to 20 ms.
    if (run % 2 == 0) {
      using Step = qv::kernel::testing::ReplaceStep;
      // Runs 0, 2, 4 and 6 take steps 0 to 3, and run 8 starts over.
      const auto step = static_cast<Step>((run / 2) % 4);
      acks = qv::test::run_and_kill(
          [&](const qv::test::Ack& ack) {
            uint32_t seen = 0;
            qv::kernel::testing::set_replace_step_hook([&](Step s) {
              // Only hits of the chosen step are counted, and the process dies at hit run % 3 + 1:
              // the first in run 0, the third in run 2, the second in run 4. The hook refers to
              // the local `seen`, so the writing must happen before this lambda returns.
              if (s == step && ++seen == static_cast<uint32_t>(run % 3 + 1)) ::raise(SIGKILL);
            });
            write_records(ack);
          },
          std::chrono::microseconds(0));
    } else {
      acks = qv::test::run_and_kill(write_records,
                                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    }
    const std::string bytes = qv::test::read_file(record());
    // Killed before any record was ever in place, so there is nothing to check.
    if (acks.empty() && bytes.empty()) continue;
    const uint32_t last = acks.empty() ? 0 : acks.back();
    const std::string text = record_text(bytes);
    const std::string acked = std::to_string(run) + "-" + std::to_string(last);
    // The kill can fall between a record reaching its place and its acknowledgement. After
    // acknowledgement 7 of run 4, both "4-7" and "4-8" are right.
    const std::string next = std::to_string(run) + "-" + std::to_string(last + 1);
    if (last > 0) {
      EXPECT_TRUE(text == acked || text == next) << text << " after " << acked;
    } else {
      // With nothing acknowledged, the file may still hold a record from an earlier run, so only
      // its wholeness can be asked for.
      EXPECT_NE(text, "?");
    }
  }
  // The next write clears what a killed writer left.
  EXPECT_EQ(qvfaxutilCreateFaxRegistration(0, 0, "after"), 1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(record().parent_path()))
    names.push_back(e.path().filename().string());
  // The exact list also fails on a temporary file left in the folder.
  EXPECT_EQ(names, std::vector<std::string>{"QVREG.DAT"});
}

// Two hosts writing the record at once while a third reads it: every read finds one whole record,
// and the file ends with the last record one of the writers wrote.
TEST_F(FaxRegistration, WritersAtOnceLeaveOneWholeRecordForEveryReader) {
  constexpr int kWrites = 30;
  struct Seen {
    int host, what;  // a writer: the record written; the reader: 0 for a whole record, 1 for another
  };
  int whole = 0, broken = 0;
  std::vector<int> written(2, 0);
  const std::vector<int> ends = qv::test::run_hosts<Seen>(
      3,
      [&](int host, const std::function<void(const Seen&)>& tell, qv::test::HostSide& side) {
        side.wait_for_start();
        if (host == 2) {
          // Empty reads are not counted, so without this deadline the reader would loop forever if
          // no record ever appeared.
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
          for (int reads = 0; reads < 200 && std::chrono::steady_clock::now() < until;) {
            const std::string bytes = qv::test::read_file(record());
            if (bytes.empty()) continue;  // none written yet
            tell({host, record_text(bytes) == "?" ? 1 : 0});
            ++reads;
          }
          return;
        }
        for (int i = 1; i <= kWrites; ++i) {
          const std::string text = "h" + std::to_string(host) + "-" + std::to_string(i);
          // _exit ends this host at once, without running exit handlers; the status reaches the
          // check of `ends` below.
          if (qvfaxutilCreateFaxRegistration(0, 0, text.c_str()) != 1) _exit(2);
          tell({host, i});
        }
      },
      [&](int host, const Seen& seen) {
        if (host == 2) {
          (seen.what ? broken : whole) += 1;
        } else {
          // Each report replaces the one before, so a writer that got through ends at 30.
          written[static_cast<size_t>(host)] = seen.what;
        }
      });
  for (int end : ends) EXPECT_TRUE(qv::test::host_ended_well(end, false));
  EXPECT_EQ(broken, 0);
  // Without this, a reader that saw no record at all would pass the check for broken ones.
  EXPECT_GT(whole, 0);
  EXPECT_EQ(written, (std::vector<int>{kWrites, kWrites}));
  const std::string text = record_text(qv::test::read_file(record()));
  // Either writer may have been the last to replace the file, but each one's own last record is
  // number 30.
  EXPECT_TRUE(text == "h0-30" || text == "h1-30") << text;
}

}  // namespace

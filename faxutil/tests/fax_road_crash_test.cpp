// The fax road under kills: a host killed while it installs a client, prints a document to fax
// images, takes the job's files or uninstalls leaves every acknowledged file whole, the default
// printer as it was, no temporary file behind, and a root on which the next host's road succeeds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crash_child.h"
#include "fax_client_fixture.h"
#include "faxutil/fax_driver.h"
#include "faxutil/fax_pages.h"
#include "gdi/printers.h"
#include "kernel/testing.h"
#include "registry/store.h"

namespace {

int WINAPI Ignore(FaxDriverMessage*) { return 0; }

// The step of the road each acknowledgement names; a job's number is acknowledged beside it.
enum Step : uint32_t { kInstalled = 1, kRegistered, kGenerated, kUnregistered, kUninstalled };
constexpr uint32_t kJobBase = 1000;

class FaxRoadCrash : public qv::test::FaxClientTest {
 protected:
  void TearDown() override {
    qv::kernel::testing::set_replace_step_hook({});
    FaxClientTest::TearDown();
  }
  // One host's road: every step acknowledged once it has returned done. The document prints as a
  // one-page fax.
  static void road(const qv::test::Ack& ack, const std::string& document) {
    const int installed = InstallFaxApplication("Quorvane", "C:\\APP\\FAXAPP.EXE", "C:\\FAX", 0, 0, 0);
    if (installed != FAXINST_DONE && installed != FAXINST_INSTALLED) return;
    ack(kInstalled);
    HWND client = RegisterFaxDriver("Quorvane", Ignore);
    if (!client) return;
    ack(kRegistered);
    FaxImageJob job{};
    job.dwTimeout = 30;
    std::strcpy(job.szDocument, document.c_str());
    job.files.dwFlags = FAXFILE_IMAGE;
    if (GenerateFaxImages(client, &job) != FAXGEN_DONE) return;
    const std::string image = job.files.szImageFile;
    ack(kGenerated);
    ack(kJobBase + static_cast<uint32_t>(std::stoi(image.substr(std::strlen("C:\\FAX\\DRV")))));
    if (UnregisterFaxDriver(client) != 1) return;
    ack(kUnregistered);
    if (UninstallFaxApplication("Quorvane") != FAXINST_DONE) return;
    ack(kUninstalled);
  }
  // The next host's road, in a child of its own (each host is a process of its own), run to its
  // end: whether every step succeeded.
  bool next_road_succeeds() {
    const auto acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { road(ack, "C:\\DOCS\\next.txt"); },
                                             std::chrono::microseconds(0));
    qv::registry::reload();
    return !acks.empty() && acks.back() == kUninstalled;
  }
  // Names in the fax folder and the spool that only a write in progress has.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto& dir : {fax_dir(), qv::gdi::spool_directory("Office")}) {
      std::error_code ec;
      for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool empty_image = name.rfind("DRV", 0) == 0 && name.size() > 4 &&
                                 name.compare(name.size() - 4, 4, ".TIF") == 0 && std::filesystem::file_size(it->path()) == 0;
        if (name.find(".tmp-") != std::string::npos || name.find(".part") != std::string::npos || empty_image)
          found.push_back(name);
      }
    }
    return found;
  }
  void write_documents() {
    qv::test::write_file(root_.drive_c() / "DOCS" / "memo.txt", "To: Accounts\r\nInvoices attached.\r\n");
    qv::test::write_file(root_.drive_c() / "DOCS" / "next.txt", "The next host\r\n");
  }
};

// Kills the process at the nth change the registry puts on disk from now.
void die_at_registry_write(int nth) {
  auto count = std::make_shared<int>(0);
  qv::kernel::testing::set_replace_step_hook([count, nth](qv::kernel::testing::ReplaceStep step) {
    if (step == qv::kernel::testing::ReplaceStep::renamed && ++*count == nth) ::kill(::getpid(), SIGKILL);
  });
}

TEST_F(FaxRoadCrash, KillAtEveryRegistryWriteOfTheRoad) {
  write_documents();
  for (int nth = 1;; ++nth) {
    const auto acks = qv::test::run_and_kill(
        [&](const qv::test::Ack& ack) {
          die_at_registry_write(nth);
          road(ack, "C:\\DOCS\\memo.txt");
        },
        std::chrono::microseconds(0));
    qv::registry::reload();
    EXPECT_EQ(default_printer(), "Office") << "killed at registry write " << nth;
    ASSERT_TRUE(next_road_succeeds()) << "after the kill at registry write " << nth;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << nth;
    EXPECT_EQ(default_printer(), "Office") << nth;
    EXPECT_FALSE(fax_printer_exists()) << nth;
    if (!acks.empty() && acks.back() == kUninstalled) break;
    ASSERT_LT(nth, 200) << "the road never ended";
  }
}

TEST_F(FaxRoadCrash, KillWhileTheHostWaitsForItsFaxImages) {
  // The print command prints nothing: the host waits until it is killed.
  qv::test::write_file(root_.drive_c() / "DOCS" / "quiet.nop", "x");
  associate(".nop", "/bin/true");
  write_documents();
  const auto acks = qv::test::run_and_kill([&](const qv::test::Ack& ack) { road(ack, "C:\\DOCS\\quiet.nop"); },
                                           std::chrono::milliseconds(500));
  qv::registry::reload();
  ASSERT_FALSE(acks.empty());
  EXPECT_EQ(acks.back(), kRegistered) << "killed during the wait";
  // Whoever comes next finds the default printer that was there before the wait, and nothing the
  // killed host left (its client registered, its switch of the default printer) makes any step of
  // its road wait: the whole road takes a few seconds, far from the 30 s of any of its waits.
  EXPECT_EQ(default_printer(), "Office");
  const auto next = std::chrono::steady_clock::now();
  EXPECT_TRUE(next_road_succeeds());
  EXPECT_LT(std::chrono::steady_clock::now() - next, std::chrono::seconds(20)) << "a step of the next road waited";
  EXPECT_EQ(default_printer(), "Office");
}

TEST_F(FaxRoadCrash, RandomKillsKeepEveryAcknowledgedFaxAndTheRootWorking) {
  write_documents();
  std::mt19937 random(20261224);
  const int runs = qv::test::crash_runs(10);
  std::vector<uint32_t> jobs;
  for (int run = 0; run < runs; ++run) {
    const auto acks = qv::test::run_and_kill(
        [&](const qv::test::Ack& ack) {
          for (int round = 0; round < 3; ++round) road(ack, "C:\\DOCS\\memo.txt");
        },
        std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 400000)(random)));
    qv::registry::reload();
    for (uint32_t a : acks)
      if (a > kJobBase) jobs.push_back(a - kJobBase);
    EXPECT_EQ(default_printer(), "Office") << "run " << run;
    // The next host's road takes away what the killed one was writing.
    ASSERT_TRUE(next_road_succeeds()) << "run " << run;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "run " << run;
  }
  // Each fax image handed to a host is there whole, with its page and title.
  for (uint32_t n : jobs) {
    const std::string image = "C:\\FAX\\DRV" + std::to_string(n) + ".TIF";
    EXPECT_EQ(CountFaxPages(image.c_str()), 1) << image;
    char title[256] = "";
    EXPECT_EQ(GetFaxDocumentTitle(image.c_str(), title, sizeof title), 1) << image;
    EXPECT_STREQ(title, "memo.txt") << image;
  }
}

}  // namespace

// Printers and PDF print jobs under writers that die and writers that run at once: a printer is
// there whole or not at all, readers always find the default printer, a default printer switched
// for a while comes back after a kill, and what a killed job left in the spool goes with the next.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crash_child.h"
#include "gdi/gdi.h"
#include "gdi/printers.h"
#include "gdi_fixture.h"
#include "kernel/testing.h"
#include "pdf_tools.h"
#include "registry/registry.h"
#include "registry/store.h"

namespace {

// The default printer as EnumPrinters shows it ("" when none carries the attribute).
std::string enumerated_default() {
  DWORD needed = 0, count = 0;
  EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed);
  if (!needed || !EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), needed, &needed, &count)) return "";
  auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].Attributes & PRINTER_ATTRIBUTE_DEFAULT) return info[i].pPrinterName;
  return "";
}

// Makes a printer the default the way the helper library does: its record through SetPrinter.
bool make_default(const char* name) {
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(name), &printer, nullptr)) return false;
  DWORD needed = 0;
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  bool ok = needed && GetPrinterA(printer, 2, info.data(), needed, &needed);
  if (ok) {
    reinterpret_cast<PRINTER_INFO_2A*>(info.data())->Attributes |= PRINTER_ATTRIBUTE_DEFAULT;
    ok = SetPrinterA(printer, 2, info.data(), 0);
  }
  ClosePrinter(printer);
  return ok;
}

// Kills the process at the nth change the registry puts on disk from now.
void die_at_registry_write(int nth) {
  auto count = std::make_shared<int>(0);
  qv::kernel::testing::set_replace_step_hook([count, nth](qv::kernel::testing::ReplaceStep step) {
    if (step == qv::kernel::testing::ReplaceStep::renamed && ++*count == nth) ::kill(::getpid(), SIGKILL);
  });
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  return out;
}

class PrintersUnderKills : public qv::test::GdiTest {
 protected:
  void SetUp() override {
    GdiTest::SetUp();
    ASSERT_TRUE(qv::gdi::add_printer("Office"));
  }
  void TearDown() override {
    qv::kernel::testing::set_replace_step_hook({});
    GdiTest::TearDown();
  }
};

TEST_F(PrintersUnderKills, PrinterKilledWhileBeingMadeIsThereWholeOrNotAtAll) {
  qv::gdi::PrinterSetup fax;
  fax.dpi = 204;
  fax.dpi_y = 196;
  fax.monochrome = true;
  fax.driver = "Test Driver";
  fax.driver_path = "/opt/test/driver.so";
  for (int nth = 1;; ++nth) {
    const auto acks = qv::test::run_and_kill(
        [&](const qv::test::Ack& ack) {
          die_at_registry_write(nth);
          if (qv::gdi::add_printer("Fax", fax)) ack(1);
        },
        std::chrono::microseconds(0));
    qv::registry::reload();
    const auto found = qv::gdi::find_printer("Fax");
    const auto devmode = qv::gdi::printer_devmode("Fax");
    if (!acks.empty()) {
      ASSERT_TRUE(found.has_value()) << "acknowledged at write " << nth;
    }
    if (found) {
      // Whole: its driver, its port and its page, never a PDF printer by accident.
      ASSERT_TRUE(devmode.has_value()) << nth;
      EXPECT_EQ(devmode->dmPrintQuality, 204) << nth;
      EXPECT_EQ(devmode->dmYResolution, 196) << nth;
      HANDLE printer = nullptr;
      ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Fax"), &printer, nullptr));
      DWORD needed = 0;
      GetPrinterA(printer, 2, nullptr, 0, &needed);
      std::vector<BYTE> info(needed);
      ASSERT_TRUE(GetPrinterA(printer, 2, info.data(), needed, &needed));
      EXPECT_STREQ(reinterpret_cast<PRINTER_INFO_2A*>(info.data())->pPortName, "Test Driver:") << nth;
      ClosePrinter(printer);
    } else {
      // What was cut off is no printer, and the next set-up makes it anew.
      EXPECT_EQ(enumerated_default(), "Office") << nth;
      ASSERT_TRUE(qv::gdi::add_printer("Fax", fax)) << nth;
      EXPECT_EQ(qv::gdi::printer_devmode("Fax")->dmPrintQuality, 204) << nth;
    }
    EXPECT_EQ(qv::gdi::default_printer(), "Office") << nth;
    ASSERT_TRUE(qv::gdi::remove_printer("Fax"));
    if (!acks.empty()) break;
    ASSERT_LT(nth, 100) << "making a printer never ended";
  }
}

TEST_F(PrintersUnderKills, ReadersAlwaysFindTheDefaultWhileItSwitches) {
  ASSERT_TRUE(qv::gdi::add_printer("Another"));
  ASSERT_TRUE(qv::gdi::add_printer("Third"));
  std::atomic<bool> stop{false};
  std::thread switcher([&] {
    const char* order[] = {"Third", "Office", "Another", "Office"};
    for (int i = 0; !stop; ++i) make_default(order[i % 4]);
  });
  int none = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  int reads = 0;
  while (std::chrono::steady_clock::now() < until) {
    none += enumerated_default().empty();
    none += !qv::gdi::default_printer().has_value();
    reads += 2;
  }
  stop = true;
  switcher.join();
  EXPECT_EQ(none, 0) << "of " << reads << " reads";
}

TEST_F(PrintersUnderKills, DefaultSwitchedForAWhileComesBackAfterAKill) {
  ASSERT_TRUE(qv::gdi::add_printer("Fax"));
  for (int nth = 1; nth <= 4; ++nth) {
    qv::test::run_and_kill(
        [&](const qv::test::Ack& ack) {
          die_at_registry_write(nth);
          qv::gdi::TemporaryDefaultPrinter fax("Fax");
          ack(fax.made() ? 1 : 0);
          ::kill(::getpid(), SIGKILL);
        },
        std::chrono::microseconds(0));
    qv::registry::reload();
    // Whoever comes next puts the printer back that was the default before the switch.
    EXPECT_EQ(enumerated_default(), "Office") << nth;
    EXPECT_EQ(qv::gdi::default_printer(), "Office") << nth;
  }
  // The road without a kill: switched while it lasts, back afterwards.
  {
    qv::gdi::TemporaryDefaultPrinter fax("Fax");
    ASSERT_TRUE(fax.made());
    EXPECT_EQ(fax.saved(), "Office");
    EXPECT_EQ(qv::gdi::default_printer(), "Fax");
    // A second switcher meanwhile saves the first one's saved printer, and the last puts it back.
    {
      qv::gdi::TemporaryDefaultPrinter again("Fax");
      EXPECT_EQ(again.saved(), "Office");
    }
    EXPECT_EQ(qv::gdi::default_printer(), "Fax");
  }
  EXPECT_EQ(qv::gdi::default_printer(), "Office");
  qv::gdi::TemporaryDefaultPrinter missing("Nowhere");
  EXPECT_FALSE(missing.made());
  EXPECT_EQ(qv::gdi::default_printer(), "Office");
}

TEST_F(PrintersUnderKills, RootWithoutADefaultPrinterGetsOne) {
  ASSERT_TRUE(qv::gdi::add_printer("Another"));
  // The default printer removed: the first printer becomes the default.
  ASSERT_TRUE(qv::gdi::remove_printer("Office"));
  EXPECT_FALSE(qv::gdi::default_printer().has_value());
  EXPECT_EQ(qv::gdi::ensure_default_printer(), "Another");
  EXPECT_EQ(enumerated_default(), "Another");
  // No printer at all: the PDF printer is made anew as the default.
  ASSERT_TRUE(qv::gdi::remove_printer("Another"));
  EXPECT_EQ(qv::gdi::ensure_default_printer(), "PDF Printer");
  EXPECT_EQ(enumerated_default(), "PDF Printer");
}

// Prints one page as `document` on the printer; true when EndDoc reported the job done.
bool print_page(const char* printer, const char* document) {
  HDC dc = CreateDCA(nullptr, printer, nullptr, nullptr);
  if (!dc) return false;
  DOCINFOA info{sizeof(DOCINFOA), document, nullptr, nullptr, 0};
  bool ok = StartDocA(dc, &info) > 0 && StartPage(dc) > 0;
  TextOutA(dc, 300, 300, document, static_cast<int>(std::strlen(document)));
  ok = EndPage(dc) > 0 && ok;
  ok = EndDoc(dc) > 0 && ok;
  DeleteDC(dc);
  return ok;
}

TEST_F(PrintersUnderKills, PdfJobsKilledPartWayLeaveOnlyWholeFiles) {
  const auto spool = qv::gdi::spool_directory("Office");
  std::mt19937 random(20261224);
  const int runs = qv::test::crash_runs(12);
  std::vector<std::string> acknowledged;
  for (int run = 0; run < runs; ++run) {
    const auto acks = qv::test::run_and_kill(
        [&](const qv::test::Ack& ack) {
          for (uint32_t i = 1; i <= 20; ++i)
            if (print_page("Office", ("Job " + std::to_string(run) + "-" + std::to_string(i)).c_str())) ack(i);
        },
        std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 150000)(random)));
    for (uint32_t i : acks) acknowledged.push_back("Job " + std::to_string(run) + "-" + std::to_string(i));
    // The next job of the printer succeeds and takes away what the killed one left.
    ASSERT_TRUE(print_page("Office", "After the kill"));
    for (const std::string& name : names_in(spool)) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
  // Every acknowledged job is a whole PDF with its page and title.
  std::vector<std::string> titles;
  for (const std::string& name : names_in(spool)) {
    const auto info = qv::test::pdf_info(spool / name);
    ASSERT_FALSE(info.empty()) << name << " does not read whole";
    EXPECT_EQ(info.count("Pages") ? info.at("Pages") : "", "1") << name;
    titles.push_back(info.count("Title") ? info.at("Title") : "");
  }
  for (const std::string& job : acknowledged)
    EXPECT_NE(std::find(titles.begin(), titles.end(), job), titles.end()) << job << " was acknowledged";
}

TEST_F(PrintersUnderKills, JobRemovesWhatKilledJobsLeftInTheSpool) {
  const auto spool = qv::gdi::spool_directory("Office");
  std::filesystem::create_directories(spool);
  const pid_t dead = [] {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }();
  const std::string left = "20260101-120000-" + std::to_string(dead) + "-3.pdf.part";
  const std::string running = "20260101-120000-" + std::to_string(::getppid()) + "-4.pdf.part";
  const std::string foreign = "notes.pdf.part";
  for (const std::string& name : {left, running, foreign}) qv::test::write_file(spool / name, "%PDF-1.5\n");
  // A job written to a file of its own leaves "<file>.<pid>-<job>.part" beside it.
  const auto output = root_.drive_c() / "OUT.PDF";
  const std::string left_output = "OUT.PDF." + std::to_string(dead) + "-9.part";
  qv::test::write_file(root_.drive_c() / left_output, "%PDF-1.5\n");

  ASSERT_TRUE(print_page("Office", "Next"));
  EXPECT_FALSE(std::filesystem::exists(spool / left));
  EXPECT_TRUE(std::filesystem::exists(spool / running)) << "its writer still runs";
  EXPECT_TRUE(std::filesystem::exists(spool / foreign)) << "not a job's name";

  HDC dc = CreateDCA(nullptr, "Office", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOA info{sizeof(DOCINFOA), "To a file", "C:\\OUT.PDF", nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  StartPage(dc);
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_TRUE(std::filesystem::exists(output));
  EXPECT_FALSE(std::filesystem::exists(root_.drive_c() / left_output));
}

}  // namespace

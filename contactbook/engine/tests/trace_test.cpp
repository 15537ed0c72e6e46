// The trace facility: the level filter, nesting, prefix, where lines go, and the trace monitor.
#include "contactbook/trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "kernel/atoms.h"
#include "kernel/debug.h"
#include "user/testing.h"
#include "user/windows.h"

namespace contactbook::test {
namespace {

// What a monitor window took in: the message and the atom's text, the atom deleted as the
// receiver must.
struct Received {
  UINT message;
  std::string text;
  bool operator==(const Received&) const = default;
};
std::vector<Received>* g_received = nullptr;
constexpr const char* kAtomZero = "<atom 0>";

const UINT kInitialize = RegisterWindowMessageA("peldb32InitializeApp");
const UINT kOutput = RegisterWindowMessageA("peldb32OutputString");
const UINT kTerminate = RegisterWindowMessageA("peldb32TerminateApp");

LRESULT CALLBACK MonitorProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kInitialize || message == kOutput || message == kTerminate) {
    char name[256] = "";
    const ATOM atom = static_cast<ATOM>(wParam);
    if (atom == 0) {
      std::strcpy(name, kAtomZero);
    } else {
      EXPECT_NE(GlobalGetAtomNameA(atom, name, sizeof name), 0u);
      EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    }
    EXPECT_EQ(lParam, 0);
    if (g_received) g_received->push_back({message, name});
    return 0;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

class Trace : public EngineTest {
 protected:
  Trace() {
    previous_ = qv::kernel::set_debug_sink([this](std::string_view text) { lines_.emplace_back(text); });
  }
  ~Trace() override {
    DebugTerminateApp();
    Pump();
    g_received = nullptr;
    qv::user::testing::reset();
    qv::kernel::set_debug_sink(previous_);
  }
  void Start(const std::string& settings) {
    qv::test::write_file(root_.drive_c() / "windows" / "quorvane.ini", "[database]\r\n" + settings);
    ASSERT_EQ(DebugInitializeApp("quorvane.ini", "database"), 0);
  }
  // The levels of 0..160 that pass, each written as its own number.
  std::vector<int> Passing() {
    lines_.clear();
    for (int n = 0; n <= 160; ++n) DebugOutputString(static_cast<WORD>(n), "%d", n);
    std::vector<int> levels;
    for (const auto& line : lines_) levels.push_back(std::stoi(line));
    return levels;
  }
  // A top-level window titled as the facility's monitor, recording into received_.
  HWND CreateMonitor() {
    if (!monitor_class_) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = MonitorProc;
      wc.lpszClassName = "TraceMonitorTest";
      monitor_class_ = RegisterClassA(&wc) != 0;
    }
    g_received = &received_;
    return CreateWindowExA(0, "TraceMonitorTest", "PelDB32", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }
  // Everything the monitors received since the last call.
  std::vector<Received> Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return std::exchange(received_, {});
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int n = from; n <= to; ++n) r.push_back(n);
    return r;
  }

  std::vector<std::string> lines_;
  std::vector<Received> received_;
  bool monitor_class_ = false;
  qv::kernel::DebugSink previous_;
};

TEST_F(Trace, FiltersByLevelAndBand) {
  auto band = Range(0, 4);
  for (int n : Range(10, 11)) band.push_back(n);
  struct Case {
    const char* settings;
    std::vector<int> levels;
  } cases[] = {
      {"", {}},
      {"DebugLevel=4\r\n", {}},  // no destination
      {"DebugLevel=4\r\nOutputDebug=1\r\n", Range(0, 4)},
      {"DebugLevel=4\r\nDebugMinLevel=10\r\nDebugMaxLevel=11\r\nOutputDebug=1\r\n", band},
      {"DebugLevel=6\r\nDebugMaxLevel=3\r\nOutputDebug=1\r\n", Range(0, 6)},  // the band is raised to 6
      {"DebugLevel=100\r\nOutputDebug=1\r\n", Range(0, 160)},
      {"DebugLevel=150\r\nOutputDebug=1\r\n", {150}},
  };
  for (const Case& c : cases) {
    Start(c.settings);
    EXPECT_EQ(Passing(), c.levels) << c.settings;
    DebugTerminateApp();
  }
}

TEST_F(Trace, IndentsByNestingAndKeepsPrefixLiteral) {
  Start("DebugLevel=4\r\nOutputDebug=1\r\nDebugIndent=1\r\nDebugPrefix=100%s-prefix-too-long\r\n");
  DebugOutputString(3, "out\n");  // depth -1: no indentation
  DebugOutputString(1, "in\n");
  DebugOutputString(1, "in\n");
  DebugOutputString(4, "%s %lu\n", "two", 4000000000u);
  DebugOutputString(3, "out\n");
  ASSERT_EQ(lines_.size(), 5u);
  // The facility adds its own line ending after the caller's text.
  EXPECT_EQ(lines_[0], "100%s-prefix-: out\n\n");
  EXPECT_EQ(lines_[1], "100%s-prefix-: in\n\n");  // depth -1 + 1: still none
  EXPECT_EQ(lines_[2], "100%s-prefix-: in\n\n");
  EXPECT_EQ(lines_[3], "100%s-prefix-:    two 4000000000\n\n");
  EXPECT_EQ(lines_[4], "100%s-prefix-:    out\n\n");
  for (int i = 0; i < 20; ++i) DebugOutputString(1, "deeper\n");
  DebugOutputString(4, "x\n");
  EXPECT_EQ(lines_.back(), "100%s-prefix-: " + std::string(30, ' ') + "x\n\n");
}

TEST_F(Trace, WritesLogFileAndFallsBackToDebuggerOutput) {
  const auto log = root_.drive_c() / "trace.log";
  qv::test::write_file(log, "old\r\n");
  Start("DebugLevel=4\r\nOutputDebug=1\r\nDebugFile=C:\\trace.log\r\nDebugFileAppend=0\r\n");
  EXPECT_EQ(qv::test::read_file(log), "");  // emptied when tracing starts
  DebugOutputString(4, "one\n");
  DebugOutputString(4, "%s\n", std::string(2000, 'L').c_str());
  std::string text = qv::test::read_file(log);
  EXPECT_EQ(text.substr(0, 6), "one\n\r\n");
  EXPECT_EQ(text.size(), 6u + 999u);  // a long line is cut at the buffer, its ending kept
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_TRUE(lines_.empty());
  std::filesystem::remove(log);
  DebugOutputString(4, "two\n");
  EXPECT_EQ(lines_, std::vector<std::string>{"two\n\n"});
  EXPECT_FALSE(std::filesystem::exists(log));  // never created for a line
}

TEST_F(Trace, DynamicLevelsOnlyWhenAllowed) {
  Start("DebugLevel=4\r\nOutputDebug=1\r\n");
  EXPECT_EQ(DebugSetDynamicLevel(2), -1);
  EXPECT_EQ(Passing(), Range(0, 4));
  DebugTerminateApp();
  Start("DebugLevel=4\r\nOutputDebug=1\r\nDebugDynamicLevels=1\r\n");
  EXPECT_EQ(DebugSetDynamicLevel(2), 0);
  EXPECT_EQ(Passing(), Range(0, 2));
}

TEST_F(Trace, MonitorGetsAnnouncementsAndLinesAsAtoms) {
  ASSERT_NE(CreateMonitor(), nullptr);
  const auto log = root_.drive_c() / "trace.log";
  qv::test::write_file(log, "old\r\n");
  // No debugger output: lines go to the monitor only, each ending in "\n".
  Start("DebugLevel=4\r\nDebugFile=C:\\trace.log\r\nDebugFileAppend=0\r\n");
  DebugOutputString(4, "one %d", 1);
  DebugOutputString(11, "filtered");
  DebugOutputString(4, "%s", std::string(300, 'L').c_str());
  DebugTerminateApp();
  EXPECT_EQ(Pump(), (std::vector<Received>{{kInitialize, "Debug Output Initialized (quorvane.ini):\n"},
                                          {kOutput, "one 1\n"},
                                          {kOutput, kAtomZero},  // too long for an atom, posted all the same
                                          {kTerminate, "Debug Output Terminated (quorvane.ini):\n"}}));
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(qv::test::read_file(log), "");  // emptied at the start, never written

  // With debugger output and a log file the monitor gets the line with the file's ending too.
  Start("DebugLevel=4\r\nOutputDebug=1\r\nDebugFile=C:\\trace.log\r\n");
  DebugOutputString(4, "two");
  EXPECT_EQ(Pump(), (std::vector<Received>{{kInitialize, "Debug Output Initialized (quorvane.ini):\n"},
                                          {kOutput, "two\r\n"}}));
  EXPECT_EQ(qv::test::read_file(log), "two\r\n");
}

TEST_F(Trace, TracingOffLooksForNoMonitorUntilTheEnd) {
  ASSERT_NE(CreateMonitor(), nullptr);
  Start("");
  DebugOutputString(0, "none");  // level 0 would pass were the monitor known
  EXPECT_TRUE(Pump().empty());
  DebugTerminateApp();
  EXPECT_EQ(Pump(), (std::vector<Received>{{kTerminate, "Debug Output Terminated (quorvane.ini):\n"}}));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(Trace, FailedPostDeletesAtomAndLooksMonitorUpAgain) {
  HWND first = CreateMonitor();
  ASSERT_NE(first, nullptr);
  Start("DebugLevel=4\r\n");
  EXPECT_EQ(Pump().size(), 1u);
  ASSERT_TRUE(DestroyWindow(first));
  HWND second = CreateMonitor();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  DebugOutputString(4, "lost");  // the post to the old window fails; the line is not sent again
  EXPECT_EQ(GlobalFindAtomA("lost\n"), 0);
  DebugOutputString(4, "found");
  EXPECT_EQ(Pump(), (std::vector<Received>{{kOutput, "found\n"}}));

  ASSERT_TRUE(DestroyWindow(second));
  DebugOutputString(4, "gone");  // fails, and no monitor is left
  EXPECT_EQ(GlobalFindAtomA("gone\n"), 0);
  ASSERT_NE(CreateMonitor(), nullptr);
  DebugOutputString(4, "unseen");  // a monitor started later is not looked for
  EXPECT_EQ(GlobalFindAtomA("unseen\n"), 0);
  DebugTerminateApp();
  EXPECT_EQ(Pump(), (std::vector<Received>{{kTerminate, "Debug Output Terminated (quorvane.ini):\n"}}));
}

}  // namespace
}  // namespace contactbook::test

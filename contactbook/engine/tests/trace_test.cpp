// The trace facility: the level filter, nesting, prefix, and where lines go.
#include "contactbook/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "kernel/debug.h"

namespace contactbook::test {
namespace {

class Trace : public EngineTest {
 protected:
  Trace() {
    previous_ = qv::kernel::set_debug_sink([this](std::string_view text) { lines_.emplace_back(text); });
  }
  ~Trace() override {
    DebugTerminateApp();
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
  static std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int n = from; n <= to; ++n) r.push_back(n);
    return r;
  }

  std::vector<std::string> lines_;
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

}  // namespace
}  // namespace contactbook::test

// Global atoms and debug output.
#include <gtest/gtest.h>

#include <string>

#include "kernel/atoms.h"
#include "kernel/debug.h"
#include "kernel/errors.h"

// Checks the global atom table through its public calls: string atoms are counted and found
// without regard to case, integer atoms stand for their own number, and names have a length limit.
// A separate test swaps the debug output sink and puts the old one back. The string atoms that are
// added get deleted again, so the tests leave none of them behind.
TEST(GlobalAtoms, CountReferencesAndIgnoreCase) {
  const ATOM a = GlobalAddAtomA("quorvaneEnableToolTips");
  ASSERT_GE(a, MAXINTATOM);
  // This second add raises the count to two, which is why two deletes are needed below.
  EXPECT_EQ(GlobalAddAtomA("QUORVANEENABLETOOLTIPS"), a);
  EXPECT_EQ(GlobalFindAtomA("QuorvaneEnableToolTips"), a);
  char name[64];
  EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 22u);
  EXPECT_STREQ(name, "quorvaneEnableToolTips");  // the first spelling is kept
  EXPECT_EQ(GlobalGetAtomNameA(a, name, 6), 5u);    // cut to the buffer, terminated
  EXPECT_STREQ(name, "quorv");

  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("quorvaneEnableToolTips"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomA("quorvaneEnableToolTips"), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A delete returns 0 on success and the atom itself on failure, as here where the name is
  // already gone.
  EXPECT_EQ(GlobalDeleteAtom(a), a);
  EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 0u);
}

TEST(GlobalAtoms, IntegerAtomsAndLimits) {
  // Accepted numbers run from 1 to 0xBFFF. The 256-character name is one over the longest allowed,
  // which is tested below.
  const struct {
    std::string name;
    ATOM expected;
  } cases[] = {
      {"#123", 123},
      {"#49151", 0xBFFF},
      {"#49152", 0},  // 0xC000 is no integer atom
      {"#0", 0},
      {"", 0},
      {std::string(256, 'n'), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GlobalAddAtomA(c.name.c_str()), c.expected) << c.name;
  EXPECT_EQ(GlobalAddAtomA(MAKEINTATOM(77)), 77);
  char name[16];
  EXPECT_EQ(GlobalGetAtomNameA(123, name, sizeof name), 4u);
  EXPECT_STREQ(name, "#123");
  // Succeeds although the number is no counted entry in the table.
  EXPECT_EQ(GlobalDeleteAtom(123), 0);

  const std::string longest(255, 'L');
  const ATOM a = GlobalAddAtomA(longest.c_str());
  ASSERT_NE(a, 0);
  char buf[300];
  EXPECT_EQ(GlobalGetAtomNameA(a, buf, sizeof buf), 255u);
  EXPECT_EQ(buf, longest);
  GlobalDeleteAtom(a);
  const ATOM hash_word = GlobalAddAtomA("#abc");  // not a number: an ordinary name
  EXPECT_GE(hash_word, MAXINTATOM);
  GlobalDeleteAtom(hash_word);
}

TEST(DebugOutput, GoesToTheInstalledSink) {
  std::string captured;
  auto previous = qv::kernel::set_debug_sink([&](std::string_view t) { captured += t; });
  OutputDebugStringA("Inside Database DLL, GetPerson routine\n");
  OutputDebugStringA(nullptr);
  OutputDebugStringA("second");
  // The sink holds a reference to captured, so it must be replaced before that string goes out of
  // scope.
  qv::kernel::set_debug_sink(previous);
  OutputDebugStringA("not captured");
  EXPECT_EQ(captured, "Inside Database DLL, GetPerson routine\nsecond");
}

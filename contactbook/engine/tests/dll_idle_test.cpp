// The host's message loop handing the library's application object its idle work and its message
// pre-translation: counts from 0 until the first FALSE, the message and the answer passed through,
// and a class-library exception that ends either quietly.
#include <gtest/gtest.h>

#include <vector>

#include "contactbook/address_book.h"
#include "contactbook/lookups.h"
#include "mfc/app.h"
#include "mfc/exceptions.h"
#include "service_fixture.h"
#include "user/windows.h"

namespace contactbook::test {
namespace {

// What the class library's window half was asked, and what it answers.
struct Script {
  std::vector<LONG> counts;      // idle counts asked, in order
  std::vector<CWinThread*> idle_threads;
  int busy_counts = 0;           // counts 0 .. busy_counts-1 answer TRUE
  LONG throw_at = -1;            // the idle count that throws
  std::vector<MSG*> messages;
  std::vector<CWinThread*> message_threads;
  BOOL translated = FALSE;
  bool throw_on_message = false;
};
Script* g_script = nullptr;

BOOL ScriptedIdle(CWinThread* thread, LONG count) {
  g_script->counts.push_back(count);
  g_script->idle_threads.push_back(thread);
  if (count == g_script->throw_at) AfxThrowMemoryException();
  if (g_script->counts.size() > 10) return FALSE;  // a loop that never ends stops here
  return count < g_script->busy_counts ? TRUE : FALSE;
}

BOOL ScriptedPreTranslate(CWinThread* thread, MSG* msg) {
  g_script->messages.push_back(msg);
  g_script->message_threads.push_back(thread);
  if (g_script->throw_on_message) AfxThrowUserException();
  return g_script->translated;
}

class DllIdle : public ServiceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Start());
    previous_ = qv::mfc::window_support();
    ASSERT_NE(previous_, nullptr);
    scripted_ = *previous_;
    scripted_.on_idle = &ScriptedIdle;
    scripted_.pre_translate_message = &ScriptedPreTranslate;
    g_script = &script_;
    qv::mfc::set_window_support(&scripted_);
  }
  void TearDown() override {
    qv::mfc::set_window_support(previous_);
    g_script = nullptr;
  }

  const qv::mfc::WindowSupport* previous_ = nullptr;
  qv::mfc::WindowSupport scripted_{};
  Script script_;
};

TEST_F(DllIdle, IdleWorkRunsFromCountZeroUntilTheFirstFalse) {
  struct Case {
    int busy;                  // counts that still want more idle work
    std::vector<LONG> asked;
  } cases[] = {{0, {0}}, {1, {0, 1}}, {2, {0, 1, 2}}};
  for (const Case& c : cases) {
    script_ = Script{};
    script_.busy_counts = c.busy;
    ProcessDllIdle();
    EXPECT_EQ(script_.counts, c.asked) << c.busy << " busy counts";
    // The idle work is the library's own application object's, not the host's.
    for (CWinThread* thread : script_.idle_threads) EXPECT_EQ(thread, GetDatabaseApp());
  }
}

TEST_F(DllIdle, AnExceptionEndsTheIdleLoopQuietly) {
  script_.busy_counts = 5;
  script_.throw_at = 1;
  const std::size_t traced = traces_.size();
  ProcessDllIdle();
  EXPECT_EQ(script_.counts, (std::vector<LONG>{0, 1}));
  EXPECT_EQ(traces_.size(), traced);  // no trace line
  // The next idle time starts again at 0.
  script_ = Script{};
  ProcessDllIdle();
  EXPECT_EQ(script_.counts, (std::vector<LONG>{0}));
}

TEST_F(DllIdle, MessagesArePassedToTheLibrarysPreTranslationAndItsAnswerReturned) {
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = 0x0D;
  for (BOOL answer : {TRUE, FALSE}) {
    script_ = Script{};
    script_.translated = answer;
    EXPECT_EQ(FilterDllMsg(&msg), answer);
    ASSERT_EQ(script_.messages.size(), 1u);
    EXPECT_EQ(script_.messages[0], &msg);  // the host's message itself, not a copy
    EXPECT_EQ(script_.message_threads[0], GetDatabaseApp());
  }
  script_ = Script{};
  script_.translated = TRUE;
  script_.throw_on_message = true;
  const std::size_t traced = traces_.size();
  EXPECT_FALSE(FilterDllMsg(&msg));
  EXPECT_EQ(traces_.size(), traced);
}

}  // namespace
}  // namespace contactbook::test

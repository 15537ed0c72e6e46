// Synchronous completion: a reply, an error reply, no reply, a late reply, two replies in one
// pass, a nested synchronous operation, and the wait's edge cases.
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/testing.h"
#include "kernel/time.h"
#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

using tapi::Reply;

class ReplyLine : public CTapiLine {
 public:
  std::vector<LONG> replies;                 // every LINE_REPLY that reached the map
  std::function<void(CTapiCall*)> offered;   // runs inside the pump that delivers OFFERING
  std::function<void()> other_state;         // runs inside the pump that delivers LINEDEVSTATE_OTHER

  void OnReply(DWORD request, DWORD) { replies.push_back(static_cast<LONG>(request)); }
  void OnOffering(CTapiCall* call, DWORD, DWORD, DWORD) {
    if (offered) offered(call);
  }
  void OnOther(DWORD, DWORD, DWORD) {
    if (other_state) other_state();
  }
  DECLARE_TAPILINE_MAP()
};

BEGIN_TAPILINE_MAP(ReplyLine, CTapiLine)
  ON_TAPILINE_MESSAGE(LINE_REPLY, OnReply)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_LINEDEVSTATE, LINEDEVSTATE_OTHER, OnOther)
END_TAPILINE_MAP()

class TelclassWait : public TelclassTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.FindLineIndex(0));
    ASSERT_EQ(line_.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  }
  ReplyLine line_;
};

TEST_F(TelclassWait, MakeCallCompletesByItsReply) {
  struct Case {
    const char* what;
    Reply reply;
    bool timed_out;
    LONG result;  // when it did not time out
  } cases[] = {
      {"success", Reply::immediate(), false, 0},
      {"error reply", Reply::immediate(LINEERR_CALLUNAVAIL), false, LINEERR_CALLUNAVAIL},
      {"no reply", Reply::never(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim_->set_reply(c.reply);
    const DWORD calls_before = line_.GetNumCalls(FALSE);
    const DWORD started = now();
    CTapiCall* call = nullptr;
    const LONG r = line_.lineMakeCall(&call, "555-0123", 0, nullptr, TRUE);
    if (c.timed_out) {
      EXPECT_EQ(r, sim_->last_request()) << "a wait that times out returns the request id";
      EXPECT_GE(now() - started, 20000u);
      EXPECT_NE(call, nullptr);
      EXPECT_EQ(call->GetCallHandle(), 0u);
    } else if (c.result == 0) {
      EXPECT_EQ(r, 0);
      ASSERT_NE(call, nullptr);
      EXPECT_NE(call->GetCallHandle(), 0u) << "the handle is written before the reply is taken";
      EXPECT_EQ(line_.GetNumCalls(FALSE), calls_before + 1);
      EXPECT_LT(now() - started, 20000u);
      ASSERT_EQ(call->lineDrop(nullptr, 0, TRUE), 0);
    } else {
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(call, nullptr);
      EXPECT_EQ(line_.GetNumCalls(FALSE), calls_before);
    }
  }
}

TEST_F(TelclassWait, LateReplyMissesTheSlotButReachesTheMap) {
  sim_->set_reply(Reply::held());
  CTapiCall* call = nullptr;
  const LONG id = line_.lineMakeCall(&call, "555-0123", 0, nullptr, TRUE);
  ASSERT_EQ(id, sim_->last_request());
  ASSERT_TRUE(sim_->release(id));
  pump();
  EXPECT_EQ(line_.replies, std::vector<LONG>{id});
  EXPECT_NE(call->GetCallHandle(), 0u) << "the late reply still fills the call object";
  LONG result = 99;
  EXPECT_FALSE(line_.WaitForLineReply(id, &result, 1000)) << "nobody was waiting when it came";
  EXPECT_EQ(result, 99);
}

TEST_F(TelclassWait, WaitKeepsItsReplyWhenAnotherArrivesInTheSamePass) {
  sim_->set_reply(Reply::held());
  CTapiCall* first = nullptr;
  const LONG other = line_.lineMakeCall(&first, "555-0001", 0, nullptr, FALSE);
  ASSERT_GT(other, 0);
  // An event waiting for the wait's first pump sends both replies, the awaited one first; the
  // pump then delivers both in the same pass.
  ASSERT_EQ(line_.lineSetStatusMessages(LINEDEVSTATE_OTHER, 0), 0);
  sim_->line_device_state(0, LINEDEVSTATE_OTHER);
  line_.other_state = [&] {
    const std::vector<LONG> held = sim_->held_requests();
    ASSERT_EQ(held.size(), 2u);
    sim_->release(held[1]);
    sim_->release(other);
  };
  CTapiCall* second = nullptr;
  EXPECT_EQ(line_.lineMakeCall(&second, "555-0002", 0, nullptr, TRUE), 0);
  EXPECT_EQ(line_.replies.size(), 2u);
  EXPECT_NE(first->GetCallHandle(), 0u);
  EXPECT_NE(second->GetCallHandle(), 0u);
}

TEST_F(TelclassWait, NestedSynchronousOperationDoesNotEndTheOuterWait) {
  // A call offered while the outer make-call waits is answered synchronously by the handler;
  // only after that inner wait has ended is the outer reply sent.
  LONG nested = 1;
  line_.offered = [&](CTapiCall* call) {
    ASSERT_NE(call, nullptr);
    nested = call->lineAnswer(nullptr, 0, TRUE);
    const std::vector<LONG> held = sim_->held_requests();
    ASSERT_EQ(held.size(), 1u);
    sim_->release(held[0]);
  };
  sim_->offer_call(0, 0, "555-0199", "");
  sim_->queue_reply(Reply::held());  // the outer make-call's; the answer is answered at once
  CTapiCall* call = nullptr;
  const DWORD started = now();
  EXPECT_EQ(line_.lineMakeCall(&call, "555-0123", 0, nullptr, TRUE), 0) << "the outer wait took its own reply";
  EXPECT_LT(now() - started, 20000u);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(line_.GetNumCalls(FALSE), 2u);
}

TEST_F(TelclassWait, TimeoutZeroAndRequestZero) {
  sim_->offer_call(0, 0, "555-0199", "");
  LONG result = 5;
  EXPECT_FALSE(line_.WaitForLineReply(3, &result, 0));
  EXPECT_EQ(line_.GetNumCalls(TRUE), 0u) << "no pumping with timeout 0";
  EXPECT_TRUE(line_.WaitForLineReply(0, &result, 1000));
  EXPECT_EQ(result, 0);
}

// A wait without a reply ends once its time is up, not before and not much later: the fixture's
// clock moves 100 ms on every read, so a few passes' worth of reads is all it may overrun.
TEST_F(TelclassWait, WaitsWithoutAReplyEndWhenTheirTimeIsUp) {
  ASSERT_EQ(app_->phoneInitialize(), 0);
  CTapiPhone phone;
  ASSERT_TRUE(phone.FindPhoneIndex(0));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);
  sim_->set_reply(Reply::never());
  LONG result = 5;
  struct Case {
    const char* what;
    DWORD timeout;
    std::function<void()> wait;
  } cases[] = {
      {"line wait of 1 s", 1000, [&] { EXPECT_FALSE(line_.WaitForLineReply(7, &result, 1000)); }},
      {"line wait of 5 s", 5000, [&] { EXPECT_FALSE(line_.WaitForLineReply(7, &result, 5000)); }},
      {"phone wait of 3 s", 3000, [&] { EXPECT_FALSE(phone.WaitForPhoneReply(7, &result, 3000)); }},
      {"synchronous make-call", 20000,
       [&] {
         CTapiCall* call = nullptr;
         const LONG r = line_.lineMakeCall(&call, "555-0123", 0, nullptr, TRUE);
         EXPECT_EQ(r, sim_->last_request());
       }},
      {"synchronous gain", 20000,
       [&] {
         const LONG r = phone.phoneSetGain(PHONEHOOKSWITCHDEV_HANDSET, 0x100, TRUE);
         EXPECT_EQ(r, sim_->last_request());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DWORD started = now();
    c.wait();
    const DWORD elapsed = now() - started;
    EXPECT_GE(elapsed, c.timeout);
    EXPECT_LT(elapsed, c.timeout + 1000) << elapsed;
  }
  EXPECT_EQ(result, 5) << "a wait that times out writes no result";
}

// On the real clock a wait for a reply that never comes sleeps between passes: a spinning wait
// would burn the processor for the whole time-out (20 s for a synchronous call).
TEST_F(TelclassWait, WaitsWithoutAReplyLeaveTheProcessorFree) {
  qv::kernel::testing::set_tick_source({});
  sim_->set_reply(Reply::never());
  const auto cpu_ms = [] {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
  };
  LONG result = 5;
  const DWORD started = GetTickCount();
  const double cpu_before = cpu_ms();
  EXPECT_FALSE(line_.WaitForLineReply(7, &result, 400));
  const double cpu = cpu_ms() - cpu_before;
  EXPECT_GE(GetTickCount() - started, 400u);
  EXPECT_LT(cpu, 200.0) << "the wait used the processor for " << cpu << " ms of 400";
}

TEST_F(TelclassWait, PhoneGainWithoutReplyReturnsTheRequestAfterTwentySeconds) {
  ASSERT_EQ(app_->phoneInitialize(), 0);
  CTapiPhone phone;
  ASSERT_TRUE(phone.FindPhoneIndex(0));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);
  sim_->set_reply(Reply::never());
  const DWORD started = now();
  const LONG r = phone.phoneSetGain(PHONEHOOKSWITCHDEV_HANDSET, 0x100, TRUE);
  EXPECT_EQ(r, sim_->last_request());
  EXPECT_GE(now() - started, 20000u);
  sim_->set_reply(Reply::immediate(PHONEERR_OPERATIONFAILED));
  EXPECT_EQ(phone.phoneSetVolume(PHONEHOOKSWITCHDEV_HANDSET, 0x100, TRUE), PHONEERR_OPERATIONFAILED);
}

}  // namespace
}  // namespace qv::telclass::test

// Calls end to end through the simulator: placing, answering, caller identification, hold,
// drop, idle calls, and the call list.
#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

// Gives each test an open line on device 0. As a member of the derived class, line_ is destroyed
// before the members of TelclassTest.
class TelclassCall : public TelclassTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.FindLineIndex(0));
    ASSERT_EQ(line_.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  }
  // Asks the simulator directly, so a test sees the call's real state and not what the library has
  // cached.
  DWORD last_state() { return sim_->call(sim_->last_call())->state; }
  CTapiLine line_;
};

// One call's whole life. The synchronous steps can be checked at once, while whatever arrives as
// an event needs a pump first.
TEST_F(TelclassCall, PlacesACallThatTheFarEndAnswersThenDropsIt) {
  CTapiCall* call = nullptr;
  ASSERT_EQ(line_.lineMakeCall(&call, "14255550123", 1, nullptr, TRUE), 0);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->GetOwnerLine(), &line_);
  EXPECT_EQ(line_.GetCallFromHandle(call->GetCallHandle()), call);
  EXPECT_EQ(sim_->dialed(sim_->last_call()), "14255550123");
  sim_->ringback(sim_->last_call());
  sim_->connect(sim_->last_call());
  pump();
  EXPECT_STREQ(call->GetConnectedId(), "14255550123") << "LINE_CALLINFO refreshed the cache";
  EXPECT_EQ(call->GetConnectedIdFlags(), LINECALLPARTYID_ADDRESS);
  EXPECT_EQ(call->lineDial("123#", 0, TRUE), 0);
  // lineDial adds to the number already dialed: "14255550123" followed by "123#".
  EXPECT_EQ(sim_->dialed(sim_->last_call()), "14255550123123#");
  EXPECT_EQ(call->lineGenerateDigits(LINEDIGITMODE_DTMF, "42", 0), 0);
  EXPECT_EQ(sim_->generated_digits(sim_->last_call()), "42");
  // Without a synchronous flag the result is a positive request id, and the hold counts as done
  // only after the pump.
  const LONG hold = call->lineHold();
  ASSERT_GT(hold, 0);
  pump();
  EXPECT_EQ(last_state(), LINECALLSTATE_ONHOLD);
  EXPECT_EQ(call->lineDrop(nullptr, 0, TRUE), 0);
  pump();
  EXPECT_TRUE(call->IsDeallocated()) << "the library's handler deallocates idle calls";
  // A deallocated call is left out when FALSE is passed but counted with TRUE, because the object
  // stays in the list until a later call event purges it.
  EXPECT_EQ(line_.GetNumCalls(FALSE), 0u);
  EXPECT_EQ(line_.GetNumCalls(TRUE), 1u);
  EXPECT_EQ(line_.GetHeadCallPosition(FALSE), nullptr);
}

// Caller identification arrives after the call itself: first unknown and empty, then filled in by
// an event that refreshes the same call object.
TEST_F(TelclassCall, AnswersAnIncomingCallAndFollowsItsCallerId) {
  const tapi::CallId id = sim_->offer_call(0, 0, "", "");
  pump();
  ASSERT_EQ(line_.GetNumCalls(FALSE), 1u);
  POSITION pos = line_.GetHeadCallPosition(FALSE);
  // GetNextCall advances pos, so the position has to be fetched anew before the list is read
  // again.
  CTapiCall* call = line_.GetNextCall(pos, FALSE);
  EXPECT_EQ(call->GetCallerIdFlags(), LINECALLPARTYID_UNKNOWN);
  EXPECT_STREQ(call->GetCallerId(), "");
  sim_->set_caller_id(id, "555-0199", "Ann Caller");
  pump();
  EXPECT_STREQ(call->GetCallerId(), "555-0199");
  EXPECT_STREQ(call->GetCallerIdName(), "Ann Caller");
  EXPECT_EQ(call->GetCallerIdFlags(), LINECALLPARTYID_ADDRESS | LINECALLPARTYID_NAME);
  EXPECT_STREQ(call->GetCalledId(), "555-0100");
  EXPECT_EQ(call->lineAnswer(nullptr, 0, TRUE), 0);
  EXPECT_EQ(sim_->call(id)->state, LINECALLSTATE_CONNECTED);
  EXPECT_EQ(call->lineAnswer(nullptr, 0, TRUE), LINEERR_INVALCALLSTATE) << "a connected call is not answered";
  sim_->remote_hangup(id);
  pump();
  EXPECT_EQ(call->lineDrop(nullptr, 0, TRUE), 0);
  pump();
  // The next call event purges the deallocated object.
  sim_->offer_call(0, 0, "555-0142", "");
  pump();
  // A count of 1, with deallocated calls included, shows that the first object was purged;
  // otherwise there would be 2.
  EXPECT_EQ(line_.GetNumCalls(TRUE), 1u);
  pos = line_.GetHeadCallPosition(TRUE);
  EXPECT_STREQ(line_.GetNextCall(pos, TRUE)->GetCallerId(), "555-0142");
}

// Replies are held back and released in reverse order, so matching them by order of arrival
// instead of by request id would fill the wrong object. Both objects exist from the start, with a
// handle of 0 until their own reply comes.
TEST_F(TelclassCall, TwoOutstandingMakeCallsFillTheirOwnObjects) {
  sim_->set_reply(tapi::Reply::held());
  CTapiCall* first = nullptr;
  CTapiCall* second = nullptr;
  const LONG a = line_.lineMakeCall(&first, "555-0001", 0, nullptr, FALSE);
  const LONG b = line_.lineMakeCall(&second, "555-0002", 0, nullptr, FALSE);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  sim_->release(b);
  pump();
  EXPECT_EQ(first->GetCallHandle(), 0u);
  EXPECT_NE(second->GetCallHandle(), 0u);
  sim_->release(a);
  pump();
  EXPECT_NE(first->GetCallHandle(), 0u);
  EXPECT_NE(first->GetCallHandle(), second->GetCallHandle());
  EXPECT_EQ(line_.GetNumCalls(FALSE), 2u);
}

// After lineClose the variable call points to a deleted object, so only the line is examined from
// there on.
TEST_F(TelclassCall, CallObjectDestroyedBeforeItsReplyIsNeverWritten) {
  sim_->set_reply(tapi::Reply::held());
  CTapiCall* call = nullptr;
  const LONG id = line_.lineMakeCall(&call, "555-0001", 0, nullptr, FALSE);
  ASSERT_GT(id, 0);
  ASSERT_EQ(line_.lineClose(), 0);  // deletes the call object
  sim_->release(id);
  pump();  // AddressSanitizer would see a write into the deleted object
  EXPECT_EQ(line_.GetNumCalls(TRUE), 0u);
}

TEST_F(TelclassCall, GettersWithoutInformationAndExistingCallsAtOpen) {
  // A handle of 0 has no call information behind it, so the getters must fall back to fixed
  // values: empty strings for the texts, and differing flags for caller and redirecting id.
  CTapiCall bare(&line_, 0);
  EXPECT_EQ(bare.GetCallInfo(), nullptr);
  EXPECT_EQ(bare.GetCallerIdFlags(), LINECALLPARTYID_UNAVAIL);
  EXPECT_EQ(bare.GetRedirectingIdFlags(), 0x20u);
  EXPECT_STREQ(bare.GetCallerId(), "");
  EXPECT_STREQ(bare.GetConnectedIdName(), "");

  sim_->offer_call(0, 0, "555-0199", "");
  // A second line object on the device that line_ already has open, to see what it picks up from a
  // call that existed before it was opened.
  CTapiLine late;
  ASSERT_TRUE(late.FindLineIndex(0));
  ASSERT_EQ(late.lineOpen(LINECALLPRIVILEGE_MONITOR, 0), 0);
  EXPECT_EQ(late.GetNumCalls(TRUE), 0u) << "this application already holds a handle for the call";
  EXPECT_EQ(late.lineClose(), 0);
}

}  // namespace
}  // namespace qv::telclass::test

// Event routing: the application object's own handling, and message maps of derived line and
// phone classes.
#include <string>
#include <vector>

#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

class MappedLine : public CTapiLine {
 public:
  std::vector<std::string> log;

  void OnOffering(CTapiCall* call, DWORD, DWORD, DWORD privilege) {
    log.push_back(std::string("offering ") + (call != nullptr ? call->GetCallerId() : "no call") + " " +
                  std::to_string(privilege));
  }
  void OnCallState(CTapiCall*, DWORD state, DWORD, DWORD) { log.push_back("state " + std::to_string(state)); }
  void OnReply(DWORD request, DWORD result) {
    log.push_back("reply " + std::to_string(request) + " " + std::to_string(static_cast<LONG>(result)));
  }
  void OnDevState(DWORD p1, DWORD p2, DWORD p3) {
    log.push_back("devstate " + std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3));
  }
  void OnCreate(DWORD device) { log.push_back("create " + std::to_string(device)); }
  void OnNever() { log.push_back("never"); }
  void OnCall(CTapiCall* call) { log.push_back(call != nullptr ? "call" : "no call"); }

  DECLARE_TAPILINE_MAP()
};

BEGIN_TAPILINE_MAP(MappedLine, CTapiLine)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
  ON_TAPILINE_MESSAGE(LINE_CALLSTATE, OnCallState)
  ON_TAPILINE_MESSAGE(LINE_REPLY, OnReply)
  ON_TAPILINE_MESSAGE(LINE_LINEDEVSTATE, OnDevState)
  ON_TAPILINE_MESSAGE(LINE_CREATE, OnCreate)
  ON_TAPILINE_MESSAGE(LINE_GENERATE, OnCall)
  // A signature code above 7 matches and calls nothing.
  {LINE_MONITORDIGITS, FALSE, 0, ::qv::telclass::line_proc(&ThisClass::OnNever), 9},
  {LINE_MONITORDIGITS, FALSE, 0, ::qv::telclass::line_proc(&ThisClass::OnNever), AfxTapiSig_v},
END_TAPILINE_MAP()

class TelclassDispatch : public TelclassTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.FindLineIndex(0));
    ASSERT_EQ(line_.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  }
  DWORD_PTR instance() { return reinterpret_cast<DWORD_PTR>(&line_); }

  MappedLine line_;
};

TEST_F(TelclassDispatch, EventsReachTheHandlersTheirMapNames) {
  struct Case {
    DWORD message;
    DWORD p1, p2, p3;
    const char* handler;  // what the map logs; "" for nothing
    bool reinit;
    bool cache_dropped;
  } cases[] = {
      {LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER, "offering  4", false, false},
      {LINE_CALLSTATE, LINECALLSTATE_CONNECTED, 0, 0, "state 256", false, false},
      {LINE_REPLY, 7, static_cast<DWORD>(LINEERR_CALLUNAVAIL), 0, "reply 7 -2147483643", false, false},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE,
       "devstate 262144 8 4194304", false, true},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, 0, "devstate 262144 0 0", true, false},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE, 0, 0, "devstate 4194304 0 0", false, true},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 0, 1, "devstate 2 0 1", false, false},
      {LINE_CREATE, 2, 0, 0, "create 2", true, false},
      {LINE_GENERATE, LINEGENERATETERM_DONE, 0, 0, "call", false, false},
      {LINE_MONITORDIGITS, '5', LINEDIGITMODE_DTMF, 0, "", false, false},
      {LINE_ADDRESSSTATE, 0, LINEADDRESSSTATE_NUMCALLS, 0, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    line_.log.clear();
    app_->clear_reinit();
    ASSERT_NE(app_->GetTranslateCaps(), nullptr);
    const unsigned generation = CTapiApp::GetTranslateCapsGeneration();
    app_->DispatchTapiLineMessage(0x4444, c.message, instance(), c.p1, c.p2, c.p3);
    EXPECT_EQ(line_.log, c.handler[0] ? std::vector<std::string>{c.handler} : std::vector<std::string>{});
    EXPECT_EQ(app_->DoesLineRequireReinit(), c.reinit);
    EXPECT_EQ(CTapiApp::GetTranslateCapsGeneration() != generation, c.cache_dropped);
  }
}

TEST_F(TelclassDispatch, EventsForUnknownInstancesAreDropped) {
  CTapiLine unbound;
  app_->DispatchTapiLineMessage(0, LINE_CALLSTATE, reinterpret_cast<DWORD_PTR>(&unbound), LINECALLSTATE_OFFERING, 0, 0);
  EXPECT_EQ(unbound.GetNumCalls(TRUE), 0u);
  EXPECT_TRUE(line_.log.empty());
}

TEST_F(TelclassDispatch, CallEventsFromTheSimulatorMakeAndReuseCallObjects) {
  const tapi::CallId call = sim_->offer_call(0, 0, "555-0199", "Ann Caller");
  pump();
  ASSERT_EQ(line_.log, std::vector<std::string>{"offering 555-0199 4"});
  ASSERT_EQ(line_.GetNumCalls(TRUE), 1u);
  // LINE_CALLINFO has no entry in the derived map: the library's handler refreshes the cache.
  sim_->set_caller_id(call, "555-0142", "Bob Caller");
  pump();
  POSITION pos = line_.GetHeadCallPosition(TRUE);
  CTapiCall* object = line_.GetNextCall(pos, TRUE);
  EXPECT_STREQ(object->GetCallerId(), "555-0142");
  EXPECT_STREQ(object->GetCallerIdName(), "Bob Caller");
  sim_->remote_hangup(call);
  pump();
  ASSERT_GT(object->lineDrop(nullptr, 0, TRUE), -1);
  pump();
  EXPECT_EQ(line_.GetNumCalls(TRUE), 1u) << "the same handle reuses its object";
  // The derived LINE_CALLSTATE entry replaces the library's: the idle call is not deallocated.
  EXPECT_FALSE(object->IsDeallocated());
  EXPECT_EQ(line_.log.back(), "state 1");
}

class MappedPhone : public CTapiPhone {
 public:
  std::vector<std::string> log;
  void OnHookSwitch(DWORD state, DWORD mode) { log.push_back("hook " + std::to_string(state) + " " + std::to_string(mode)); }
  void OnReply() { log.push_back("reply"); }
  DECLARE_TAPIPHONE_MAP()
};

BEGIN_TAPIPHONE_MAP(MappedPhone, CTapiPhone)
  ON_TAPIPHONE_MESSAGE_PARAM1(PHONE_STATE, PHONESTATE_HANDSETHOOKSWITCH, OnHookSwitch)
  ON_TAPIPHONE_MESSAGE(PHONE_REPLY, OnReply)
END_TAPIPHONE_MAP()

TEST_F(TelclassDispatch, PhoneEventsFollowThePhoneMapAndItsBase) {
  ASSERT_EQ(app_->phoneInitialize(), 0);
  MappedPhone phone;
  ASSERT_TRUE(phone.FindPhoneIndex(0));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);
  ASSERT_EQ(phone.phoneSetStatusMessages(0x00FFFFFF, 0, 0), 0);
  ASSERT_NE(phone.GetPhoneStatus(), nullptr);
  sim_->press_hook_switch(0, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MICSPEAKER);
  pump();
  EXPECT_EQ(phone.log, std::vector<std::string>{"hook 512 8"});
  EXPECT_EQ(phone.GetPhoneStatus()->dwHandsetHookSwitchMode, PHONEHOOKSWITCHMODE_ONHOOK)
      << "the derived entry took the event: the status was not refreshed";
  ASSERT_GT(phone.phoneSetGain(PHONEHOOKSWITCHDEV_SPEAKER, 0x4000, TRUE), -1);
  pump();
  EXPECT_EQ(phone.log.back(), "reply");
  EXPECT_EQ(phone.GetPhoneStatus()->dwSpeakerGain, 0x4000u) << "other PHONE_STATE events reach the library's map";
  app_->DispatchTapiPhoneMessage(0, PHONE_STATE, 0, PHONESTATE_REINIT, 0, 0);
  EXPECT_TRUE(app_->DoesPhoneRequireReinit());
  phone.phoneClose();
}

}  // namespace
}  // namespace qv::telclass::test

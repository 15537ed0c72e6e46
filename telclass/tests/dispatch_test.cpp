// Event routing: the application object's own handling, and message maps of derived line and
// phone classes.
#include <initializer_list>
#include <string>
#include <vector>

#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

// Feeds line and phone events into the application object and checks which handler they end in.
// MappedLine and, further down, MappedPhone turn a handled event into one line of text in a log,
// so a test can tell from the log which map entry was chosen and what arguments it was given. Some
// events are passed straight to the dispatch functions with chosen numbers; others start in the
// simulator and arrive when the test pumps messages. The tests also watch state kept by the
// application object: the reinitialize flags and the generation of the translation cache.
class MappedLine : public CTapiLine {
 public:
  std::vector<std::string> log;

  void OnOffering(CTapiCall* call, DWORD, DWORD, DWORD privilege) {
    log.push_back(std::string("offering ") + (call != nullptr ? call->GetCallerId() : "no call") + " " +
                  std::to_string(privilege));
  }
  void OnCallState(CTapiCall*, DWORD state, DWORD, DWORD) { log.push_back("state " + std::to_string(state)); }
  // The result is shown signed so that an error reads as a negative number: LINEERR_CALLUNAVAIL,
  // 0x80000005, is logged as -2147483643.
  void OnReply(DWORD request, DWORD result) {
    log.push_back("reply " + std::to_string(request) + " " + std::to_string(static_cast<LONG>(result)));
  }
  void OnDevState(DWORD p1, DWORD p2, DWORD p3) {
    log.push_back("devstate " + std::to_string(p1) + " " + std::to_string(p2) + " " + std::to_string(p3));
  }
  void OnCreate(DWORD device) { log.push_back("create " + std::to_string(device)); }
  // The map has an entry for LINE_REQUEST, yet the dispatch table expects an empty log for it, so
  // this text in a log would mean that the event had been routed to the line.
  void OnRequest(DWORD) { log.push_back("request"); }
  // Bound twice to LINE_MONITORDIGITS, first with code 9 and then with AfxTapiSig_v. The dispatch
  // test expects an empty log, which also shows that the search ends at the first matching entry
  // and does not go on to the second.
  void OnNever() { log.push_back("never"); }
  void OnCall(CTapiCall* call) { log.push_back(call != nullptr ? "call" : "no call"); }

  DECLARE_TAPILINE_MAP()
};

// Entries are tried from the top, so the offering entry has to stand above the general
// LINE_CALLSTATE one: state 2 goes to OnOffering, while state 256 passes it by and reaches
// OnCallState. With the two swapped, the general entry would take offerings as well. A message
// without a matching entry, such as LINE_CALLINFO, goes on to the map of CTapiLine.
BEGIN_TAPILINE_MAP(MappedLine, CTapiLine)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
  ON_TAPILINE_MESSAGE(LINE_CALLSTATE, OnCallState)
  ON_TAPILINE_MESSAGE(LINE_REPLY, OnReply)
  ON_TAPILINE_MESSAGE(LINE_LINEDEVSTATE, OnDevState)
  ON_TAPILINE_MESSAGE(LINE_CREATE, OnCreate)
  ON_TAPILINE_MESSAGE(LINE_REQUEST, OnRequest)
  ON_TAPILINE_MESSAGE(LINE_GENERATE, OnCall)
  // A signature code above 7 matches and calls nothing.
  {LINE_MONITORDIGITS, FALSE, 0, ::qv::telclass::line_proc(&ThisClass::OnNever), 9},
  {LINE_MONITORDIGITS, FALSE, 0, ::qv::telclass::line_proc(&ThisClass::OnNever), AfxTapiSig_v},
END_TAPILINE_MAP()

class TelclassDispatch : public TelclassTest {
 protected:
  // Fatal assertions here keep the test body from running with a line that is not bound or not
  // open. Owner privilege lets the line be offered calls, and it comes back as the 4 in the
  // offering text of the simulator test.
  void SetUp() override {
    ASSERT_TRUE(line_.FindLineIndex(0));
    ASSERT_EQ(line_.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  }
  DWORD_PTR instance() { return reinterpret_cast<DWORD_PTR>(&line_); }

  MappedLine line_;
};

// The numbers the dispatch and the library's own maps are written in.
TEST(TelclassMaps, LibraryMapsAndTheMessageNumbers) {
  const struct {
    const char* name;
    DWORD value, expected;
  } numbers[] = {
      {"LINE_LINEDEVSTATE", LINE_LINEDEVSTATE, 8},
      {"LINE_REPLY", LINE_REPLY, 12},
      {"LINE_REQUEST", LINE_REQUEST, 13},
      {"LINE_CREATE", LINE_CREATE, 19},
      {"PHONE_REPLY", PHONE_REPLY, 17},
      {"PHONE_STATE", PHONE_STATE, 18},
      {"LINEDEVSTATE_REINIT", LINEDEVSTATE_REINIT, 0x40000},
      {"LINEDEVSTATE_TRANSLATECHANGE", LINEDEVSTATE_TRANSLATECHANGE, 0x400000},
      {"PHONESTATE_REINIT", PHONESTATE_REINIT, 0x200000},
      {"LINECALLSTATE_IDLE", LINECALLSTATE_IDLE, 1},
      {"LINECALLSTATE_OFFERING", LINECALLSTATE_OFFERING, 2},
      {"LINEERR_NOMEM", static_cast<DWORD>(LINEERR_NOMEM), 0x80000044},
      {"LINEERR_OPERATIONUNAVAIL", static_cast<DWORD>(LINEERR_OPERATIONUNAVAIL), 0x80000048},
  };
  for (const auto& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;

  struct Entry {
    DWORD message;
    DWORD sig;
  };
  // Compares a map with the expected list and then requires the end entry right behind it, so an
  // extra entry fails as well as a changed one: with two expected entries, index 2 must hold the
  // end marker.
  auto expect_entries = [](const auto* entries, std::initializer_list<Entry> expected) {
    size_t i = 0;
    for (const Entry& e : expected) {
      SCOPED_TRACE(i);
      EXPECT_EQ(entries[i].nMessage, e.message);
      EXPECT_FALSE(entries[i].bMatchParam1);
      EXPECT_NE(entries[i].pfn, nullptr);
      EXPECT_EQ(entries[i].nSig, e.sig);
      ++i;
    }
    EXPECT_EQ(entries[i].nMessage, 0xFFFFFFFFu) << "the end entry";
    EXPECT_FALSE(entries[i].bMatchParam1);
    EXPECT_EQ(entries[i].dwParam1, 0xFFFFFFFFu);
    EXPECT_EQ(entries[i].pfn, nullptr);
    EXPECT_EQ(entries[i].nSig, 0xFFFFFFFFu);
  };
  // A null base map ends the chain that a lookup climbs from a derived class. The function pointer
  // is asserted first because the next line calls through it.
  ASSERT_NE(CTapiLine::tapiLineMap.pfnGetBaseMap, nullptr);
  EXPECT_EQ(CTapiLine::tapiLineMap.pfnGetBaseMap(), nullptr);
  EXPECT_EQ(CTapiLine::tapiLineMap.lpEntries, &CTapiLine::_tapiLineEntries[0]);
  expect_entries(CTapiLine::_tapiLineEntries, {{LINE_CALLINFO, 5}, {LINE_CALLSTATE, 7}});
  ASSERT_NE(CTapiPhone::tapiPhoneMap.pfnGetBaseMap, nullptr);
  EXPECT_EQ(CTapiPhone::tapiPhoneMap.pfnGetBaseMap(), nullptr);
  EXPECT_EQ(CTapiPhone::tapiPhoneMap.lpEntries, &CTapiPhone::_tapiPhoneEntries[0]);
  expect_entries(CTapiPhone::_tapiPhoneEntries, {{PHONE_STATE, 2}});
}

// A LINEDEVSTATE_REINIT can wrap another message, with p2 naming it and p3 carrying its state.
// With p2 0 or LINE_CREATE the reinitialize flag goes up; with LINE_LINEDEVSTATE it stays down,
// and the cache is dropped if p3 is a translation change. So (0x40000, 8, 0x400000) drops the
// cache, while (0x40000, 19, 0x400000) asks for a reinit and leaves the cache alone. The line's
// own handler sees the numbers unchanged in both.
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
      {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_CREATE, LINEDEVSTATE_TRANSLATECHANGE,
       "devstate 262144 19 4194304", true, false},
      // A reinit about a line state other than a translation change: nothing but the routing.
      {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_LINEDEVSTATE, 0, "devstate 262144 8 0", false, false},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, "devstate 262144 8 2",
       false, false},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_TRANSLATECHANGE, 0, 0, "devstate 4194304 0 0", false, true},
      {LINE_LINEDEVSTATE, LINEDEVSTATE_RINGING, 0, 1, "devstate 2 0 1", false, false},
      {LINE_CREATE, 2, 0, 0, "create 2", true, false},
      {LINE_REQUEST, LINEREQUESTMODE_MAKECALL, 0, 0, "", false, false},  // to the request callback only
      {LINE_GENERATE, LINEGENERATETERM_DONE, 0, 0, "call", false, false},
      {LINE_MONITORDIGITS, '5', LINEDIGITMODE_DTMF, 0, "", false, false},
      {LINE_ADDRESSSTATE, 0, LINEADDRESSSTATE_NUMCALLS, 0, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    line_.log.clear();
    app_->clear_reinit();
    // The cache has to be loaded before the event, or there would be nothing to drop. The
    // generation is read after the load, so that just the dispatch lies between the two readings.
    ASSERT_NE(app_->GetTranslateCaps(), nullptr);
    const unsigned generation = CTapiApp::GetTranslateCapsGeneration();
    // For call messages 0x4444 acts as the call's handle. The handler gets a call object for it
    // with an empty caller id, which is why the first case expects two spaces in its text.
    app_->DispatchTapiLineMessage(0x4444, c.message, instance(), c.p1, c.p2, c.p3);
    EXPECT_EQ(line_.log, c.handler[0] ? std::vector<std::string>{c.handler} : std::vector<std::string>{});
    EXPECT_EQ(app_->DoesLineRequireReinit(), c.reinit);
    EXPECT_EQ(CTapiApp::GetTranslateCapsGeneration() != generation, c.cache_dropped);
  }
}

// The call count shows that no call object was made on the unbound line, and the empty log that
// the event was not handed to line_ instead.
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
  // A started request gives a number of zero or more and an error is negative, so anything above
  // -1 passes.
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

// This map claims a single phone state, the handset hook switch. A PHONE_STATE event with another
// state matches nothing here and goes on to the map of CTapiPhone, whose handler refreshes the
// cached status.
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
  // Fetches the status while the handset is still on hook. The later check for
  // PHONEHOOKSWITCHMODE_ONHOOK relies on this copy being left as it was.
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
  // These events carry instance 0, so the application object sets the flag without a phone object.
  // PHONE_CREATE leaves the flag down even when its parameter equals PHONESTATE_REINIT, unlike
  // LINE_CREATE, which raises the line flag.
  const struct {
    DWORD message, p1;
    bool reinit;
  } reinits[] = {
      {PHONE_STATE, PHONESTATE_REINIT, true},
      {PHONE_STATE, PHONESTATE_OTHER, false},
      {PHONE_CREATE, 0, false},
      {PHONE_CREATE, PHONESTATE_REINIT, false},
  };
  for (const auto& c : reinits) {
    SCOPED_TRACE(std::to_string(c.message) + " " + std::to_string(c.p1));
    app_->clear_reinit();
    app_->DispatchTapiPhoneMessage(0, c.message, 0, c.p1, 0, 0);
    EXPECT_EQ(app_->DoesPhoneRequireReinit() != FALSE, c.reinit);
    EXPECT_FALSE(app_->DoesLineRequireReinit());
  }
  phone.phoneClose();
}

}  // namespace
}  // namespace qv::telclass::test

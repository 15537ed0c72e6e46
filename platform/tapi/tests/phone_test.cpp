// Phone devices through the simulator: hook switch, gain and volume requests, status and events.
#include "tapi_fixture.h"

namespace qv::tapi::test {
namespace {

// Checks phone requests, state events and refusals on the simulator's one phone. The fixture opens
// the phone as owner before each test, with 0x99 as its instance, and keeps the handle in phone_.
// A request returns an id, and its reply and the new state arrive as events after pump(); status()
// then asks the phone itself, so the event and the stored state are checked separately.
class TapiPhone : public TapiTest {
 protected:
  void SetUp() override {
    DWORD devices = 0;
    ASSERT_EQ(phoneInitialize(&app_, nullptr, record, "Phone App", &devices), 0);
    ASSERT_EQ(devices, 1u);
    ASSERT_EQ(phoneOpen(app_, 0, &phone_, TAPI_CURRENT_VERSION, 0, 0x99, PHONEPRIVILEGE_OWNER), 0);
    // Asks for the phone's state changes; the tests count on receiving them as PHONE_STATE.
    ASSERT_EQ(phoneSetStatusMessages(phone_, 0x00FFFFFF, 0, 0), 0);
  }

  // Reads the status anew at each call. dwTotalSize must be set first, as it tells the API how
  // large the block is.
  PHONESTATUS status() {
    PHONESTATUS s{};
    s.dwTotalSize = sizeof(s);
    EXPECT_EQ(phoneGetStatus(phone_, &s), 0);
    return s;
  }

  HPHONEAPP app_ = 0;
  HPHONE phone_ = 0;
};

TEST_F(TapiPhone, RequestsReplyThenReportTheNewState) {
  // field points to the PHONESTATUS member that the request should change, so one loop can check
  // three different requests.
  struct Case {
    const char* what;
    std::function<LONG(HPHONE)> request;
    DWORD state;
    DWORD PHONESTATUS::*field;
    DWORD value;
  } cases[] = {
      {"hook switch", [](HPHONE p) { return phoneSetHookSwitch(p, PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_MICSPEAKER); },
       PHONESTATE_SPEAKERHOOKSWITCH, &PHONESTATUS::dwSpeakerHookSwitchMode, PHONEHOOKSWITCHMODE_MICSPEAKER},
      {"gain", [](HPHONE p) { return phoneSetGain(p, PHONEHOOKSWITCHDEV_HANDSET, 0x1234); }, PHONESTATE_HANDSETGAIN,
       &PHONESTATUS::dwHandsetGain, 0x1234},
      {"volume", [](HPHONE p) { return phoneSetVolume(p, PHONEHOOKSWITCHDEV_SPEAKER, 0x12345); },
       PHONESTATE_SPEAKERVOLUME, &PHONESTATUS::dwSpeakerVolume, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LONG id = c.request(phone_);
    ASSERT_GT(id, 0);
    pump();
    const std::vector<Event> events = take();
    // Exactly the reply and one state, in that order: the result of the request comes before the
    // change it made.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, PHONE_REPLY);
    EXPECT_EQ(events[0].instance, 0x99u);
    EXPECT_EQ(static_cast<LONG>(events[0].p1), id);
    EXPECT_EQ(events[1].message, PHONE_STATE);
    EXPECT_EQ(events[1].p1, c.state);
    // The volume case asks for 0x12345 and expects 0xFFFF, since a value above the range is cut to
    // its top.
    EXPECT_EQ(status().*c.field, c.value);
  }
  DWORD off_hook = 0;
  ASSERT_EQ(phoneGetHookSwitch(phone_, &off_hook), 0);
  // The first case took the speaker off the hook and no case touched the handset's switch, so just
  // the speaker's bit is set.
  EXPECT_EQ(off_hook, PHONEHOOKSWITCHDEV_SPEAKER);
}

// A change made at the phone itself has no request behind it, so the state event comes without a
// PHONE_REPLY.
TEST_F(TapiPhone, TheUserLiftingTheHandsetIsReported) {
  sim_->press_hook_switch(0, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MICSPEAKER);
  pump();
  const std::vector<Event> events = take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].p1, PHONESTATE_HANDSETHOOKSWITCH);
  EXPECT_EQ(events[0].p2, PHONEHOOKSWITCHMODE_MICSPEAKER);
  EXPECT_EQ(status().dwHandsetHookSwitchMode, PHONEHOOKSWITCHMODE_MICSPEAKER);
  EXPECT_EQ(status().dwNumOwners, 1u);
}

TEST_F(TapiPhone, RefusesWhatThePhoneCannotDo) {
  // The phone has a handset and a speaker but no headset.
  EXPECT_EQ(phoneSetHookSwitch(phone_, PHONEHOOKSWITCHDEV_HEADSET, PHONEHOOKSWITCHMODE_ONHOOK),
            PHONEERR_INVALHOOKSWITCHDEV);
  // The handset exists but does not take the speaker-only mode.
  EXPECT_EQ(phoneSetHookSwitch(phone_, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_SPEAKER),
            PHONEERR_INVALHOOKSWITCHMODE);
  // Gain is set for one device at a time; two bits together are refused although each is valid
  // alone.
  EXPECT_EQ(phoneSetGain(phone_, PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER, 1),
            PHONEERR_INVALHOOKSWITCHDEV);
  HPHONE second = 0;
  // The fixture's handle already owns the phone. A second handle can only monitor, and a monitor
  // may not change the volume.
  EXPECT_EQ(phoneOpen(app_, 0, &second, TAPI_CURRENT_VERSION, 0, 0, PHONEPRIVILEGE_OWNER), PHONEERR_INUSE);
  ASSERT_EQ(phoneOpen(app_, 0, &second, TAPI_CURRENT_VERSION, 0, 0, PHONEPRIVILEGE_MONITOR), 0);
  EXPECT_EQ(phoneSetVolume(second, PHONEHOOKSWITCHDEV_HANDSET, 1), PHONEERR_NOTOWNER);
  EXPECT_EQ(phoneOpen(app_, 1, &second, TAPI_CURRENT_VERSION, 0, 0, PHONEPRIVILEGE_OWNER), PHONEERR_BADDEVICEID);
}

}  // namespace
}  // namespace qv::tapi::test

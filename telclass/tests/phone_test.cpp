// Phone objects through the simulator: binding, hook switch, gain and volume, status.
#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

class TelclassPhone : public TelclassTest {
 protected:
  // The base constructor starts only the line side, so the phone side is started here; a failed
  // assertion in SetUp makes gtest skip the test body.
  void SetUp() override { ASSERT_EQ(app_->phoneInitialize("Phones"), 0); }
};

TEST_F(TelclassPhone, BindsOpensAndSetsHookSwitchGainAndVolume) {
  CTapiPhone phone;
  EXPECT_EQ(phone.GetPermanentPhoneId(), 0xFFFFFFFFu);
  EXPECT_STREQ(phone.GetPhoneName(), "");
  // The simulator has one phone, so index 0 is the only valid one and 1 must be refused.
  EXPECT_FALSE(phone.FindPhoneIndex(1));
  ASSERT_TRUE(phone.FindPhoneName("Desk Phone"));
  EXPECT_EQ(phone.GetPermanentPhoneId(), 200u);
  ASSERT_TRUE(phone.FindPhonePermanentId(200));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);
  ASSERT_EQ(phone.phoneSetStatusMessages(0x00FFFFFF, 0, 0), 0);
  struct Case {
    const char* what;
    std::function<LONG()> set;
    DWORD PHONESTATUS::*field;
    DWORD value;
  } cases[] = {
      {"hook switch",
       [&] { return phone.phoneSetHookSwitch(PHONEHOOKSWITCHDEV_SPEAKER, PHONEHOOKSWITCHMODE_MICSPEAKER, TRUE); },
       &PHONESTATUS::dwSpeakerHookSwitchMode, PHONEHOOKSWITCHMODE_MICSPEAKER},
      {"gain", [&] { return phone.phoneSetGain(PHONEHOOKSWITCHDEV_HANDSET, 0x2222, TRUE); },
       &PHONESTATUS::dwHandsetGain, 0x2222},
      {"volume", [&] { return phone.phoneSetVolume(PHONEHOOKSWITCHDEV_SPEAKER, 0x3333, TRUE); },
       &PHONESTATUS::dwSpeakerVolume, 0x3333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fetching the status before the change fills the cache, so the check after it proves a
    // refresh and not a first fetch.
    ASSERT_NE(phone.GetPhoneStatus(), nullptr);
    EXPECT_EQ(c.set(), 0);
    // PHONE_STATE came in the same pass as the reply and refreshed the cached status.
    EXPECT_EQ(phone.GetPhoneStatus()->*c.field, c.value);
  }
  DWORD devs = 0;
  ASSERT_EQ(phone.phoneGetHookSwitch(&devs), 0);
  EXPECT_EQ(devs, PHONEHOOKSWITCHDEV_SPEAKER);
  // The fixture's desk phone has only a handset and a speaker, so a request for the headset must
  // come back as an error.
  EXPECT_EQ(phone.phoneSetHookSwitch(PHONEHOOKSWITCHDEV_HEADSET, PHONEHOOKSWITCHMODE_ONHOOK, TRUE),
            PHONEERR_INVALHOOKSWITCHDEV);
  VARSTRING* id = nullptr;
  ASSERT_EQ(phone.phoneGetID(&id, "tapi/phone"), 0);
  // dwStringOffset counts bytes from the start of the VARSTRING, hence the cast to BYTE before
  // adding; the DWORD found there is the device id, 0 for the first phone.
  EXPECT_EQ(*reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(id) + id->dwStringOffset), 0u);
  CTapiApp::FreeVarStruct(id);
  EXPECT_EQ(phone.phoneClose(), 0);
  EXPECT_EQ(phone.GetPhoneHandle(), 0u);
}

TEST_F(TelclassPhone, EveryPhoneStateRefreshesTheStatusOnce) {
  CTapiPhone phone;
  ASSERT_TRUE(phone.FindPhoneIndex(0));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);
  ASSERT_EQ(phone.phoneSetStatusMessages(PHONESTATE_HANDSETHOOKSWITCH, 0, 0), 0);
  // This pointer is read only before the pump; afterwards the status is fetched again, since a
  // refresh may replace the block.
  const PHONESTATUS* before = phone.GetPhoneStatus();
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->dwHandsetHookSwitchMode, PHONEHOOKSWITCHMODE_ONHOOK);
  sim_->press_hook_switch(0, PHONEHOOKSWITCHDEV_HANDSET, PHONEHOOKSWITCHMODE_MICSPEAKER);
  pump();
  EXPECT_EQ(phone.GetPhoneStatus()->dwHandsetHookSwitchMode, PHONEHOOKSWITCHMODE_MICSPEAKER);
  phone.phoneClose();
}

TEST_F(TelclassPhone, ShutdownDeletesRegisteredPhones) {
  // Made with new and not deleted here, because phoneShutdown deletes the phones still registered;
  // an automatic object would then be destroyed twice.
  auto* phone = new CTapiPhone;
  ASSERT_TRUE(phone->FindPhoneIndex(0));
  ASSERT_EQ(phone->phoneOpen(PHONEPRIVILEGE_MONITOR), 0);
  ASSERT_EQ(app_->phoneShutdown(), 0);
  EXPECT_EQ(app_->GetNumPhones(), 0u);
  EXPECT_EQ(app_->GetPhoneAppHandle(), 0u);
  ASSERT_EQ(app_->ReinitializePhone(), PHONEERR_INVALAPPHANDLE);
}

}  // namespace
}  // namespace qv::telclass::test

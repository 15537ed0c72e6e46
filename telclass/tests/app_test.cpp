// The application object: variable-size structures, registry values, the request recipient,
// the translation cache, shutdown, and what happens once the object is gone.
#include <cstring>

#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

using TelclassApp = TelclassTest;

// Asking for 40 bytes must give at least 41: the extra zero byte terminates a string that fills
// the structure to its end.
TEST_F(TelclassApp, VarStructsAreZeroFilledGrownAndRefusedWhenTooSmall) {
  auto* block = static_cast<VARSTRING*>(CTapiApp::AllocVarStruct(40));
  ASSERT_NE(block, nullptr);
  EXPECT_GE(block->dwTotalSize, 41u);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(block);
  // Starts behind dwTotalSize, the one field that is not zero in a new block.
  for (size_t i = sizeof(DWORD); i < 41; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // ReAllocVarStruct takes the new size from dwNeededSize, as a TAPI call would leave it. Needing
  // 500 bytes must give at least 501, with the old contents carried over and byte 500 zero.
  block->dwNeededSize = 500;
  block->dwStringFormat = 0x1234;
  auto* grown = static_cast<VARSTRING*>(CTapiApp::ReAllocVarStruct(block));
  ASSERT_NE(grown, nullptr);
  EXPECT_GE(grown->dwTotalSize, 501u);
  EXPECT_EQ(grown->dwNeededSize, 500u);
  EXPECT_EQ(grown->dwStringFormat, 0x1234u);
  EXPECT_EQ(reinterpret_cast<const BYTE*>(grown)[500], 0);
  EXPECT_NE(CTapiApp::FreeVarStruct(grown), 0);
  EXPECT_EQ(CTapiApp::FreeVarStruct(grown), 0) << "a block is freed once";
  // An address that did not come from AllocVarStruct must be refused, not passed on to the heap.
  int not_ours = 0;
  EXPECT_EQ(CTapiApp::FreeVarStruct(&not_ours), 0);
  // Three DWORD fields take 12 bytes, so 11 is the largest size that must fail.
  EXPECT_EQ(CTapiApp::AllocVarStruct(11), nullptr) << "too small for the three size fields";
  EXPECT_EQ(CTapiApp::ReAllocVarStruct(nullptr), nullptr);
}

// Writes through the application object and reads back through the plain registry API, so a wrong
// key path cannot be hidden by both helpers making the same mistake. With an empty name the path
// loses that component entirely, without a doubled backslash.
TEST_F(TelclassApp, HandlesAreWrittenUnderTheApplicationsKey) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {
      {"Test", "Software\\Varnex Corporation\\Test\\Telclass"},
      {"", "Software\\Varnex Corporation\\Telclass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    BYTE data[4] = {1, 2, 3, 4};
    ASSERT_TRUE(app_->SetRegistryBinary(HKEY_LOCAL_MACHINE, c.name, "Value", data, sizeof(data)));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.key, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    // Larger than the value on purpose: a size of 4 afterwards shows that exactly four bytes were
    // stored.
    BYTE read[8] = {};
    DWORD size = sizeof(read), type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);
    BYTE back[4] = {};
    EXPECT_TRUE(app_->GetRegistryBinary(HKEY_LOCAL_MACHINE, c.name, "Value", back, sizeof(back)));
    EXPECT_EQ(std::memcmp(back, data, 4), 0);
  }
  // A name too long for the key path must be refused, not cut to some other key.
  const std::string long_name(500, 'x');
  BYTE data[1] = {};
  EXPECT_FALSE(app_->SetRegistryBinary(HKEY_LOCAL_MACHINE, long_name.c_str(), "Value", data, 1));

  // The line side wrote its handle with the stored name; the phone side uses the same name.
  HLINEAPP stored = 0;
  // This overload takes no application name and uses the one stored at initialisation.
  ASSERT_TRUE(app_->GetRegistryBinary(HKEY_LOCAL_MACHINE, "LineAppHandle", reinterpret_cast<BYTE*>(&stored), 4));
  EXPECT_EQ(stored, app_->GetLineAppHandle());
  ASSERT_EQ(app_->phoneInitialize(), 0);
  HPHONEAPP phone = 0;
  ASSERT_TRUE(app_->GetRegistryBinary(HKEY_LOCAL_MACHINE, "PhoneAppHandle", reinterpret_cast<BYTE*>(&phone), 4));
  EXPECT_EQ(phone, app_->GetPhoneAppHandle());
}

// phoneInitialize does not store its own name for the registry: despite "Phones", the handle must
// land under the key without a name component.
TEST_F(TelclassApp, PhoneSideBeforeAnyLineNameWritesUnderAnEmptyName) {
  ASSERT_EQ(app_->lineShutdown(), 0);
  // The fixture's object has to go first, because a second application object is refused while
  // another lives.
  app_.reset();
  CTapiApp other;  // a fresh object: no name stored
  ASSERT_EQ(other.phoneInitialize("Phones"), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Varnex Corporation\\Telclass", 0, KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  DWORD handle = 0, size = sizeof(handle);
  EXPECT_EQ(RegQueryValueExA(key, "PhoneAppHandle", nullptr, nullptr, reinterpret_cast<BYTE*>(&handle), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(handle, other.GetPhoneAppHandle());
  RegCloseKey(key);
  EXPECT_EQ(other.phoneShutdown(), 0);
}

// Global because a plain callback function cannot capture test state; the test clears it before
// use.
std::vector<DWORD_PTR> g_requests;
// Adds two values for each call, so a size of 2 means exactly one notification.
void CALLBACK first_recipient(DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR, DWORD_PTR) {
  g_requests.push_back(instance);
  g_requests.push_back(p1);
}
// Does nothing, as it serves only as a different address to register.
void CALLBACK second_recipient(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// Registering the same callback again succeeds, while another one is refused. The single request
// must then arrive once, which shows that the repeated registration did not double the delivery.
TEST_F(TelclassApp, RequestRecipientKeepsOneCallback) {
  g_requests.clear();
  ASSERT_EQ(app_->lineRegisterRequestRecipient(0x77, LINEREQUESTMODE_MAKECALL, TRUE, first_recipient), 0);
  EXPECT_EQ(app_->lineRegisterRequestRecipient(0x77, LINEREQUESTMODE_MAKECALL, TRUE, first_recipient), 0);
  EXPECT_EQ(app_->lineRegisterRequestRecipient(0x77, LINEREQUESTMODE_MAKECALL, TRUE, second_recipient),
            LINEERR_OPERATIONUNAVAIL);
  ASSERT_EQ(tapiRequestMakeCall("555-0123", "Dialer", nullptr, nullptr), 0);
  pump();
  ASSERT_EQ(g_requests.size(), 2u);
  EXPECT_EQ(g_requests[0], 0x77u);
  EXPECT_EQ(g_requests[1], LINEREQUESTMODE_MAKECALL);
  LINEREQMAKECALL request{};
  ASSERT_EQ(app_->lineGetRequest(LINEREQUESTMODE_MAKECALL, &request), 0);
  EXPECT_STREQ(request.szDestAddress, "555-0123");
}

// A changed generation number is the sign that the cache was dropped. The cases share one
// application object and run in order, so each starts from the settings left by the one before.
TEST_F(TelclassApp, TranslationCacheIsDroppedWhereItMustBe) {
  struct Case {
    const char* what;
    std::function<void()> action;
    bool dropped;
  } cases[] = {
      {"pass-through location", [&] { EXPECT_EQ(app_->lineSetCurrentLocation(2), 0); }, false},
      {"current location id", [&] { EXPECT_EQ(app_->SetCurrentLocationId(1), 0); }, true},
      {"preferred card", [&] { EXPECT_EQ(app_->SetCurrentPreferredCardId(7), LINEERR_OPERATIONUNAVAIL); }, true},
      {"toll list", [&] { EXPECT_EQ(app_->lineSetTollList(0, "+1 (206) 555-1234", LINETOLLLISTOPTION_ADD), 0); }, true},
      {"refused toll list", [&] { EXPECT_NE(app_->lineSetTollList(0, "+1 (425) 555-1234", LINETOLLLISTOPTION_ADD), 0); }, false},
      {"translate change event", [&] {
         // The pass-through call alone leaves the cache, as the first case shows; it is the change
         // event delivered by pump that drops it.
         EXPECT_EQ(app_->lineSetCurrentLocation(1), 0);
         pump();
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Delivers events left over from the previous case, such as the location change of the first
    // one. Otherwise their drop would be counted against this case.
    pump();
    // Loads the cache, so that there is something to drop, before the generation is noted.
    ASSERT_NE(app_->GetTranslateCaps(), nullptr);
    const unsigned before = CTapiApp::GetTranslateCapsGeneration();
    c.action();
    // Compares two truth values, so an unexpected drop fails just as a missing one does.
    EXPECT_EQ(CTapiApp::GetTranslateCapsGeneration() != before, c.dropped);
  }
  EXPECT_EQ(app_->GetCurrentLocationId(), 1u);
  EXPECT_EQ(app_->GetNumLocations(), 2u);
  EXPECT_EQ(app_->GetNumCards(), 1u);
}

TEST_F(TelclassApp, ShutdownDeletesRegisteredLinesAndClearsTheLineSide) {
  // Allocated on the heap because lineShutdown deletes registered line objects. The pointer must
  // not be used or deleted after the shutdown below.
  auto* line = new CTapiLine;
  ASSERT_TRUE(line->FindLineIndex(1));
  EXPECT_EQ(app_->GetRegisteredLineObject(101), line);
  ASSERT_EQ(line->lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  ASSERT_EQ(app_->lineShutdown(), 0);
  EXPECT_EQ(app_->GetNumLines(), 0u);
  EXPECT_EQ(app_->GetLineAppHandle(), 0u);
  EXPECT_EQ(app_->GetRegisteredLineObject(101), nullptr);
  // Starts at 1 so that the 0 expected below must have come from the registry.
  HLINEAPP stored = 1;
  ASSERT_TRUE(app_->GetRegistryBinary(HKEY_LOCAL_MACHINE, "LineAppHandle", reinterpret_cast<BYTE*>(&stored), 4));
  EXPECT_EQ(stored, 0u);
  EXPECT_NE(app_->lineShutdown(), 0) << "a second shutdown is refused and changes nothing";
  // There is no line handle left to reinitialise, so a full lineInitialize is needed to see the
  // two lines again.
  ASSERT_EQ(app_->ReinitializeLine(), LINEERR_INVALAPPHANDLE);
  ASSERT_EQ(app_->lineInitialize(), 0) << "the running application's name";
  EXPECT_EQ(app_->GetNumLines(), 2u);
}

// The second object may be constructed and destroyed, but both its line and phone sides refuse to
// start, and AfxGetTapiApp keeps returning the first.
TEST_F(TelclassApp, SecondApplicationObjectIsRefusedWhileTheFirstLives) {
  {
    CTapiApp second;
    EXPECT_EQ(AfxGetTapiApp(), app_.get());
    EXPECT_EQ(second.lineInitialize("Second"), LINEERR_OPERATIONUNAVAIL);
    EXPECT_EQ(second.GetLineAppHandle(), 0u);
    EXPECT_EQ(second.phoneInitialize("Second"), PHONEERR_OPERATIONUNAVAIL);
  }
  EXPECT_EQ(AfxGetTapiApp(), app_.get()) << "the refused object's end leaves the first in place";
  {
    // Events still reach the first object's lines.
    CTapiLine line;
    ASSERT_TRUE(line.FindLineIndex(0));
    ASSERT_EQ(line.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
    sim_->offer_call(0, 0, "555-0199", "Ann");
    pump();
    EXPECT_EQ(line.GetNumCalls(TRUE), 1u);
  }

  // Once the first is gone, a new object is the application object.
  ASSERT_EQ(app_->lineShutdown(), 0);
  app_.reset();
  CTapiApp next;
  EXPECT_EQ(AfxGetTapiApp(), &next);
  EXPECT_EQ(next.lineInitialize("Next"), 0);
  EXPECT_EQ(next.lineShutdown(), 0);
}

// The call is offered but not pumped, so its event is still waiting when the application object
// goes. Delivering it afterwards must neither crash nor add a call to the line, which is still
// alive.
TEST_F(TelclassApp, EventsAfterTheApplicationObjectIsGoneAreDropped) {
  CTapiLine line;
  ASSERT_TRUE(line.FindLineIndex(0));
  ASSERT_EQ(line.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), 0);
  sim_->offer_call(0, 0, "555-0199", "Ann");
  // Saved because destroying the object does not shut TAPI down; the handle is still open and is
  // closed with the plain API at the end.
  const HLINEAPP handle = app_->GetLineAppHandle();
  app_.reset();
  EXPECT_EQ(AfxGetTapiApp(), nullptr);
  pump();
  EXPECT_EQ(line.GetNumCalls(TRUE), 0u);
  EXPECT_EQ(line.FindLineIndex(1), FALSE);
  EXPECT_EQ(lineShutdown(handle), 0);
}

}  // namespace
}  // namespace qv::telclass::test

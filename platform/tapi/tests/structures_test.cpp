// The buffer rules of the variable-size structures, for every structure the API fills.
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "tapi_fixture.h"

namespace qv::tapi::test {
namespace {

// Byte positions, from the start of a structure, of the size and offset DWORDs that describe one
// variable field. Keeping positions instead of members lets one loop check structures of unrelated
// types.
struct Field {
  size_t size_at;
  size_t offset_at;
};

// One structure under test. fixed is its sizeof, and an empty texts list skips the text checks
// while the size and guard checks still run.
struct Case {
  const char* name;
  DWORD fixed;
  // Kept per case because the line and phone functions report a short buffer with different error
  // codes.
  LONG too_small;
  std::vector<Field> texts;  // variable fields that hold texts in this fixture
  // Captures the fixture and reads its handles at call time, so a case is usable only while the
  // fixture lives and its handles stay open.
  std::function<LONG(void*)> fetch;
};

// Copies the bytes out because a byte buffer gives no typed DWORD to read. The caller must keep at
// + 4 within the vector.
DWORD read_dword(const std::vector<BYTE>& b, size_t at) {
  DWORD v;
  std::memcpy(&v, b.data() + at, sizeof(v));
  return v;
}

class TapiStructures : public TapiTest {
 protected:
  // Opens each handle the lambdas need before building the table. The line must be open before the
  // call is offered, and the pump must run before take(), since the call handle arrives as the
  // device of the first recorded event.
  std::vector<Case> cases() {
    app_ = line_app();
    line_ = open_line(app_, 0);
    phone_app();
    sim_->offer_call(0, 0, "555-0199", "Ann Caller");
    pump();
    // at(0) throws when nothing was recorded, so a missing event cannot turn into a bogus handle.
    call_ = static_cast<HCALL>(take().at(0).device);
#define F(type, size, offset) Field{offsetof(type, size), offsetof(type, offset)}
    return {
        {"LINEDEVCAPS", sizeof(LINEDEVCAPS), LINEERR_STRUCTURETOOSMALL,
         {F(LINEDEVCAPS, dwProviderInfoSize, dwProviderInfoOffset), F(LINEDEVCAPS, dwLineNameSize, dwLineNameOffset)},
         [this](void* b) { return lineGetDevCaps(app_, 0, TAPI_CURRENT_VERSION, 0, static_cast<LPLINEDEVCAPS>(b)); }},
        {"LINEADDRESSCAPS", sizeof(LINEADDRESSCAPS), LINEERR_STRUCTURETOOSMALL,
         {F(LINEADDRESSCAPS, dwAddressSize, dwAddressOffset)},
         [this](void* b) {
           // Device and address count from zero, so 1, 1 is the second address of the second line,
           // 555-0102.
           return lineGetAddressCaps(app_, 1, 1, TAPI_CURRENT_VERSION, 0, static_cast<LPLINEADDRESSCAPS>(b));
         }},
        {"LINECALLINFO", sizeof(LINECALLINFO), LINEERR_STRUCTURETOOSMALL,
         {F(LINECALLINFO, dwCallerIDSize, dwCallerIDOffset), F(LINECALLINFO, dwCallerIDNameSize, dwCallerIDNameOffset),
          F(LINECALLINFO, dwCalledIDSize, dwCalledIDOffset)},
         [this](void* b) { return lineGetCallInfo(call_, static_cast<LPLINECALLINFO>(b)); }},
        {"LINETRANSLATECAPS", sizeof(LINETRANSLATECAPS), LINEERR_STRUCTURETOOSMALL, {},
         [this](void* b) { return lineGetTranslateCaps(app_, TAPI_CURRENT_VERSION, static_cast<LPLINETRANSLATECAPS>(b)); }},
        {"LINETRANSLATEOUTPUT", sizeof(LINETRANSLATEOUTPUT), LINEERR_STRUCTURETOOSMALL,
         {F(LINETRANSLATEOUTPUT, dwDialableStringSize, dwDialableStringOffset),
          F(LINETRANSLATEOUTPUT, dwDisplayableStringSize, dwDisplayableStringOffset)},
         [this](void* b) {
           return lineTranslateAddress(app_, 0, TAPI_CURRENT_VERSION, "+1 (425) 555-0123", 0, 0,
                                       static_cast<LPLINETRANSLATEOUTPUT>(b));
         }},
        {"VARSTRING", sizeof(VARSTRING), LINEERR_STRUCTURETOOSMALL, {},
         [this](void* b) {
           // The result is a binary device id, not a NUL-terminated text, so this case lists no
           // text fields.
           return lineGetID(line_, 0, 0, LINECALLSELECT_LINE, static_cast<LPVARSTRING>(b), "tapi/line");
         }},
        {"PHONECAPS", sizeof(PHONECAPS), PHONEERR_STRUCTURETOOSMALL, {F(PHONECAPS, dwPhoneNameSize, dwPhoneNameOffset)},
         [this](void* b) { return phoneGetDevCaps(phone_app_, 0, TAPI_CURRENT_VERSION, 0, static_cast<LPPHONECAPS>(b)); }},
        {"PHONESTATUS", sizeof(PHONESTATUS), PHONEERR_STRUCTURETOOSMALL,
         {F(PHONESTATUS, dwOwnerNameSize, dwOwnerNameOffset)},
         [this](void* b) { return phoneGetStatus(phone_, static_cast<LPPHONESTATUS>(b)); }},
    };
#undef F
  }

  // Returns void because the ASSERT macros need it; the handles go out through members instead.
  void phone_app() {
    DWORD devices = 0;
    ASSERT_EQ(phoneInitialize(&phone_app_, nullptr, record, "Phone App", &devices), 0);
    ASSERT_EQ(phoneOpen(phone_app_, 0, &phone_, TAPI_CURRENT_VERSION, 0, 0, PHONEPRIVILEGE_OWNER), 0);
  }

  HLINEAPP app_ = 0;
  HLINE line_ = 0;
  HCALL call_ = 0;
  HPHONEAPP phone_app_ = 0;
  HPHONE phone_ = 0;
};

// Below the fixed part: refused, nothing written. The fixed part alone: success with the needed
// size and no variable field. Enough: every text placed, NUL-terminated inside the block. Never a
// byte written at or beyond dwTotalSize.
TEST_F(TapiStructures, FollowTheApiBufferRules) {
  // A nonzero fill makes a stray zero byte show up as a write, which a zeroed buffer would hide.
  constexpr BYTE kGuard = 0xAB;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The 64 bytes past the structure are the guard zone, real memory in which an overrun can be
    // seen.
    std::vector<BYTE> small(c.fixed + 64, kGuard);
    // One DWORD short of the fixed part, while the buffer itself is larger: the call has to go by
    // dwTotalSize.
    const DWORD too_small = c.fixed - 4;
    std::memcpy(small.data(), &too_small, sizeof(DWORD));
    EXPECT_EQ(c.fetch(small.data()), c.too_small);
    // These structures begin with dwTotalSize, dwNeededSize and dwUsedSize, at bytes 0, 4 and 8.
    // Four untouched guard bytes read back as 0xABABABAB.
    EXPECT_EQ(read_dword(small, 4), 0xABABABABu);

    std::vector<BYTE> fixed(c.fixed + 64, kGuard);
    std::memcpy(fixed.data(), &c.fixed, sizeof(DWORD));
    ASSERT_EQ(c.fetch(fixed.data()), 0);
    // The size reported here becomes the exact dwTotalSize of the third call, so the two calls
    // must agree on it.
    const DWORD needed = read_dword(fixed, 4);
    // Every case therefore needs some variable data in the fixture; a structure with none would
    // fail here.
    EXPECT_GT(needed, c.fixed);
    EXPECT_EQ(read_dword(fixed, 8), c.fixed);
    for (const Field& f : c.texts) {
      EXPECT_EQ(read_dword(fixed, f.size_at), 0u);
      EXPECT_EQ(read_dword(fixed, f.offset_at), 0u);
    }
    for (size_t i = c.fixed; i < fixed.size(); ++i) ASSERT_EQ(fixed[i], kGuard) << "byte " << i;

    std::vector<BYTE> full(needed + 64, kGuard);
    std::memcpy(full.data(), &needed, sizeof(DWORD));
    ASSERT_EQ(c.fetch(full.data()), 0);
    EXPECT_EQ(read_dword(full, 4), needed);
    EXPECT_EQ(read_dword(full, 8), needed);
    for (const Field& f : c.texts) {
      const DWORD size = read_dword(full, f.size_at), offset = read_dword(full, f.offset_at);
      // Stops before size - 1 below could wrap around on an unsigned zero; the next check keeps
      // the indexing inside the block.
      ASSERT_GT(size, 0u);
      ASSERT_LE(offset + size, needed);
      EXPECT_EQ(full[offset + size - 1], 0) << "text ends in NUL inside its size";
      // The first NUL must be the last byte counted: "Simulator" has 9 characters and a size of
      // 10.
      EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&full[offset])), size - 1);
    }
    for (size_t i = needed; i < full.size(); ++i) ASSERT_EQ(full[i], kGuard) << "byte " << i;
  }
}

// A text that does not fit is left out whole, not cut short, and the call still succeeds. The
// provider text takes 10 of the 12 spare bytes, and the 2 left cannot hold the line name.
TEST_F(TapiStructures, PlacesEachFieldThatFitsAndLeavesTheRestEmpty) {
  const HLINEAPP app = line_app();
  alignas(4) BYTE block[sizeof(LINECALLINFO) + 128] = {};
  auto* caps = reinterpret_cast<LPLINEDEVCAPS>(block);
  // Room for "Simulator" (10 bytes) but not also for "Office Line" (12 more).
  caps->dwTotalSize = sizeof(LINEDEVCAPS) + 12;
  ASSERT_EQ(lineGetDevCaps(app, 0, TAPI_CURRENT_VERSION, 0, caps), 0);
  EXPECT_EQ(caps->dwProviderInfoSize, 10u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block + caps->dwProviderInfoOffset), "Simulator");
  EXPECT_EQ(caps->dwLineNameSize, 0u);
  EXPECT_EQ(caps->dwLineNameOffset, 0u);
  // Needed counts the omitted name as well, at least 22 bytes beyond the fixed part, while used
  // cannot exceed the 12 available.
  EXPECT_GT(caps->dwNeededSize, caps->dwUsedSize);
}

TEST_F(TapiStructures, LineIdOfTapiLineIsTheDwordAfterTheFixedPart) {
  const HLINEAPP app = line_app();
  // Device 1, not 0, so that the id read back differs from the zeroed block.
  const HLINE line = open_line(app, 1);
  alignas(4) BYTE block[64] = {};
  auto* id = reinterpret_cast<LPVARSTRING>(block);
  id->dwTotalSize = sizeof(block);
  ASSERT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, id, "tapi/line"), 0);
  EXPECT_EQ(id->dwStringFormat, STRINGFORMAT_BINARY);
  // The offset counts from the start of the block, so the data directly follows the fixed part.
  EXPECT_EQ(id->dwStringOffset, sizeof(VARSTRING));
  EXPECT_EQ(id->dwStringSize, sizeof(DWORD));
  DWORD device;
  std::memcpy(&device, block + sizeof(VARSTRING), sizeof(device));
  EXPECT_EQ(device, 1u);
  EXPECT_EQ(lineGetID(line, 0, 0, LINECALLSELECT_LINE, id, "comm/datamodem"), LINEERR_INVALDEVICECLASS);
}

}  // namespace
}  // namespace qv::tapi::test

// Line objects: binding, addresses, the mapper, device identifiers, and every variable-size
// structure growing past its first size.
#include <cstring>

#include "telclass_fixture.h"

namespace qv::telclass::test {
namespace {

using TelclassLine = TelclassTest;

// Exercises line objects against the simulator's devices: how they are bound and opened, how their
// addresses get a name, and how answers of unknown length are fetched. Tests that add a device
// must call ReinitializeLine before the new index can be found, because the application object
// works from the devices it saw when it was initialized. Structures returned through an output
// pointer belong to the test, which frees them, while those from the getters are only read.
TEST_F(TelclassLine, BindsByIndexNameAndPermanentId) {
  CTapiLine line;
  EXPECT_EQ(line.GetPermanentLineId(), 0xFFFFFFFFu);
  EXPECT_EQ(line.GetNumAddresses(), 0u);
  EXPECT_STREQ(line.GetLineName(), "");
  EXPECT_FALSE(line.FindLineIndex(2));
  struct Case {
    const char* what;
    std::function<BOOL()> find;
    DWORD index;
    const char* name;
    DWORD addresses;
  } cases[] = {
      {"index", [&] { return line.FindLineIndex(1); }, 1, "Fax Line", 2},
      {"name", [&] { return line.FindLineName("Office Line"); }, 0, "Office Line", 1},
      {"permanent id", [&] { return line.FindLinePermanentId(101); }, 1, "Fax Line", 2},
  };
  // One object is bound again and again, and the expected index runs 1, 0, 1, so a find that left
  // the old binding in place would fail. The registry must give the same object back under its new
  // permanent id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.find());
    EXPECT_EQ(line.GetLineIndex(), c.index);
    EXPECT_STREQ(line.GetLineName(), c.name);
    EXPECT_EQ(line.GetNumAddresses(), c.addresses);
    EXPECT_EQ(app_->GetRegisteredLineObject(line.GetPermanentLineId()), &line);
  }
  EXPECT_FALSE(line.FindLineName("No Such Line"));
  EXPECT_EQ(line.GetLineIndex(), 1u) << "a failed find keeps the binding";
  CTapiLineAddress* second = line.GetLineAddress(1);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second->GetAddressName(), "555-0102");
  EXPECT_EQ(line.GetLineAddress("555-0102"), second);
  EXPECT_EQ(line.GetLineAddress(2), nullptr);
}

TEST_F(TelclassLine, AddressWithoutCapabilitiesIsNamedByItsId) {
  sim_->add_line(tapi::LineDevice{300, "Bare", "", {"", "", ""}});
  pump();
  ASSERT_EQ(app_->ReinitializeLine(), 0) << "LINE_CREATE asked for it";
  CTapiLine line;
  ASSERT_TRUE(line.FindLineIndex(2));
  EXPECT_STREQ(line.GetLineAddress(2)->GetAddressName(), "Address 2");
}

// An address object whose capabilities are made by hand.
class CraftedAddress : public CTapiLineAddress {
 public:
  // The id 2 passed here is where the fallback name "Address 2" in the cases comes from.
  CraftedAddress() : CTapiLineAddress(nullptr, 2) {}
  // Replaces the block with one that has 16 spare bytes behind the fixed part, so a text and its
  // terminator must fit in 16. dwUsedSize covers those bytes, which puts offset 0x10000 clearly
  // outside. A null text skips the copy, which that offset needs because the write would land
  // beyond the allocation.
  void set_text(DWORD size, DWORD offset, const char* text) {
    CTapiApp::FreeVarStruct(m_pAddressCaps);
    m_pAddressCaps = static_cast<LINEADDRESSCAPS*>(CTapiApp::AllocVarStruct(sizeof(LINEADDRESSCAPS) + 16));
    m_pAddressCaps->dwUsedSize = sizeof(LINEADDRESSCAPS) + 16;
    m_pAddressCaps->dwAddressSize = size;
    m_pAddressCaps->dwAddressOffset = offset;
    if (text != nullptr) std::memcpy(reinterpret_cast<char*>(m_pAddressCaps) + offset, text, std::strlen(text) + 1);
  }
};

// The size field decides, not the characters: size 1 with an empty text gives an empty name, while
// size 0 gives the fallback even though "Desk1" is in the block. Sizes count the terminator, so
// "Desk1" has size 6.
TEST_F(TelclassLine, AddressNameIsTheCapabilitiesTextWheneverItHasASize) {
  const DWORD at = sizeof(LINEADDRESSCAPS);
  const struct {
    const char* what;
    DWORD size, offset;
    const char* text;
    const char* name;
  } cases[] = {
      {"a text", 6, at, "Desk1", "Desk1"},
      {"an empty text of size 1", 1, at, "", ""},
      {"no text", 0, at, "Desk1", "Address 2"},
      {"a text outside the block", 6, 0x10000, nullptr, "Address 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CraftedAddress address;
    address.set_text(c.size, c.offset, c.text);
    EXPECT_STREQ(address.GetAddressName(), c.name);
  }
}

TEST_F(TelclassLine, SharedNameBindsTheLowerIndex) {
  sim_->add_line(tapi::LineDevice{300, "Office Line", "", {"555-0300"}});
  pump();
  // The flag was raised by the event for the added line, which the pump delivered; reinitializing
  // then brings in the second "Office Line" at index 2.
  ASSERT_TRUE(app_->DoesLineRequireReinit());
  ASSERT_EQ(app_->ReinitializeLine(), 0);
  CTapiLine line;
  ASSERT_TRUE(line.FindLineName("Office Line"));
  EXPECT_EQ(line.GetLineIndex(), 0u);
}

TEST_F(TelclassLine, MapperOpensAndBindsTheLineItChose) {
  CTapiLine line;
  LINECALLPARAMS params{};
  params.dwTotalSize = sizeof(params);
  params.dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  ASSERT_EQ(line.lineOpenMapper(LINECALLPRIVILEGE_NONE, 0, &params), 0);
  EXPECT_EQ(line.GetLineIndex(), 0u);
  EXPECT_NE(line.GetLineHandle(), 0u);
  VARSTRING* id = nullptr;
  ASSERT_EQ(line.lineGetID(0, 0, LINECALLSELECT_LINE, &id, "tapi/line"), 0);
  // Starts at 99 so that the 0 expected below must have come from the bytes behind the VARSTRING
  // header. They are copied out with memcpy rather than read through a cast pointer.
  DWORD device = 99;
  std::memcpy(&device, reinterpret_cast<BYTE*>(id) + sizeof(VARSTRING), sizeof(device));
  EXPECT_EQ(device, 0u);
  EXPECT_NE(CTapiApp::FreeVarStruct(id), 0);
  // The block has just been freed, so the pointer is cleared before it is passed in again; the
  // failed call must then leave it null.
  id = nullptr;
  EXPECT_EQ(line.lineGetID(0, 0, LINECALLSELECT_LINE, &id, "wave/out"), LINEERR_INVALDEVICECLASS);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(line.lineClose(), 0);
  EXPECT_EQ(line.GetLineHandle(), 0u);
  CTapiLine unbound;
  EXPECT_EQ(unbound.lineOpen(LINECALLPRIVILEGE_NONE, 0), LINEERR_INVALPOINTER) << "the mapper without parameters";
}

// Each structure's first size is too small for what the simulator answers, so each must grow.
TEST_F(TelclassLine, EveryVariableSizeStructureGrowsPastItsFirstSize) {
  // The long name, provider text and address push the line's structures past their first sizes.
  tapi::LineDevice big{400, std::string(300, 'L'), std::string(200, 'P'), {std::string(200, 'A')}};
  sim_->add_line(big);
  pump();
  ASSERT_EQ(app_->ReinitializeLine(), 0);
  ASSERT_EQ(app_->phoneInitialize(), 0);
  CTapiLine line;
  ASSERT_TRUE(line.FindLineIndex(2));
  // Without privileges the line is offered nothing: the two calls are new calls to it.
  ASSERT_EQ(line.lineOpen(LINECALLPRIVILEGE_NONE, 0), 0);
  sim_->offer_call(2, 0, std::string(150, '5'), std::string(150, 'N'));
  sim_->offer_call(2, 0, "555-0199", "");
  pump();
  CTapiPhone phone;
  ASSERT_TRUE(phone.FindPhoneIndex(0));
  ASSERT_EQ(phone.phoneOpen(PHONEPRIVILEGE_OWNER), 0);

  LINECALLLIST* list = nullptr;
  LINETRANSLATEOUTPUT* out = nullptr;
  VARSTRING* id = nullptr;
  // Starts from the head of the list at each use, and gives null while the line has no call
  // objects.
  auto first_call = [&] {
    POSITION pos = line.GetHeadCallPosition(TRUE);
    return pos != nullptr ? line.GetNextCall(pos, TRUE) : nullptr;
  };
  // The order of the cases matters. This line gets no offering events, so its call objects come
  // from lineGetNewCalls in the first case, and the LINECALLINFO case dereferences one of them.
  // The call list itself outgrows its first size by its entries: a 24-byte header and two 4-byte
  // handles make 32.
  struct Case {
    const char* name;
    DWORD first;
    std::function<const void*()> fetch;
  } cases[] = {
      {"LINECALLLIST", 24, [&]() -> const void* {
         EXPECT_EQ(line.lineGetNewCalls(&list), 0);
         return list;
       }},
      {"LINEDEVCAPS", 240, [&]() -> const void* { return line.GetDevCaps(); }},
      {"LINEADDRESSCAPS", 180, [&]() -> const void* { return line.GetLineAddress(0u)->GetAddressCaps(); }},
      {"LINECALLINFO", 296, [&]() -> const void* { return first_call()->GetCallInfo(); }},
      {"LINETRANSLATECAPS", 44, [&]() -> const void* { return app_->GetTranslateCaps(); }},
      {"LINETRANSLATEOUTPUT", 40, [&]() -> const void* {
         EXPECT_EQ(line.TranslateAddress(("+1 (425) " + std::string(60, '5')).c_str(), nullptr, 0, &out), 0);
         return out;
       }},
      {"VARSTRING", 24, [&]() -> const void* {
         EXPECT_EQ(line.lineGetID(0, 0, LINECALLSELECT_LINE, &id, "tapi/line"), 0);
         return id;
       }},
      {"PHONECAPS", 144, [&]() -> const void* { return phone.GetPhoneCaps(); }},
      {"PHONESTATUS", 100, [&]() -> const void* { return phone.GetPhoneStatus(); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These structures all begin with the DWORDs dwTotalSize, dwNeededSize and dwUsedSize, so one
    // check serves them as an array. A used size above the first size proves that a larger block
    // was allocated, and a needed size within it that nothing was cut off.
    const auto* block = static_cast<const DWORD*>(c.fetch());
    ASSERT_NE(block, nullptr);
    EXPECT_GT(block[2], c.first) << "its answer is larger than the first size";
    EXPECT_LE(block[1], block[2]) << "complete: dwNeededSize within dwUsedSize";
  }
  EXPECT_EQ(list->dwCallsNumEntries, 2u);
  EXPECT_EQ(line.GetNumCalls(TRUE), 2u);
  EXPECT_STREQ(line.GetLineName(), big.name.c_str());
  EXPECT_EQ(std::string(first_call()->GetCallerId()), std::string(150, '5'));
  // The translation output has its own release function; the call list and the identifier go back
  // through FreeVarStruct.
  CTapiLine::ReleaseTranslateAddressOutput(out);
  CTapiApp::FreeVarStruct(list);
  CTapiApp::FreeVarStruct(id);
  phone.phoneClose();
}

TEST_F(TelclassLine, StructuresBeyondTheHeapGiveNullOrNoMem) {
  // A name of 3 MB makes the capabilities too large to allocate. The device still has index 2, but
  // binding to it fails because the capabilities cannot be had, while index 0 stays usable.
  sim_->add_line(tapi::LineDevice{500, std::string(3 * 1024 * 1024, 'L'), "", {"1"}});
  ASSERT_EQ(app_->ReinitializeLine(), 0);
  EXPECT_EQ(app_->GetLineDevCaps(2), nullptr);
  CTapiLine line;
  EXPECT_FALSE(line.FindLineIndex(2));
  ASSERT_TRUE(line.FindLineIndex(0));
  // Starts as a non-null dummy address, so the null expected afterwards must have been written by
  // the failing call.
  LINETRANSLATEOUTPUT* out = reinterpret_cast<LINETRANSLATEOUTPUT*>(1);
  EXPECT_EQ(line.TranslateAddress("+1 (206) 555-1234 x", nullptr, 0, &out), LINEERR_INVALADDRESS);
  EXPECT_EQ(out, nullptr) << "never left pointing at anything on failure";
}

}  // namespace
}  // namespace qv::telclass::test

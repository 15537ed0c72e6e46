// lineTranslateAddress and the translation capabilities through the simulator's locations and
// calling card.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tapi_fixture.h"

namespace qv::tapi::test {
namespace {

// Checks address translation, the capability listing and the toll list against the simulator's two
// locations and one calling card. The fixture gets a line app before each test, and its translate
// helper unpacks the raw output block into a Result with its own strings, which the table tests
// compare. Current location and toll prefixes are simulator state: the translation table sets the
// location for each row, while the toll list table builds on what earlier rows left behind.
struct Result {
  LONG error = 0;
  std::string dialable, displayable;
  DWORD results = 0, dest = 0, current = 0;
};

class TapiTranslate : public TapiTest {
 protected:
  void SetUp() override { app_ = line_app(); }

  // The caller states the block size in dwTotalSize before the call, as TAPI's variable-size
  // structures require. After an error only r.error is meaningful: the output block is not read
  // and the other fields keep their defaults.
  Result translate(const char* address, DWORD card = 0, DWORD options = 0) {
    std::vector<BYTE> block(512);
    auto* out = reinterpret_cast<LPLINETRANSLATEOUTPUT>(block.data());
    out->dwTotalSize = static_cast<DWORD>(block.size());
    Result r;
    r.error = lineTranslateAddress(app_, 0, TAPI_CURRENT_VERSION, address, card, options, out);
    if (r.error != 0) return r;
    // Offsets count from the start of the block. A size of 0 gives an empty string without looking
    // at the offset; otherwise the text is read up to its NUL, not by its size.
    auto text = [&](DWORD size, DWORD offset) {
      return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(block.data() + offset));
    };
    r.dialable = text(out->dwDialableStringSize, out->dwDialableStringOffset);
    r.displayable = text(out->dwDisplayableStringSize, out->dwDisplayableStringOffset);
    r.results = out->dwTranslateResults;
    r.dest = out->dwDestCountry;
    r.current = out->dwCurrentCountry;
    return r;
  }

  HLINEAPP app_ = 0;
};

constexpr DWORD kCanon = LINETRANSLATERESULT_CANONICAL;
constexpr DWORD kLocal = LINETRANSLATERESULT_LOCAL;
constexpr DWORD kLong = LINETRANSLATERESULT_LONGDISTANCE;
constexpr DWORD kIntl = LINETRANSLATERESULT_INTERNATIONAL;

// From Home, 206 555-1234 is local and dials 5551234, 425 gains the leading 1 and area code, and
// 976 is in the toll list, so it dials 12069761234 as long distance although the area matches. A
// card wraps the number: access number, pauses, number, pauses, card number, with the card's name
// replacing its number in the displayable form. Office uses its card without CARDOVERRIDE for the
// international call but not for the local one, and puts "9," before both.
TEST_F(TapiTranslate, TranslatesFromTheCurrentLocation) {
  struct Case {
    DWORD location;
    const char* address;
    DWORD card;
    DWORD options;
    const char* dialable;
    const char* displayable;
    // Compared as a whole, so an extra bit fails too: the forced rows expect neither toll list
    // bit.
    DWORD results;
  } cases[] = {
      // Home: +1 (206), toll prefixes 976 and 900, no access codes.
      {1, "+1 (206) 555-1234", 0, 0, "5551234", "5551234", kCanon | kLocal | LINETRANSLATERESULT_NOTINTOLLLIST},
      {1, "+1 555-1234", 0, 0, "5551234", "5551234", kCanon | kLocal | LINETRANSLATERESULT_NOTINTOLLLIST},
      {1, "+1 (425) 555-1234", 0, 0, "14255551234", "14255551234", kCanon | kLong},
      {1, "+1 (206) 976-1234", 0, 0, "12069761234", "12069761234", kCanon | kLong | LINETRANSLATERESULT_INTOLLLIST},
      {1, "+44 (20) 7946 0000", 0, 0, "011442079460000", "011442079460000", kCanon | kIntl},
      {1, "+1 (425) 555-1234", 0, LINETRANSLATEOPTION_FORCELOCAL, "5551234", "5551234", kCanon | kLocal},
      {1, "+1 (206) 555-1234", 0, LINETRANSLATEOPTION_FORCELD, "12065551234", "12065551234", kCanon | kLong},
      {1, "+1 (206) 555-1234", 0, LINETRANSLATEOPTION_CANCELCALLWAITING, "*70,5551234", "*70,5551234",
       kCanon | kLocal | LINETRANSLATERESULT_NOTINTOLLLIST},
      {1, "+1 (425) 555-1234", 7, LINETRANSLATEOPTION_CARDOVERRIDE, "0800123456,,4255551234,,12345678",
       "0800123456,,4255551234,,[Travel Card]", kCanon | kLong},
      {1, "+1 (425) 555-1234", 0, LINETRANSLATEOPTION_CARDOVERRIDE, "14255551234", "14255551234", kCanon | kLong},
      // Dialable strings are answered unchanged; the empty text is empty.
      {1, "9,555-1234", 0, 0, "9,555-1234", "9,555-1234", 0},
      {1, "", 0, 0, "", "", 0},
      // Office: +44 (20), access code "9," and the calling card preferred.
      {2, "+44 (20) 555 1234", 0, 0, "9,5551234", "9,5551234", kCanon | kLocal},
      {2, "+1 (206) 555-1234", 0, 0, "9,0800123456,,0012065551234,,12345678",
       "9,0800123456,,0012065551234,,[Travel Card]", kCanon | kIntl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The location persists between calls, so a failure here has to stop the test; otherwise the
    // row would be translated from the previous row's location.
    ASSERT_EQ(lineSetCurrentLocation(app_, c.location), 0);
    const Result r = translate(c.address, c.card, c.options);
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(r.dialable, c.dialable);
    EXPECT_EQ(r.displayable, c.displayable);
    EXPECT_EQ(r.results, c.results);
    EXPECT_EQ(r.current, c.location == 1 ? 1u : 44u);
  }
}

// The first eight rows fail on the text itself: a missing number, a missing space after the area
// code, a letter, an unclosed parenthesis, a bad country code, or a plus inside a dialable string.
// The later ones pair a good address with a bad card or bad options, and the last passes no
// address.
TEST_F(TapiTranslate, RefusesWhatCannotBeDialled) {
  struct Case {
    const char* address;
    DWORD card;
    DWORD options;
    LONG error;
  } cases[] = {
      {"+", 0, 0, LINEERR_INVALADDRESS},
      {"+1", 0, 0, LINEERR_INVALADDRESS},
      {"+1 ", 0, 0, LINEERR_INVALADDRESS},
      {"+1 (206)555-1234", 0, 0, LINEERR_INVALADDRESS},
      {"+1 (2x6) 555-1234", 0, 0, LINEERR_INVALADDRESS},
      {"+1 (206 555-1234", 0, 0, LINEERR_INVALADDRESS},
      {"+0 555-1234", 0, 0, LINEERR_INVALADDRESS},
      {"+1234 555-1234", 0, 0, LINEERR_INVALADDRESS},
      {"555-CALL", 0, 0, LINEERR_INVALADDRESS},
      {"555+1234", 0, 0, LINEERR_INVALADDRESS},
      {"+1 (206) 555-1234", 99, LINETRANSLATEOPTION_CARDOVERRIDE, LINEERR_INVALCARD},
      {"+1 (206) 555-1234", 0, 0x10, LINEERR_INVALPARAM},
      {"+1 (206) 555-1234", 0, LINETRANSLATEOPTION_FORCELOCAL | LINETRANSLATEOPTION_FORCELD, LINEERR_INVALPARAM},
      {nullptr, 0, 0, LINEERR_INVALPOINTER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "NULL");
    EXPECT_EQ(translate(c.address, c.card, c.options).error, c.error);
  }
  // Comes after the loop because it empties the state the rows translate from. With no location
  // left, even a plain dialable string is refused.
  sim_->dialing().locations.clear();
  EXPECT_EQ(translate("555-1234").error, LINEERR_INIFILECORRUPT);
}

TEST_F(TapiTranslate, CapabilitiesListLocationsAndCardsButNeverACardNumber) {
  std::vector<BYTE> block(2048);
  auto* caps = reinterpret_cast<LPLINETRANSLATECAPS>(block.data());
  caps->dwTotalSize = static_cast<DWORD>(block.size());
  ASSERT_EQ(lineGetTranslateCaps(app_, TAPI_CURRENT_VERSION, caps), 0);
  EXPECT_EQ(caps->dwNumLocations, 2u);
  EXPECT_EQ(caps->dwCurrentLocationID, 1u);
  EXPECT_EQ(caps->dwNumCards, 1u);
  EXPECT_EQ(caps->dwCurrentPreferredCardID, 0u);
  auto* locations = reinterpret_cast<LPLINELOCATIONENTRY>(block.data() + caps->dwLocationListOffset);
  // Name and list offsets inside an entry count from the start of the whole block, not from the
  // entry.
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + locations[1].dwLocationNameOffset), "Office");
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + locations[0].dwTollPrefixListOffset), "976,900");
  EXPECT_EQ(locations[1].dwCountryID, 44u);
  auto* card = reinterpret_cast<LPLINECARDENTRY>(block.data() + caps->dwCardListOffset);
  // The length of the card number is reported, eight digits here, though the number itself must
  // not be.
  EXPECT_EQ(card->dwCardNumberDigits, 8u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data() + card->dwCardNameOffset), "Travel Card");
  // Takes the used part as raw bytes with an explicit length, so the search runs past embedded
  // NULs and covers every field and string.
  const std::string_view bytes(reinterpret_cast<const char*>(block.data()), caps->dwUsedSize);
  EXPECT_EQ(bytes.find("12345678"), std::string_view::npos);
}

// Rows are cumulative and their order matters. Adding 555 to "976,900" gives "976,900,555", a
// second number with that exchange adds no duplicate, and removing 976 leaves "900,555" for the
// refused rows.
TEST_F(TapiTranslate, TollListTakesTheExchangeOfLocalNumbers) {
  struct Case {
    const char* address;
    DWORD option;
    LONG error;
    const char* list;
  } cases[] = {
      {"+1 (206) 555-1234", LINETOLLLISTOPTION_ADD, 0, "976,900,555"},
      {"+1 (206) 555-9999", LINETOLLLISTOPTION_ADD, 0, "976,900,555"},
      {"+1 (206) 976-0000", LINETOLLLISTOPTION_REMOVE, 0, "900,555"},
      {"+1 (425) 555-1234", LINETOLLLISTOPTION_ADD, LINEERR_INVALADDRESS, "900,555"},
      {"+44 (20) 555-1234", LINETOLLLISTOPTION_ADD, LINEERR_INVALADDRESS, "900,555"},
      {"+1 (206) 55", LINETOLLLISTOPTION_ADD, LINEERR_INVALADDRESS, "900,555"},
      {"+1 (206) 555-1234", 3, LINEERR_INVALPARAM, "900,555"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(lineSetTollList(app_, 0, c.address, c.option), c.error);
    // Checked after errors as well: a refused call must leave the list as it was.
    EXPECT_EQ(sim_->dialing().locations[0].toll_prefixes, c.list);
  }
  // The exchange 555 was added by the first row, so the same number now translates as a toll call.
  EXPECT_EQ(translate("+1 (206) 555-1234").results & LINETRANSLATERESULT_INTOLLLIST, LINETRANSLATERESULT_INTOLLLIST);
}

// Taken as a prefix, the empty entry in "976,,900" would match every number. 555 must stay off the
// list, and 900 must still be found after the gap.
TEST_F(TapiTranslate, EmptyTollPrefixMatchesNothing) {
  sim_->dialing().locations[0].toll_prefixes = "976,,900";
  EXPECT_EQ(translate("+1 (206) 555-1234").results & LINETRANSLATERESULT_INTOLLLIST, 0u);
  EXPECT_NE(translate("+1 (206) 900-1234").results & LINETRANSLATERESULT_INTOLLLIST, 0u);
}

}  // namespace
}  // namespace qv::tapi::test

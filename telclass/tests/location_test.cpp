// Location and calling-card views, toll prefixes, and translation with a card.
#include <cstring>
#include <string>

#include "telclass_fixture.h"
#include "user/automation.h"
#include "user/msgbox.h"

namespace qv::telclass::test {
namespace {

using TelclassLocation = TelclassTest;

// Checks the location and calling-card views, which select one entry in the translation data
// cached by the application object and read their values from it. A test that edits the
// simulator's dialing data must then call SetCurrentLocationId, which drops the cache, or the
// views would go on showing the old values. The later tests join the views to a line, through
// translation with a card, the toll list and the dialing dialog.
TEST_F(TelclassLocation, ViewsSelectEntriesAndGiveDefaultsWithoutOne) {
  CTapiLocation location;
  EXPECT_EQ(location.GetCountryCode(), 0u);
  EXPECT_EQ(location.GetCountryId(), 1u);
  EXPECT_EQ(location.GetPermanentLocationId(), 0xFFFFFFFFu);
  EXPECT_EQ(location.GetPreferredCardId(), 0xFFFFFFFFu);
  EXPECT_STREQ(location.GetLocationName(), "");
  EXPECT_FALSE(location.FindLocationIndex(2));
  ASSERT_TRUE(location.FindLocationCurrent());
  EXPECT_STREQ(location.GetLocationName(), "Home");
  EXPECT_STREQ(location.GetCityCode(), "206");
  EXPECT_EQ(location.GetCountryCode(), 1u);
  ASSERT_TRUE(location.FindLocationName("Office"));
  EXPECT_EQ(location.GetCountryCode(), 44u);
  EXPECT_STREQ(location.GetLongDistanceAccessCode(), "9,");
  EXPECT_EQ(location.GetPreferredCardId(), 7u);
  EXPECT_FALSE(location.FindLocationName("Mars"));
  EXPECT_EQ(location.GetPermanentLocationId(), 2u) << "a failed find keeps the selection";

  CTapiCallingCard card;
  EXPECT_EQ(card.GetPermanentCardId(), 0xFFFFFFFFu);
  // The preferred card follows the current location, which is still Home. The view above has
  // selected Office, which prefers card 7, but that does not count here.
  EXPECT_FALSE(card.FindCallingCardPreferred()) << "Home prefers no card";
  ASSERT_TRUE(card.FindCallingCardName("Travel Card"));
  EXPECT_EQ(card.GetCardNumberDigits(), 8u);
  EXPECT_STREQ(card.GetLongDistanceRule(), "0800123456,,FG,,H");
  EXPECT_STREQ(card.GetSameAreaRule(), "");
}

// A provider's list of entries must start on a DWORD boundary: an entry at any other offset is
// refused, never read through a misaligned pointer.
TEST_F(TelclassLocation, EntriesOffTheirDwordBoundaryAreRefused) {
  const LINETRANSLATECAPS* fetched = app_->GetTranslateCaps();
  ASSERT_NE(fetched, nullptr);
  const DWORD used = fetched->dwUsedSize, lists = fetched->dwLocationListSize;
  for (DWORD shift : {1u, 2u, 4u}) {
    SCOPED_TRACE(shift);
    // Rounds the used size up to a multiple of 4 and then adds the shift. With 101 bytes used the
    // list would start at 105, 106 or 108; the shift of 4 is the aligned control case that must be
    // accepted.
    const DWORD at = (used + 3) / 4 * 4 + shift;
    auto* caps = static_cast<LINETRANSLATECAPS*>(CTapiApp::AllocVarStruct(at + lists));
    ASSERT_NE(caps, nullptr);
    // Kept aside because the copy below overwrites the header, including the total size of the new
    // and larger block.
    const DWORD total = caps->dwTotalSize;
    std::memcpy(caps, fetched, used);
    std::memcpy(reinterpret_cast<BYTE*>(caps) + at, reinterpret_cast<const BYTE*>(fetched) + fetched->dwLocationListOffset,
                lists);
    caps->dwTotalSize = total;
    // The used size has to take in the moved list. Otherwise the list would lie outside the block,
    // and a refusal would say nothing about alignment.
    caps->dwUsedSize = caps->dwNeededSize = at + lists;
    caps->dwLocationListOffset = at;
    app_->use_translate_caps(caps);
    // The pointer led into the cache that was just replaced, so it is cleared here and set again
    // from a fresh fetch at the end of the pass.
    fetched = nullptr;
    CTapiLocation location;
    EXPECT_EQ(location.FindLocationIndex(0), shift == 4 ? TRUE : FALSE);
    EXPECT_EQ(location.FindLocationName("Home"), shift == 4 ? TRUE : FALSE);
    app_->use_translate_caps(nullptr);
    fetched = app_->GetTranslateCaps();
    ASSERT_NE(fetched, nullptr);
  }
}

TEST_F(TelclassLocation, ViewsFindTheirEntryAgainAfterTheCacheIsDropped) {
  CTapiLocation location;
  ASSERT_TRUE(location.FindLocationPermanentId(2));
  CTapiCallingCard card;
  ASSERT_TRUE(card.FindCallingCardIndex(0));
  ASSERT_EQ(app_->SetCurrentLocationId(2), 0);  // drops the cache the views pointed into
  EXPECT_STREQ(location.GetLocationName(), "Office");
  EXPECT_EQ(card.GetPermanentCardId(), 7u);
  // Removes Office, the last location, and makes Home current so that the simulator does not point
  // at a missing entry. The view still remembers id 2, finds nothing for it and returns to the
  // default country code 0 instead of 44.
  sim_->dialing().locations.pop_back();
  sim_->dialing().current_location = 1;
  ASSERT_EQ(app_->SetCurrentLocationId(1), 0);
  EXPECT_EQ(location.GetLocationEntry(), nullptr) << "the location is gone";
  EXPECT_EQ(location.GetCountryCode(), 0u);
}

TEST_F(TelclassLocation, TollPrefixesAreCountedCopiedAndMatched) {
  CTapiLocation location;
  struct ListCase {
    const char* list;
    DWORD count;
  } lists[] = {{"", 0}, {"976", 1}, {"976,900", 2}, {"976,,900", 3}, {"976,", 2}};
  for (const ListCase& c : lists) {
    SCOPED_TRACE(c.list);
    sim_->dialing().locations[0].toll_prefixes = c.list;
    ASSERT_EQ(app_->SetCurrentLocationId(1), 0);
    ASSERT_TRUE(location.FindLocationCurrent());
    EXPECT_EQ(location.GetNumTollPrefixes(), c.count);
  }
  // Prefix index, buffer size, the text copied (nullptr: FALSE).
  struct PrefixCase {
    const char* list;
    DWORD index;
    int size;
    const char* copied;
  } prefixes[] = {
      {"976,90000", 1, 64, "90000"}, {"976,90000", 2, 64, nullptr}, {"976,90000", 1, 3, "90"},
      {"976,,900", 1, 64, ""},       {"976,,900", 2, 64, "900"},    {"976,", 0, 64, "976"},
      {"976,", 1, 64, nullptr},      {",", 0, 64, ""},              {",", 1, 64, nullptr},
      {"", 0, 64, nullptr},
  };
  for (const PrefixCase& c : prefixes) {
    SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.index) + " in " + std::to_string(c.size));
    sim_->dialing().locations[0].toll_prefixes = c.list;
    ASSERT_EQ(app_->SetCurrentLocationId(1), 0);
    ASSERT_TRUE(location.FindLocationCurrent());
    char buffer[64];
    // The marker shows whether a refused call wrote to the buffer.
    std::strcpy(buffer, "keep");
    EXPECT_EQ(location.GetTollPrefix(c.index, buffer, c.size), c.copied != nullptr ? TRUE : FALSE);
    EXPECT_STREQ(buffer, c.copied != nullptr ? c.copied : "keep");
  }
  char buffer[64];
  std::strcpy(buffer, "keep");
  EXPECT_FALSE(location.GetTollPrefix(0, buffer, 0));
  EXPECT_STREQ(buffer, "keep") << "size below 1 leaves the buffer untouched";

  sim_->dialing().locations[0].toll_prefixes = "976,,900";
  ASSERT_EQ(app_->SetCurrentLocationId(1), 0);
  struct NumberCase {
    const char* number;
    BOOL toll;
  } numbers[] = {
      {"+1 (206) 976-1234", TRUE}, {"+1 (206) 555-1234", FALSE}, {"+1 900-1234", TRUE},
      {"1 (206) 976-1234", FALSE}, {"+1(206)976-1234", FALSE},   {"+1 (206)976-1234", FALSE},
      {"+1 (206 976-1234", FALSE}, {"+1 ", FALSE},
  };
  for (const NumberCase& c : numbers) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(location.DoesContainTollPrefix(c.number), c.toll);
  }
}

TEST_F(TelclassLocation, TranslateWithACardAndTheTollList) {
  CTapiLine line;
  ASSERT_TRUE(line.FindLineIndex(0));
  CTapiCallingCard card;
  ASSERT_TRUE(card.FindCallingCardPermanentId(7));
  LINETRANSLATEOUTPUT* out = nullptr;
  ASSERT_EQ(line.TranslateAddress("+1 (425) 555-0123", &card, 0, &out), 0);
  // The size just tells whether the text is present; its end is found by the terminator.
  auto text = [&](DWORD size, DWORD offset) { return std::string(size ? reinterpret_cast<char*>(out) + offset : ""); };
  // This is the card's long-distance rule "0800123456,,FG,,H" filled in: F becomes 425, G becomes
  // 5550123, and the displayable text shows the card's name in place of H.
  EXPECT_EQ(text(out->dwDisplayableStringSize, out->dwDisplayableStringOffset), "0800123456,,4255550123,,[Travel Card]");
  CTapiLine::ReleaseTranslateAddressOutput(out);
  CTapiCallingCard nothing;
  EXPECT_EQ(line.TranslateAddress("+1 (425) 555-0123", &nothing, 0, &out), LINEERR_INVALCARD)
      << "card 0xFFFFFFFF with the card override";
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(line.lineSetTollList("+1 (206) 555-0123", LINETOLLLISTOPTION_ADD), 0);
  // The pump delivers the change that follows the added prefix, so the view reads the new list,
  // where 555 from the number now follows 976 and 900.
  pump();
  CTapiLocation location;
  ASSERT_TRUE(location.FindLocationCurrent());
  EXPECT_STREQ(location.GetTollPrefixList(), "976,900,555");
  EXPECT_TRUE(location.DoesContainTollPrefix("+1 (206) 555-0123"));
}

TEST_F(TelclassLocation, DialingPropertiesChangeTheLocationThroughAutomation) {
  CTapiLine line;
  ASSERT_TRUE(line.FindLineIndex(0));
  EXPECT_EQ(line.TranslateDialog(nullptr, "+1 (206) 555-0123"), 0) << "unanswered: cancelled";
  pump();
  EXPECT_EQ(app_->GetCurrentLocationId(), 1u);
  qv::user::automation::Script script;
  // The answer must be registered before TranslateDialog is called, since the dialog is opened and
  // closed within that call. Both calls return 0, so the current location is what tells a
  // cancelled dialog from an accepted one.
  script.on_dialog("Dialing Properties", [](qv::user::automation::Dialog& d) {
    d.select(tapi::kLocationListId, "Office");
    d.click(IDOK);
  });
  EXPECT_EQ(line.TranslateDialog(nullptr, "+1 (206) 555-0123"), 0);
  pump();  // the translate change drops the cache
  EXPECT_EQ(app_->GetCurrentLocationId(), 2u);
}

}  // namespace
}  // namespace qv::telclass::test

// Fuzzes what the core reads from outside text: addresses given to lineTranslateAddress and
// lineSetTollList (any bytes, options from the first byte) and the card-number file. Nothing may
// fault; a successful translation yields only characters that can be dialled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core.h"

namespace {

qv::tapi::DialingSettings settings() {
  qv::tapi::DialingSettings s;
  qv::tapi::Location home;
  home.permanent_id = 1;
  home.country_code = 1;
  home.city_code = "206";
  home.toll_prefixes = "976,,900";
  home.cancel_call_waiting = "*70,";
  home.long_distance_access = "9,";
  home.preferred_card = 7;
  qv::tapi::CallingCard card;
  card.permanent_id = 7;
  card.name = "Card";
  card.number = qv::tapi::SecretText("1234");
  card.long_distance_rule = "0800,,FG,,H";
  s.locations = {home};
  s.cards = {card};
  s.current_location = 1;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const DWORD options = data[0] & 0x1F;
  const std::string_view address(reinterpret_cast<const char*>(data + 1), size - 1);
  qv::tapi::DialingSettings s = settings();
  qv::tapi::Translation t;
  if (qv::tapi::translate(s, address, 7, options, t) == 0 && !qv::tapi::is_dialable_text(t.dialable.reveal())) {
    std::abort();
  }
  qv::tapi::edit_toll_list(s, address, 1 + (data[0] & 1));
  qv::tapi::parse_card_numbers(address);
  return 0;
}

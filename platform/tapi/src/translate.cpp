// Address translation for dialing from the current location, and toll-list edits. The rules are
// those documented with lineTranslateAddress in tapi/tapi.h.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core.h"

namespace qv::tapi {
namespace {

// Turns an address into the string to dial and the string to show, and edits the toll list of the
// current location. translate and edit_toll_list both find the location first, then have
// parse_canonical split a "+country (area) subscriber" address. translate classes the call as
// local, long distance or international, picks a dial rule for that class and expands the rule's
// letters; text without a leading '+' skips these steps and is dialed as given. The toll list is
// one comma-separated string in the location, which translate reads and edit_toll_list rewrites.
struct Canonical {
  DWORD country = 0;
  std::string country_digits;
  std::string area;
  std::string subscriber;  // digits, '*' and '#' only
};

// Compares plain ranges, so the answer does not depend on the C locale or on the sign of char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' '; }
bool is_separator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/'; }

// Refuses the whole address rather than returning a part of it. Without parentheses the area stays
// empty and its digits join the subscriber: "+1 206 555-1234" gives subscriber 2065551234, which
// translate treats as a number of the location's own area.
std::optional<Canonical> parse_canonical(std::string_view s) {
  if (s.empty() || s[0] != '+') return std::nullopt;
  size_t i = 1;
  Canonical c;
  while (i < s.size() && is_digit(s[i]) && c.country_digits.size() <= 3) c.country_digits += s[i++];
  // The loop above can take a fourth digit, so that a longer run is refused here instead of being
  // split: "+12065551234" stops at 1206 and fails. Three digits at most also keep stoul in range.
  if (c.country_digits.empty() || c.country_digits.size() > 3) return std::nullopt;
  c.country = static_cast<DWORD>(std::stoul(c.country_digits));
  if (c.country == 0) return std::nullopt;
  if (i >= s.size() || !is_blank(s[i])) return std::nullopt;
  while (i < s.size() && is_blank(s[i])) ++i;
  if (i < s.size() && s[i] == '(') {
    ++i;
    while (i < s.size() && is_digit(s[i])) c.area += s[i++];
    if (c.area.empty() || i >= s.size() || s[i] != ')') return std::nullopt;
    ++i;
    // A blank must follow the ')', so "+1 (206)555-1234" is refused.
    if (i >= s.size() || !is_blank(s[i])) return std::nullopt;
    while (i < s.size() && is_blank(s[i])) ++i;
  }
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (is_digit(ch) || ch == '*' || ch == '#') {
      c.subscriber += ch;
    } else if (!is_separator(ch)) {
      return std::nullopt;
    }
  }
  // Separators alone, as in "+1 (206) --", leave nothing to dial.
  if (c.subscriber.empty()) return std::nullopt;
  return c;
}

// In a rule E stands for the country digits, F for the area and G for the subscriber; other
// characters of these rules are dialed as they are. For country 1, "1FG" with 206 and 5551234
// gives 12065551234.
struct Rules {
  const char* same_area;
  const char* long_distance;
  const char* international;
};

// The dial rules of the location's country. Countries not listed use the common form with a
// trunk prefix 0 and the international prefix 00.
Rules country_rules(DWORD country) {
  switch (country) {
    case 1: return {"G", "1FG", "011EFG"};
    case 61: return {"G", "0FG", "0011EFG"};
    case 81: return {"G", "0FG", "010EFG"};
    default: return {"G", "0FG", "00EFG"};
  }
}

// Empty fields are kept and left to the callers: "976,,900" gives three views and an empty list
// gives one empty view. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> toll_prefixes(std::string_view list) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    out.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

// Compares the start of the subscriber, so "976" matches 9761234; a subscriber shorter than the
// prefix does not match.
bool in_toll_list(std::string_view list, std::string_view subscriber) {
  if (list.empty()) return false;
  for (std::string_view prefix : toll_prefixes(list)) {
    // An empty prefix (as in "976,,900") matches no number.
    if (!prefix.empty() && subscriber.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// An unknown current_location falls back to the first location; null comes back only when there
// are no locations.
Location* current_location_mutable(DialingSettings& settings) {
  for (Location& l : settings.locations) {
    if (l.permanent_id == settings.current_location) return &l;
  }
  return settings.locations.empty() ? nullptr : &settings.locations.front();
}

}  // namespace

bool is_dialable_text(std::string_view text) {
  static const char kAllowed[] = "0123456789ABCDabcd*#!,;@$?WwPpTt -./()";
  for (char c : text) {
    // strchr also finds the terminating NUL of kAllowed, so a NUL in the text has to be refused
    // separately.
    if (c == 0 || std::strchr(kAllowed, c) == nullptr) return false;
  }
  return true;
}

const Location* current_location(const DialingSettings& settings) {
  // The cast only shares the lookup: nothing is written through it, and the result is const again.
  return current_location_mutable(const_cast<DialingSettings&>(settings));
}

LONG translate(const DialingSettings& settings, std::string_view address, DWORD card_id, DWORD options,
               Translation& out) {
  constexpr DWORD kOptions = LINETRANSLATEOPTION_CARDOVERRIDE | LINETRANSLATEOPTION_CANCELCALLWAITING |
                             LINETRANSLATEOPTION_FORCELOCAL | LINETRANSLATEOPTION_FORCELD;
  if (options & ~kOptions) return LINEERR_INVALPARAM;
  if ((options & LINETRANSLATEOPTION_FORCELOCAL) && (options & LINETRANSLATEOPTION_FORCELD)) return LINEERR_INVALPARAM;
  const Location* loc = current_location(settings);
  if (loc == nullptr) return LINEERR_INIFILECORRUPT;
  const CallingCard* card = nullptr;
  // With the override option card_id replaces the location's card, and 0 then means dialing
  // without a card.
  const DWORD wanted_card = (options & LINETRANSLATEOPTION_CARDOVERRIDE) ? card_id : loc->preferred_card;
  if (wanted_card != 0) {
    for (const CallingCard& c : settings.cards) {
      if (c.permanent_id == wanted_card) card = &c;
    }
    // Only a card the caller asked for must exist. A preferred card that is no longer in the list
    // leaves card null, and the country's rules apply.
    if (card == nullptr && (options & LINETRANSLATEOPTION_CARDOVERRIDE)) return LINEERR_INVALCARD;
  }
  // The errors above leave out untouched; a bad address below leaves it reset, with just
  // current_country set.
  out = Translation{};
  out.current_country = loc->country_code;
  if (address.empty()) return 0;
  if (address[0] != '+') {
    if (!is_dialable_text(address)) return LINEERR_INVALADDRESS;
    out.dialable = SecretText(address);
    out.displayable = std::string(address);
    return 0;
  }
  const std::optional<Canonical> number = parse_canonical(address);
  if (!number) return LINEERR_INVALADDRESS;

  DWORD kind = LINETRANSLATERESULT_LOCAL;
  DWORD toll = 0;
  // The country is compared first, so neither force option turns an international call into
  // another kind. The force options in turn come before the area and toll list tests, and leave
  // toll at 0.
  if (number->country != loc->country_code) {
    kind = LINETRANSLATERESULT_INTERNATIONAL;
  } else if (options & LINETRANSLATEOPTION_FORCELOCAL) {
    kind = LINETRANSLATERESULT_LOCAL;
  } else if (options & LINETRANSLATEOPTION_FORCELD) {
    kind = LINETRANSLATERESULT_LONGDISTANCE;
  } else if (!number->area.empty() && number->area != loc->city_code) {
    kind = LINETRANSLATERESULT_LONGDISTANCE;
  } else if (in_toll_list(loc->toll_prefixes, number->subscriber)) {
    kind = LINETRANSLATERESULT_LONGDISTANCE;
    toll = LINETRANSLATERESULT_INTOLLLIST;
  } else if (!loc->toll_prefixes.empty()) {
    toll = LINETRANSLATERESULT_NOTINTOLLLIST;
  }

  const Rules country = country_rules(loc->country_code);
  std::string_view rule = kind == LINETRANSLATERESULT_INTERNATIONAL ? country.international
                          : kind == LINETRANSLATERESULT_LONGDISTANCE ? country.long_distance
                                                                     : country.same_area;
  if (card != nullptr) {
    const std::string& card_rule = kind == LINETRANSLATERESULT_INTERNATIONAL ? card->international_rule
                                   : kind == LINETRANSLATERESULT_LONGDISTANCE ? card->long_distance_rule
                                                                              : card->same_area_rule;
    // A card with an empty rule for this kind of call keeps the country's rule.
    if (!card_rule.empty()) rule = card_rule;
  }
  const std::string& area = number->area.empty() ? loc->city_code : number->area;

  std::string prefix;
  if ((options & LINETRANSLATEOPTION_CANCELCALLWAITING) && !loc->cancel_call_waiting.empty()) {
    prefix = loc->cancel_call_waiting;
  }
  prefix += kind == LINETRANSLATERESULT_LOCAL ? loc->local_access : loc->long_distance_access;

  // The dialable string holds the card number; it is built in a buffer that is wiped.
  // Reserved once, so that no reallocation leaves a copy of the card number behind.
  size_t widest = std::max({number->country_digits.size(), area.size(), number->subscriber.size(),
                            card != nullptr ? card->number.size() : size_t{0}}) + 1;
  std::string dialable;
  // Each rule character adds at most widest - 1 characters, or one if it is literal, so the
  // product is an upper bound. For "0800123456,,FG,,H" (17 characters) and a longest part of 8
  // digits, widest is 9 and the rule needs at most 153.
  dialable.reserve(prefix.size() + rule.size() * widest);
  dialable = prefix;
  std::string displayable = prefix;
  for (char ch : rule) {
    switch (ch) {
      case 'E': case 'e':
        dialable += number->country_digits;
        displayable += number->country_digits;
        break;
      case 'F': case 'f':
        dialable += area;
        displayable += area;
        break;
      case 'G': case 'g':
        dialable += number->subscriber;
        displayable += number->subscriber;
        break;
      case 'H': case 'h':
        if (card != nullptr) dialable += card->number.reveal();
        // The text for display shows the card's name in brackets where the dialable string has its
        // number.
        displayable += "[" + (card != nullptr ? card->name : std::string()) + "]";
        break;
      default:
        dialable += ch;
        displayable += ch;
        break;
    }
  }
  DWORD dial_flags = 0;
  for (char ch : rule) {
    if (ch == '$') dial_flags |= LINETRANSLATERESULT_DIALBILLING;
    if (ch == '@') dial_flags |= LINETRANSLATERESULT_DIALQUIET;
    if (ch == 'W' || ch == 'w') dial_flags |= LINETRANSLATERESULT_DIALDIALTONE;
    if (ch == '?') dial_flags |= LINETRANSLATERESULT_DIALPROMPT;
  }
  out.dialable = SecretText(dialable);
  // Wiped after out.dialable has been made from it, and before the string's memory is released.
  wipe_bytes(dialable.data(), dialable.size());
  out.displayable = std::move(displayable);
  out.dest_country = number->country;
  out.results = LINETRANSLATERESULT_CANONICAL | kind | toll | dial_flags;
  return 0;
}

// Works on the first three digits of the subscriber: "+1 (206) 555-1234" adds or removes "555".
// The address must lie in the location's country, and in its area if it names one.
LONG edit_toll_list(DialingSettings& settings, std::string_view address, DWORD option) {
  if (option != LINETOLLLISTOPTION_ADD && option != LINETOLLLISTOPTION_REMOVE) return LINEERR_INVALPARAM;
  Location* loc = current_location_mutable(settings);
  if (loc == nullptr) return LINEERR_INIFILECORRUPT;
  const std::optional<Canonical> number = parse_canonical(address);
  if (!number || number->country != loc->country_code) return LINEERR_INVALADDRESS;
  if (!number->area.empty() && number->area != loc->city_code) return LINEERR_INVALADDRESS;
  if (number->subscriber.size() < 3) return LINEERR_INVALADDRESS;
  const std::string prefix = number->subscriber.substr(0, 3);
  // The subscriber may hold '*' and '#', which are not allowed in a toll prefix.
  if (prefix.find_first_not_of("0123456789") != std::string::npos) return LINEERR_INVALADDRESS;
  std::vector<std::string> kept;
  bool present = false;
  for (std::string_view p : toll_prefixes(loc->toll_prefixes)) {
    // Each edit also tidies the list: adding 555 to "976,,900" gives "976,900,555".
    if (p.empty()) continue;
    if (p == prefix) {
      present = true;
      // Goes on through the list, so a prefix that is there twice is removed twice.
      if (option == LINETOLLLISTOPTION_REMOVE) continue;
    }
    // Copied into a string, because p only points into the list that is replaced below.
    kept.emplace_back(p);
  }
  if (option == LINETOLLLISTOPTION_ADD && !present) kept.push_back(prefix);
  std::string list;
  for (const std::string& p : kept) list += (list.empty() ? "" : ",") + p;
  loc->toll_prefixes = list;
  return 0;
}

}  // namespace qv::tapi

// The simulator's settings in the platform root: tapi/simulator.ini, and the calling-card numbers
// in tapi/cardnumbers.ini, which only its owner may read.
#include <cerrno>
#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/errors.h"
#include "kernel/platform_root.h"
#include "kernel/whole_file.h"
#include "profile/ini_file.h"
#include "text/codepage.h"
#include "core.h"
#include "tapi/simulator.h"

namespace qv::tapi {
namespace {

namespace fs = std::filesystem;

fs::path settings_dir() { return kernel::platform_root() / "tapi"; }
fs::path devices_file() { return settings_dir() / "simulator.ini"; }
fs::path numbers_file() { return settings_dir() / "cardnumbers.ini"; }

std::optional<DWORD> parse_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  DWORD value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

class Section {
 public:
  Section(const profile::IniDocument& doc, std::string name) : doc_(doc), name_(std::move(name)) {}
  bool exists() const { return doc_.has_section(name_); }
  std::string text(std::string_view key) const { return doc_.value(name_, key).value_or(""); }
  DWORD number(std::string_view key, DWORD fallback) const {
    const std::optional<std::string> v = doc_.value(name_, key);
    if (!v) return fallback;
    return parse_number(*v).value_or(fallback);
  }

 private:
  const profile::IniDocument& doc_;
  std::string name_;
};

bool numbers_file_private(const struct stat& st) { return (st.st_mode & 077) == 0 && st.st_uid == ::geteuid(); }

// tapi/cardnumbers.ini is written whole as tapi/simulator.ini is, between its own head and end
// marks; its lines are "[Numbers]" once and "<card permanent id>=<number>", each card once.
constexpr std::string_view kNumbersHead = "; card numbers written whole: its last line is \"; end of numbers\"";
constexpr std::string_view kNumbersEnd = "; end of numbers";

// Writes the numbers of config's cards; with only, of those whose ids it holds.
bool write_numbers(const SimulatorConfig& config, const std::vector<DWORD>* only = nullptr) {
  const fs::path path = numbers_file();
  // The file exists with mode 0600 before anything is written, and the atomic replace keeps it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    SetLastError(kernel::error_from_errno(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  size_t size = kNumbersHead.size() + kNumbersEnd.size() + 16;
  for (const CallingCard& c : config.dialing.cards) size += c.number.size() + 16;
  std::string text;
  text.reserve(size);  // no reallocation leaves a copy of a number behind
  text += kNumbersHead;
  text += "\r\n[Numbers]\r\n";
  for (const CallingCard& c : config.dialing.cards) {
    if (c.number.empty()) continue;
    if (only && std::find(only->begin(), only->end(), c.permanent_id) == only->end()) continue;
    text += std::to_string(c.permanent_id);
    text += '=';
    text += c.number.reveal();
    text += "\r\n";
  }
  text += kNumbersEnd;
  text += "\r\n";
  const bool ok = kernel::replace_file_atomically(path, text);
  wipe_bytes(text.data(), text.size());
  return ok;
}

}  // namespace

// tapi/simulator.ini is written whole as the hives are: its first line is the head mark, then the
// sections, then the end mark as its last line, so a file cut at a line end still tells:
//
//   ; simulator settings written whole: its last line is "; end of settings"
//   [Line0]
//   Name=Simulator Line 1
//   ...
//   ; end of settings
//
// A file is whole when every line is blank, a comment, a section the writer writes ([LineN],
// [PhoneN], [LocationN], [CardN], [Dialing], each once, numbered from 0 without a gap) or one of
// that section's keys (each once; a number key holds a number), and when it opens with the head
// mark and ends with the end mark. A file without the head mark was written by the earlier writer,
// which wrote neither mark and no comment: it is whole when it opens with a section and its lines
// are whole, as a cut at a line end cannot be told there. A comment on its first line, where the
// head mark belongs, is damage (a head mark changed or cut).
namespace {

constexpr std::string_view kHeadMark = "; simulator settings written whole: its last line is \"; end of settings\"";
constexpr std::string_view kEndMark = "; end of settings";

struct SectionKind {
  std::string_view prefix;  // "Line" for [Line0], [Line1]...; the whole name when not numbered
  bool numbered;
  std::vector<std::string_view> texts, numbers;
  std::string_view numbered_key;  // "Address" for Address0, Address1...
};

const std::vector<SectionKind>& section_kinds() {
  static const std::vector<SectionKind> kinds = {
      {"Line", true, {"Name", "ProviderInfo"}, {"PermanentId", "MediaModes", "BearerModes", "MaxActiveCalls"}, "Address"},
      {"Phone", true, {"Name", "ProviderInfo"}, {"PermanentId", "HookSwitchDevs"}, ""},
      {"Location",
       true,
       {"Name", "CityCode", "LocalAccess", "LongDistanceAccess", "TollPrefixes", "CancelCallWaiting"},
       {"PermanentId", "CountryCode", "CountryId", "PreferredCard", "Options"},
       ""},
      {"Card", true, {"Name", "SameAreaRule", "LongDistanceRule", "InternationalRule"}, {"PermanentId", "Options"}, ""},
      {"Dialing", false, {}, {"CurrentLocation"}, ""},
  };
  return kinds;
}

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool nocase(std::string_view a, std::string_view b) { return text::equals_nocase(a, b); }

// The number after prefix in name ("Line12" -> 12); nullopt when name is not prefix + digits.
std::optional<DWORD> numbered(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !nocase(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  const std::string_view digits = name.substr(prefix.size());
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  DWORD n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end));
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return lines;
}

std::string at(size_t i, const std::string& what) { return "line " + std::to_string(i + 1) + ": " + what; }

std::string settings_damage(std::string_view bytes) {
  const std::vector<std::string_view> lines = split_lines(bytes);
  size_t first = 0;
  while (first < lines.size() && trim_blanks(lines[first]).empty()) ++first;
  if (first == lines.size()) return "holds no settings, only blank lines";
  const bool marked = trim_blanks(lines[first]) == kHeadMark;
  if (!marked && trim_blanks(lines[first]).front() != '[')
    return at(first, "the head mark \"" + std::string(kHeadMark) + "\" is not there: the file's head is damaged");
  std::map<std::string, DWORD> next_of;  // section prefix -> the number its next section takes
  std::vector<std::string> seen_keys;
  DWORD next_numbered_key = 0;  // the number the section's next Address key takes
  const SectionKind* kind = nullptr;
  std::optional<size_t> ended;
  for (size_t i = marked ? first + 1 : first; i < lines.size(); ++i) {
    const std::string_view t = trim_blanks(lines[i]);
    if (t.find('\0') != std::string_view::npos) return at(i, "holds a NUL byte");
    if (ended) {
      if (!t.empty()) return at(i, "text after the end mark \"" + std::string(kEndMark) + "\"");
      continue;
    }
    if (t.empty()) continue;
    if (t.front() == ';') {
      if (marked && t == kEndMark) ended = i;
      else if (t == kHeadMark) return at(i, "a second head mark: part of the file is there twice");
      continue;
    }
    if (t.front() == '[') {
      const size_t close = t.find(']');
      if (close == std::string_view::npos || close + 1 != t.size()) return at(i, "a section header without its ']'");
      const std::string_view name = trim_blanks(t.substr(1, close - 1));
      kind = nullptr;
      for (const SectionKind& k : section_kinds()) {
        if (k.numbered ? !numbered(name, k.prefix) : !nocase(name, k.prefix)) continue;
        kind = &k;
        const DWORD n = k.numbered ? *numbered(name, k.prefix) : 0;
        DWORD& next = next_of[std::string(k.prefix)];
        if (n < next) return at(i, "[" + std::string(name) + "] is there twice");
        if (n > next) return at(i, "[" + std::string(name) + "] follows no [" + std::string(k.prefix) + std::to_string(next) + "]");
        ++next;
      }
      if (!kind) return at(i, "[" + std::string(name) + "] is no section of the simulator's settings");
      seen_keys.clear();
      next_numbered_key = 0;
      continue;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return at(i, "neither a section, a key nor a comment");
    if (!kind) return at(i, "a key before the first section");
    const std::string_view key = trim_blanks(t.substr(0, eq)), value = trim_blanks(t.substr(eq + 1));
    bool number = false, known = false;
    for (std::string_view k : kind->texts) known = known || nocase(key, k);
    for (std::string_view k : kind->numbers) number = number || nocase(key, k);
    std::string name(key);
    const std::optional<DWORD> nth = kind->numbered_key.empty() ? std::nullopt : numbered(key, kind->numbered_key);
    if (nth) known = true;
    if (!known && !number) return at(i, "\"" + name + "\" is no key of its section");
    // The writer ends its lines in CR LF and writes no text with a line break: a CR inside one is
    // a line end damaged into another byte, which joined the next key's line to this one.
    if (t.find('\r') != std::string_view::npos)
      return at(i, "\"" + name + "\" runs on into the next line (a damaged line end)");
    for (const std::string& k : seen_keys)
      if (nocase(k, key)) return at(i, "\"" + name + "\" is there twice in its section");
    seen_keys.push_back(name);
    // They are read from 0 up to the first that is missing: one after a gap would not be read.
    if (nth && *nth != next_numbered_key++)
      return at(i, "\"" + name + "\" follows no \"" + std::string(kind->numbered_key) +
                       std::to_string(next_numbered_key - 1) + "\"");
    if (number && !parse_number(value)) return at(i, "\"" + name + "\" holds no number (" + std::string(value) + ")");
  }
  if (marked && !ended) return "cut short: the end mark \"" + std::string(kEndMark) + "\" that its head promises is missing";
  return "";
}

// The card numbers file holds "[Numbers]" once and then one line per card, "<id>=<number>", each
// id once and each a card of simulator.ini (cards, when it is known), between the head and end
// marks. A file without the head mark was written by the earlier writer, which wrote no marks: it
// is whole when it opens with [Numbers] and its lines are whole. The writer writes no other
// comment, so one is damage (a card's line whose id turned into ';'). No message holds a number.
std::string numbers_damage(std::string_view bytes, const std::vector<DWORD>* cards) {
  const std::vector<std::string_view> lines = split_lines(bytes);
  size_t first = 0;
  while (first < lines.size() && trim_blanks(lines[first]).empty()) ++first;
  if (first == lines.size()) return "holds no numbers, only blank lines";
  const bool marked = trim_blanks(lines[first]) == kNumbersHead;
  if (!marked && !nocase(trim_blanks(lines[first]), "[Numbers]"))
    return at(first, "the head mark \"" + std::string(kNumbersHead) + "\" is not there: the file's head is damaged");
  bool in_numbers = false;
  std::vector<DWORD> seen;
  std::optional<size_t> ended;
  for (size_t i = marked ? first + 1 : first; i < lines.size(); ++i) {
    const std::string_view t = trim_blanks(lines[i]);
    if (t.find('\0') != std::string_view::npos) return at(i, "holds a NUL byte");
    if (ended) {
      if (!t.empty()) return at(i, "text after the end mark \"" + std::string(kNumbersEnd) + "\"");
      continue;
    }
    if (t.empty()) continue;
    if (t.front() == ';') {
      if (marked && t == kNumbersEnd) ended = i;
      else if (t == kNumbersHead) return at(i, "a second head mark: part of the file is there twice");
      else return at(i, "a comment the writer never writes: a card's line or a mark is damaged");
      continue;
    }
    if (t.front() == '[') {
      if (!nocase(t, "[Numbers]")) return at(i, "a section other than [Numbers]");
      if (in_numbers) return at(i, "[Numbers] is there twice");
      in_numbers = true;
      continue;
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return at(i, "neither a section, a card's number nor a mark");
    if (!in_numbers) return at(i, "a card's number before [Numbers]");
    // Messages name the line only: a damaged line's id may hold part of its number.
    const std::optional<DWORD> id = parse_number(trim_blanks(t.substr(0, eq)));
    if (!id) return at(i, "a card's id that is no number");
    // The writer ends its lines in CR LF and writes no number with a line break.
    if (t.find('\r') != std::string_view::npos) return at(i, "a card's number runs on into the next line (a damaged line end)");
    if (std::find(seen.begin(), seen.end(), *id) != seen.end()) return at(i, "a card's id that is there twice");
    seen.push_back(*id);
    if (cards && std::find(cards->begin(), cards->end(), *id) == cards->end())
      return at(i, "a card's id that is no card of tapi/simulator.ini: the id is damaged");
  }
  if (marked && !ended) return "cut short: the end mark \"" + std::string(kNumbersEnd) + "\" that its head promises is missing";
  return "";
}

// The ids of the cards a sound settings document holds, as load_simulator_settings() reads them.
DWORD card_id(const profile::IniDocument& doc, int i) {
  return Section(doc, "Card" + std::to_string(i)).number("PermanentId", static_cast<DWORD>(i + 1));
}

std::vector<DWORD> card_ids(const profile::IniDocument& doc) {
  std::vector<DWORD> ids;
  for (int i = 0; doc.has_section("Card" + std::to_string(i)); ++i) ids.push_back(card_id(doc, i));
  return ids;
}

// Why tapi/cardnumbers.ini cannot be used; bytes (when given) receives the whole file. cards are
// the settings' card ids, or null when simulator.ini is missing or itself damaged.
std::string numbers_file_damage(const std::vector<DWORD>* cards, std::optional<std::string>* bytes) {
  const fs::path path = numbers_file();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "" : "cannot be looked at";
  if (!S_ISREG(st.st_mode)) return "is no file";
  if (!numbers_file_private(st)) return "others than its owner can read it, or another user owns it: its numbers are not used";
  if (st.st_size == 0) return "empty (0 bytes): the calling cards' numbers it held are lost";
  std::optional<std::string> read = kernel::read_whole_file(path);
  if (!read) return "cannot be read";
  std::string problem = numbers_damage(*read, cards);
  if (bytes && problem.empty()) {
    *bytes = std::move(read);
  } else {
    wipe_bytes(read->data(), read->size());
  }
  return problem;
}

// The card numbers, none while the file is damaged: it is kept as it is until moved aside.
std::map<DWORD, SecretText> load_numbers(const std::vector<DWORD>& cards) {
  std::optional<std::string> bytes;
  if (!numbers_file_damage(&cards, &bytes).empty() || !bytes) return {};
  std::map<DWORD, SecretText> numbers = parse_card_numbers(*bytes);
  wipe_bytes(bytes->data(), bytes->size());
  return numbers;
}

// Moves a damaged file aside under its directory's writers' lock; the copy of a file that holds
// secrets is owner-only, whatever mode the damaged file had.
DWORD repair_file(const fs::path& file, std::string (*damage)(), bool secret, std::string& problem, fs::path& moved_to) {
  moved_to.clear();
  const kernel::WholeFileLock lock(file);
  if (!lock.held()) {
    if (lock.error() == ERROR_PATH_NOT_FOUND) return ERROR_SUCCESS;  // no tapi/: nothing to repair
    return lock.error();
  }
  problem = damage();
  if (problem.empty()) return ERROR_SUCCESS;
  struct stat st {};
  if (secret && ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0 && ::chmod(file.c_str(), st.st_mode & 0700) != 0)
    return kernel::error_from_errno(errno);
  return kernel::move_aside_numbered(file, ".damaged-", moved_to);
}

}  // namespace

std::map<DWORD, SecretText> parse_card_numbers(std::string_view bytes) {
  std::map<DWORD, SecretText> numbers;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || line[0] == '[' || line[0] == ';') continue;
    if (std::optional<DWORD> id = parse_number(line.substr(0, eq))) numbers[*id] = SecretText(line.substr(eq + 1));
  }
  return numbers;
}

SimulatorConfig load_simulator_settings() {
  SimulatorConfig config;
  const std::optional<std::string> bytes = kernel::read_whole_file(devices_file());
  if (!bytes || bytes->empty() || !settings_damage(*bytes).empty()) return config;
  const profile::IniDocument doc = profile::IniDocument::parse(*bytes);
  for (int i = 0;; ++i) {
    Section s(doc, "Line" + std::to_string(i));
    if (!s.exists()) break;
    LineDevice line;
    line.name = s.text("Name");
    line.permanent_id = s.number("PermanentId", static_cast<DWORD>(i));
    line.provider_info = s.text("ProviderInfo");
    line.media_modes = s.number("MediaModes", line.media_modes);
    line.bearer_modes = s.number("BearerModes", line.bearer_modes);
    line.max_active_calls = s.number("MaxActiveCalls", line.max_active_calls);
    for (int a = 0;; ++a) {
      const std::optional<std::string> address = doc.value("Line" + std::to_string(i), "Address" + std::to_string(a));
      if (!address) break;
      line.addresses.push_back(*address);
    }
    if (line.addresses.empty()) line.addresses.push_back("");
    config.lines.push_back(std::move(line));
  }
  for (int i = 0;; ++i) {
    Section s(doc, "Phone" + std::to_string(i));
    if (!s.exists()) break;
    PhoneDevice phone;
    phone.name = s.text("Name");
    phone.permanent_id = s.number("PermanentId", static_cast<DWORD>(i));
    phone.provider_info = s.text("ProviderInfo");
    phone.hook_switch_devs = s.number("HookSwitchDevs", phone.hook_switch_devs) &
                             (PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER | PHONEHOOKSWITCHDEV_HEADSET);
    config.phones.push_back(std::move(phone));
  }
  for (int i = 0;; ++i) {
    Section s(doc, "Location" + std::to_string(i));
    if (!s.exists()) break;
    Location l;
    l.permanent_id = s.number("PermanentId", static_cast<DWORD>(i));
    l.name = s.text("Name");
    l.country_code = s.number("CountryCode", l.country_code);
    l.country_id = s.number("CountryId", 0);
    l.city_code = s.text("CityCode");
    l.local_access = s.text("LocalAccess");
    l.long_distance_access = s.text("LongDistanceAccess");
    l.toll_prefixes = s.text("TollPrefixes");
    l.cancel_call_waiting = s.text("CancelCallWaiting");
    l.preferred_card = s.number("PreferredCard", 0);
    l.options = s.number("Options", 0);
    config.dialing.locations.push_back(std::move(l));
  }
  const std::vector<DWORD> ids = card_ids(doc);
  std::map<DWORD, SecretText> numbers = load_numbers(ids);
  for (int i = 0;; ++i) {
    Section s(doc, "Card" + std::to_string(i));
    if (!s.exists()) break;
    CallingCard c;
    c.permanent_id = card_id(doc, i);
    c.name = s.text("Name");
    c.same_area_rule = s.text("SameAreaRule");
    c.long_distance_rule = s.text("LongDistanceRule");
    c.international_rule = s.text("InternationalRule");
    c.options = s.number("Options", 0);
    if (auto it = numbers.find(c.permanent_id); it != numbers.end()) c.number = std::move(it->second);
    config.dialing.cards.push_back(std::move(c));
  }
  const Section dialing(doc, "Dialing");
  config.dialing.current_location = dialing.number(
      "CurrentLocation", config.dialing.locations.empty() ? 0 : config.dialing.locations.front().permanent_id);
  return config;
}

std::string simulator_settings_damage() {
  const fs::path path = devices_file();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "" : "cannot be looked at";
  if (!S_ISREG(st.st_mode)) return "is no file";
  if (st.st_size == 0) return "empty (0 bytes): the devices, locations and cards it held are lost";
  const std::optional<std::string> bytes = kernel::read_whole_file(path);
  if (!bytes) return "cannot be read";
  return settings_damage(*bytes);
}

DWORD repair_simulator_settings(std::string& problem, std::filesystem::path& moved_to) {
  return repair_file(devices_file(), simulator_settings_damage, false, problem, moved_to);
}

std::string card_numbers_damage() {
  const std::optional<std::string> bytes = kernel::read_whole_file(devices_file());
  if (!bytes || bytes->empty() || !settings_damage(*bytes).empty()) return numbers_file_damage(nullptr, nullptr);
  const std::vector<DWORD> ids = card_ids(profile::IniDocument::parse(*bytes));
  return numbers_file_damage(&ids, nullptr);
}

DWORD repair_card_numbers(std::string& problem, std::filesystem::path& moved_to) {
  return repair_file(numbers_file(), card_numbers_damage, true, problem, moved_to);
}

bool save_simulator_settings(const SimulatorConfig& config) {
  if (!simulator_settings_damage().empty() || !card_numbers_damage().empty()) {
    SetLastError(ERROR_FILE_INVALID);
    return false;
  }
  std::error_code ec;
  fs::create_directories(settings_dir(), ec);
  if (ec) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  profile::IniDocument doc;
  bool writable = true;  // a text with a line break would change the file's structure
  auto set = [&doc, &writable](const std::string& section, const char* key, const std::string& value) {
    if (profile::valid_value(value)) {
      doc.set_value(section, key, value);
    } else {
      writable = false;
    }
  };
  auto num = [](DWORD v) { return std::to_string(v); };
  for (size_t i = 0; i < config.lines.size(); ++i) {
    const LineDevice& l = config.lines[i];
    const std::string s = "Line" + std::to_string(i);
    set(s, "Name", l.name);
    set(s, "PermanentId", num(l.permanent_id));
    set(s, "ProviderInfo", l.provider_info);
    set(s, "MediaModes", num(l.media_modes));
    set(s, "BearerModes", num(l.bearer_modes));
    set(s, "MaxActiveCalls", num(l.max_active_calls));
    for (size_t a = 0; a < l.addresses.size(); ++a) set(s, ("Address" + std::to_string(a)).c_str(), l.addresses[a]);
  }
  for (size_t i = 0; i < config.phones.size(); ++i) {
    const PhoneDevice& p = config.phones[i];
    const std::string s = "Phone" + std::to_string(i);
    set(s, "Name", p.name);
    set(s, "PermanentId", num(p.permanent_id));
    set(s, "ProviderInfo", p.provider_info);
    set(s, "HookSwitchDevs", num(p.hook_switch_devs));
  }
  for (size_t i = 0; i < config.dialing.locations.size(); ++i) {
    const Location& l = config.dialing.locations[i];
    const std::string s = "Location" + std::to_string(i);
    set(s, "PermanentId", num(l.permanent_id));
    set(s, "Name", l.name);
    set(s, "CountryCode", num(l.country_code));
    set(s, "CountryId", num(l.country_id));
    set(s, "CityCode", l.city_code);
    set(s, "LocalAccess", l.local_access);
    set(s, "LongDistanceAccess", l.long_distance_access);
    set(s, "TollPrefixes", l.toll_prefixes);
    set(s, "CancelCallWaiting", l.cancel_call_waiting);
    set(s, "PreferredCard", num(l.preferred_card));
    set(s, "Options", num(l.options));
  }
  for (size_t i = 0; i < config.dialing.cards.size(); ++i) {
    const CallingCard& c = config.dialing.cards[i];
    const std::string s = "Card" + std::to_string(i);
    set(s, "PermanentId", num(c.permanent_id));
    set(s, "Name", c.name);
    set(s, "SameAreaRule", c.same_area_rule);
    set(s, "LongDistanceRule", c.long_distance_rule);
    set(s, "InternationalRule", c.international_rule);
    set(s, "Options", num(c.options));
  }
  set("Dialing", "CurrentLocation", num(config.dialing.current_location));
  for (const CallingCard& c : config.dialing.cards) {
    const std::string_view n = c.number.reveal();
    writable = writable && n.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
  }
  if (!writable) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::string text(kHeadMark);
  text += "\r\n";
  text += doc.serialize();
  text += "\r\n";
  text += kEndMark;
  text += "\r\n";
  // Every number on disk belongs to a card on disk, whenever this is stopped: a number of no card
  // is damage. So a card that goes takes its number with it before the settings lose it, and a
  // card that comes gets its number after the settings hold it.
  std::vector<DWORD> kept;  // the ids of the cards on disk that stay
  if (const std::optional<std::string> now = kernel::read_whole_file(devices_file()); now && !now->empty()) {
    const std::vector<DWORD> before = card_ids(profile::IniDocument::parse(*now));
    bool goes = false;
    for (DWORD id : before) {
      const bool stays = std::any_of(config.dialing.cards.begin(), config.dialing.cards.end(),
                                     [id](const CallingCard& c) { return c.permanent_id == id; });
      if (stays) kept.push_back(id);
      goes = goes || !stays;
    }
    if (goes && !write_numbers(config, &kept)) return false;
  }
  return kernel::replace_file_atomically(devices_file(), text) && write_numbers(config);
}

}  // namespace qv::tapi

// The simulator's settings in the platform root: tapi/simulator.ini, and the calling-card numbers
// in tapi/cardnumbers.ini, which only its owner may read.
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/errors.h"
#include "kernel/platform_root.h"
#include "kernel/whole_file.h"
#include "profile/ini_file.h"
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

// The card numbers; a file that others may read, or that someone else owns, is not used.
std::map<DWORD, SecretText> load_numbers() {
  const fs::path path = numbers_file();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  if ((st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) return {};
  std::optional<std::string> bytes = kernel::read_whole_file(path);
  if (!bytes) return {};
  std::map<DWORD, SecretText> numbers = parse_card_numbers(*bytes);
  wipe_bytes(bytes->data(), bytes->size());
  return numbers;
}

bool write_numbers(const SimulatorConfig& config) {
  const fs::path path = numbers_file();
  // The file exists with mode 0600 before anything is written, and the atomic replace keeps it.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    SetLastError(kernel::error_from_errno(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  size_t size = 16;
  for (const CallingCard& c : config.dialing.cards) size += c.number.size() + 16;
  std::string text;
  text.reserve(size);  // no reallocation leaves a copy of a number behind
  text += "[Numbers]\r\n";
  for (const CallingCard& c : config.dialing.cards) {
    if (c.number.empty()) continue;
    text += std::to_string(c.permanent_id);
    text += '=';
    text += c.number.reveal();
    text += "\r\n";
  }
  const bool ok = kernel::replace_file_atomically(path, text);
  wipe_bytes(text.data(), text.size());
  return ok;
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
  if (!bytes || bytes->empty()) return config;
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
  std::map<DWORD, SecretText> numbers = load_numbers();
  for (int i = 0;; ++i) {
    Section s(doc, "Card" + std::to_string(i));
    if (!s.exists()) break;
    CallingCard c;
    c.permanent_id = s.number("PermanentId", static_cast<DWORD>(i + 1));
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
  if (!kernel::read_whole_file(path)) return "cannot be read";
  return "";
}

bool save_simulator_settings(const SimulatorConfig& config) {
  if (!simulator_settings_damage().empty()) {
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
  if (!writable) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return kernel::replace_file_atomically(devices_file(), doc.serialize()) && write_numbers(config);
}

}  // namespace qv::tapi

// The one-time move of QUORVANE.INI's configurations into the per-user registry tree. Nothing is
// lost on the way: a section is deleted only after every value reached the registry, the list
// keeps the names that did not move, and a value the INI file lacks never replaces one that an
// earlier run already moved. The list and the texts are read whole, since the INI items are
// deleted once moved: a cut would lose the names and the text beyond 255 bytes for good.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "profile/profile.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "text/codepage.h"

using namespace qvhelp::detail;

namespace {

enum class Kind { integer, text };

struct MovedKey {
  const char* ini_name;
  Kind kind;
  int default_int;
  const char* default_text;
  const char* registry_name;
  int line;  // 0: the configuration's key; 1: its line key of line 1
};

// In the order they are moved.
constexpr MovedKey kMovedKeys[] = {
    {"PlaybackDevice", Kind::integer, 1, nullptr, "PlaybackDevice", 0},
    {"SpinTapeWheels", Kind::integer, 1, nullptr, "SpinTapeWheels", 0},
    {"DefAudioLimitLength", Kind::integer, 1, nullptr, "DefAudioLimitLength", 0},
    {"DefAudioMaxLength", Kind::integer, 180, nullptr, "DefAudioMaxLength", 0},
    {"LocalSystemName", Kind::text, 0, "", "LocalSystemName", 0},
    {"PollingPeriod", Kind::integer, 15, nullptr, "PollingPeriod", 0},
    {"SingleMailbox", Kind::integer, 1, nullptr, "SingleMailbox", 0},
    {"TerminalFilename", Kind::text, 0, "", "TerminalFilename", 0},
    {"TerminalArguments", Kind::text, 0, "", "TerminalArguments", 0},
    {"TerminalDirectory", Kind::text, 0, "", "TerminalDirectory", 0},
    {"AnswerRings", Kind::integer, 4, nullptr, "AnswerRings", 1},
    {"TollSaverRings", Kind::integer, 2, nullptr, "TollSaverRings", 1},
    {"FCPOnRing", Kind::integer, 1, nullptr, "FCPOnRing", 1},
    {"FCPWhen", Kind::integer, 1, nullptr, "FCPWhen", 1},
    {"PAFOnRing", Kind::integer, 1, nullptr, "PAFOnRing", 1},
    {"RingFilename", Kind::text, 0, "modring.wav", "RingFilename", 1},
    {"PAFWhen", Kind::integer, 2, nullptr, "PAFWhen", 1},
    {"ScreenCalls", Kind::integer, 0, nullptr, "ScreenCalls", 1},
    {"CallerIdEnable", Kind::integer, 1, nullptr, "CallerIdDisplay", 1},
    {"CallerIdLookup", Kind::integer, 3, nullptr, "CallerIdLookup", 1},
    {"HoldPlayAudio", Kind::integer, 1, nullptr, "HoldPlayAudio", 1},
    {"HoldRepeat", Kind::integer, 1, nullptr, "HoldRepeat", 1},
    {"HoldRepeatInterval", Kind::integer, 60, nullptr, "HoldRepeatInterval", 1},
    {"HoldFilename", Kind::text, 0, "onhold.wav", "HoldFilename", 1},
    {"HoldCourtesyWhen", Kind::integer, 2, nullptr, "HoldCourtesyWhen", 1},
    {"HoldCourtesyFilename", Kind::text, 0, "courtesy.wav", "HoldCourtesyFilename", 1},
    {"LocalAreaCode", Kind::text, 0, "", "LocalAreaCode", 1},
    {"LocalPhoneNumber", Kind::text, 0, "", "LocalPhoneNumber", 1},
    {"Greeting", Kind::text, 0, "greet.wav", "Greeting", 1},
};

// The key names of an INI section, upper-cased for lookups ignoring case.
std::set<std::string> section_keys(const std::string& section) {
  std::vector<char> buffer(1024);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD got = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), size, kIniFile);
    // A list that did not fit comes back as size - 2.
    if (got + 2 < size) {
      std::set<std::string> keys;
      for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1) keys.insert(qv::text::to_upper(p));
      return keys;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// True when the configuration (line 0) or its line key (line 1) already holds the value.
bool registry_has(LPCSTR config, int line, const char* name) {
  char key[512];
  if (!qvhelpGetConfigLineKey(config, line > 0 ? line : -1, key, sizeof key)) return false;
  std::string path;
  if (!product_path(key, path)) return false;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  const bool present = RegQueryValueExA(handle, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return present;
}

bool move_key(LPCSTR config, const std::string& section, const std::set<std::string>& present,
              const MovedKey& key) {
  const int line = key.line > 0 ? key.line : -1;
  if (!present.count(qv::text::to_upper(key.ini_name)) && registry_has(config, key.line, key.registry_name))
    return true;
  if (key.kind == Kind::integer) {
    const int value = static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.ini_name, key.default_int, kIniFile));
    return qvhelpSetConfigLineInt(config, line, key.registry_name, value);
  }
  const std::string value = profile_string(section.c_str(), key.ini_name, key.default_text);
  return qvhelpSetConfigLineString(config, line, key.registry_name, value.c_str());
}

// The names of a "Configs" list: each ends at a semicolon, spaces after a semicolon are skipped,
// and text after the last semicolon is not a name.
std::vector<std::string> listed_names(const std::string& list) {
  std::vector<std::string> names;
  const char* start = list.c_str();
  for (const char* p = start; *p;) {
    if (*p == ';') {
      names.emplace_back(start, static_cast<size_t>(p - start));
      ++p;
      while (*p == ' ') ++p;
      start = p;
      continue;
    }
    p += char_size(p);
  }
  return names;
}

}  // namespace

int WINAPI qvhelpMoveConfigurationSectionToRegistry(LPCSTR lpszConfig) {
  if (!valid_key_name(lpszConfig, kConfigNameSize)) return FALSE;
  const std::string section = std::string("Config:") + lpszConfig;
  const std::set<std::string> present = section_keys(section);
  bool all = true;
  for (const MovedKey& key : kMovedKeys) all = move_key(lpszConfig, section, present, key) && all;
  if (!all) return FALSE;
  return WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, kIniFile) ? TRUE : FALSE;
}

int WINAPI qvhelpMoveConfigurationsToRegistry() {
  const std::set<std::string> general = section_keys(kIniSection);
  bool all = true;
  bool moved_any = false;
  std::string remaining;
  for (const std::string& name : listed_names(profile_string(kIniSection, "Configs", ""))) {
    if (name.empty()) continue;  // ";;" names nothing
    if (qvhelpAddConfiguration(name.c_str()) && qvhelpMoveConfigurationSectionToRegistry(name.c_str())) {
      moved_any = true;
      continue;
    }
    remaining += name + ";";
    all = false;
  }
  // The list keeps what did not move; when nothing did, it stays as it was written.
  if (general.count("CONFIGS") && (moved_any || all) &&
      !WritePrivateProfileStringA(kIniSection, "Configs", remaining.empty() ? nullptr : remaining.c_str(), kIniFile))
    all = false;

  // Read into 256 bytes, as the product always did: a name that the cut changes is longer than
  // any configuration name and is refused either way. Deleted only once it is current.
  char last_name[kNameSize];
  GetPrivateProfileStringA(kIniSection, "LastConfig", "", last_name, sizeof last_name, kIniFile);
  const std::string last = last_name;
  if (!last.empty() && !qvhelpSetCurrentConfigurationName(last.c_str()))
    all = false;
  else if (general.count("LASTCONFIG") && !WritePrivateProfileStringA(kIniSection, "LastConfig", nullptr, kIniFile))
    all = false;
  return all ? TRUE : FALSE;
}

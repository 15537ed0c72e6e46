// Feeds arbitrary bytes to the INI parser and editor. Checks that an unedited file comes back byte
// for byte, that every listed name reads back, and that an edit reads back and survives a reparse.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/ini_file.h"

using qv::profile::IniDocument;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  IniDocument doc = IniDocument::parse(bytes);
  check(doc.serialize() == bytes);

  for (const std::string& section : doc.section_names()) {
    check(doc.has_section(section));
    for (const std::string& key : doc.key_names(section)) check(doc.value(section, key).has_value());
    doc.section_entries(section);
  }

  // Names and a value for the edits come from the input itself, so edits hit existing lines too.
  const std::string_view section = bytes.substr(0, std::min<size_t>(size, 8));
  const std::string_view key = bytes.substr(size / 2, std::min<size_t>(size - size / 2, 6));
  const std::string_view value = bytes.substr(size - std::min<size_t>(size, 5));
  if (qv::profile::valid_section_name(section) && qv::profile::valid_key_name(key) &&
      qv::profile::valid_value(value)) {
    doc.set_value(section, key, value);
    std::optional<std::string> read = doc.value(section, key);
    check(read.has_value());
    IniDocument again = IniDocument::parse(doc.serialize());
    check(again.value(section, key) == read);
    again.remove_key(section, key);
    check(!again.value(section, key).has_value());
    again.replace_section(section, {std::string(key) + "=" + std::string(value)});
    again.remove_section(section);
    check(!again.has_section(section));
  }
  if (const auto& names = doc.section_names(); !names.empty()) doc.remove_section(names.front());
  qv::profile::parse_int(value);
  return 0;
}

// Dialog templates in Windows' byte layouts (DLGTEMPLATE and DLGTEMPLATEEX with their items):
// a parser that checks every length and a writer, for the resource compiler and the dialog manager.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/types.h"

namespace qv::resources {

inline constexpr DWORD kDialogSetFont = 0x40;  // DS_SETFONT: the header carries a font

// A name field of a template: empty (WORD 0), WORD 0xFFFF and an ordinal, or a NUL-terminated
// UTF-16 string.
struct NameOrOrdinal {
  std::optional<WORD> ordinal;
  std::u16string text;  // when there is no ordinal; "" is the empty field

  static NameOrOrdinal of(WORD ordinal) { return {ordinal, {}}; }
  static NameOrOrdinal of(std::u16string text) { return {std::nullopt, std::move(text)}; }
  bool empty() const { return !ordinal && text.empty(); }
  friend bool operator==(const NameOrOrdinal&, const NameOrOrdinal&) = default;
};

struct DialogFont {
  WORD point_size = 8;
  WORD weight = 0;      // extended templates only; FW_DONTCARE in plain ones
  bool italic = false;  // extended templates only
  BYTE charset = 1;     // extended templates only; DEFAULT_CHARSET in plain ones
  std::u16string face;
  friend bool operator==(const DialogFont&, const DialogFont&) = default;
};

struct DialogItem {
  DWORD help_id = 0;  // extended templates only
  DWORD style = 0;
  DWORD exstyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  DWORD id = 0;                        // 16-bit in plain templates
  NameOrOrdinal window_class;          // ordinal 0x0080..0x0085 or a class name
  NameOrOrdinal title;                 // text, or an ordinal (icon and bitmap labels)
  std::vector<std::uint8_t> creation_data;
  friend bool operator==(const DialogItem&, const DialogItem&) = default;
};

struct DialogTemplate {
  bool extended = false;  // DLGTEMPLATEEX (dlgVer 1, signature 0xFFFF)
  DWORD help_id = 0;      // extended templates only
  DWORD style = 0;
  DWORD exstyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal window_class;
  std::u16string title;
  std::optional<DialogFont> font;  // present exactly when style has DS_SETFONT
  std::vector<DialogItem> items;
  friend bool operator==(const DialogTemplate&, const DialogTemplate&) = default;
};

// nullopt when a field, string or item runs past the end of the bytes.
std::optional<DialogTemplate> parse_dialog_template(std::span<const std::uint8_t> bytes);

// The template's bytes, each item at a multiple of 4 from the first byte. Throws
// std::invalid_argument when it cannot be stored: more than 0xFFFF items, an id above 0xFFFF in a
// plain template, DS_SETFONT without a font or a font without DS_SETFONT, a string holding a NUL
// (or a name field starting with 0xFFFF), creation data above 0xFFFF bytes.
std::vector<std::uint8_t> write_dialog_template(const DialogTemplate& dialog);

// The window classes that item class ordinals 0x0080..0x0085 name ("BUTTON", "EDIT", "STATIC",
// "LISTBOX", "SCROLLBAR", "COMBOBOX"); nullptr for any other ordinal.
const char* predefined_class_name(WORD ordinal);
// The ordinal of one of those class names, compared ignoring ASCII case.
std::optional<WORD> predefined_class_ordinal(std::string_view name);

}  // namespace qv::resources

// Standard menu templates (MENUITEMTEMPLATEHEADER version 0 and MENUITEMTEMPLATE items): a parser
// that checks every length and a writer, for the resource compiler and the menu code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace qv::resources {

// Item option bits with Windows' MF_ values.
inline constexpr WORD kMenuGrayed = 0x0001;
inline constexpr WORD kMenuDisabled = 0x0002;
inline constexpr WORD kMenuBitmap = 0x0004;
inline constexpr WORD kMenuChecked = 0x0008;
inline constexpr WORD kMenuPopup = 0x0010;
inline constexpr WORD kMenuBarBreak = 0x0020;
inline constexpr WORD kMenuBreak = 0x0040;
inline constexpr WORD kMenuEnd = 0x0080;
inline constexpr WORD kMenuOwnerDraw = 0x0100;
inline constexpr WORD kMenuSeparator = 0x0800;
inline constexpr WORD kMenuDefault = 0x1000;
inline constexpr WORD kMenuHelp = 0x4000;

struct MenuItem {
  WORD flags = 0;  // option bits; MF_POPUP and MF_END follow from the structure and are never here
  WORD id = 0;     // command id; popups have none
  std::u16string text;
  bool popup = false;
  std::vector<MenuItem> items;  // a popup's items, at least one

  static MenuItem command(std::u16string text, WORD id, WORD flags = 0) { return {flags, id, std::move(text), false, {}}; }
  static MenuItem separator() { return {}; }
  static MenuItem submenu(std::u16string text, std::vector<MenuItem> items, WORD flags = 0) {
    return {flags, 0, std::move(text), true, std::move(items)};
  }
  // Windows shows a command without text, or one flagged MF_SEPARATOR, as a separator.
  bool is_separator() const { return !popup && (text.empty() || (flags & kMenuSeparator) != 0); }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct MenuTemplate {
  std::vector<MenuItem> items;  // the menu bar (or the popup's top level), at least one
  friend bool operator==(const MenuTemplate&, const MenuTemplate&) = default;
};

// Popups nest at most this deep; deeper templates are rejected.
inline constexpr int kMaxMenuDepth = 16;

// nullopt when the header is not version 0 or any item, string or level runs past the end.
std::optional<MenuTemplate> parse_menu_template(std::span<const std::uint8_t> bytes);

// Throws std::invalid_argument for an empty menu or popup, a command with items, nesting deeper
// than kMaxMenuDepth, MF_POPUP or MF_END in flags, or a text holding a NUL.
std::vector<std::uint8_t> write_menu_template(const MenuTemplate& menu);

}  // namespace qv::resources

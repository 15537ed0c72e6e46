// Menu template bytes: a header of two WORDs (version 0, offset of the first item after the header),
// then the items of each level, the last one flagged MF_END. An item is its option WORD, for a
// command its id WORD, and its NUL-terminated UTF-16 text; a popup (MF_POPUP) has no id and is
// followed at once by its own items.
#include "resources/menu_template.h"

#include <stdexcept>

#include "byte_io.h"

namespace qv::resources {
namespace {

bool read_level(detail::ByteReader& r, int depth, std::vector<MenuItem>& items) {
  if (depth > kMaxMenuDepth) return false;
  for (;;) {
    MenuItem item;
    WORD option = r.u16();
    item.popup = (option & kMenuPopup) != 0;
    item.flags = static_cast<WORD>(option & ~(kMenuPopup | kMenuEnd));
    if (!item.popup) item.id = r.u16();
    item.text = r.sz();
    if (!r.ok()) return false;
    if (item.popup && !read_level(r, depth + 1, item.items)) return false;
    items.push_back(std::move(item));
    if (option & kMenuEnd) return true;
  }
}

void write_level(detail::ByteWriter& w, int depth, const std::vector<MenuItem>& items) {
  if (items.empty()) throw std::invalid_argument("menu template: empty menu or popup");
  if (depth > kMaxMenuDepth) throw std::invalid_argument("menu template: popups nested too deep");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.flags & (kMenuPopup | kMenuEnd)) throw std::invalid_argument("menu template: MF_POPUP or MF_END in flags");
    if (!item.popup && !item.items.empty()) throw std::invalid_argument("menu template: a command with items");
    if (item.text.find(u'\0') != std::u16string::npos) throw std::invalid_argument("menu template: text holds a NUL");
    WORD option = item.flags;
    if (item.popup) option |= kMenuPopup;
    if (i + 1 == items.size()) option |= kMenuEnd;
    w.u16(option);
    if (!item.popup) w.u16(item.id);
    w.sz(item.text);
    if (item.popup) write_level(w, depth + 1, item.items);
  }
}

}  // namespace

std::optional<MenuTemplate> parse_menu_template(std::span<const std::uint8_t> bytes) {
  detail::ByteReader r(bytes);
  WORD version = r.u16();
  WORD offset = r.u16();
  if (!r.ok() || version != 0) return std::nullopt;
  r.bytes(offset);
  MenuTemplate menu;
  if (!read_level(r, 0, menu.items)) return std::nullopt;
  return menu;
}

std::vector<std::uint8_t> write_menu_template(const MenuTemplate& menu) {
  detail::ByteWriter w;
  w.u16(0);
  w.u16(0);
  write_level(w, 0, menu.items);
  return w.take();
}

}  // namespace qv::resources

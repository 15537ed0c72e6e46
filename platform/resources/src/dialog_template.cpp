// DLGTEMPLATE and DLGTEMPLATEEX bytes.
//
// Plain:    style DWORD, exstyle DWORD, item count WORD, x y cx cy (signed WORDs), menu, class,
//           title string, [point size WORD, face string when DS_SETFONT]; then the items, each at
//           the next multiple of 4 from the first byte: style DWORD, exstyle DWORD, x y cx cy,
//           id WORD, class, title, creation-data size WORD and that many bytes.
// Extended: dlgVer WORD 1, signature WORD 0xFFFF, help id DWORD, exstyle DWORD, style DWORD, item
//           count WORD, x y cx cy, menu, class, title, [point size WORD, weight WORD, italic BYTE,
//           charset BYTE, face string]; items: help id DWORD, exstyle DWORD, style DWORD,
//           x y cx cy, id DWORD, class, title, creation-data size WORD and the bytes.
// Name fields (menu, class, item class and title) are WORD 0, WORD 0xFFFF and an ordinal, or a
// NUL-terminated UTF-16 string; the dialog title is always a string.
#include "resources/dialog_template.h"

#include <array>
#include <stdexcept>

#include "byte_io.h"
#include "text/codepage.h"

namespace qv::resources {
namespace {

constexpr std::array<const char*, 6> kPredefinedClasses{"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR",
                                                        "COMBOBOX"};

NameOrOrdinal read_name(detail::ByteReader& r) {
  detail::ByteReader peek = r;
  if (peek.u16() == 0xFFFF) {
    r.u16();
    return NameOrOrdinal::of(r.u16());
  }
  return NameOrOrdinal::of(r.sz());
}

void check_text(std::u16string_view s) {
  if (s.find(u'\0') != std::u16string_view::npos) throw std::invalid_argument("dialog template: string holds a NUL");
}

void write_name(detail::ByteWriter& w, const NameOrOrdinal& name) {
  if (name.ordinal) {
    w.u16(0xFFFF);
    w.u16(*name.ordinal);
    return;
  }
  check_text(name.text);
  if (!name.text.empty() && name.text[0] == u'\xFFFF') throw std::invalid_argument("dialog template: name starts with 0xFFFF");
  w.sz(name.text);
}

// The help id and styles, in the order of either layout; T is DialogTemplate or DialogItem.
template <class T>
void read_styles(detail::ByteReader& r, bool extended, T& t) {
  if (extended) {
    t.help_id = r.u32();
    t.exstyle = r.u32();
    t.style = r.u32();
  } else {
    t.style = r.u32();
    t.exstyle = r.u32();
  }
}

template <class T>
void write_styles(detail::ByteWriter& w, bool extended, const T& t) {
  if (extended) {
    w.u32(t.help_id);
    w.u32(t.exstyle);
    w.u32(t.style);
  } else {
    w.u32(t.style);
    w.u32(t.exstyle);
  }
}

template <class T>
void read_rect(detail::ByteReader& r, T& t) {
  t.x = r.i16();
  t.y = r.i16();
  t.cx = r.i16();
  t.cy = r.i16();
}

template <class T>
void write_rect(detail::ByteWriter& w, const T& t) {
  w.i16(t.x);
  w.i16(t.y);
  w.i16(t.cx);
  w.i16(t.cy);
}

bool read_item(detail::ByteReader& r, bool extended, DialogItem& item) {
  r.align4();
  read_styles(r, extended, item);
  read_rect(r, item);
  item.id = extended ? r.u32() : r.u16();
  item.window_class = read_name(r);
  item.title = read_name(r);
  std::uint16_t data_size = r.u16();
  auto data = r.bytes(data_size);
  item.creation_data.assign(data.begin(), data.end());
  return r.ok();
}

}  // namespace

std::optional<DialogTemplate> parse_dialog_template(std::span<const std::uint8_t> bytes) {
  detail::ByteReader r(bytes);
  DialogTemplate d;
  {
    detail::ByteReader peek = r;
    std::uint16_t version = peek.u16();
    d.extended = peek.u16() == 0xFFFF && version == 1;
  }
  if (d.extended) r.u32();  // dlgVer and signature
  read_styles(r, d.extended, d);
  std::uint16_t count = r.u16();
  read_rect(r, d);
  d.menu = read_name(r);
  d.window_class = read_name(r);
  d.title = r.sz();
  if (d.style & kDialogSetFont) {
    DialogFont font;
    font.point_size = r.u16();
    if (d.extended) {
      font.weight = r.u16();
      font.italic = r.u8() != 0;
      font.charset = r.u8();
    }
    font.face = r.sz();
    d.font = std::move(font);
  }
  if (!r.ok()) return std::nullopt;
  // Every item takes at least 24 bytes, so a count the bytes cannot hold fails below anyway.
  d.items.reserve(std::min<std::size_t>(count, r.remaining() / 24 + 1));
  for (std::uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    if (!read_item(r, d.extended, item)) return std::nullopt;
    d.items.push_back(std::move(item));
  }
  return d;
}

std::vector<std::uint8_t> write_dialog_template(const DialogTemplate& d) {
  if (d.items.size() > 0xFFFF) throw std::invalid_argument("dialog template: more than 65535 items");
  if (d.font.has_value() != ((d.style & kDialogSetFont) != 0)) {
    throw std::invalid_argument("dialog template: DS_SETFONT and the font disagree");
  }
  detail::ByteWriter w;
  if (d.extended) {
    w.u16(1);
    w.u16(0xFFFF);
  }
  write_styles(w, d.extended, d);
  w.u16(static_cast<std::uint16_t>(d.items.size()));
  write_rect(w, d);
  write_name(w, d.menu);
  write_name(w, d.window_class);
  check_text(d.title);
  w.sz(d.title);
  if (d.font) {
    w.u16(d.font->point_size);
    if (d.extended) {
      w.u16(d.font->weight);
      w.u8(d.font->italic ? 1 : 0);
      w.u8(d.font->charset);
    }
    check_text(d.font->face);
    w.sz(d.font->face);
  }
  for (const DialogItem& item : d.items) {
    if (!d.extended && item.id > 0xFFFF) throw std::invalid_argument("dialog template: item id above 0xFFFF");
    if (item.creation_data.size() > 0xFFFF) throw std::invalid_argument("dialog template: creation data too long");
    w.align(4);
    write_styles(w, d.extended, item);
    write_rect(w, item);
    if (d.extended) {
      w.u32(item.id);
    } else {
      w.u16(static_cast<std::uint16_t>(item.id));
    }
    write_name(w, item.window_class);
    write_name(w, item.title);
    w.u16(static_cast<std::uint16_t>(item.creation_data.size()));
    w.bytes(item.creation_data);
  }
  return w.take();
}

const char* predefined_class_name(WORD ordinal) {
  if (ordinal < 0x80 || ordinal >= 0x80 + kPredefinedClasses.size()) return nullptr;
  return kPredefinedClasses[ordinal - 0x80];
}

std::optional<WORD> predefined_class_ordinal(std::string_view name) {
  for (std::size_t i = 0; i < kPredefinedClasses.size(); ++i) {
    if (qv::text::equals_nocase(name, kPredefinedClasses[i])) return static_cast<WORD>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace qv::resources

// The text engine: the font map, face selection, GDI metrics from the font tables, layouts.
#include "text_engine.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi/fonts.h"
#include "text/codepage.h"

namespace qv::gdi {

// Design metrics of the face a LOGFONT resolves to, in font units.
struct TextEngine::FaceInfo {
  // The comma-separated list that describe() builds and hands to pango; font() copies it into the
  // RealFont so that layout() asks for the same families. face is instead the family name of the
  // font that was really loaded.
  std::string families;
  std::string face;
  double units_per_em = 2048;
  // These defaults stand when no font loads or its FreeType face cannot be locked, so cell_units
  // in font() is then 2384 and not zero.
  double win_ascent = 1901, win_descent = 483;
  double line_gap = 0;  // external leading, font units
  double ave_width = 1038, max_advance = 2048;
  bool fixed_pitch = false;
};

namespace {

// Compares whole names without regard to case, not prefixes, which is why "Courier" and "Courier
// New" are separate entries in the lists.
bool any_of_names(std::string_view face, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (qv::text::equals_nocase(face, n)) return true;
  return false;
}

// The generic family a LOGFONT asks for, from its pitch and family bits or else its face name.
const char* generic_family(const LOGFONTA& lf) {
  // The high four bits hold the family. A roman, modern or swiss family decides at once, even
  // against the face name; other values fall through to the pitch and then the name.
  switch (lf.lfPitchAndFamily & 0xF0) {
    case FF_ROMAN: return "serif";
    case FF_MODERN: return "monospace";
    case FF_SWISS: return "sans-serif";
    default: break;
  }
  // The low two bits hold the pitch, so they are masked apart from the family bits before the
  // comparison.
  if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH) return "monospace";
  std::string_view face = lf.lfFaceName;
  if (any_of_names(face, {"Courier", "Courier New", "Fixedsys", "Terminal", "Lucida Console", "Consolas",
                          "Lucida Sans Typewriter", "Monaco"}))
    return "monospace";
  if (any_of_names(face, {"Times", "Times New Roman", "MS Serif", "Roman", "Georgia", "Garamond",
                          "Book Antiqua", "Century Schoolbook", "Palatino", "Palatino Linotype"}))
    return "serif";
  // An empty face name without a deciding family or pitch ends here too, so the result is a usable
  // family for any LOGFONT.
  return "sans-serif";
}

// pin() replaces %DIR% with the escaped directory. The three aliases match the three names
// generic_family() can return, so a face missing from the directory still resolves through the
// generic name that describe() puts last in its list.
constexpr const char* kPinnedConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>%DIR%</dir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
</fontconfig>
)";

// Covers what element text needs; quotes stay as they are because the result goes between tags,
// not into an attribute. An ampersand added here is not escaped again, since the loop reads the
// input and writes to a separate string.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

void set_options(PangoContext* context, bool antialias) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // Unhinted outlines with whole-pixel advances: the same widths with and without antialiasing.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

}  // namespace

// Converts text and records, for each ANSI byte, where its character starts in the UTF-8, plus a
// final entry for the end. In Windows-1252 the bytes 61 E9 become 61 C3 A9 with offsets 0, 1, 3,
// so callers can turn an ANSI index into a byte index for pango.
Utf8Text to_utf8(std::string_view ansi) {
  Utf8Text out;
  out.offsets.reserve(ansi.size() + 1);
  size_t i = 0;
  // This path consumes the whole input and leaves i at the end, so the general loop below then
  // does nothing.
  if (qv::text::code_page() == qv::text::kWindowsLatin1) {
    // Windows-1252 keeps the bytes below 0x80 as they are, one UTF-8 byte each; only the others
    // need the code page.
    out.utf8.reserve(ansi.size());
    for (; i < ansi.size(); ++i) {
      out.offsets.push_back(static_cast<int>(out.utf8.size()));
      if (static_cast<unsigned char>(ansi[i]) < 0x80)
        out.utf8 += ansi[i];
      else
        out.utf8 += qv::text::ansi_to_utf8(ansi.substr(i, 1));
    }
  }
  while (i < ansi.size()) {
    // A lead byte that is the last byte of the text has no partner, so it is converted alone
    // rather than reading past the end.
    size_t n = (qv::text::is_lead_byte(static_cast<unsigned char>(ansi[i])) && i + 1 < ansi.size()) ? 2 : 1;
    std::string piece = qv::text::ansi_to_utf8(ansi.substr(i, n));
    // Both bytes of a double-byte character get the offset of its start: one that becomes three
    // UTF-8 bytes gives 0, 0 and then 3 for what follows. The offsets must be pushed before the
    // piece is appended.
    for (size_t k = 0; k < n; ++k) out.offsets.push_back(static_cast<int>(out.utf8.size()));
    out.utf8 += piece;
    i += n;
  }
  // The closing entry makes the offsets one longer than the input, so the end of a range can be
  // looked up like its start. Empty input gives a single 0.
  out.offsets.push_back(static_cast<int>(out.utf8.size()));
  return out;
}

TextEngine::TextEngine() = default;

TextEngine& TextEngine::instance() {
  static TextEngine engine;
  return engine;
}

// Made on first use rather than at start-up, so that a font map of the system's configuration is
// never made (and thrown away) in a process that pins its fonts first.
void TextEngine::ensure_font_map() {
  // Called from the Session constructor with the engine's mutex held, so two threads cannot both
  // find the map missing.
  if (map_) return;
  map_ = pango_cairo_font_map_new();
  // Two contexts share one map and differ in antialiasing alone; layout() picks between them.
  smooth_ = pango_font_map_create_context(map_);
  sharp_ = pango_font_map_create_context(map_);
  set_options(smooth_, true);
  set_options(sharp_, false);
}

// The caches must go with the map, because their metrics, widths, layouts and masks came from its
// fonts. With map_ null again, the next Session builds a new map through ensure_font_map(). The
// caller must hold the mutex.
void TextEngine::drop_font_map() {
  if (smooth_) g_object_unref(smooth_);
  if (sharp_) g_object_unref(sharp_);
  if (map_) g_object_unref(map_);
  smooth_ = sharp_ = nullptr;
  map_ = nullptr;
  faces_.clear();
  fonts_.clear();
  masks_.clear();
  mask_bytes_ = 0;
  widths_.clear();
  layouts_.clear();
  positions_.clear();
}

bool TextEngine::pin(const std::filesystem::path& directory) {
  std::lock_guard lock(mutex_);
  // Pinning the same path again keeps the caches. The paths are compared as written, so another
  // spelling of the same directory rebuilds everything.
  if (pinned_ == directory) return true;
  std::string xml = kPinnedConfig;
  xml.replace(xml.find("%DIR%"), 5, xml_escape(directory.string()));
  FcConfig* config = FcConfigCreate();
  // The directory is scanned for fonts only once the configuration has parsed.
  bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) &&
            FcConfigBuildFonts(config);
  // The font set belongs to the configuration and is not freed here. A directory without fonts
  // counts as a failure, and the previous configuration, map and pinned_ then stay in force.
  FcFontSet* fonts = ok ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
  if (!fonts || fonts->nfont == 0) {
    FcConfigDestroy(config);
    return false;
  }
  // fontconfig's current configuration is what a new font map reads.
  FcConfigSetCurrent(config);
  // Gives up this function's own reference; fontconfig holds one of its own for the current
  // configuration.
  FcConfigDestroy(config);
  drop_font_map();
  pinned_ = directory;
  return true;
}

// Builds a fresh description that the caller must free. em is the em size in pixels, not points.
PangoFontDescription* TextEngine::describe(const LOGFONTA& lf, double em) const {
  std::string face = lf.lfFaceName;
  // Pango reads a comma as the separator between families, so one inside a face name would split
  // it in two.
  face.erase(std::remove(face.begin(), face.end(), ','), face.end());
  // The trailing comma lets more families be appended. "Arial" with no family or pitch bits ends
  // as "Arial,sans-serif", and "MS Shell Dlg" as "MS Shell Dlg,DejaVu Sans Condensed,sans-serif".
  std::string families = face.empty() ? generic_family(lf) : qv::text::ansi_to_utf8(face) + ",";
  // The shell's dialog face (the stock GUI font's) and the sans serif face it stands for in the
  // dialog templates are narrow: at 8 points 5 pixels an average character and 6 a quarter dialog
  // unit. A stand-in of their proportions keeps what is sized in average characters of them (a
  // toolbar's boxes 40 characters wide, a dialog's units) as wide as it is meant to be.
  if (any_of_names(face, {"MS Shell Dlg", "MS Sans Serif"})) families += "DejaVu Sans Condensed,";
  // With an empty face the list already consists of the generic name, so it is not added twice.
  if (!face.empty()) families += generic_family(lf);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, families.c_str());
  // FW_DONTCARE is 0 and has to be caught before the clamp, which would turn it into 100, a thin
  // weight.
  int weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 100, 1000);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
  pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  // An absolute size is in device units, so no resolution enters here. The floor of one pixel
  // keeps a tiny or zero em from asking for an empty size.
  pango_font_description_set_absolute_size(desc, std::max(1.0, em) * PANGO_SCALE);
  return desc;
}

// The height is left out of the key because the values are in font units and hold for any size.
// The entries are held by pointer and dropped only with the font map, so the reference stays good
// while the Session holds the lock.
const TextEngine::FaceInfo& TextEngine::face_info(const LOGFONTA& lf) {
  auto key = std::make_tuple(qv::text::to_upper(lf.lfFaceName), lf.lfWeight, lf.lfItalic != 0, lf.lfPitchAndFamily);
  if (auto it = faces_.find(key); it != faces_.end()) return *it->second;
  auto info = std::make_unique<FaceInfo>();
  // The size of 1000 has no effect on the result, since the metrics are read from the tables in
  // font units.
  PangoFontDescription* desc = describe(lf, 1000);
  info->families = pango_font_description_get_family(desc);
  PangoFont* font = pango_font_map_load_font(map_, smooth_, desc);
  pango_font_description_free(desc);
  if (font) {
    PangoFontDescription* actual = pango_font_describe(font);
    // Substitution may have chosen another family than the one asked for; this records the one in
    // use.
    info->face = pango_font_description_get_family(actual);
    pango_font_description_free(actual);
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font));
    // The FreeType face and the table pointers taken from it are used only up to the matching
    // unlock below.
    FT_Face ft = scaled ? cairo_ft_scaled_font_lock_face(scaled) : nullptr;
    if (ft) {
      // A face without scalable outlines can report 0, which font() would otherwise divide by.
      info->units_per_em = ft->units_per_EM ? ft->units_per_EM : 2048;
      auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
      auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
      auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
      // FreeType marks a missing OS/2 table with version 0xFFFF. The sum must be above zero
      // because font() divides by it to turn a cell height into an em.
      if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        info->win_ascent = os2->usWinAscent;
        info->win_descent = os2->usWinDescent;
        info->ave_width = os2->xAvgCharWidth;
      } else {
        info->win_ascent = ft->ascender;
        // FreeType's descender is negative below the baseline, while win_descent counts downwards
        // as a positive number.
        info->win_descent = -ft->descender;
        info->ave_width = ft->units_per_EM / 2.0;
      }
      if (hhea) {
        info->max_advance = hhea->advance_Width_Max;
        // The part of the line gap that the Windows cell already covers is taken off. With a gap
        // of 150, a cell of 2500 units and an hhea height of 2400, 150 - (2500 - 2400) leaves 50;
        // a negative result becomes 0.
        double gap = hhea->Line_Gap - ((info->win_ascent + info->win_descent) - (hhea->Ascender - hhea->Descender));
        info->line_gap = std::max(0.0, gap);
      }
      info->fixed_pitch = (post && post->isFixedPitch) || FT_IS_FIXED_WIDTH(ft);
      cairo_ft_scaled_font_unlock_face(scaled);
    }
    g_object_unref(font);
  }
  // A face that failed to load is stored as well, with the defaults and an empty face name, so the
  // lookup is not repeated.
  return *faces_.emplace(key, std::move(info)).first->second;
}

// The lock is taken in the initialiser, before the map is checked or made. The other Session
// methods use the engine's caches without locking, relying on this.
TextEngine::Session::Session() : lock_(instance().mutex_) { instance().ensure_font_map(); }

RealFont TextEngine::Session::font(const LOGFONTA& lf, double device_height, int dpi_y) {
  TextEngine& engine = instance();
  // The key is the raw bytes of the LOGFONT, the height and the resolution. Bytes after the face
  // name's terminator count too, so equal fonts may get two entries, which costs space but gives
  // the same result.
  std::string key(reinterpret_cast<const char*>(&lf), sizeof lf);
  key.append(reinterpret_cast<const char*>(&device_height), sizeof device_height);
  key.append(reinterpret_cast<const char*>(&dpi_y), sizeof dpi_y);
  if (auto it = engine.fonts_.find(key); it != engine.fonts_.end()) return *it->second;
  // The cache is emptied whole when it grows too large. Results are returned by value, so fonts
  // handed out earlier are unaffected.
  if (engine.fonts_.size() > 1024) engine.fonts_.clear();

  // FreeType renders no size past 65,535 pixels an em, and the font pango makes of a size it
  // refuses is never freed: a larger height is realised at the largest one that renders.
  constexpr double kLargestHeight = 16384;
  device_height = std::clamp(device_height, -kLargestHeight, kLargestHeight);
  const FaceInfo& face = engine.face_info(lf);
  const double cell_units = face.win_ascent + face.win_descent;
  auto font = std::make_unique<RealFont>();
  double em;
  // A positive height is the cell, a negative one the em, and zero means 12 points. With 2048
  // units per em and a cell of 2384, a height of 16 gives an em of 16 * 2048 / 2384, about 13.7
  // pixels; -16 gives 16, and 0 at 96 dpi also gives 16.
  if (device_height > 0)
    em = device_height * face.units_per_em / cell_units;
  else if (device_height < 0)
    em = -device_height;
  else
    em = 12.0 * dpi_y / 72.0;
  const double scale = em / face.units_per_em;
  font->em = em;
  font->ascent = static_cast<int>(std::lround(face.win_ascent * scale));
  if (device_height > 0) {
    // Rounding ascent and descent separately could miss the requested cell by a pixel, so the
    // descent takes what the ascent leaves. For a height of 16 with the default metrics the ascent
    // is 12.76, rounded to 13, and the descent 3.
    int cell = std::max(1, static_cast<int>(std::lround(device_height)));
    // Keeps the descent from going negative when the cell is very small.
    font->ascent = std::min(font->ascent, cell);
    font->descent = cell - font->ascent;
  } else {
    font->descent = static_cast<int>(std::lround(face.win_descent * scale));
  }
  font->internal_leading = std::max(0, font->height() - static_cast<int>(std::lround(em)));
  font->external_leading = static_cast<int>(std::lround(face.line_gap * scale));
  font->ave_char_width = std::max(1, static_cast<int>(std::lround(face.ave_width * scale)));
  font->max_char_width = std::max(1, static_cast<int>(std::lround(face.max_advance * scale)));
  // The weight is kept as requested, without limits; layout() clamps it when it builds the
  // description.
  font->weight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  font->fixed_pitch = face.fixed_pitch;
  font->italic = lf.lfItalic != 0;
  font->underline = lf.lfUnderline != 0;
  font->strike_out = lf.lfStrikeOut != 0;
  font->antialias = lf.lfQuality != NONANTIALIASED_QUALITY;
  font->charset = lf.lfCharSet;
  font->pitch_and_family = lf.lfPitchAndFamily;
  font->face = face.face;
  font->families = face.families;
  return *engine.fonts_.emplace(key, std::move(font)).first->second;
}

LayoutPtr TextEngine::Session::layout(const RealFont& font, std::string_view utf8, bool antialias, int tab_width,
                                     const std::vector<std::pair<int, int>>& underlined) {
  TextEngine& engine = instance();
  // Smooth text needs both the caller's wish and the font's; either one can force the sharp
  // context.
  PangoContext* context = antialias && font.antialias ? engine.smooth_ : engine.sharp_;
  LayoutPtr layout(pango_layout_new(context), g_object_unref);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.families.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(std::clamp(font.weight, 100, 1000)));
  pango_font_description_set_style(desc, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(desc, std::max(1.0, font.em) * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), desc);
  pango_font_description_free(desc);
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  pango_layout_set_text(layout.get(), utf8.data(), static_cast<int>(utf8.size()));
  if (font.underline || font.strike_out || !underlined.empty()) {
    PangoAttrList* attrs = pango_attr_list_new();
    // A new attribute spans the whole text until its indexes are set, so these two need no range.
    if (font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strike_out) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    // The ranges are byte positions in the UTF-8 text, with the end exclusive.
    for (auto [begin, end] : underlined) {
      PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
      a->start_index = static_cast<guint>(begin);
      a->end_index = static_cast<guint>(end);
      // The list takes ownership of the attribute, so it must not be freed here.
      pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  if (tab_width > 0) {
    // One stop, given in pixels, is enough, because pango repeats the last gap: a width of 40 puts
    // stops at 40, 80, 120. Without a positive width pango's default tabs apply.
    PangoTabArray* tabs = pango_tab_array_new(1, TRUE);
    pango_tab_array_set_tab(tabs, 0, PANGO_TAB_LEFT, tab_width);
    pango_layout_set_tabs(layout.get(), tabs);
    pango_tab_array_free(tabs);
  }
  return layout;
}

int TextEngine::Session::width(PangoLayout* layout) {
  PangoRectangle logical;
  // The logical extents count advances, so trailing spaces add to the width; the ink extents would
  // leave them out.
  pango_layout_get_extents(layout, nullptr, &logical);
  return PANGO_PIXELS(logical.width);
}

// The index is a byte position in the UTF-8 text, and the text's length gives the end of the line.
// The result is the character's leading edge, rounded to a pixel.
int TextEngine::Session::x_of(PangoLayout* layout, int index) {
  PangoRectangle pos;
  pango_layout_index_to_pos(layout, index, &pos);
  return PANGO_PIXELS(pos.x);
}

std::vector<int> TextEngine::Session::x_of_each(PangoLayout* layout, const std::vector<int>& indexes) {
  // x_of looks the index up from the line's start each time, so a line's every character costs
  // the square of its length. Left to right, a cluster's first character starts after the
  // glyphs before it on the line, so one walk over the glyphs finds them all; the rest
  // (characters inside a cluster, the line's end, a right-to-left run) keep x_of.
  const int length = static_cast<int>(std::strlen(pango_layout_get_text(layout)));
  // Slots are by byte position; INT_MIN marks one that the walk did not fill, since 0 and negative
  // positions can be real.
  std::vector<int> starts(static_cast<size_t>(length) + 1, INT_MIN);
  PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
  bool ltr = line != nullptr;
  // An odd embedding level means right to left. One such run turns the walk off for the whole
  // line, and each index then goes through x_of().
  for (GSList* run = line ? line->runs : nullptr; run; run = run->next)
    if (static_cast<PangoGlyphItem*>(run->data)->item->analysis.level % 2) ltr = false;
  if (ltr) {
    PangoRectangle first;
    pango_layout_index_to_pos(layout, line->start_index, &first);
    // The sum stays in pango units and is rounded only when stored, so errors do not add up. With
    // advances of 7.5 pixels the starts are 0, 8 and 15; adding rounded advances would give 16.
    int x = first.x;
    for (GSList* run = line->runs; run; run = run->next) {
      const auto* item = static_cast<PangoGlyphItem*>(run->data);
      const PangoGlyphString* glyphs = item->glyphs;
      for (int g = 0; g < glyphs->num_glyphs; ++g) {
        // log_clusters counts bytes from the start of the item, so the item's own offset turns it
        // into a position in the text.
        const int index = item->item->offset + glyphs->log_clusters[g];
        // Several glyphs may draw one cluster, such as a letter and its accent; only the first
        // marks its start, though the advances of the others still add to x.
        if ((g == 0 || glyphs->log_clusters[g] != glyphs->log_clusters[g - 1]) && index >= 0 && index < length)
          starts[static_cast<size_t>(index)] = PANGO_PIXELS(x);
        x += glyphs->glyphs[g].geometry.width;
      }
    }
  }
  std::vector<int> xs;
  xs.reserve(indexes.size());
  for (int index : indexes) {
    // In a ligature of "ffi" drawn as one cluster, the first byte is found here, while the other
    // two fall back to x_of(), which divides the cluster.
    const bool kept = index >= 0 && index < length && starts[static_cast<size_t>(index)] != INT_MIN;
    xs.push_back(kept ? starts[static_cast<size_t>(index)] : x_of(layout, index));
  }
  return xs;
}

namespace {

// What a kept line is kept under: everything of the font and the layout that the line's pixels
// depend on, then the text.
std::string line_key(const RealFont& font, bool sharp, int tab_width, const std::vector<std::pair<int, int>>& underlined,
                     std::string_view utf8) {
  std::string key = font.families;
  // The zero byte ends the family list. The fields after it have fixed sizes and the range count
  // precedes the ranges, so the text can come last without two different lines sharing a key.
  key += '\0';
  auto add = [&](const auto& v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  add(font.em);
  add(font.weight);
  add(tab_width);
  // One bit per flag: italic, struck out and sharp together give 1 + 4 + 8 = 13.
  key += static_cast<char>((font.italic ? 1 : 0) | (font.underline ? 2 : 0) | (font.strike_out ? 4 : 0) |
                           (sharp ? 8 : 0));
  add(underlined.size());
  for (const auto& range : underlined) add(range);
  key.append(utf8);
  return key;
}

}  // namespace

LayoutPtr TextEngine::Session::kept_layout(const RealFont& font, std::string_view utf8, bool antialias,
                                          int tab_width) {
  TextEngine& engine = instance();
  // Sharpness is worked out as in layout(), so an antialiased request for a font that refuses
  // antialiasing shares the entry of a sharp one.
  std::string key = line_key(font, !(antialias && font.antialias), tab_width, {}, utf8);
  auto it = engine.layouts_.find(key);
  if (it == engine.layouts_.end()) {
    if (engine.layouts_.size() >= 2048) engine.layouts_.clear();
    it = engine.layouts_.emplace(std::move(key), layout(font, utf8, antialias, tab_width)).first;
  }
  // The caller gets a further reference, so its layout outlives a clearing of the cache. It is the
  // same object the cache holds, so changing its text or attributes would change what later calls
  // receive.
  return LayoutPtr(static_cast<PangoLayout*>(g_object_ref(it->second.get())), g_object_unref);
}

int TextEngine::Session::line_width(const RealFont& font, std::string_view utf8, bool antialias, int tab_width) {
  TextEngine& engine = instance();
  std::string key = line_key(font, !(antialias && font.antialias), tab_width, {}, utf8);
  if (auto it = engine.widths_.find(key); it != engine.widths_.end()) return it->second;
  // Entries here are a key and an int, the layout being discarded after measuring, which allows
  // far more of them than kept_layout() holds.
  if (engine.widths_.size() > 50000) engine.widths_.clear();
  const int w = width(layout(font, utf8, antialias, tab_width).get());
  engine.widths_.emplace(std::move(key), w);
  return w;
}

const std::vector<int>& TextEngine::Session::line_positions(const RealFont& font, std::string_view utf8,
                                                           const std::vector<int>& indexes, bool antialias,
                                                           int tab_width,
                                                           const std::vector<std::pair<int, int>>& underlined) {
  TextEngine& engine = instance();
  std::string key = line_key(font, !(antialias && font.antialias), tab_width, underlined, utf8);
  if (auto it = engine.positions_.find(key); it != engine.positions_.end() && it->second.size() == indexes.size() + 1)
    return it->second;
  // Clearing ends the life of references returned by earlier calls, so a caller must finish with
  // one or copy it before asking for another line.
  if (engine.positions_.size() > 64) engine.positions_.clear();
  LayoutPtr laid = layout(font, utf8, antialias, tab_width, underlined);
  std::vector<int> xs = x_of_each(laid.get(), indexes);
  // The line's width goes last, after one position per index: two indexes give three numbers. The
  // size check on the lookup above counts it.
  xs.push_back(width(laid.get()));
  return engine.positions_.insert_or_assign(std::move(key), std::move(xs)).first->second;
}

const LineMask& TextEngine::Session::line_mask(const RealFont& font, std::string_view utf8, int tab_width,
                                               const std::vector<std::pair<int, int>>& underlined) {
  TextEngine& engine = instance();
  // The mask is drawn sharp whatever the font asks for, so the key says sharp and fonts differing
  // in antialiasing alone share it.
  std::string key = line_key(font, true, tab_width, underlined, utf8);
  if (auto it = engine.masks_.find(key); it != engine.masks_.end()) return *it->second;
  // Lines of one document repeat (headings, footers, the pages of one job); the whole cache goes
  // when it outgrows a few pages' worth.
  if (engine.mask_bytes_ > (64u << 20) || engine.masks_.size() > 20000) {
    // References handed out earlier die here, so a mask must be used before the next one is
    // requested.
    engine.masks_.clear();
    engine.mask_bytes_ = 0;
  }
  auto mask = std::make_unique<LineMask>();
  LayoutPtr drawn = layout(font, utf8, false, tab_width, underlined);
  mask->width = width(drawn.get());
  PangoLayoutLine* line = pango_layout_get_line_readonly(drawn.get(), 0);
  PangoRectangle ink, logical;
  pango_layout_line_get_pixel_extents(line, &ink, &logical);
  // Room for pixels that land outside the reported extents, growing with the type: an em of 20
  // gives 4 + 5 = 9 pixels on each side.
  const int margin = 4 + static_cast<int>(font.em / 4);
  // Positions are relative to the line's origin on the baseline, so y0 is normally negative.
  // Taking both ink and logical boxes covers glyphs that overhang their advances.
  const int x0 = std::min(ink.x, logical.x) - margin, y0 = std::min(ink.y, logical.y) - margin;
  const int x1 = std::max(ink.x + ink.width, logical.x + logical.width) + margin;
  const int y1 = std::max(ink.y + ink.height, logical.y + logical.height) + margin;
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, x1 - x0, y1 - y0);
  // If the surface cannot be made, the mask keeps its width and no covered pixels, and is cached
  // in that state.
  if (cairo_surface_status(scratch) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(scratch);
    // Applies to shapes such as underlines; the glyphs take their setting from the sharp context's
    // font options.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // Whole-pixel offsets: the glyphs land on the pixels they would cover on the page.
    cairo_move_to(cr, -x0, -y0);
    pango_cairo_show_layout_line(cr, line);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly.
    cairo_surface_flush(scratch);
    const unsigned char* data = cairo_image_surface_get_data(scratch);
    // Rows may be padded beyond the width, so they are stepped by the stride.
    const int stride = cairo_image_surface_get_stride(scratch);
    const int w = x1 - x0, h = y1 - y0;
    // The box starts inside out, so a line without covered pixels, such as one of spaces, leaves
    // left at w and right at 0 and fails the test below. right and bottom are exclusive.
    int left = w, right = 0, top = h, bottom = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (data[y * stride + x] >= 0x80) {
          left = std::min(left, x), right = std::max(right, x + 1);
          top = std::min(top, y), bottom = std::max(bottom, y + 1);
        }
    if (left < right) {
      // Moves the box from scratch coordinates back to the line's origin: with x0 at -9 and the
      // first covered column at 10, left is 1.
      mask->left = x0 + left;
      mask->top = y0 + top;
      mask->columns = right - left;
      mask->rows = bottom - top;
      // Rows are packed without padding, columns bytes apart, unlike the scratch surface. The
      // values are 0xFF or 0.
      mask->covered.resize(static_cast<size_t>(mask->columns) * mask->rows);
      for (int y = 0; y < mask->rows; ++y)
        for (int x = 0; x < mask->columns; ++x)
          mask->covered[static_cast<size_t>(y) * mask->columns + x] =
              data[(top + y) * stride + left + x] >= 0x80 ? 0xFF : 0;
    }
  }
  cairo_surface_destroy(scratch);
  // The size must be added before the key is moved into the map on the next line, which leaves it
  // unspecified.
  engine.mask_bytes_ += mask->covered.size() + key.size() + sizeof(LineMask);
  return *engine.masks_.emplace(std::move(key), std::move(mask)).first->second;
}

// May be called after text has been measured, but that discards the map and caches, and results
// already handed out still reflect the old fonts.
bool pin_fonts(const std::filesystem::path& directory) { return TextEngine::instance().pin(directory); }

}  // namespace qv::gdi

// Fonts on pango and fontconfig (internal): one font map for the process, fonts realised at a
// device size with GDI-style metrics, and layouts of single lines. Pango and fontconfig are not
// safe to share between threads, so every use goes through a TextEngine::Session, which holds the
// engine's lock.
#pragma once

#include <pango/pangocairo.h>

#include <filesystem>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "gdi/objects.h"

namespace qv::gdi {

// A font at one device size: what GetTextMetrics reports and what pango draws with.
struct RealFont {
  double em = 0;  // device pixels
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int external_leading = 0;
  int ave_char_width = 0;
  int max_char_width = 0;
  int weight = FW_NORMAL;
  bool fixed_pitch = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  bool antialias = true;  // FALSE for NONANTIALIASED_QUALITY
  BYTE charset = ANSI_CHARSET;
  BYTE pitch_and_family = 0;
  std::string face;       // the face it resolved to
  std::string families;   // pango family list
  int height() const { return ascent + descent; }
};

// ANSI text as UTF-8, with the UTF-8 offset of every ANSI byte (and of the end).
struct Utf8Text {
  std::string utf8;
  std::vector<int> offsets;
};
Utf8Text to_utf8(std::string_view ansi);

using LayoutPtr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;

// One line of text as drawn without antialiasing: which pixels its glyphs (and lines) cover, a
// byte each (0xFF covered), in a box placed relative to the line's origin on its baseline.
struct LineMask {
  int width = 0;          // the line's logical width, device pixels
  int left = 0, top = 0;  // the box's top-left corner from the origin
  int columns = 0, rows = 0;
  std::vector<uint8_t> covered;
};

class TextEngine {
 public:
  class Session {
   public:
    Session();
    // lf's height in device pixels (sign kept: > 0 a cell height, < 0 an em height, 0 default);
    // dpi_y gives the default height.
    RealFont font(const LOGFONTA& lf, double device_height, int dpi_y);
    // One line of text (line breaks are drawn as characters), laid out with the font; optionally
    // with tab stops every tab_width pixels and underlined UTF-8 byte ranges.
    LayoutPtr layout(const RealFont& font, std::string_view utf8, bool antialias, int tab_width = 0,
                     const std::vector<std::pair<int, int>>& underlined = {});
    // Logical width in device pixels.
    static int width(PangoLayout* layout);
    // x offset in device pixels of a UTF-8 byte index within the line.
    static int x_of(PangoLayout* layout, int index);
    // x_of(layout, i) for each of the indexes, in one walk over the line's clusters.
    static std::vector<int> x_of_each(PangoLayout* layout, const std::vector<int>& indexes);
    // The line as layout(font, utf8, false, tab_width, underlined) draws it, kept for the next
    // call with the same font and text.
    const LineMask& line_mask(const RealFont& font, std::string_view utf8, int tab_width = 0,
                              const std::vector<std::pair<int, int>>& underlined = {});
    // layout(font, utf8, antialias, tab_width), kept for the next call with the same font and
    // text (lines of one document repeat: headings, labels, the pages of one job). The layout is
    // shared: it is drawn and measured, never changed.
    LayoutPtr kept_layout(const RealFont& font, std::string_view utf8, bool antialias, int tab_width = 0);
    // width(layout(font, utf8, antialias, tab_width)), kept likewise.
    int line_width(const RealFont& font, std::string_view utf8, bool antialias, int tab_width = 0);
    // The x of each of the UTF-8 byte indexes of the line as laid out by layout(font, utf8,
    // antialias, tab_width, underlined), its width last; kept for the next call with the same
    // line (a paragraph is commonly measured and then drawn).
    const std::vector<int>& line_positions(const RealFont& font, std::string_view utf8, const std::vector<int>& indexes,
                                           bool antialias, int tab_width,
                                           const std::vector<std::pair<int, int>>& underlined);

   private:
    std::unique_lock<std::mutex> lock_;
  };

  static TextEngine& instance();
  bool pin(const std::filesystem::path& directory);

 private:
  friend class Session;
  TextEngine();
  void ensure_font_map();
  void drop_font_map();
  struct FaceInfo;
  const FaceInfo& face_info(const LOGFONTA& lf);
  PangoFontDescription* describe(const LOGFONTA& lf, double em) const;

  std::mutex mutex_;
  PangoFontMap* map_ = nullptr;
  PangoContext* smooth_ = nullptr;
  PangoContext* sharp_ = nullptr;
  std::filesystem::path pinned_;
  std::map<std::tuple<std::string, LONG, bool, BYTE>, std::unique_ptr<FaceInfo>> faces_;
  std::map<std::string, std::unique_ptr<RealFont>> fonts_;
  std::unordered_map<std::string, std::unique_ptr<LineMask>> masks_;
  size_t mask_bytes_ = 0;
  std::unordered_map<std::string, int> widths_;
  std::unordered_map<std::string, LayoutPtr> layouts_;
  std::unordered_map<std::string, std::vector<int>> positions_;
};

}  // namespace qv::gdi

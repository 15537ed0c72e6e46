// Text output and measurement: TextOut, ExtTextOut, DrawText and the metrics calls.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "device_context.h"
#include "gdi/text.h"
#include "kernel/errors.h"
#include "paint.h"
#include "print_job.h"
#include "text/codepage.h"
#include "text_engine.h"

namespace qv::gdi {
namespace {

using Session = TextEngine::Session;

// Scales the logical height to device pixels. Only the scale loses its sign: in GDI a positive
// lfHeight asks for a cell height and a negative one for a character height, and a flipped y axis
// must not switch between them. With lfHeight -12 and a scale of -2 the font is requested at -24.
RealFont realize(Session& session, const DeviceContext& dc) {
  const LOGFONTA& lf = dc.state.font->log;
  return session.font(lf, lf.lfHeight * std::abs(dc.scale_y()), dc.device.dpi_y);
}

// Takes device pixels back to logical units as a magnitude, leaving the direction of the axis to
// the caller. lround rounds halves away from zero: 25 pixels at a scale of 2 give 13. The scale
// must not be 0.
int logical_w(const DeviceContext& dc, double device) {
  return static_cast<int>(std::lround(device / std::abs(dc.scale_x())));
}
int logical_h(const DeviceContext& dc, double device) {
  return static_cast<int>(std::lround(device / std::abs(dc.scale_y())));
}

// Paints one line with its character cell's top-left corner at device (x, top).
void paint_line(Canvas& canvas, const RealFont& font, PangoLayout* layout, int x, int top, int width) {
  DeviceContext& dc = canvas.dc();
  cairo_t* cr = canvas.cr();
  // The width serves only this background; the glyphs are not cut to it, so callers that have
  // painted the background themselves can pass 0.
  if (dc.state.bk_mode == OPAQUE) {
    set_source_pixel(cr, dc.device_color(dc.state.bk_color));
    fill_rect(cr, RECT{x, top, x + width, top + font.height()});
  }
  set_source_pixel(cr, dc.device_color(dc.state.text_color));
  // Clears any path left on the context so that it does not mix with this drawing; the call at the
  // end does the same for whatever is drawn next.
  cairo_new_path(cr);
  // Pango places a line by its baseline, hence the ascent added to the top of the cell.
  cairo_move_to(cr, x, top + font.ascent);
  pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
  cairo_new_path(cr);
}

// Whether a line drawn on the canvas may come from a kept mask: without antialiasing, on
// pixels the call can reach (a monochrome bitmap's own bytes, or 32-bit rows).
bool masks_serve(const Canvas& canvas) {
  if (!canvas.drawable()) return false;
  if (canvas.packed()) return true;
  // RGB24 keeps each pixel in a 32-bit word, which is what paint_mask writes through canvas.row.
  return canvas.raster() && !canvas.dc().antialias() &&
         cairo_image_surface_get_format(cairo_get_target(canvas.cr())) == CAIRO_FORMAT_RGB24;
}

// Sets the bytes of a row that `covered` marks (0xFF) to value and keeps the others; covered
// bytes are 0 or 0xFF, so a select of bits does it, sixteen bytes at a time.
void cover_bytes(unsigned char* row, const uint8_t* covered, int n, uint8_t value) {
  // With n = 35 the block loop handles 32 bytes and the last loop the other 3, so no load or store
  // reaches past n. The unaligned loads are needed because a clipped run can start at any column.
  int i = 0;
  const __m128i fill = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= n; i += 16) {
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(covered + i));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i),
                     _mm_or_si128(_mm_andnot_si128(mask, old), _mm_and_si128(mask, fill)));
  }
  for (; i < n; ++i) row[i] = static_cast<unsigned char>((row[i] & ~covered[i]) | (value & covered[i]));
}

// Paints the pixels a line mask covers in `pixel`, its origin at device (x, baseline), within the
// canvas's clip and `box` when given: as cairo paints the glyphs of the line, which cover a pixel
// wholly or not at all without antialiasing.
void paint_mask(Canvas& canvas, const LineMask& mask, int x, int baseline, uint32_t pixel, const RECT* box) {
  if (mask.covered.empty()) return;
  cairo_surface_t* target = cairo_get_target(canvas.cr());
  // Drawing that cairo still holds back, such as a background just filled, must reach the pixels
  // before they are written directly, or it could land on top of the text.
  cairo_surface_flush(target);
  const RECT whole{x + mask.left, baseline + mask.top, x + mask.left + mask.columns, baseline + mask.top + mask.rows};
  // The loop below writes pixels without going through cairo, so a clip set on the context has no
  // effect here and the area must carry the canvas clip and the box itself. Intersecting with
  // `whole` also keeps every index into mask.covered in range.
  RectSet area = canvas.clip().intersected(whole);
  if (box) area = area.intersected(*box);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const uint8_t value = canvas.packed() ? a8_value(target, pixel) : 0;
  for (const RECT& r : area.rects()) {
    // Locals: the bytes written could otherwise be the rectangle's own, for all the compiler knows.
    const int left = r.left, n = r.right - r.left;
    for (int py = r.top; py < r.bottom; ++py) {
      // Finds the mask byte for the run's first pixel: with whole at left 20 and top 100 and 8
      // columns, the pixel (23, 102) reads covered[2 * 8 + 3], which is covered[19].
      const uint8_t* covered =
          mask.covered.data() + static_cast<size_t>(py - whole.top) * mask.columns + (left - whole.left);
      if (!canvas.packed()) {
        // As cairo stores a solid colour: its unused top byte set.
        const uint32_t stored = pixel | 0xFF000000u;
        uint32_t* row = canvas.row(py) + left;
        for (int i = 0; i < n; ++i) row[i] = covered[i] ? stored : row[i];
      } else {
        cover_bytes(data + static_cast<ptrdiff_t>(py) * stride + left, covered, n, value);
      }
    }
  }
  if (canvas.packed())
    cairo_surface_mark_dirty(target);
  else
    canvas.touched();
}

// paint_line for a kept mask.
void paint_kept_line(Canvas& canvas, const RealFont& font, const LineMask& mask, int x, int top, int width,
                     const RECT* box) {
  DeviceContext& dc = canvas.dc();
  // The background has to be filled before the mask is painted, because it covers the whole cell,
  // glyphs included.
  if (dc.state.bk_mode == OPAQUE) {
    set_source_pixel(canvas.cr(), dc.device_color(dc.state.bk_color));
    fill_rect(canvas.cr(), RECT{x, top, x + width, top + font.height()});
  }
  paint_mask(canvas, mask, x, top + font.ascent, dc.device_color(dc.state.text_color), box);
}

BOOL ext_text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* text, int count, const INT* dx) {
  LockedDc dc(hdc);
  // Null text is accepted only with a count of 0, so a caller can fill a rectangle without drawing
  // any text.
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  Session session;
  RealFont font = realize(session, *dc);
  std::string_view ansi(text ? text : "", static_cast<size_t>(count));
  Utf8Text utf8 = to_utf8(ansi);
  bool antialias = dc->antialias();
  Canvas canvas(*dc, Canvas::Needs::Solid);
  // With lpDx the characters are placed one by one, so a mask of the whole line cannot serve.
  // Either the mask or the layout is set, and the code below picks its path by that.
  const LineMask* mask = masks_serve(canvas) && !dx ? &session.line_mask(font, utf8.utf8) : nullptr;
  LayoutPtr layout(nullptr, g_object_unref);
  if (!mask) layout = session.kept_layout(font, utf8.utf8, antialias);
  int width = mask ? mask->width : Session::width(layout.get());
  std::vector<int> advances;  // device pixels before each byte, when lpDx is given
  if (dx) {
    // The sum is kept unrounded and each position is rounded from it, so errors do not add up: if
    // every advance came to 2.4 pixels, three characters would start at 0, 2 and 5 and the line
    // would be 7 wide.
    double total = 0;
    for (int i = 0; i < count; ++i) {
      advances.push_back(static_cast<int>(std::lround(total)));
      total += dc->width_to_device(dx[i]);
    }
    width = static_cast<int>(std::lround(total));
  }
  const UINT align = dc->state.text_align;
  // With TA_UPDATECP the text starts at the current position and the x and y arguments are
  // ignored.
  POINT reference = (align & TA_UPDATECP) ? dc->state.current : POINT{x, y};
  POINT p = dc->to_device(reference);
  int left = p.x;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8).
  // The wider value must therefore be compared whole and tested first, or centred text would be
  // taken for right-aligned.
  if ((align & TA_CENTER) == TA_CENTER)
    left -= width / 2;
  else if (align & TA_RIGHT)
    left -= width;
  int top = p.y;
  if ((align & TA_BASELINE) == TA_BASELINE)
    top -= font.ascent;
  else if (align & TA_BOTTOM)
    top -= font.height();

  // Without a drawable canvas the painting is skipped, but the current position below is still
  // updated.
  if (canvas.drawable()) {
    cairo_t* cr = canvas.cr();
    RECT box{};
    if (rect) box = dc->rect_to_device(*rect);
    // The rectangle is filled whatever the background mode is, and before the text so that it lies
    // underneath.
    if (rect && (options & ETO_OPAQUE)) {
      set_source_pixel(cr, dc->device_color(dc->state.bk_color));
      fill_rect(cr, box);
    }
    // The canvas ends with the call; only a clip of the call's own needs taking back.
    const bool clipped = rect && (options & ETO_CLIPPED);
    if (clipped) {
      cairo_save(cr);
      cairo_new_path(cr);
      cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
      cairo_clip(cr);
    }
    if (mask) {
      paint_kept_line(canvas, font, *mask, left, top, width, rect && (options & ETO_CLIPPED) ? &box : nullptr);
    } else if (!dx) {
      paint_line(canvas, font, layout.get(), left, top, width);
    } else {
      if (dc->state.bk_mode == OPAQUE) {
        set_source_pixel(cr, dc->device_color(dc->state.bk_color));
        fill_rect(cr, RECT{left, top, left + width, top + font.height()});
      }
      // The background of the whole run has just been painted. Switching the mode keeps paint_line
      // from painting one per character, and it is put back after the loop because the state
      // belongs to the device context and outlives this call.
      int saved_mode = std::exchange(dc->state.bk_mode, TRANSPARENT);
      for (int i = 0; i < count; ++i) {
        if (utf8.offsets[i] == utf8.offsets[i + 1]) continue;  // trail byte
        int end = i + 1;
        while (end < count && utf8.offsets[end] == utf8.offsets[i]) ++end;
        std::string_view piece(utf8.utf8.data() + utf8.offsets[i], utf8.offsets[end] - utf8.offsets[i]);
        LayoutPtr one = session.layout(font, piece, antialias);
        paint_line(canvas, font, one.get(), left + advances[i], top, 0);
      }
      dc->state.bk_mode = saved_mode;
    }
    if (clipped) cairo_restore(cr);
  }
  if (align & TA_UPDATECP) {
    int advance = logical_w(*dc, width);
    // Left-aligned text moves the current position forward by its width, right-aligned text moves
    // it back, and centred text leaves it where it was.
    if ((align & TA_CENTER) != TA_CENTER) dc->state.current.x += (align & TA_RIGHT) ? -advance : advance;
  }
  return TRUE;
}

// What DrawText shows on one line: its ANSI text and the bytes whose characters are underlined.
struct TextLine {
  std::string text;
  std::vector<size_t> underlined;
};

// Removes prefix characters: "&x" underlines x, "&&" is "&".
TextLine strip_prefixes(std::string_view s, bool underline) {
  TextLine out;
  // Underlines are recorded as indices into the output, not the input: "&&A&B" becomes "&AB" with
  // index 2 underlined. An ampersand at the very end is dropped.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&' && underline) out.underlined.push_back(out.text.size());
    } else if (s[i] == '&') {
      continue;
    }
    // Both bytes of a double-byte character are copied in one step, so the second is never
    // examined as a prefix.
    bool lead = qv::text::is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
    out.text += s[i];
    if (lead) out.text += s[++i];
  }
  return out;
}

TextLine slice(const TextLine& line, size_t begin, size_t end) {
  TextLine out;
  out.text = line.text.substr(begin, end - begin);
  // Underline indices are made relative to the slice, and those outside it are dropped: index 5
  // becomes 1 in slice(line, 4, 8).
  for (size_t u : line.underlined)
    if (u >= begin && u < end) out.underlined.push_back(u - begin);
  return out;
}

class Measurer {
 public:
  // The session and the font are held by reference, so both must outlive the measurer.
  Measurer(Session& session, const RealFont& font, bool antialias, int tab_width)
      : session_(session), font_(font), antialias_(antialias), tab_width_(tab_width) {}

  // The UTF-8 byte ranges of the line's underlined characters.
  static std::vector<std::pair<int, int>> underlined_ranges(const TextLine& line, const Utf8Text& utf8) {
    std::vector<std::pair<int, int>> ranges;
    for (size_t u : line.underlined)
      if (u < line.text.size()) {
        // The second byte of a double-byte character has the same UTF-8 offset as the first, so
        // the scan stops at the next character. The offsets have one entry more than the text,
        // which makes the lookup at the line's end valid.
        size_t end = u + 1;
        while (end < line.text.size() && utf8.offsets[end] == utf8.offsets[u]) ++end;
        ranges.emplace_back(utf8.offsets[u], utf8.offsets[end]);
      }
    return ranges;
  }

  LayoutPtr layout(const TextLine& line, Utf8Text* utf8_out = nullptr) {
    Utf8Text utf8 = to_utf8(line.text);
    // kept_layout is given no underline ranges, so a line with underlined characters gets a layout
    // of its own.
    LayoutPtr l = line.underlined.empty()
                      ? session_.kept_layout(font_, utf8.utf8, antialias_, tab_width_)
                      : session_.layout(font_, utf8.utf8, antialias_, tab_width_, underlined_ranges(line, utf8));
    if (utf8_out) *utf8_out = std::move(utf8);
    return l;
  }
  int width(const TextLine& line) {
    return session_.line_width(font_, to_utf8(line.text).utf8, antialias_, tab_width_);
  }
  const LineMask& mask(const TextLine& line) {
    Utf8Text utf8 = to_utf8(line.text);
    return session_.line_mask(font_, utf8.utf8, tab_width_, underlined_ranges(line, utf8));
  }

  // Device x of every ANSI byte boundary of the line (size + 1 values).
  std::vector<int> positions(const TextLine& line) {
    const Utf8Text utf8 = to_utf8(line.text);
    std::vector<int> starts(utf8.offsets.begin(), utf8.offsets.end() - 1);
    return session_.line_positions(font_, utf8.utf8, starts, antialias_, tab_width_, underlined_ranges(line, utf8));
  }

 private:
  Session& session_;
  const RealFont& font_;
  bool antialias_;
  int tab_width_;
};

// Which bytes of s start a character (and its end, true).
std::vector<bool> char_starts(const std::string& s) {
  std::vector<bool> starts(s.size() + 1, false);
  // A lead byte in the last position has no partner and counts as a character by itself.
  for (size_t k = 0; k < s.size(); k += (qv::text::is_lead_byte(static_cast<unsigned char>(s[k])) && k + 1 < s.size()) ? 2 : 1)
    starts[k] = true;
  starts[s.size()] = true;
  return starts;
}

// Breaks a paragraph at spaces so that each line fits `limit` pixels; a word that fits no line
// stays whole, unless break_words, which cuts it where it stops fitting.
std::vector<TextLine> wrap(Measurer& m, const TextLine& paragraph, int limit, bool break_words) {
  const std::string& s = paragraph.text;
  // The paragraph is measured once, and the width of a run is then the difference of two
  // positions, so trying a break costs no new layout.
  const std::vector<int> x = m.positions(paragraph);
  const std::vector<bool> starts = char_starts(s);
  auto width = [&](size_t a, size_t b) { return x[b] - x[a]; };
  std::vector<TextLine> lines;
  size_t start = 0;
  while (true) {
    while (start < s.size() && s[start] == ' ') ++start;
    if (start >= s.size()) break;
    size_t end = start;
    // Each turn takes the spaces and the next word and keeps them if the line still fits. At 10
    // pixels per character and a limit of 50, "aa bb cc" gives "aa bb" (50 fits, 80 does not); the
    // next line then skips the space and holds "cc".
    for (size_t scan = start;;) {
      size_t word_end = scan;
      while (word_end < s.size() && s[word_end] == ' ') ++word_end;
      while (word_end < s.size() && s[word_end] != ' ') ++word_end;
      if (word_end == scan) break;
      if (width(start, word_end) <= limit) {
        end = scan = word_end;
        continue;
      }
      // Not even the first word fits. It is taken all the same, since an end equal to start would
      // repeat the outer loop forever.
      if (end == start) {
        end = word_end;
        if (break_words) {
          // The cut begins after the first whole character, so a line gets at least one even if
          // the limit is narrower. It then moves to the last character start that fits: at 10
          // pixels per character and a limit of 35, a six-letter word is cut after three.
          size_t cut = start + 1;
          while (cut < word_end && !starts[cut]) ++cut;
          for (size_t k = cut; k < word_end; ++k)
            if (starts[k] && width(start, k) <= limit) cut = k;
          end = cut;
        }
      }
      break;
    }
    size_t trimmed = end;
    while (trimmed > start && s[trimmed - 1] == ' ') --trimmed;
    lines.push_back(slice(paragraph, start, trimmed));
    start = end;
  }
  // A paragraph that is empty or all spaces still takes one line, which keeps blank lines in the
  // text visible.
  if (lines.empty()) lines.push_back(TextLine{});
  return lines;
}

// Shortens a line that is wider than `limit` so that it ends in "..." and fits.
void end_ellipsis(Measurer& m, TextLine& line, int limit) {
  if (m.width(line) <= limit) return;
  TextLine dots{"...", {}};
  int dots_width = m.width(dots);
  std::vector<int> x = m.positions(line);
  std::vector<bool> starts = char_starts(line.text);
  // Finds the longest run of whole characters that leaves room for the dots: with characters of 10
  // pixels, dots of 12 and a limit of 50, three are kept (42), as four would need 52. If the dots
  // alone are too wide, keep stays 0 and the line becomes just "...".
  size_t keep = 0;
  for (size_t k = 0; k <= line.text.size(); ++k)
    if (starts[k] && x[k] + dots_width <= limit) keep = k;
  TextLine shortened = slice(line, 0, keep);
  shortened.text += "...";
  line = std::move(shortened);
}

int draw_text(HDC hdc, const char* text, int count, RECT* rect, UINT format) {
  LockedDc dc(hdc);
  if (!dc || !rect || (!text && count != 0)) return 0;
  if (count < 0) count = text ? static_cast<int>(std::strlen(text)) : 0;
  std::string_view source(text ? text : "", static_cast<size_t>(count));
  Session session;
  RealFont font = realize(session, *dc);
  const bool single = format & DT_SINGLELINE;
  TextLine all = (format & DT_NOPREFIX) ? TextLine{std::string(source), {}}
                                        : strip_prefixes(source, !(format & DT_HIDEPREFIX));
  // Tabs are either expanded to stops of eight average character widths (56 pixels for a width of
  // 7) or turned into spaces before anything is measured.
  int tab_width = 0;
  if (format & DT_EXPANDTABS)
    tab_width = 8 * font.ave_char_width;
  else
    std::replace(all.text.begin(), all.text.end(), '\t', ' ');
  Measurer measurer(session, font, dc->antialias(), tab_width);
  RECT box = dc->rect_to_device(*rect);
  // Wrapping, shortening and alignment all work in device pixels; only the results for the caller
  // are converted back to logical units.
  const int limit = box.right - box.left;
  const int line_height = font.height() + ((format & DT_EXTERNALLEADING) ? font.external_leading : 0);

  std::vector<TextLine> lines;
  if (single) {
    // Line breaks are removed without a replacement, so underline indices must move with the text:
    // "a\nb" with index 2 underlined becomes "ab" with index 1.
    TextLine one;
    for (size_t i = 0; i < all.text.size(); ++i) {
      if (all.text[i] == '\r' || all.text[i] == '\n') continue;
      for (size_t u : all.underlined)
        if (u == i) one.underlined.push_back(one.text.size());
      one.text += all.text[i];
    }
    lines.push_back(std::move(one));
  } else if (!all.text.empty()) {
    size_t start = 0;
    while (start <= all.text.size()) {
      size_t end = all.text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = all.text.size();
      TextLine paragraph = slice(all, start, end);
      if (format & DT_WORDBREAK) {
        for (auto& l : wrap(measurer, paragraph, limit, format & DT_EDITCONTROL)) lines.push_back(std::move(l));
      } else {
        lines.push_back(std::move(paragraph));
      }
      if (end == all.text.size()) break;
      // A carriage return followed by a line feed counts as one break, and either of them alone
      // also ends a line.
      start = end + ((all.text[end] == '\r' && end + 1 < all.text.size() && all.text[end + 1] == '\n') ? 2 : 1);
      // A break at the very end starts no further line: "a\n" gives one line, while "a\n\nb" gives
      // three.
      if (start == all.text.size()) break;
    }
  }
  // Shortening comes before the DT_CALCRECT branch, so the measured width is that of the shortened
  // lines.
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
    for (auto& line : lines) end_ellipsis(measurer, line, limit);

  const int total = line_height * static_cast<int>(lines.size());

  if (format & DT_CALCRECT) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, measurer.width(line));
    rect->right = rect->left + logical_w(*dc, widest);
    // When the y axis points up, the lower edge has the smaller logical value, so the height is
    // subtracted: a top of 100 and a height of 32 give a bottom of 68. The return value stays
    // positive.
    rect->bottom = rect->top + logical_h(*dc, total) * (dc->scale_y() < 0 ? -1 : 1);
    return logical_h(*dc, total);
  }

  int y = box.top;
  // Vertical placement applies to a single line only, and DT_VCENTER wins over DT_BOTTOM. A box
  // from 10 to 50 with a line height of 16 puts the line at 10 + (40 - 16) / 2 = 22.
  if (single && (format & DT_VCENTER))
    y = box.top + (box.bottom - box.top - line_height) / 2;
  else if (single && (format & DT_BOTTOM))
    y = box.bottom - line_height;

  Canvas canvas(*dc, Canvas::Needs::Solid);
  if (canvas.drawable()) {
    // Lines drawn from layouts (not kept masks) measure the layout they are drawn with, rather
    // than laying each line out twice; a line with underlined characters is measured without
    // them, as the kept widths are.
    const bool masks = masks_serve(canvas);
    std::vector<LayoutPtr> layouts;
    std::vector<int> widths;
    for (const auto& line : lines) {
      // This list stays empty when masks are used, so layouts may be indexed only on the other
      // path.
      if (!masks) layouts.push_back(measurer.layout(line));
      widths.push_back(!masks && line.underlined.empty() ? Session::width(layouts.back().get()) : measurer.width(line));
    }
    cairo_t* cr = canvas.cr();
    cairo_save(cr);
    if (!(format & DT_NOCLIP)) {
      cairo_new_path(cr);
      cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
      cairo_clip(cr);
    }
    int line_y = y;
    for (size_t i = 0; i < lines.size(); ++i, line_y += line_height) {
      int x = box.left;
      if (format & DT_CENTER)
        x = box.left + (limit - widths[i]) / 2;
      else if (format & DT_RIGHT)
        x = box.right - widths[i];
      // The box is handed over because paint_mask does not see the cairo clip set above.
      if (masks)
        paint_kept_line(canvas, font, measurer.mask(lines[i]), x, line_y, widths[i],
                        (format & DT_NOCLIP) ? nullptr : &box);
      else
        paint_line(canvas, font, layouts[i].get(), x, line_y, widths[i]);
    }
    cairo_restore(cr);
  }
  // Here the result runs from the top of the box to the bottom of the line, not just over the
  // text: a line of 16 placed at 22 in a box that starts at 10 gives 28 pixels, converted to
  // logical units.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return logical_h(*dc, y + line_height - box.top);
  return logical_h(*dc, total);
}

// A printer job whose driver keeps the job's text gets each string drawn on its page.
void note_printed_text(HDC hdc, LPCSTR text, int length) {
  if (!text) return;
  // Locks the device context afresh; the callers get here only after their drawing function has
  // returned and its own LockedDc has gone out of scope.
  LockedDc dc(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer || !dc->job) return;
  // A negative length means a null-terminated string, which DrawTextA passes through unchanged.
  dc->job->add_text(length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length)));
}

}  // namespace
}  // namespace qv::gdi

using namespace qv::gdi;

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
  BOOL ok = ext_text_out(hdc, x, y, 0, nullptr, lpString, c, nullptr);
  if (ok) note_printed_text(hdc, lpString, c);
  return ok;
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString, UINT c,
                        const INT* lpDx) {
  // A count above the range of int turns negative in the cast, and ext_text_out refuses it.
  BOOL ok = ext_text_out(hdc, x, y, options, lprect, lpString, static_cast<int>(c), lpDx);
  if (ok) note_printed_text(hdc, lpString, static_cast<int>(c));
  return ok;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
  int height = draw_text(hdc, lpchText, cchText, lprc, format);
  // A DT_CALCRECT call draws nothing, so its text must not reach the job. A height of 0 stands for
  // a failed call or one without lines.
  if (height && !(format & DT_CALCRECT)) note_printed_text(hdc, lpchText, cchText);
  return height;
}

BOOL WINAPI GetTextExtentExPointA(HDC hdc, LPCSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit,
                                  LPINT lpnDx, LPSIZE lpSize) {
  LockedDc dc(hdc);
  if (!dc || cchString < 0 || (cchString > 0 && !lpszString) || !lpSize) return FALSE;
  Session session;
  RealFont font = realize(session, *dc);
  std::string_view ansi(lpszString ? lpszString : "", static_cast<size_t>(cchString));
  Utf8Text utf8 = to_utf8(ansi);
  // When only the total size is wanted, the session's line width is enough and no layout is
  // requested here. GetTextExtentPoint32A and GetTextExtentPointA take this path.
  if (!lpnFit && !lpnDx) {
    lpSize->cx = logical_w(*dc, session.line_width(font, utf8.utf8, dc->antialias()));
    lpSize->cy = logical_h(*dc, font.height());
    return TRUE;
  }
  LayoutPtr layout = session.layout(font, utf8.utf8, dc->antialias());
  int width = Session::width(layout.get());
  {
    const std::vector<int> xs = Session::x_of_each(layout.get(), utf8.offsets);
    int fit = 0;
    for (int i = 0; i < cchString; ++i) {
      // Moves to the end of the character that byte i belongs to, so both bytes of a double-byte
      // character report the same extent and the fit cannot stop between them.
      int end = i + 1;
      while (end < cchString && utf8.offsets[end] == utf8.offsets[i]) ++end;
      int x = end == cchString ? width : xs[static_cast<size_t>(end)];
      int extent = logical_w(*dc, x);
      if (lpnDx) lpnDx[i] = extent;
      // fit only grows while every earlier byte has fitted, so it is the length of a prefix:
      // extents of 10, 20 and 30 with a maximum of 25 give 2.
      if (extent <= nMaxExtent && fit == i) fit = i + 1;
    }
    if (lpnFit) *lpnFit = fit;
  }
  lpSize->cx = logical_w(*dc, width);
  lpSize->cy = logical_h(*dc, font.height());
  return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
  return GetTextExtentExPointA(hdc, lpString, c, 0, nullptr, nullptr, psizl);
}

BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz) {
  return GetTextExtentExPointA(hdc, lpString, c, 0, nullptr, nullptr, lpsz);
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
  LockedDc dc(hdc);
  if (!dc || !lptm) return FALSE;
  Session session;
  RealFont f = realize(session, *dc);
  TEXTMETRICA tm{};
  tm.tmAscent = logical_h(*dc, f.ascent);
  tm.tmDescent = logical_h(*dc, f.descent);
  // Adds the rounded parts instead of rounding the sum, so that height equals ascent plus descent
  // exactly. An ascent of 25 pixels and a descent of 5 at a scale of 2 give 13 + 3 = 16, where 30
  // / 2 would give 15.
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = logical_h(*dc, f.internal_leading);
  tm.tmExternalLeading = logical_h(*dc, f.external_leading);
  tm.tmAveCharWidth = logical_w(*dc, f.ave_char_width);
  tm.tmMaxCharWidth = logical_w(*dc, f.max_char_width);
  tm.tmWeight = f.weight;
  tm.tmDigitizedAspectX = dc->device.dpi_x;
  tm.tmDigitizedAspectY = dc->device.dpi_y;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = f.italic;
  tm.tmUnderlined = f.underline;
  tm.tmStruckOut = f.strike_out;
  // In Windows a set TMPF_FIXED_PITCH bit means variable pitch, contrary to its name, so
  // fixed-pitch fonts leave it clear.
  tm.tmPitchAndFamily = static_cast<BYTE>((f.pitch_and_family & 0xF0) | TMPF_VECTOR | TMPF_TRUETYPE |
                                          (f.fixed_pitch ? 0 : TMPF_FIXED_PITCH));
  tm.tmCharSet = f.charset;
  *lptm = tm;
  return TRUE;
}

int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR lpName) {
  LockedDc dc(hdc);
  if (!dc) return 0;
  Session session;
  std::string face = qv::text::utf8_to_ansi(realize(session, *dc).face);
  // The size query counts the terminator, but the copy below returns the length without it: a face
  // name of 5 bytes gives 6 here, and with c = 4 it is cut to 3 bytes plus the terminator and
  // returns 3.
  if (!lpName) return static_cast<int>(face.size()) + 1;
  if (c <= 0) return 0;
  size_t n = std::min(face.size(), static_cast<size_t>(c - 1));
  std::memcpy(lpName, face.data(), n);
  lpName[n] = '\0';
  return static_cast<int>(n);
}

BOOL WINAPI GetCharWidth32A(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer) {
  LockedDc dc(hdc);
  // The range includes both ends, so the buffer needs iLast - iFirst + 1 entries. The upper bound
  // keeps every code within two bytes.
  if (!dc || !lpBuffer || iLast < iFirst || iLast > 0xFFFF) return FALSE;
  Session session;
  RealFont font = realize(session, *dc);
  for (UINT ch = iFirst; ch <= iLast; ++ch) {
    std::string ansi;
    // A code above 0xFF is a double-byte character with its lead byte on top: 0x8140 becomes the
    // bytes 0x81 and 0x40.
    if (ch > 0xFF) ansi += static_cast<char>(ch >> 8);
    ansi += static_cast<char>(ch & 0xFF);
    LayoutPtr layout = session.layout(font, to_utf8(ansi).utf8, dc->antialias());
    lpBuffer[ch - iFirst] = logical_w(*dc, Session::width(layout.get()));
  }
  return TRUE;
}

UINT WINAPI SetTextAlign(HDC hdc, UINT align) {
  // Bits outside TA_MASK are dropped before the value is stored, so ext_text_out and GetTextAlign
  // do not meet them.
  return exchange_state(hdc, &DcState::text_align, align & TA_MASK, GDI_ERROR);
}

UINT WINAPI GetTextAlign(HDC hdc) { return read_state(hdc, &DcState::text_align, GDI_ERROR); }

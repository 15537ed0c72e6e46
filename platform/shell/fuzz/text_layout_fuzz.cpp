// Fuzzes the layout of the text files the shell prints: byte 0 sets the width (4 to 1024 pixels),
// byte 1 the page's height (0 to 1020 pixels), the rest is the file, laid out with a 10-point
// fixed-pitch font on a memory DC. Every character but blanks and line and page ends must come out
// once, in order; no page holds more lines than fit it (one when none fits); a piece wider than the
// width is one character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/text.h"
#include "text_printing.h"

namespace {

std::string printed_characters(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f') out += c;
  return out;
}

struct Printer {
  HDC dc = CreateCompatibleDC(nullptr);
  int line_height = 0;
  Printer() {
    SelectObject(dc, CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New"));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    line_height = tm.tmHeight + tm.tmExternalLeading;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Printer printer;
  if (size < 2 || size > 4096) return 0;
  const int width = 4 + data[0] * 4, page_height = data[1] * 4;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const auto pages = qv::shell::lay_out_text(printer.dc, text, width, page_height, printer.line_height);
  const size_t most = page_height / printer.line_height > 0 ? page_height / printer.line_height : 1;
  std::string out;
  for (const auto& page : pages) {
    if (page.size() > most) std::abort();
    for (const std::string& piece : page) {
      SIZE extent{};
      GetTextExtentPoint32A(printer.dc, piece.c_str(), static_cast<int>(piece.size()), &extent);
      if (extent.cx > width && piece.size() > 1) std::abort();
      out += piece;
    }
  }
  if (printed_characters(out) != printed_characters(text)) std::abort();
  return 0;
}

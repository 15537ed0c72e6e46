// Text files printed through GDI: lines wrapped to the page's width inside half-inch margins,
// tabs every eight columns, in a fixed-pitch font of 10 points.
#include "text_printing.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi/dc.h"
#include "gdi/objects.h"
#include "gdi/printers.h"
#include "gdi/printing.h"
#include "gdi/text.h"

namespace qv::shell {
namespace {

// Turns a text file into pages of wrapped lines and draws them as one print job. print_text_file
// reads the file, sets up the printer's DC and font, and passes text and DC to lay_out_text, which
// expands tabs and wraps each line as it fills the pages. Measuring and drawing share the DC, so
// the font must be selected before layout and stay so until the last line is drawn. Tabs are
// expanded before wrapping, so columns count from the start of the file's line: ab and a tab
// become ab and six spaces.
std::string expand_tabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t')
      out.append(8 - out.size() % 8, ' ');
    else
      out += c;
  }
  return out;
}

// Splits the line into pieces that fit the width, at a space where there is one.
std::vector<std::string> wrap(HDC dc, const std::string& line, int width) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (!rest.empty()) {
    int fit = 0;
    SIZE size{};
    GetTextExtentExPointA(dc, rest.c_str(), static_cast<int>(rest.size()), width, &fit, nullptr, &size);
    if (fit >= static_cast<int>(rest.size())) break;
    // At least one character is taken even when none fits, or the loop would not end.
    if (fit < 1) fit = 1;
    // The search starts at index fit, one past what fits, since a space there is dropped anyway:
    // "hello world" with fit 5 cuts into "hello" and "world". A space at index 0 is passed over,
    // as it would give an empty piece.
    size_t cut = rest.rfind(' ', static_cast<size_t>(fit));
    if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(fit);
    pieces.push_back(rest.substr(0, cut));
    rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
  }
  // Holds the remainder that fits, or an empty string for an empty line, so that a blank line
  // still takes up a row.
  pieces.push_back(rest);
  return pieces;
}

}  // namespace

std::vector<std::vector<std::string>> lay_out_text(HDC dc, std::string_view text, int width, int page_height,
                                                   int line_height) {
  std::vector<std::vector<std::string>> pages(1);
  int y = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("\n\f", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (std::string& piece : wrap(dc, expand_tabs(line), width)) {
      // With line_height 20 and page_height 50, lines go at 0 and 20; the third opens a new page
      // because 40 + 20 exceeds 50.
      if (y + line_height > page_height) {
        pages.emplace_back();
        y = 0;
      }
      pages.back().push_back(std::move(piece));
      y += line_height;
    }
    if (end < text.size() && text[end] == '\f') {
      pages.emplace_back();
      y = 0;
    }
    if (end >= text.size()) break;
    start = end + 1;
  }
  return pages;
}

bool print_text_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  const auto printer = qv::gdi::default_printer();
  if (!printer) return false;
  HDC dc = CreateDCA(nullptr, printer->c_str(), nullptr, nullptr);
  if (!dc) return false;
  const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
  const int page_w = GetDeviceCaps(dc, HORZRES), page_h = GetDeviceCaps(dc, VERTRES);
  const int left = dpi_x / 2, top = dpi_y / 2, right = page_w - dpi_x / 2, bottom = page_h - dpi_y / 2;
  // Rounds 10 points to device pixels: at 600 dpi, -6036 / 72 gives -83. The negative sign asks
  // for character height, not cell height.
  HFONT font = CreateFontA(-(10 * dpi_y + 36) / 72, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                           "Courier New");
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int line_height = tm.tmHeight + tm.tmExternalLeading;
  const std::string name = file.filename().string();
  DOCINFOA info{};
  info.cbSize = sizeof info;
  info.lpszDocName = name.c_str();
  bool ok = StartDocA(dc, &info) > 0;
  if (ok) {
    const auto pages = lay_out_text(dc, text, right - left, bottom - top, line_height);
    for (size_t page = 0; ok && page < pages.size(); ++page) {
      ok = (page == 0 || EndPage(dc) > 0) && StartPage(dc) > 0;
      int y = top;
      for (const std::string& piece : pages[page]) {
        if (!ok) break;
        if (!piece.empty()) ok = TextOutA(dc, left, y, piece.c_str(), static_cast<int>(piece.size())) != FALSE;
        y += line_height;
      }
    }
    if (ok) ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
    else AbortDoc(dc);
  }
  // The old font goes back first, since a font must not be deleted while selected into a DC.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return ok;
}

}  // namespace qv::shell

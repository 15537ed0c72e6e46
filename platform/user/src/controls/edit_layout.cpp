// Word wrapping of the edit control's text.
#include "edit_layout.h"

#include <algorithm>

#include "text/codepage.h"

namespace qv::user::edit {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Starts of the characters of text[begin, end) plus end itself.
std::vector<std::size_t> boundaries(std::string_view text, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> out;
  for (std::size_t i = begin; i < end;) {
    out.push_back(i);
    i += (qv::text::is_lead_byte(static_cast<unsigned char>(text[i])) && i + 1 < end) ? 2 : 1;
  }
  out.push_back(end);
  return out;
}

void wrap_hard_line(std::string_view text, std::size_t begin, std::size_t end, std::size_t next, int width,
                    const Measure& measure, std::vector<Line>& lines) {
  const std::vector<std::size_t> b = boundaries(text, begin, end);
  std::size_t first = 0;  // index into b of the current line's start
  while (true) {
    const std::size_t s = b[first];
    const std::size_t last = b.size() - 1;
    if (first == last || measure(text.substr(s, end - s)) <= width) {
      lines.push_back({s, end - s, next});
      return;
    }
    // Largest k in (first, last) whose prefix fits; at least one character.
    std::size_t lo = first + 1, hi = last - 1, fit = first + 1;
    while (lo <= hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (measure(text.substr(s, b[mid] - s)) <= width) {
        fit = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    std::size_t brk = fit;
    if (is_blank(text[b[fit]])) {
      while (brk < last && is_blank(text[b[brk]])) ++brk;  // trailing blanks hang
    } else {
      std::size_t k = fit;
      while (k > first && !is_blank(text[b[k - 1]])) --k;
      if (k > first) brk = k;  // after the last blank; else a character break
    }
    if (brk == last) {
      lines.push_back({s, end - s, next});
      return;
    }
    lines.push_back({s, b[brk] - s, b[brk]});
    first = brk;
  }
}

}  // namespace

std::vector<Line> layout(std::string_view text, int width, const Measure& measure) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t crlf = text.find("\r\n", start);
    const std::size_t end = crlf == std::string_view::npos ? text.size() : crlf;
    const std::size_t next = crlf == std::string_view::npos ? text.size() : crlf + 2;
    if (width > 0 && end > start)
      wrap_hard_line(text, start, end, next, width, measure, lines);
    else
      lines.push_back({start, end - start, next});
    if (crlf == std::string_view::npos) break;
    start = next;
  }
  return lines;
}

std::size_t line_of(const std::vector<Line>& lines, std::size_t pos) {
  // First line whose next start lies beyond pos; a hard break's "\r\n" belongs to its line.
  auto it = std::upper_bound(lines.begin(), lines.end(), pos,
                             [](std::size_t p, const Line& l) { return p < l.next; });
  if (it == lines.end()) return lines.size() - 1;
  return static_cast<std::size_t>(it - lines.begin());
}

}  // namespace qv::user::edit

// Line layout of a multi-line edit control: hard breaks at "\r\n", soft breaks by word wrapping.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace qv::user::edit {

struct Line {
  std::size_t start;   // index of the line's first character
  std::size_t length;  // characters on the line, without its "\r\n"
  std::size_t next;    // index where the next line starts (after the "\r\n" of a hard break)
};

// Width in pixels of a piece of text in the control's font.
using Measure = std::function<int(std::string_view)>;

// Lines of text. With width > 0 a line that would be wider breaks after its last blank that fits
// (the blanks stay at the end of the line, however wide they are), or, for a word wider than the
// whole line, before the first character that does not fit; every line holds at least one
// character. With width <= 0 only "\r\n" breaks lines. Double-byte characters are never split.
// There is always at least one line; text that ends in "\r\n" ends with an empty line.
std::vector<Line> layout(std::string_view text, int width, const Measure& measure);

// Index of the line that holds character index pos (a position at a soft break belongs to the line
// that follows it; one past the end to the last line).
std::size_t line_of(const std::vector<Line>& lines, std::size_t pos);

}  // namespace qv::user::edit

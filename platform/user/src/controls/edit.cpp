// The EDIT class: single- and multi-line edit controls with selection, caret, modify flag, text
// limit, password, read-only, number-only and case-converting styles, word wrapping by the
// control's width and font, the formatting rectangle, and the clipboard.
//
// The caret is a position in the text (EM_GETSEL, EM_POSFROMCHAR); no system caret is shown.
// There is no undo (EM_CANUNDO answers FALSE).
#include "edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "draw.h"
#include "kernel/memory.h"
#include "text/codepage.h"
#include "text/strings.h"
#include "user/controls.h"
#include "user/msgbox.h"
#include "user/richedit.h"

namespace qv::user::controls {
namespace {

// Runs an edit control as a message-driven state machine over EditState: edit_message turns window
// messages into calls on a byte string, an anchor and a caret. Typing, pasting, cutting and
// deleting end in replace_text, which changes the text, drops the cached line layout, scrolls,
// repaints and then notifies the parent. Caret moves go through set_selection, which snaps both
// ends to character boundaries. Lines are laid out lazily by lines_of, so code that changes the
// text, font, format width or wrapping style must clear lines_valid first. Parent notifications
// can run arbitrary handlers, so state is fetched again with state_of before it is used after one.
bool multiline(HWND hwnd) { return (style_of(hwnd) & ES_MULTILINE) != 0; }
bool read_only(HWND hwnd) { return (style_of(hwnd) & ES_READONLY) != 0; }
// Lines wrap unless ES_AUTOHSCROLL is set; a control that wraps keeps x_offset at 0, since no line
// should need horizontal scrolling.
bool wraps(HWND hwnd) { return multiline(hwnd) && !(style_of(hwnd) & ES_AUTOHSCROLL); }

bool is_lead(char c) { return qv::text::is_lead_byte(static_cast<unsigned char>(c)); }

// Character boundaries; "\r\n" counts as one character in a multi-line control.
std::size_t next_pos(const std::string& t, std::size_t pos) {
  // Positions at or past the end stay at the end, so callers can step without a bounds check of
  // their own.
  if (pos >= t.size()) return t.size();
  if (t.compare(pos, 2, "\r\n") == 0) return pos + 2;
  // A lead byte takes its trail byte along; a lead byte that is the last byte of the text counts
  // as one, so the step never passes the end.
  return std::min(t.size(), pos + ((is_lead(t[pos]) && pos + 1 < t.size()) ? 2 : 1));
}

// Double-byte text can't be read backwards, because a trail byte may have the same value as a lead
// byte. The walk therefore starts at 0 and keeps the last boundary before pos, which costs time in
// proportion to pos.
std::size_t prev_pos(const std::string& t, std::size_t pos) {
  if (pos == 0) return 0;
  pos = std::min(pos, t.size());
  if (pos >= 2 && t.compare(pos - 2, 2, "\r\n") == 0) return pos - 2;
  std::size_t i = 0, last = 0;
  while (i < pos) {
    last = i;
    i = next_pos(t, i);
  }
  return last;
}

// The boundary at or before pos.
std::size_t snap(const std::string& t, std::size_t pos) {
  // Walks forward from 0 until the next boundary would pass pos. For "a\r\nb", pos 2 lies between
  // CR and LF: the walk reaches 1, the next boundary is 3, and the result is 1.
  if (pos >= t.size()) return t.size();
  std::size_t i = 0;
  while (true) {
    const std::size_t n = next_pos(t, i);
    if (n > pos || n == i) return i;
    i = n;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Skips blanks to the left, then the word before them. In "ab  cd", position 6 goes to 4, and
// position 4 goes to 0.
std::size_t word_left(const std::string& t, std::size_t pos) {
  while (pos > 0 && is_blank(t[pos - 1])) --pos;
  while (pos > 0 && !is_blank(t[pos - 1])) --pos;
  return snap(t, pos);
}

// Skips the rest of the word and then the blanks after it, landing on the start of the next word:
// in "ab  cd", 0 goes to 4.
std::size_t word_right(const std::string& t, std::size_t pos) {
  while (pos < t.size() && !is_blank(t[pos])) ++pos;
  while (pos < t.size() && is_blank(t[pos])) ++pos;
  return snap(t, pos);
}

// Declared ahead because update_format needs the height before the definition below.
int line_height(HWND hwnd, const EditState& s);

void update_format(HWND hwnd, EditState& s) {
  // A rectangle set by EM_SETRECT outlives size, font and margin changes. This early return also
  // leaves lines_valid alone, so callers whose change affects the layout clear the flag
  // themselves.
  if (s.custom_format) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  rc.left += s.left_margin;
  rc.right -= s.right_margin;
  // Margins wider than the client area give an empty rectangle, not one with its sides swapped.
  if (rc.right < rc.left) rc.right = rc.left;
  // A single line stands a pixel below the top, as beside a label placed for it.
  if (!multiline(hwnd) && rc.bottom - rc.top > line_height(hwnd, s)) rc.top += 1;
  s.format = rc;
  s.lines_valid = false;
}

// The returned reference points into s.lines and holds its contents until the layout is rebuilt,
// so a caller must not keep using it after a text change.
const std::vector<edit::Line>& lines_of(HWND hwnd, EditState& s) {
  if (s.lines_valid) return s.lines;
  if (!multiline(hwnd)) {
    // A single-line control is one line spanning the whole text, even if the text contains line
    // breaks.
    s.lines = {{0, s.text.size(), s.text.size()}};
  } else {
    // Width 0 is passed when the control does not wrap, so the floor of 1 keeps a collapsed
    // rectangle from being taken for that case.
    const int width = wraps(hwnd) ? std::max<int>(1, s.format.right - s.format.left) : 0;
    TextMeasure measure(hwnd, s.font);
    s.lines = edit::layout(s.text, width, [&](std::string_view piece) { return measure.width(piece); });
  }
  s.lines_valid = true;
  return s.lines;
}

int line_height(HWND hwnd, const EditState& s) { return TextMeasure(hwnd, s.font).line_height(); }

// Counts whole rows and is at least 1, which paging and scroll_to_caret rely on. A height of 50
// with 16-pixel lines gives 3; the partly visible fourth row is not counted.
std::size_t visible_lines(HWND hwnd, const EditState& s) {
  const int h = line_height(hwnd, s);
  return static_cast<std::size_t>(std::max(1, static_cast<int>(s.format.bottom - s.format.top) / h));
}

// The text as drawn: with a password character set, one mask per character, not per byte. A
// double-byte character followed by two single-byte ones is 4 bytes but 3 masks. Measuring uses
// the same string as painting, so positions match what is on screen.
std::string shown(const EditState& s, std::string_view piece) {
  if (!s.password) return std::string(piece);
  std::size_t n = 0;
  for (std::size_t i = 0; i < piece.size(); i += is_lead(piece[i]) ? 2 : 1) ++n;
  return std::string(n, s.password);
}

// Pixel x of a position within its line, without scrolling.
int x_in_line(HWND hwnd, EditState& s, const edit::Line& line, std::size_t pos) {
  TextMeasure measure(hwnd, s.font);
  // A position inside the line break, past the visible length, is measured as the end of the line.
  const std::size_t n = std::min(pos, line.start + line.length) - line.start;
  return measure.width(shown(s, std::string_view(s.text).substr(line.start, n)));
}

// Moves first_line and x_offset by the least that brings the caret into view. It needs a current
// format rectangle and does not repaint; callers follow it with redraw.
void scroll_to_caret(HWND hwnd, EditState& s) {
  const auto& lines = lines_of(hwnd, s);
  const std::size_t line = edit::line_of(lines, s.caret);
  if (multiline(hwnd)) {
    const std::size_t page = visible_lines(hwnd, s);
    if (line < s.first_line) s.first_line = line;
    if (line >= s.first_line + page) s.first_line = line - page + 1;
  }
  if (!wraps(hwnd)) {
    const int x = x_in_line(hwnd, s, lines[line], s.caret);
    const int width = std::max<int>(1, s.format.right - s.format.left);
    // With a width of 100 and the caret at x 130, the offset becomes 30, putting the caret at the
    // right edge. Going back to x 20 then sets the offset to 20, putting it at the left edge.
    if (x - s.x_offset > width) s.x_offset = x - width;
    if (x < s.x_offset) s.x_offset = x;
  } else {
    s.x_offset = 0;
  }
}

// Repaints; the vertical bar of a multi-line control made with one follows the lines.
void redraw(HWND hwnd) {
  // Looks the state up itself, so it does nothing to the bar when the window has no state. The bar
  // takes its position from first_line, which is why scrolling must come before this call.
  if (auto* s = state_of<EditState>(hwnd); s && s->bar)
    set_row_bar(hwnd, static_cast<int>(s->first_line), static_cast<int>(visible_lines(hwnd, *s)),
                static_cast<int>(lines_of(hwnd, *s).size()), true);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Takes any byte offsets: both ends are snapped, so a selection can't split a double-byte
// character or a CR LF pair. The caret may lie before the anchor; selection_start and
// selection_end put them in order.
void set_selection(HWND hwnd, EditState& s, std::size_t anchor, std::size_t caret) {
  s.anchor = snap(s.text, anchor);
  s.caret = snap(s.text, caret);
  scroll_to_caret(hwnd, s);
  redraw(hwnd);
}

// With extend the anchor stays and the selection grows or shrinks; without it both ends meet at
// pos, which drops the selection.
void move_caret(HWND hwnd, EditState& s, std::size_t pos, bool extend) {
  set_selection(hwnd, s, extend ? s.anchor : pos, pos);
}

// Sends EN_UPDATE before EN_CHANGE. The parent may destroy the control while handling the first,
// so the state is looked up again before the second. A rich control sends each one only if its
// event mask asks for it.
void notify_changed(HWND hwnd, bool rich) {
  const EditState* s = state_of<EditState>(hwnd);
  if (!s) return;
  if (!rich || (s->event_mask & ENM_UPDATE)) command_parent(hwnd, EN_UPDATE);
  s = state_of<EditState>(hwnd);
  if (!s) return;
  if (!rich || (s->event_mask & ENM_CHANGE)) command_parent(hwnd, EN_CHANGE);
}

// If both case styles are set, ES_UPPERCASE wins.
std::string convert_case(HWND hwnd, std::string text) {
  const DWORD style = style_of(hwnd);
  if (style & ES_UPPERCASE) return qv::text::to_upper(text);
  if (style & ES_LOWERCASE) return qv::text::to_lower(text);
  return text;
}

void copy_to_clipboard(HWND hwnd, std::string_view text) {
  if (!OpenClipboard(hwnd)) return;
  EmptyClipboard();
  // CF_TEXT data must be a movable global block ending in a zero byte, hence the extra byte.
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (auto* p = static_cast<char*>(GlobalLock(block))) {
      std::memcpy(p, text.data(), text.size());
      p[text.size()] = '\0';
      GlobalUnlock(block);
      // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
      // failure.
      if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    } else {
      GlobalFree(block);
    }
  }
  CloseClipboard();
}

std::string clipboard_text(HWND hwnd) {
  std::string out;
  if (!OpenClipboard(hwnd)) return out;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
      // The block's size bounds the search for the terminator, so a block without one is not read
      // past its end.
      out.assign(p, strnlen(p, GlobalSize(block)));
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return out;
}

std::string selected_text(const EditState& s) {
  return s.text.substr(selection_start(s), selection_end(s) - selection_start(s));
}

// Replaces the current selection, or inserts at the caret when nothing is selected, and marks the
// text as modified by the user.
void insert_typed(HWND hwnd, EditState& s, std::string piece) {
  replace_text(hwnd, s, selection_start(s), selection_end(s), std::move(piece), true);
}

void delete_selection(HWND hwnd, EditState& s) {
  if (selection_start(s) != selection_end(s))
    replace_text(hwnd, s, selection_start(s), selection_end(s), std::string(), true);
}

void paste(HWND hwnd, EditState& s) {
  if (read_only(hwnd)) return;
  std::string text = clipboard_text(hwnd);
  // A single-line control takes the text up to the first line break: "ab\r\ncd" pastes as "ab".
  // Without a break, find_first_of returns npos and substr keeps the whole text.
  if (!multiline(hwnd)) text = text.substr(0, text.find_first_of("\r\n"));
  if (!text.empty()) insert_typed(hwnd, s, std::move(text));
}

void end_label_edit(HWND hwnd, EditState& s, bool cancel) {
  HWND owner = s.label_owner;
  // Cleared before the message goes out, because the owner may destroy the control while handling
  // it. The loss of focus that follows then finds no owner and does not end the edit a second
  // time. After the send, s may be gone.
  s.label_owner = nullptr;
  SendMessageA(owner, TVM_ENDEDITLABELNOW, cancel ? TRUE : FALSE, reinterpret_cast<LPARAM>(hwnd));
}

void on_char(HWND hwnd, EditState& s, unsigned char c) {
  switch (c) {
    // The clipboard keys come before the read-only test because copying must still work there; the
    // paste and cut handlers test for read-only themselves.
    case 0x03: SendMessageA(hwnd, WM_COPY, 0, 0); return;
    case 0x16: SendMessageA(hwnd, WM_PASTE, 0, 0); return;
    case 0x18: SendMessageA(hwnd, WM_CUT, 0, 0); return;
    case 0x1A: return;  // Ctrl+Z: no undo
    default: break;
  }
  if (read_only(hwnd)) return;
  // The second byte of a pair is taken before any other test, since a trail byte can have the
  // value of an ordinary ASCII character. Both bytes are inserted together, so the text never
  // holds half a character between two WM_CHARs.
  if (s.lead_byte) {
    const char pair[2] = {static_cast<char>(s.lead_byte), static_cast<char>(c)};
    s.lead_byte = 0;
    insert_typed(hwnd, s, convert_case(hwnd, std::string(pair, 2)));
    return;
  }
  if (qv::text::is_lead_byte(c)) {
    s.lead_byte = c;
    return;
  }
  if (c == VK_BACK) {
    if (selection_start(s) != selection_end(s))
      delete_selection(hwnd, s);
    else if (s.caret > 0)
      replace_text(hwnd, s, prev_pos(s.text, s.caret), s.caret, std::string(), true);
    return;
  }
  if (c == '\r' || c == '\n') {
    // Either character becomes a full CR LF pair. While a label is being edited, Return ends the
    // edit in on_keydown and must not add a line.
    if (multiline(hwnd) && !s.label_owner) insert_typed(hwnd, s, "\r\n");
    return;
  }
  if (c == '\t') {
    if (multiline(hwnd)) insert_typed(hwnd, s, "\t");
    return;
  }
  // Control characters not handled above are dropped without a beep.
  if (c < 0x20) return;
  if ((style_of(hwnd) & ES_NUMBER) && !(c >= '0' && c <= '9')) {
    MessageBeep(MB_OK);
    return;
  }
  insert_typed(hwnd, s, convert_case(hwnd, std::string(1, static_cast<char>(c))));
}

// Return and Esc of a label edit end it; the control is then destroyed, so nothing may follow.
void on_keydown(HWND hwnd, EditState& s, WPARAM vk) {
  const bool shift = key_held(VK_SHIFT);
  const bool ctrl = key_held(VK_CONTROL);
  // This reference stays usable through the moves below, because moving the caret does not
  // invalidate the layout.
  const auto& lines = lines_of(hwnd, s);
  const std::size_t line = edit::line_of(lines, s.caret);
  const bool selection = selection_start(s) != selection_end(s);
  switch (vk) {
    case VK_LEFT:
    case VK_UP:
      if (vk == VK_UP && multiline(hwnd)) {
        // On the first line the caret stays put, but without Shift the call still collapses the
        // selection.
        if (line == 0) return move_caret(hwnd, s, s.caret, shift);
        const edit::Line& to = lines[line - 1];
        // The column is a byte count from the line start, not a pixel position. It is capped at
        // the target line's length: column 9 moving to a line of length 4 lands at its end. The
        // snap keeps the result off the middle of a double-byte character.
        const std::size_t col = s.caret - lines[line].start;
        return move_caret(hwnd, s, snap(s.text, to.start + std::min(col, to.length)), shift);
      }
      // In a single-line control Up and Down fall through to here and act as Left and Right.
      if (ctrl) return move_caret(hwnd, s, word_left(s.text, s.caret), shift);
      // A plain arrow with a selection jumps to the selection's edge on that side instead of
      // moving one character.
      if (selection && !shift) return move_caret(hwnd, s, selection_start(s), false);
      return move_caret(hwnd, s, prev_pos(s.text, s.caret), shift);
    case VK_RIGHT:
    case VK_DOWN:
      if (vk == VK_DOWN && multiline(hwnd)) {
        if (line + 1 >= lines.size()) return move_caret(hwnd, s, s.caret, shift);
        const edit::Line& to = lines[line + 1];
        const std::size_t col = s.caret - lines[line].start;
        return move_caret(hwnd, s, snap(s.text, to.start + std::min(col, to.length)), shift);
      }
      if (ctrl) return move_caret(hwnd, s, word_right(s.text, s.caret), shift);
      if (selection && !shift) return move_caret(hwnd, s, selection_end(s), false);
      return move_caret(hwnd, s, next_pos(s.text, s.caret), shift);
    case VK_HOME:
      // Home and End work on the line as laid out, so in wrapped text they stop at the row's
      // edges. With Ctrl, or in a single-line control, they go to the ends of the text.
      return move_caret(hwnd, s, (ctrl || !multiline(hwnd)) ? 0 : lines[line].start, shift);
    case VK_END:
      return move_caret(hwnd, s, (ctrl || !multiline(hwnd)) ? s.text.size() : lines[line].start + lines[line].length,
                        shift);
    case VK_PRIOR:
    case VK_NEXT: {
      if (!multiline(hwnd)) return;
      const std::size_t page = visible_lines(hwnd, s);
      const std::size_t to_line =
          vk == VK_PRIOR ? (line > page ? line - page : 0) : std::min(lines.size() - 1, line + page);
      const std::size_t col = s.caret - lines[line].start;
      return move_caret(hwnd, s, snap(s.text, lines[to_line].start + std::min(col, lines[to_line].length)), shift);
    }
    case VK_DELETE:
      if (read_only(hwnd)) return;
      // Shift+Delete cuts. Like the other clipboard keys it is sent as a message, so it passes
      // through the window procedure.
      if (shift) {
        SendMessageA(hwnd, WM_CUT, 0, 0);
      } else if (selection) {
        delete_selection(hwnd, s);
      } else if (s.caret < s.text.size()) {
        replace_text(hwnd, s, s.caret, next_pos(s.text, s.caret), std::string(), true);
      }
      return;
    case VK_INSERT:
      if (ctrl) SendMessageA(hwnd, WM_COPY, 0, 0);
      else if (shift) SendMessageA(hwnd, WM_PASTE, 0, 0);
      return;
    case VK_RETURN:
      if (s.label_owner) end_label_edit(hwnd, s, false);
      return;
    case VK_ESCAPE:
      if (s.label_owner) end_label_edit(hwnd, s, true);
      return;
    default:
      return;
  }
}

// Maps a client point to the nearest character boundary on its line. Each candidate is measured
// from the line start, so the cost grows with the line's length.
std::size_t char_from_point(HWND hwnd, EditState& s, int x, int y) {
  const auto& lines = lines_of(hwnd, s);
  std::size_t line = s.first_line;
  const int h = line_height(hwnd, s);
  if (multiline(hwnd)) {
    const int row = (y - s.format.top) / h;
    if (y < s.format.top)
      line = s.first_line > 0 ? s.first_line - 1 : 0;
    else
      line = std::min(lines.size() - 1, s.first_line + static_cast<std::size_t>(row));
  } else {
    line = 0;
  }
  const edit::Line& l = lines[line];
  // Converts to a distance from the line's unscrolled start, the measure x_in_line returns.
  const int target = x - s.format.left + s.x_offset;
  std::size_t best = l.start;
  int best_distance = std::abs(target);
  for (std::size_t p = l.start; p < l.start + l.length;) {
    p = next_pos(s.text, p);
    if (p > l.start + l.length) break;
    const int d = std::abs(x_in_line(hwnd, s, l, p) - target);
    // The strict comparison keeps the earlier boundary on a tie: with 8-pixel characters and a
    // target of 12, boundaries at 8 and 16 are both 4 away and the one at 8 wins.
    if (d < best_distance) {
      best_distance = d;
      best = p;
    }
  }
  return best;
}

void paint(HWND hwnd, EditState& s, HDC dc) {
  HWND parent = GetParent(hwnd);
  const bool grey = read_only(hwnd) || !IsWindowEnabled(hwnd);
  // The parent picks the background brush and may set colours in the DC. It is asked before the
  // test for drawing, so the message goes out even when nothing is drawn.
  HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                                reinterpret_cast<WPARAM>(dc),
                                                                reinterpret_cast<LPARAM>(hwnd)))
                        : nullptr;
  if (!kDrawing || !dc) return;
  // The parent's handler may have destroyed the control, in which case s must not be touched
  // again.
  EditState* again = state_of<EditState>(hwnd);
  if (!again) return;
  Painter p(dc, s.font);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (brush) p.fill_brush(rc, brush);
  else p.fill(rc, GetSysColor(grey ? COLOR_BTNFACE : COLOR_WINDOW));
  const COLORREF fg = IsWindowEnabled(hwnd) ? p.text_color() : GetSysColor(COLOR_GRAYTEXT);
  const auto& lines = lines_of(hwnd, s);
  const int h = line_height(hwnd, s);
  const std::size_t sel_a = selection_start(s), sel_b = selection_end(s);
  // The selection is hidden while the control lacks focus, unless ES_NOHIDESEL asks for it to
  // stay.
  const bool show_selection = sel_a != sel_b && (s.focused || (style_of(hwnd) & ES_NOHIDESEL));
  TextMeasure measure(hwnd, s.font);
  for (std::size_t i = s.first_line; i < lines.size(); ++i) {
    const int y = s.format.top + static_cast<int>(i - s.first_line) * h;
    if (y >= s.format.bottom) break;
    const edit::Line& l = lines[i];
    const std::string text = shown(s, std::string_view(s.text).substr(l.start, l.length));
    int x = s.format.left - s.x_offset;
    const int width = measure.width(text);
    // Right and centred lines are placed from their own width and ignore x_offset.
    if (style_of(hwnd) & ES_RIGHT) x = s.format.right - width;
    else if (style_of(hwnd) & ES_CENTER) x = s.format.left + (s.format.right - s.format.left - width) / 2;
    p.text(x, y, text, s.format, fg, CLR_INVALID);
    // The line has already been drawn whole; its selected part is drawn again on top in highlight
    // colours. Its x comes from measuring the text before it, so both drawings line up, and the
    // clip keeps it inside the formatting rectangle.
    if (show_selection && sel_b > l.start && sel_a < l.start + l.length) {
      const std::size_t a = std::max(sel_a, l.start), b = std::min(sel_b, l.start + l.length);
      const int xa = x + x_in_line(hwnd, s, l, a), xb = x + x_in_line(hwnd, s, l, b);
      RECT clip{std::max<LONG>(xa, s.format.left), y, std::min<LONG>(xb, s.format.right), y + h};
      p.text(xa, y, shown(s, std::string_view(s.text).substr(a, b - a)), clip, GetSysColor(COLOR_HIGHLIGHTTEXT),
             GetSysColor(COLOR_HIGHLIGHT));
    }
  }
}

}  // namespace

std::size_t selection_start(const EditState& s) { return std::min(s.anchor, s.caret); }
std::size_t selection_end(const EditState& s) { return std::max(s.anchor, s.caret); }

bool replace_text(HWND hwnd, EditState& s, std::size_t start, std::size_t end, std::string insert, bool user) {
  start = std::min(start, s.text.size());
  // An end before start is raised to start, so a reversed range becomes an insertion at start.
  end = std::clamp(end, start, s.text.size());
  const std::size_t kept = s.text.size() - (end - start);
  bool cut = false;
  if (kept + insert.size() > s.limit) {
    // Room is what remains after the replaced range is removed. With a limit of 10, a text of 8
    // and 3 of its characters selected, kept is 5 and room is 5. Text set as a whole may already
    // exceed the limit, and then room is 0.
    std::size_t room = s.limit > kept ? s.limit - kept : 0;
    std::size_t n = 0;
    while (n < insert.size()) {  // whole characters only
      const std::size_t step = (is_lead(insert[n]) && n + 1 < insert.size()) ? 2 : 1;
      if (n + step > room) break;
      n += step;
    }
    insert.resize(n);
    cut = true;
  }
  const bool changed = end > start || !insert.empty();
  if (changed) {
    s.text.replace(start, end - start, insert);
    s.anchor = s.caret = start + insert.size();
    s.lines_valid = false;
    if (user) s.modified = true;
    scroll_to_caret(hwnd, s);
    redraw(hwnd);
  }
  // Copied before any notification, because a handler of EN_MAXTEXT may destroy the control and s
  // with it. From here on s is not used.
  const bool rich = s.rich;
  if (cut) command_parent(hwnd, EN_MAXTEXT);
  if (changed) notify_changed(hwnd, rich);
  return changed;
}

void set_whole_text(HWND hwnd, EditState& s, std::string text, bool notify_change) {
  s.text = convert_case(hwnd, std::move(text));
  // Old positions may lie outside the new text, so caret and scroll are reset before redraw lays
  // out the lines again.
  s.anchor = s.caret = 0;
  s.first_line = 0;
  s.x_offset = 0;
  s.modified = false;
  s.lines_valid = false;
  redraw(hwnd);
  if (notify_change) notify_changed(hwnd, s.rich);
}

LRESULT edit_message(HWND hwnd, EditState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      // The rectangle comes first because the layout wraps to its width, and bar is set before the
      // initial text so that its redraw updates the scroll bar. The initial text sends no
      // notification.
      update_format(hwnd, s);
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lp);
      s.bar = multiline(hwnd) && (style_of(hwnd) & WS_VSCROLL);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) set_whole_text(hwnd, s, cs->lpszName, false);
      return 0;
    }
    case WM_SIZE:
      update_format(hwnd, s);
      // Needed even after update_format, which returns early when a custom rectangle is set.
      s.lines_valid = false;
      scroll_to_caret(hwnd, s);
      redraw(hwnd);
      return 0;
    case WM_MOUSEWHEEL:
      if (multiline(hwnd)) edit_message(hwnd, s, EM_LINESCROLL, 0, wheel_rows(wp));
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (multiline(hwnd)) {
        code |= DLGC_WANTALLKEYS;
        // The dialog manager passes the key it is asking about. Dropping DLGC_WANTALLKEYS for Esc,
        // Tab without Ctrl, and Return without ES_WANTRETURN lets the dialog cancel, move the
        // focus or press its default button.
        if (const auto* m = reinterpret_cast<const MSG*>(lp); m && m->message == WM_KEYDOWN) {
          const bool keeps_return = (style_of(hwnd) & ES_WANTRETURN) != 0;
          if (m->wParam == VK_ESCAPE || (m->wParam == VK_TAB && !key_held(VK_CONTROL)) ||
              (m->wParam == VK_RETURN && !keeps_return))
            code &= ~DLGC_WANTALLKEYS;
        }
      }
      return code;
    }
    case WM_SETTEXT:
      // A single-line control reports the new text to its parent; a multi-line one stays silent.
      set_whole_text(hwnd, s, text_arg(lp), !multiline(hwnd));
      return TRUE;
    case WM_GETTEXT:
      // The size is capped before the cast to int, so a huge buffer size can't turn negative.
      return copy_out(s.text, reinterpret_cast<char*>(lp), static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s.text.size());
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wp);
      update_format(hwnd, s);
      s.lines_valid = false;
      if (LOWORD(lp)) redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(s.font);
    case WM_CHAR:
      on_char(hwnd, s, static_cast<unsigned char>(wp));
      return 0;
    case WM_KEYDOWN:
      on_keydown(hwnd, s, wp);
      return 0;
    case WM_COPY:
      // Masked text is not put on the clipboard, neither here nor by WM_CUT.
      if (!s.password && selection_start(s) != selection_end(s)) copy_to_clipboard(hwnd, selected_text(s));
      return 0;
    case WM_CUT:
      if (s.password || read_only(hwnd) || selection_start(s) == selection_end(s)) return 0;
      copy_to_clipboard(hwnd, selected_text(s));
      delete_selection(hwnd, s);
      return 0;
    case WM_PASTE:
      paste(hwnd, s);
      return 0;
    case WM_CLEAR:
      if (!read_only(hwnd)) delete_selection(hwnd, s);
      return 0;
    case WM_UNDO:
    case EM_UNDO:
    case EM_CANUNDO:
      return FALSE;
    case EM_EMPTYUNDOBUFFER:
      return 0;
    case EM_GETSEL: {
      const DWORD a = static_cast<DWORD>(selection_start(s)), b = static_cast<DWORD>(selection_end(s));
      if (auto* pa = reinterpret_cast<DWORD*>(wp)) *pa = a;
      if (auto* pb = reinterpret_cast<DWORD*>(lp)) *pb = b;
      // Each half of the result has 16 bits and stops at 0xFFFF: position 70000 returns as 65535,
      // while the pointers receive the full value.
      return MAKELRESULT(a > 0xFFFF ? 0xFFFF : a, b > 0xFFFF ? 0xFFFF : b);
    }
    case EM_SETSEL: {
      const auto start = static_cast<int>(static_cast<INT_PTR>(wp));
      const auto end = static_cast<int>(lp);
      // A negative start drops the selection at the caret. Otherwise start becomes the anchor and
      // end the caret, and a negative end means the end of the text, so 0 and -1 select
      // everything.
      if (start < 0) {
        set_selection(hwnd, s, s.caret, s.caret);
        return 0;
      }
      const std::size_t len = s.text.size();
      const std::size_t a = std::min<std::size_t>(static_cast<std::size_t>(start), len);
      const std::size_t b = end < 0 ? len : std::min<std::size_t>(static_cast<std::size_t>(end), len);
      set_selection(hwnd, s, a, b);
      return 0;
    }
    case EM_REPLACESEL: {
      std::string insert = convert_case(hwnd, text_arg(lp));
      replace_text(hwnd, s, selection_start(s), selection_end(s), std::move(insert), true);
      return 0;
    }
    case EM_GETMODIFY:
      return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      s.modified = wp != 0;
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer than the new limit is kept.
      s.limit = wp ? static_cast<std::size_t>(wp) : (multiline(hwnd) ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(s.limit);
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>(lines_of(hwnd, s).size());
    case EM_LINEINDEX: {
      const auto& lines = lines_of(hwnd, s);
      const auto line = static_cast<INT_PTR>(wp);
      // A negative line number means the line with the caret.
      const std::size_t n = line < 0 ? edit::line_of(lines, s.caret) : static_cast<std::size_t>(line);
      return n < lines.size() ? static_cast<LRESULT>(lines[n].start) : -1;
    }
    case EM_LINELENGTH: {
      const auto& lines = lines_of(hwnd, s);
      const auto index = static_cast<INT_PTR>(wp);
      if (index < 0) {
        const edit::Line& a = lines[edit::line_of(lines, selection_start(s))];
        const edit::Line& b = lines[edit::line_of(lines, selection_end(s))];
        // A negative index asks for the unselected characters on the lines the selection touches.
        // With a selection from 13 to 27, a first line starting at 10 and a last line covering 20
        // to 30, that is 3 + 3 = 6. The min covers a selection that ends inside the line break.
        return static_cast<LRESULT>((selection_start(s) - a.start) + (b.start + b.length - std::min(selection_end(s), b.start + b.length)));
      }
      if (static_cast<std::size_t>(index) > s.text.size()) return 0;
      return static_cast<LRESULT>(lines[edit::line_of(lines, static_cast<std::size_t>(index))].length);
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      const auto& lines = lines_of(hwnd, s);
      const auto index = msg == EM_LINEFROMCHAR ? static_cast<INT_PTR>(wp) : static_cast<INT_PTR>(lp);
      const std::size_t pos = index < 0 ? selection_start(s) : static_cast<std::size_t>(index);
      return static_cast<LRESULT>(edit::line_of(lines, pos));
    }
    case EM_GETLINE: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf) return 0;
      WORD cap = 0;
      // On entry the buffer's first WORD holds its capacity. It is read with memcpy because the
      // buffer need not be aligned, and before the copy overwrites it. No terminator is added; the
      // caller uses the returned count.
      std::memcpy(&cap, buf, sizeof cap);
      const auto& lines = lines_of(hwnd, s);
      const std::size_t n = multiline(hwnd) ? static_cast<std::size_t>(wp) : 0;
      if (n >= lines.size()) return 0;
      const std::size_t count = std::min<std::size_t>(cap, lines[n].length);
      std::memcpy(buf, s.text.data() + lines[n].start, count);
      return static_cast<LRESULT>(count);
    }
    case EM_GETFIRSTVISIBLELINE:
      return static_cast<LRESULT>(multiline(hwnd) ? s.first_line : 0);
    case EM_LINESCROLL:
      if (!multiline(hwnd)) return FALSE;
      {
        const auto count = static_cast<INT_PTR>(static_cast<int>(lp));
        const auto total = static_cast<INT_PTR>(lines_of(hwnd, s).size());
        const INT_PTR to = std::clamp<INT_PTR>(static_cast<INT_PTR>(s.first_line) + count, 0, total - 1);
        s.first_line = static_cast<std::size_t>(to);
        // Horizontal units are taken as 8 pixels each, and the offset can't go below 0.
        if (!wraps(hwnd)) s.x_offset = std::max(0, s.x_offset + static_cast<int>(static_cast<INT_PTR>(wp)) * 8);
        redraw(hwnd);
      }
      return TRUE;
    case EM_SCROLL: {
      if (!multiline(hwnd)) return FALSE;
      const auto total = static_cast<INT_PTR>(lines_of(hwnd, s).size());
      const auto page = static_cast<INT_PTR>(visible_lines(hwnd, s));
      INT_PTR delta = 0;
      switch (wp) {
        case SB_LINEUP: delta = -1; break;
        case SB_LINEDOWN: delta = 1; break;
        case SB_PAGEUP: delta = -page; break;
        case SB_PAGEDOWN: delta = page; break;
        default: return FALSE;
      }
      const auto from = static_cast<INT_PTR>(s.first_line);
      const INT_PTR to = std::clamp<INT_PTR>(from + delta, 0, std::max<INT_PTR>(0, total - 1));
      s.first_line = static_cast<std::size_t>(to);
      redraw(hwnd);
      return MAKELRESULT(static_cast<WORD>(to - from), TRUE);
    }
    case EM_SCROLLCARET:
      scroll_to_caret(hwnd, s);
      redraw(hwnd);
      return TRUE;
    case EM_GETRECT:
      if (auto* r = reinterpret_cast<RECT*>(lp)) *r = s.format;
      return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (!multiline(hwnd)) return 0;
      if (const auto* r = reinterpret_cast<const RECT*>(lp)) {
        s.format = *r;
        // From now on update_format leaves the rectangle alone; a null pointer goes back to the
        // one derived from the client area.
        s.custom_format = true;
      } else {
        s.custom_format = false;
        update_format(hwnd, s);
      }
      s.lines_valid = false;
      if (msg == EM_SETRECT) redraw(hwnd);
      return 0;
    case EM_SETMARGINS:
      if (wp & EC_LEFTMARGIN) s.left_margin = LOWORD(lp) == EC_USEFONTINFO ? 1 : LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) s.right_margin = HIWORD(lp) == EC_USEFONTINFO ? 1 : HIWORD(lp);
      update_format(hwnd, s);
      redraw(hwnd);
      return 0;
    case EM_GETMARGINS:
      return MAKELRESULT(s.left_margin, s.right_margin);
    case EM_SETPASSWORDCHAR:
      if (multiline(hwnd)) return 0;
      s.password = static_cast<char>(wp);
      s.lines_valid = false;
      redraw(hwnd);
      return 0;
    case EM_GETPASSWORDCHAR:
      return static_cast<unsigned char>(s.password);
    case EM_SETREADONLY: {
      const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
      // The window style is the one place the read-only state is kept, and read_only looks there
      // each time.
      SetWindowLongA(hwnd, GWL_STYLE, wp ? (style | ES_READONLY) : (style & ~ES_READONLY));
      redraw(hwnd);
      return TRUE;
    }
    case EM_POSFROMCHAR: {
      const auto index = static_cast<std::size_t>(wp);
      if (index > s.text.size()) return -1;
      const auto& lines = lines_of(hwnd, s);
      const std::size_t line = edit::line_of(lines, index);
      const int x = s.format.left - s.x_offset + x_in_line(hwnd, s, lines[line], index);
      // Lines scrolled off the top give a negative y, which keeps its sign in the 16-bit half.
      const int y = s.format.top + (static_cast<int>(line) - static_cast<int>(s.first_line)) * line_height(hwnd, s);
      return MAKELRESULT(static_cast<WORD>(x), static_cast<WORD>(y));
    }
    case EM_CHARFROMPOS: {
      const std::size_t pos = char_from_point(hwnd, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      const std::size_t line = edit::line_of(lines_of(hwnd, s), pos);
      return MAKELRESULT(static_cast<WORD>(pos), static_cast<WORD>(line));
    }
    case EM_FMTLINES:
      return wp ? TRUE : FALSE;
    case EM_SETTABSTOPS:
      return TRUE;
    case EM_GETHANDLE:
    case EM_SETHANDLE:
    case EM_SETWORDBREAKPROC:
    case EM_GETWORDBREAKPROC:
    case EM_GETTHUMB:
      return 0;
    case WM_SETFOCUS:
      s.focused = true;
      redraw(hwnd);
      command_parent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      s.focused = false;
      s.tracking = false;
      redraw(hwnd);
      // The owner is noted before the parent is told, since that handler may destroy the control
      // or end the label edit itself. The edit is ended here only if the state still exists and
      // names the same owner.
      HWND owner = s.label_owner;
      command_parent(hwnd, EN_KILLFOCUS);
      EditState* again = state_of<EditState>(hwnd);
      if (owner && again && again->label_owner == owner) end_label_edit(hwnd, *again, false);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      // SetFocus runs focus handlers in the parent and in the window losing focus, so the state is
      // looked up again before use.
      EditState* again = state_of<EditState>(hwnd);
      if (!again) return 0;
      const std::size_t pos = char_from_point(hwnd, *again, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      move_caret(hwnd, *again, pos, (wp & MK_SHIFT) != 0);
      again->tracking = true;
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking) move_caret(hwnd, s, char_from_point(hwnd, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp)), true);
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_LBUTTONDBLCLK: {
      const std::size_t pos = char_from_point(hwnd, s, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
      std::size_t a = pos, b = pos;
      while (a > 0 && !is_blank(s.text[a - 1])) --a;
      while (b < s.text.size() && !is_blank(s.text[b])) ++b;
      set_selection(hwnd, s, snap(s.text, a), snap(s.text, b));
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window ends the mouse selection, even if no button-up
      // message arrives.
      if (reinterpret_cast<HWND>(lp) != hwnd) s.tracking = false;
      return 0;
    case WM_VSCROLL:
      if (LOWORD(wp) == SB_THUMBPOSITION || LOWORD(wp) == SB_THUMBTRACK) {
        // The thumb position comes from 16 bits of the message and is held to the last line.
        s.first_line = std::min<std::size_t>(HIWORD(wp), lines_of(hwnd, s).size() - 1);
        redraw(hwnd);
        return 0;
      }
      if (LOWORD(wp) == SB_TOP || LOWORD(wp) == SB_BOTTOM) {
        // The end puts the last line at the bottom.
        const std::size_t lines = lines_of(hwnd, s).size(), page = visible_lines(hwnd, s);
        s.first_line = LOWORD(wp) == SB_TOP || lines <= page ? 0 : lines - page;
        redraw(hwnd);
        return 0;
      }
      return edit_message(hwnd, s, EM_SCROLL, LOWORD(wp), 0);
    case WM_ENABLE:
    case WM_STYLECHANGED:
      // A style change can turn wrapping on or off, so the lines are laid out again.
      s.lines_valid = false;
      redraw(hwnd);
      return 0;
    case WM_ERASEBKGND:
    case WM_PRINTCLIENT:
    case WM_PAINT:
      return paint_message(hwnd, msg, wp, [&](HDC dc) { paint(hwnd, s, dc); });
    default:
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<EditState>(hwnd, msg, wp, lp, plain_state<EditState>, edit_message);
}

}  // namespace qv::user::controls

// The edit control: word wrapping by the control's width and font and the line messages,
// typing by style, the notifications and modify flag, selection, and the clipboard.
#include <gmock/gmock.h>

#include <cstring>

#include "control_parent.h"
#include "gdi/dc.h"
#include "gdi/text.h"
#include "user/automation.h"

using ::testing::ElementsAre;

namespace qv::user::test {
namespace {

// Sends window messages to edit controls and compares the answers with tables of expected texts,
// lines, selections and notifications. The fixture creates one fixed-pitch font and gives it to
// each control made by edit(), so a width in characters becomes pixels by one multiplication.
// Notifications gather in notices_, which a test clears just before the step whose messages it
// wants to see. lines() reads a control back through the line messages and checks those messages
// against each other on the way.
class Edit : public ControlTest {
 protected:
  Edit() { font_ = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, "Courier New"); }
  ~Edit() override { DeleteObject(font_); }

  // The font goes in by WM_SETFONT after creation, so widths measured by char_width() hold for the
  // controls made here.
  HWND edit(DWORD style, const char* text = "") {
    HWND e = make("Edit", style, 10, 10, 200, 100, 100, text);
    SendMessageA(e, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return e;
  }
  // Measures with font_ selected into a window DC, then puts the old object back before releasing
  // the DC. Ten characters must be exactly ten times as wide as one, or chars * cw in the wrapping
  // cases would not stand for a number of characters.
  int char_width() {
    HDC dc = GetDC(parent_);
    HGDIOBJ old = SelectObject(dc, font_);
    SIZE one{}, ten{};
    GetTextExtentPoint32A(dc, "x", 1, &one);
    GetTextExtentPoint32A(dc, "xxxxxxxxxx", 10, &ten);
    SelectObject(dc, old);
    ReleaseDC(parent_, dc);
    EXPECT_EQ(ten.cx, 10 * one.cx) << "a monospace face";
    return one.cx;
  }
  // Besides collecting the lines, this checks that each line's first character index leads back to
  // the same line, and that EM_LINELENGTH agrees with the number of characters EM_GETLINE copied.
  std::vector<std::string> lines(HWND e) {
    std::vector<std::string> out;
    const auto n = static_cast<int>(SendMessageA(e, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char buf[128] = {};
      // EM_GETLINE reads the buffer's capacity from its first WORD and then overwrites it with
      // text, so the size has to be written again for each line.
      const WORD cap = sizeof buf - 1;
      std::memcpy(buf, &cap, sizeof cap);
      const auto got = SendMessageA(e, EM_GETLINE, i, reinterpret_cast<LPARAM>(buf));
      // The copied line carries no terminating null, so the returned count decides where the
      // string ends.
      out.emplace_back(buf, static_cast<std::size_t>(got));
      const LRESULT start = SendMessageA(e, EM_LINEINDEX, i, 0);
      EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, start, 0), i);
      EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, start, 0), got);
    }
    return out;
  }
  std::string text(HWND e) { return automation::Window(e).text(); }

  HFONT font_;
};

TEST_F(Edit, WrapsWordsToTheFormattingRectangle) {
  struct Case {
    std::string text;
    int chars;  // width of the formatting rectangle in characters
    std::vector<std::string> lines;
  };
  // Blanks stay with the word before them and may hang over the edge: at 10 characters "alpha
  // beta" fills the width and its blank still belongs to that line, while at 9 "beta" has to move
  // down. A word longer than the width is cut: 20 letters at 8 give 8, 8 and 4. A line break at
  // the end opens an empty last line.
  const Case cases[] = {
      {"alpha beta gamma", 10, {"alpha beta ", "gamma"}},
      {"alpha beta gamma", 9, {"alpha ", "beta ", "gamma"}},
      {"supercalifragilistic", 8, {"supercal", "ifragili", "stic"}},
      {"one\r\ntwo three", 5, {"one", "two ", "three"}},
      {"a   b", 2, {"a   ", "b"}},
      {"", 5, {""}},
      {"x\r\n", 5, {"x", ""}},
  };
  const int cw = char_width();
  HWND e = edit(ES_MULTILINE);
  for (const Case& c : cases) {
    SetWindowTextA(e, c.text.c_str());
    // One control serves the whole table. The new text first meets the rectangle of the case
    // before, and EM_SETRECT then has to wrap it again.
    const RECT r{0, 0, c.chars * cw, 90};
    SendMessageA(e, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    RECT back{};
    SendMessageA(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&back));
    EXPECT_TRUE(EqualRect(&r, &back));
    EXPECT_EQ(lines(e), c.lines) << c.text << " in " << c.chars;
  }
  SetWindowTextA(e, "alpha beta gamma");
  // A null rectangle brings back the default one, which follows the window's size. After a
  // rectangle set by hand, the two moves below could not be relied on to change the wrapping.
  SendMessageA(e, EM_SETRECT, 0, 0);
  MoveWindow(e, 10, 10, 10 * cw + 2, 100, FALSE);  // the default rectangle leaves a pixel each side
  EXPECT_THAT(lines(e), ElementsAre("alpha beta ", "gamma")) << "follows the control's width";
  MoveWindow(e, 10, 10, 16 * cw + 2, 100, FALSE);
  EXPECT_THAT(lines(e), ElementsAre("alpha beta gamma"));

  // ES_AUTOHSCROLL turns word wrapping off, so these 45 characters stay one line.
  HWND no_wrap = edit(ES_MULTILINE | ES_AUTOHSCROLL, "alpha beta gamma delta epsilon zeta eta theta");
  EXPECT_EQ(SendMessageA(no_wrap, EM_GETLINECOUNT, 0, 0), 1);
  HWND single = edit(0, "one\r\ntwo");
  EXPECT_EQ(SendMessageA(single, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(Edit, TypingFollowsTheStyleAndLimit) {
  struct Case {
    const char* what;
    DWORD style;
    int limit;
    std::string typed;
    std::string text;
    bool max_text;
  };
  // The bytes E9 and C9 are the small and the capital e with acute in the Western code page, so
  // the case change must reach beyond ASCII. A typed return is stored as the pair \r\n, and one
  // backspace takes both characters away again.
  const Case cases[] = {
      {"plain", 0, 0, "Ab 1", "Ab 1", false},
      {"number only", ES_NUMBER, 0, "a1b2-3", "123", false},
      {"upper case", ES_UPPERCASE, 0, "Smith\xE9", "SMITH\xC9", false},
      {"lower case", ES_LOWERCASE, 0, "MiXeD", "mixed", false},
      {"limit", 0, 3, "abcdef", "abc", true},
      {"backspace", 0, 0, "abc\bd", "abd", false},
      {"read-only", ES_READONLY, 0, "abc", "", false},
      {"return in a single line", 0, 0, "a\rb", "ab", false},
      {"return in many lines", ES_MULTILINE | ES_WANTRETURN, 0, "a\rb", "a\r\nb", false},
      {"backspace over a line break", ES_MULTILINE, 0, "a\r\b", "a", false},
  };
  for (const Case& c : cases) {
    HWND e = edit(c.style);
    // A limit of 0 in the table means that the message is not sent and the control keeps its own
    // limit.
    if (c.limit) SendMessageA(e, EM_LIMITTEXT, c.limit, 0);
    notices_.clear();
    // The cast keeps a character such as \xE9 at 0xE9; a signed char would widen to a negative
    // value.
    for (char ch : c.typed) SendMessageA(e, WM_CHAR, static_cast<unsigned char>(ch), 1);
    EXPECT_EQ(text(e), c.text) << c.what;
    EXPECT_EQ(!with_code(EN_MAXTEXT).empty(), c.max_text) << c.what;
    // Each control starts empty, so a text at the end means that typing changed it. The read-only
    // case is the one that ends empty, and its flag must stay clear.
    EXPECT_EQ(SendMessageA(e, EM_GETMODIFY, 0, 0) != 0, !c.text.empty()) << c.what;
    DestroyWindow(e);
  }
}

TEST_F(Edit, NotifiesUpdateThenChangeAndKeepsTheModifyFlag) {
  HWND e = edit(0, "start");
  EXPECT_TRUE(notices_.empty()) << "creation text is quiet";
  EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  SendMessageA(e, WM_CHAR, 'x', 1);
  // ElementsAre checks the order too: EN_UPDATE first, then EN_CHANGE, with no other command
  // between or after.
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(EN_UPDATE, EN_CHANGE));
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  notices_.clear();
  SetWindowTextA(e, "reset");
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(EN_UPDATE, EN_CHANGE)) << "WM_SETTEXT of a single-line edit";
  // Setting the text sends the same two codes as the typed character but clears the flag, so the
  // flag is what tells the two apart.
  EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));

  HWND many = edit(ES_MULTILINE);
  notices_.clear();
  SetWindowTextA(many, "quiet");
  EXPECT_TRUE(notices_.empty()) << "WM_SETTEXT of a multi-line edit sends no EN_CHANGE";

  notices_.clear();
  SetFocus(e);
  SetFocus(parent_);
  EXPECT_THAT(codes(WM_COMMAND), ElementsAre(EN_SETFOCUS, EN_KILLFOCUS));
}

TEST_F(Edit, SelectsAndReplacesBySelectionMessages) {
  HWND e = edit(0, "Hello world");
  struct Case {
    int start, end;
    DWORD from, to;
  };
  // The text has 11 characters. An end of -1 means up to the end, 99 is cut to 11, and a start
  // behind the end is read back in rising order, 8 and 3 as 3 and 8.
  const Case cases[] = {{0, -1, 0, 11}, {6, 11, 6, 11}, {8, 3, 3, 8}, {4, 99, 4, 11}, {2, 2, 2, 2}};
  for (const Case& c : cases) {
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
    DWORD from = 0, to = 0;
    // EM_GETSEL answers twice, through the two pointers and packed into the low and high word of
    // its result; both must agree.
    const LRESULT both = SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, c.from) << c.start << "," << c.end;
    EXPECT_EQ(to, c.to) << c.start << "," << c.end;
    EXPECT_EQ(both, MAKELRESULT(c.from, c.to));
  }
  SendMessageA(e, EM_SETSEL, 6, 11);
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("there"));
  EXPECT_EQ(text(e), "Hello there");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  DWORD from = 0, to = 0;
  SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, to) << "-1 removes the selection";
}

// The clipboard carries over from one step to the next, so the order of the copies, cuts and
// pastes decides what each paste brings.
TEST_F(Edit, CutsCopiesAndPastesThroughTheClipboard) {
  HWND e = edit(0, "copy me");
  SendMessageA(e, EM_SETSEL, 0, 4);
  SendMessageA(e, WM_COPY, 0, 0);
  HWND other = edit(0, "[]");
  // An empty selection at 1 puts the caret between the brackets, so the paste inserts there and
  // replaces nothing.
  SendMessageA(other, EM_SETSEL, 1, 1);
  SendMessageA(other, WM_PASTE, 0, 0);
  EXPECT_EQ(text(other), "[copy]");
  SendMessageA(e, EM_SETSEL, 4, 7);
  SendMessageA(e, WM_CUT, 0, 0);
  EXPECT_EQ(text(e), "copy");
  SendMessageA(other, EM_SETSEL, 0, -1);
  SendMessageA(other, WM_PASTE, 0, 0);
  EXPECT_EQ(text(other), " me");

  HWND secret = edit(ES_PASSWORD, "pin");
  SendMessageA(secret, EM_SETPASSWORDCHAR, '*', 0);
  SendMessageA(secret, EM_SETSEL, 0, -1);
  SendMessageA(secret, WM_COPY, 0, 0);
  // The clipboard still holds " me" from the cut above. Had the copy from the password edit gone
  // through, this paste would bring "pin" or its mask characters instead.
  SendMessageA(other, EM_SETSEL, 0, -1);
  SendMessageA(other, WM_PASTE, 0, 0);
  EXPECT_EQ(text(other), " me") << "a password is not copied";
  EXPECT_EQ(text(secret), "pin") << "but its text is there";

  HWND many = edit(ES_MULTILINE, "line one\r\nline two");
  SendMessageA(many, EM_SETSEL, 0, -1);
  SendMessageA(many, WM_COPY, 0, 0);
  SendMessageA(other, EM_SETSEL, 0, -1);
  SendMessageA(other, WM_PASTE, 0, 0);
  EXPECT_EQ(text(other), "line one") << "a single-line edit pastes the first line";
}

TEST_F(Edit, AnswersTheDialogCodesOfItsKind) {
  HWND single = edit(0);
  HWND many = edit(ES_MULTILINE);
  HWND wants_return = edit(ES_MULTILINE | ES_WANTRETURN);
  const LRESULT base = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  EXPECT_EQ(SendMessageA(single, WM_GETDLGCODE, 0, 0), base);
  EXPECT_EQ(SendMessageA(many, WM_GETDLGCODE, 0, 0), base | DLGC_WANTALLKEYS);
  // A dialog passes the message it is handling in lParam. Asked without one, the multi-line edit
  // claims all keys; asked about Return without ES_WANTRETURN, it leaves out DLGC_WANTALLKEYS.
  MSG enter{many, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_EQ(SendMessageA(many, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)), base)
      << "Return goes to the default button";
  enter.hwnd = wants_return;
  EXPECT_EQ(SendMessageA(wants_return, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)),
            base | DLGC_WANTALLKEYS);
}

}  // namespace
}  // namespace qv::user::test

// The rich edit control: plain text and RTF streamed in and out, round trips, documents written
// elsewhere, broken documents and stream errors, selections and ranges.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "control_parent.h"
#include "kernel/errors.h"

namespace qv::user::test {
namespace {

// Feeds documents to a rich edit control and reads them back through stream callbacks, checking
// the text, the error code and the count. A Stream travels as the callback cookie: read_stream
// hands out its data, write_stream appends to it, and either can fail on a chosen call. The
// fixture's in() and out() send the messages and keep the result in last_count_, so that count
// belongs to whichever ran last. Tests typically load with in() and compare what out(SF_TEXT)
// returns.
struct Stream {
  std::string data;
  std::size_t pos = 0;
  int calls = 0;
  int fail_on_call = 0;  // 1-based; 0 never
  DWORD failure = 0;
};

DWORD CALLBACK read_stream(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Stream*>(cookie);
  // The count goes up before the comparison, so the first call is 1 and a fail_on_call of 0 never
  // matches. A failing call returns before it moves any bytes.
  if (++s->calls == s->fail_on_call) return s->failure;
  // At most 7 bytes go out per call: a 16-byte document arrives as 7, 7 and 2. After that n is 0,
  // and a successful call with no bytes marks the end of the stream.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::min<LONG>(cb, 7)), s->data.size() - s->pos);
  std::memcpy(buf, s->data.data() + s->pos, n);  // small pieces, so documents cross calls
  s->pos += n;
  *pcb = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK write_stream(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<Stream*>(cookie);
  if (++s->calls == s->fail_on_call) return s->failure;
  s->data.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(cb));
  *pcb = cb;
  return 0;
}

class RichEdit : public ControlTest {
 protected:
  RichEdit() {
    // The class must be registered before the window is created, since CreateWindowExA looks it up
    // by name.
    EXPECT_TRUE(qv::user::register_rich_edit_class());
    edit_ = CreateWindowExA(0, RICHEDIT_CLASS10A, "", WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  }
  // Streams data in; the EDITSTREAM as it came back.
  EDITSTREAM in(const std::string& data, WPARAM format, Stream* stream = nullptr) {
    Stream local;
    Stream& s = stream ? *stream : local;
    s.data = data;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, read_stream};
    last_count_ = SendMessageA(edit_, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&es));
    return es;
  }
  // Returns whatever the callback accepted, which after a failure is just the part written before
  // it. The error goes to the caller only if a pointer is given.
  std::string out(WPARAM format, DWORD* error = nullptr, Stream* stream = nullptr) {
    Stream local;
    Stream& s = stream ? *stream : local;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&s), 0, write_stream};
    last_count_ = SendMessageA(edit_, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    if (error) *error = es.dwError;
    return s.data;
  }

  HWND edit_;
  LRESULT last_count_ = 0;
};

TEST_F(RichEdit, RoundTripsTextThroughRtf) {
  const std::string texts[] = {
      "",
      "Hello",
      "first line\r\nsecond line\r\n",
      "\r\n\r\n",
      "tab\there",
      "braces {x} and \\back\\slash",
      " leading blank and trailing blank ",
      "caf\xE9 \x80 \x93quoted\x94 \xFF",
      "control \x01\x1F bytes",
      "\\par is text here, \\'41 too",
  };
  // Each text goes in plain, out as RTF, in again as RTF and out in both forms. Comparing the
  // second RTF with the first shows that nothing drifts from one pass to the next.
  for (const std::string& text : texts) {
    ASSERT_EQ(in(text, SF_TEXT).dwError, 0u);
    const std::string rtf = out(SF_RTF);
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf;
    ASSERT_EQ(in(rtf, SF_RTF).dwError, 0u) << rtf;
    EXPECT_EQ(out(SF_TEXT), text) << rtf;
    EXPECT_EQ(out(SF_RTF), rtf) << "written again the same";
  }
  // A lone LF and a lone CR each count as a line break, so the 13 characters come back as 15.
  EXPECT_EQ(in("one\ntwo\rthree", SF_TEXT).dwError, 0u);
  EXPECT_EQ(out(SF_TEXT), "one\r\ntwo\r\nthree") << "every line break becomes CR LF";
}

TEST_F(RichEdit, ReadsTheTextOfRtfWrittenElsewhere) {
  struct Case {
    std::string rtf;
    std::string text;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
       "\\pard\\plain\\f0\\fs20\\b Hello\\b0\\par\r\nWorld\\par\r\n}",
       "Hello\r\nWorld\r\n"},
      {"{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "caf\xE9"},
      {"{\\rtf1\\uc1 price \\u8364?5}", "price \x80" "5"},
      {"{\\rtf1\\uc2 x\\u-3908??y}", "x?y"},
      {"{\\rtf1{\\*\\generator Riched20 10.0;}{\\info{\\title T}{\\author A}}body}", "body"},
      {"{\\rtf1 a\\tab b\\line c\\cell d\\row}", "a\tb\r\nc\td\r\n"},
      {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
      {"{\\rtf1 \\lquote x\\rquote  \\emdash\\~\\_}", "\x91x\x92 \x97\xA0-"},
      {"{\\rtf1 {\\pict\\wmetafile8\\picw10 0102ab}z}", "z"},
      {"{\\rtf1 \\bin3 }{}Z}", "Z"},
      {"{\\rtf1 x} text after the document", "x"},
      {"{\\rtf1\\ansi}", ""},
      {"{\\rtf1 {{{deep}}}}", "deep"},
  };
  for (const Case& c : cases) {
    const EDITSTREAM es = in(c.rtf, SF_RTF);
    EXPECT_EQ(es.dwError, 0u) << c.rtf;
    EXPECT_EQ(out(SF_TEXT), c.text) << c.rtf;
    // out() ran last, so this is the number of bytes written as plain text, not the number read
    // from the RTF.
    EXPECT_EQ(last_count_, static_cast<LRESULT>(c.text.size()));
  }
  // The signature is matched by case. Without it the input is taken as plain text even though
  // SF_RTF was asked for, and no error is expected.
  in("{\\RTF1 capitals are no signature}", SF_RTF);
  EXPECT_EQ(out(SF_TEXT), "{\\RTF1 capitals are no signature}") << "read as plain text";
}

TEST_F(RichEdit, RefusesBrokenRtfAndKeepsItsText) {
  // Besides unclosed groups and bad hex digits, the cases pass limits: 200 nested groups, where
  // three nested ones are accepted above, a 40-letter control word, a number too large for 32
  // bits, and a \bin length beyond the end of the data.
  const std::string cases[] = {
      "{\\rtf1 never closed",
      "{\\rtf1 \\",
      std::string("{\\rtf1 ") + std::string(200, '{') + "x" + std::string(200, '}') + "}",
      "{\\rtf1 \\'zz}",
      "{\\rtf1 \\'4",
      "{\\rtf1 \\bin999 x}",
      "{\\rtf1 \\bin-1 x}",
      "{\\rtf1 \\" + std::string(40, 'a') + " x}",
      "{\\rtf1 \\u123456789012 x}",
      "{\\rtf1 \\fs- x}",
  };
  for (const std::string& bad : cases) {
    // Loaded afresh in each round, so damage done by one case can't show up as a failure of the
    // next.
    in("kept", SF_TEXT);
    const EDITSTREAM es = in(bad, SF_RTF);
    EXPECT_EQ(es.dwError, static_cast<DWORD>(ERROR_INVALID_DATA)) << bad;
    EXPECT_EQ(last_count_, 0);
    EXPECT_EQ(out(SF_TEXT), "kept") << bad;
  }
}

TEST_F(RichEdit, StreamCallbackErrorsStopTheStream) {
  in("kept", SF_TEXT);
  Stream failing;
  // The first call delivers exactly the 7 bytes of the signature and its blank, so the failure
  // comes once the input is already known to be RTF. The callback's own code, 5, must reach
  // dwError unchanged.
  failing.fail_on_call = 2;
  failing.failure = 5;
  const EDITSTREAM es = in("{\\rtf1 a long document that needs more than one call}", SF_RTF, &failing);
  EXPECT_EQ(es.dwError, 5u);
  EXPECT_EQ(out(SF_TEXT), "kept");

  // The text must be long enough to need a second write call, or the planned failure would never
  // happen.
  in(std::string(10000, 'x'), SF_TEXT);
  Stream writer;
  writer.fail_on_call = 2;
  writer.failure = 7;
  DWORD error = 0;
  const std::string written = out(SF_TEXT, &error, &writer);
  EXPECT_EQ(error, 7u);
  EXPECT_EQ(written.size(), static_cast<std::size_t>(last_count_)) << "what went out before the failure";
  EXPECT_LT(written.size(), 10000u);
}

TEST_F(RichEdit, WorksOnSelectionsAndRanges) {
  SetWindowTextA(edit_, "Hello world");
  // The end is exclusive: 6 to 11 covers the five letters of "world". The message returns the end
  // position, 11.
  CHARRANGE r{6, 11};
  EXPECT_EQ(SendMessageA(edit_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r)), 11);
  CHARRANGE back{};
  SendMessageA(edit_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&back));
  EXPECT_EQ(back.cpMin, 6);
  EXPECT_EQ(back.cpMax, 11);
  char sel[16] = {};
  EXPECT_EQ(SendMessageA(edit_, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(sel)), 5);
  EXPECT_STREQ(sel, "world");
  EXPECT_EQ(out(SF_TEXT | SFF_SELECTION), "world");
  // SFF_SELECTION replaces just the selected range, which is still 6 to 11, so "Hello " stays.
  in("{\\rtf1 there}", SF_RTF | SFF_SELECTION);
  EXPECT_EQ(out(SF_TEXT), "Hello there");
  char range[8] = {};
  TEXTRANGEA tr{{0, 4}, range};
  EXPECT_EQ(SendMessageA(edit_, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)), 4);
  EXPECT_STREQ(range, "Hell");
}

TEST_F(RichEdit, SendsEditNotificationsOnlyByItsEventMask) {
  // This control needs a parent to receive its notifications; the fixture's edit_ is created
  // without one.
  HWND child = CreateWindowExA(0, RICHEDIT_CLASS10A, "", WS_CHILD | ES_MULTILINE, 0, 0, 100, 100, parent_,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
  SendMessageA(child, WM_CHAR, 'a', 1);
  EXPECT_TRUE(codes(WM_COMMAND).empty());
  EXPECT_EQ(SendMessageA(child, EM_SETEVENTMASK, 0, ENM_CHANGE), ENM_NONE);
  SendMessageA(child, WM_CHAR, 'b', 1);
  // Exactly one code is expected: the 'a' typed under the empty mask isn't reported afterwards.
  EXPECT_EQ(codes(WM_COMMAND), std::vector<UINT>{EN_CHANGE});
}

}  // namespace
}  // namespace qv::user::test

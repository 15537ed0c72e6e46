// The RICHEDIT class: the edit control with the rich edit messages — streaming plain text and
// RTF in and out through EDITSTREAM callbacks, character ranges, the event mask.
#include <algorithm>
#include <cstring>

#include "common.h"
#include "edit.h"
#include "kernel/errors.h"
#include "rtf.h"
#include "user/richedit.h"

namespace qv::user::controls {
namespace {

// Moves text between an edit control and caller-supplied stream callbacks, as plain text or RTF,
// and answers the rich edit messages on top of the ordinary edit control. Incoming data is
// gathered completely, decoded and normalised before the control's text is touched; outgoing text
// is built in full and then handed over in chunks. rich_edit_proc gives control_proc make_state,
// which builds the state, and handle, which passes messages it does not treat itself to
// edit_message. The window class must be registered through register_rich_edit_class before such a
// control can be created by name.
constexpr std::size_t kMaxStreamBytes = 16u << 20;
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kNoLimit = 0x7FFFFFFE;

// Reads the whole stream; false (dwError set) on a callback error or an over-long stream.
bool read_stream(EDITSTREAM& es, std::string& out) {
  std::vector<BYTE> buf(kChunk);
  while (true) {
    LONG got = 0;
    const DWORD err = es.pfnCallback(es.dwCookie, buf.data(), static_cast<LONG>(buf.size()), &got);
    if (err != 0) {
      es.dwError = err;
      return false;
    }
    if (got <= 0) return true;
    // A callback that reports more than it was offered is refused, so the append never reads past
    // buf. The total may reach kMaxStreamBytes exactly but not exceed it.
    if (static_cast<std::size_t>(got) > buf.size() || out.size() + static_cast<std::size_t>(got) > kMaxStreamBytes) {
      es.dwError = ERROR_BUFFER_OVERFLOW;
      return false;
    }
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(got));
  }
}

LRESULT stream_in(HWND hwnd, EditState& s, WPARAM flags, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  std::string data;
  // A failed read returns before any edit, so the control keeps its old text, and dwError tells
  // the caller why.
  if (!read_stream(*es, data)) return 0;
  std::string text;
  // SF_RTF alone is not enough: data without the signature is taken as plain text instead of being
  // rejected.
  if ((flags & SF_RTF) && rtf::has_signature(data)) {
    rtf::ReadResult r = rtf::read(data);
    if (r.error != rtf::ReadError::none) {
      es->dwError = ERROR_INVALID_DATA;
      return 0;
    }
    // Decoded RTF is normalised too, since escapes such as \'00 or \'0d can put NULs or lone
    // carriage returns into the text.
    text = rtf::normalize_breaks(r.text);
  } else {
    text = rtf::normalize_breaks(data);
  }
  // The length is taken here because text is moved from in either branch below.
  const auto count = static_cast<LRESULT>(text.size());
  if (flags & SFF_SELECTION)
    replace_text(hwnd, s, selection_start(s), selection_end(s), std::move(text), false);
  else
    set_whole_text(hwnd, s, std::move(text), true);
  return count;
}

LRESULT stream_out(EditState& s, WPARAM flags, EDITSTREAM* es) {
  if (!es || !es->pfnCallback) return 0;
  es->dwError = 0;
  const std::string content = (flags & SFF_SELECTION)
                                  ? s.text.substr(selection_start(s), selection_end(s) - selection_start(s))
                                  : s.text;
  // The callback takes a non-const pointer, so it is given this local buffer and not the control's
  // own text.
  std::string bytes = (flags & SF_RTF) ? rtf::write(content) : content;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t n = std::min(kChunk, bytes.size() - done);
    LONG written = 0;
    const DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + done),
                                      static_cast<LONG>(n), &written);
    if (err != 0) {
      es->dwError = err;
      break;
    }
    if (written <= 0) break;
    // A short write is resumed from where it stopped: if 1000 of 4096 bytes are taken, the next
    // call starts at byte 1000. The min keeps an inflated count from moving done past the end.
    done += std::min(n, static_cast<std::size_t>(written));
  }
  // This counts the bytes delivered, which for RTF includes the markup, and it covers the chunks
  // sent before an error.
  return static_cast<LRESULT>(done);
}

std::unique_ptr<EditState> make_state(const CREATESTRUCTA*) {
  auto s = std::make_unique<EditState>();
  s->rich = true;
  s->limit = kNoLimit;
  return s;
}

LRESULT handle(HWND hwnd, EditState& state, UINT msg, WPARAM wp, LPARAM lp) {
  EditState* s = &state;
  switch (msg) {
    case EM_STREAMIN:
      return stream_in(hwnd, *s, wp, reinterpret_cast<EDITSTREAM*>(lp));
    case EM_STREAMOUT:
      return stream_out(*s, wp, reinterpret_cast<EDITSTREAM*>(lp));
    case EM_EXGETSEL:
      if (auto* r = reinterpret_cast<CHARRANGE*>(lp)) {
        r->cpMin = static_cast<LONG>(selection_start(*s));
        r->cpMax = static_cast<LONG>(selection_end(*s));
      }
      return 0;
    case EM_EXSETSEL: {
      const auto* r = reinterpret_cast<const CHARRANGE*>(lp);
      if (!r) return 0;
      // Going through INT_PTR keeps the sign of cpMin, so a negative value arrives in EM_SETSEL
      // still negative.
      edit_message(hwnd, *s, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(r->cpMin)), r->cpMax);
      return static_cast<LRESULT>(selection_end(*s));
    }
    case EM_EXLIMITTEXT:
      // Zero or a negative limit selects 65536 characters, not the kNoLimit that make_state starts
      // with.
      s->limit = lp > 0 ? static_cast<std::size_t>(lp) : 0x10000;
      return 0;
    case EM_LIMITTEXT:
      s->limit = wp ? static_cast<std::size_t>(wp) : 0x10000;
      return 0;
    case EM_GETTEXTRANGE: {
      auto* tr = reinterpret_cast<TEXTRANGEA*>(lp);
      if (!tr || !tr->lpstrText) return 0;
      const std::size_t len = s->text.size();
      const std::size_t a = std::min<std::size_t>(static_cast<std::size_t>(std::max<LONG>(0, tr->chrg.cpMin)), len);
      // A negative cpMax means the end of the text. Otherwise b lies between a and len, so with 5
      // characters the range 3 to 99 copies 2, and a reversed range copies nothing. The caller's
      // buffer needs one more byte for the NUL.
      const std::size_t b = tr->chrg.cpMax < 0 ? len : std::clamp<std::size_t>(tr->chrg.cpMax, a, len);
      std::memcpy(tr->lpstrText, s->text.data() + a, b - a);
      tr->lpstrText[b - a] = '\0';
      return static_cast<LRESULT>(b - a);
    }
    case EM_GETSELTEXT: {
      auto* buf = reinterpret_cast<char*>(lp);
      if (!buf) return 0;
      const std::size_t a = selection_start(*s), b = selection_end(*s);
      std::memcpy(buf, s->text.data() + a, b - a);
      buf[b - a] = '\0';
      return static_cast<LRESULT>(b - a);
    }
    case EM_SETEVENTMASK: {
      const DWORD old = s->event_mask;
      s->event_mask = static_cast<DWORD>(lp);
      return static_cast<LRESULT>(old);
    }
    case EM_GETEVENTMASK:
      return static_cast<LRESULT>(s->event_mask);
    case EM_CANPASTE:
      return IsClipboardFormatAvailable(CF_TEXT);
    default:
      return edit_message(hwnd, *s, msg, wp, lp);
  }
}

}  // namespace

LRESULT CALLBACK rich_edit_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return control_proc<EditState>(hwnd, msg, wp, lp, make_state, handle);
}

}  // namespace qv::user::controls

namespace qv::user {

bool register_rich_edit_class() {
  bool ok = true;
  for (const char* name : {RICHEDIT_CLASS10A, RICHEDIT_CLASSA}) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    // A name that is already registered is skipped, so calling this again succeeds without
    // registering twice.
    if (GetClassInfoExA(nullptr, name, &existing)) continue;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = controls::rich_edit_proc;
    wc.lpszClassName = name;
    // Registration stands before ok in the expression so that the second name is still tried after
    // the first has failed.
    ok = register_system_class(wc) && ok;
  }
  return ok;
}

}  // namespace qv::user

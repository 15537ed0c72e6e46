// RTF reader and writer of the rich edit control.
//
// What the reader understands: groups, control words with their optional numeric parameter and
// delimiter, control symbols, \'hh bytes, \uN with \ucN, \binN, and the ignorable-destination mark
// \*. Paragraph-level words \par, \line, \sect, \page and \row end a line; \tab and \cell give a tab;
// the typographic words (\emdash, \lquote, ...) give their Windows-1252 characters (converted when
// another code page is current). Destinations that hold no document text (font and colour tables,
// style sheet, information group, pictures, objects, headers, footers, field instructions and the
// like) and every \* group are skipped whole. All other words change formatting only and are read
// past. Text after the closing brace of the document is ignored.
#include "rtf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "kernel/types.h"
#include "text/codepage.h"
#include "text/strings.h"

namespace qv::user::rtf {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for anything that is not a hex digit, which symbol uses to reject a malformed \'hh.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Destinations whose contents are not document text.
constexpr std::array<std::string_view, 44> kSkippedDestinations = {
    "fonttbl",    "colortbl",    "stylesheet",   "info",           "pict",      "object",
    "objdata",    "header",      "headerl",      "headerr",        "headerf",   "footer",
    "footerl",    "footerr",     "footerf",      "footnote",       "fldinst",   "listtable",
    "listoverridetable", "revtbl", "rsidtbl",    "generator",      "xmlnstbl",  "themedata",
    "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "filetbl",   "private",
    "userprops",  "xe",          "tc",           "txe",            "bkmkstart", "bkmkend",
    "author",     "operator",    "title",        "subject",        "keywords",  "comment",
    "doccomm",    "nonshppict",
};

bool is_skipped_destination(std::string_view word) {
  return std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), word) !=
         kSkippedDestinations.end();
}

// parse copies this on '{' and puts the copy back on '}', so a nested group inherits the settings
// and cannot change those of its parent.
struct GroupState {
  bool skip = false;  // inside a destination whose text is dropped
  int uc = 1;         // fallback characters after each \uN
};

// Serves one run only, since the position and the buffers are not reset. It keeps a view of the
// data, so the bytes must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data), doc_cp_(qv::text::code_page()) {}

  ReadResult run() {
    ReadResult result;
    if (!has_signature(data_)) {
      result.error = ReadError::not_rtf;
      return result;
    }
    result.error = parse();
    // Flushing also after an error lets the caller receive the text decoded up to that point.
    flush_bytes();
    result.text = std::move(out_);
    return result;
  }

 private:
  ReadError parse() {
    std::vector<GroupState> stack;
    GroupState state;
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      switch (c) {
        case '{':
          // The test precedes the push, so 128 open groups are accepted and the 129th fails.
          if (static_cast<int>(stack.size()) >= kMaxDepth) return ReadError::too_deep;
          stack.push_back(state);
          fallback_left_ = 0;
          break;
        case '}':
          if (stack.empty()) return ReadError::unbalanced;
          state = stack.back();
          stack.pop_back();
          fallback_left_ = 0;
          if (stack.empty()) return ReadError::none;
          break;
        case '\\': {
          const ReadError e = control(state);
          if (e != ReadError::none) return e;
          break;
        }
        // Raw line ends in the source are layout, not text; breaks come from words such as \par or
        // from a backslash before a line end.
        case '\r':
        case '\n':
          break;
        default:
          text_byte(state, static_cast<unsigned char>(c));
          break;
      }
    }
    return ReadError::truncated;
  }

  // One control word or symbol; the backslash is read.
  ReadError control(GroupState& state) {
    if (pos_ >= data_.size()) return ReadError::truncated;
    const char c = data_[pos_];
    if (!is_letter(c)) {
      ++pos_;
      return symbol(state, c);
    }
    const std::size_t word_start = pos_;
    while (pos_ < data_.size() && is_letter(data_[pos_])) {
      // Exactly 32 letters pass; a 33rd gives bad_control.
      if (pos_ - word_start >= kMaxWordLength) return ReadError::bad_control;
      ++pos_;
    }
    const std::string_view word = data_.substr(word_start, pos_ - word_start);
    bool has_param = false;
    bool negative = false;
    int64_t param = 0;
    if (pos_ < data_.size() && data_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const std::size_t digits_start = pos_;
    while (pos_ < data_.size() && is_digit(data_[pos_])) {
      // Ten digits give at most 9999999999, which fits int64_t, so the accumulation cannot
      // overflow.
      if (pos_ - digits_start >= kMaxParamDigits) return ReadError::bad_control;
      param = param * 10 + (data_[pos_] - '0');
      ++pos_;
    }
    has_param = pos_ > digits_start;
    if (negative && !has_param) return ReadError::bad_control;
    if (negative) param = -param;
    // A word that runs into the end of the data is truncated, because at least the closing brace
    // of its group must follow.
    if (pos_ >= data_.size()) return ReadError::truncated;
    // Only one space belongs to the word. In "\par  x" the first is dropped and the second becomes
    // text.
    if (data_[pos_] == ' ') ++pos_;
    return word_action(state, word, has_param, param);
  }

  ReadError symbol(GroupState& state, char c) {
    switch (c) {
      case '\\':
      case '{':
      case '}':
        text_byte(state, static_cast<unsigned char>(c));
        return ReadError::none;
      case '\'': {
        if (pos_ + 2 > data_.size()) return ReadError::truncated;
        const int hi = hex_value(data_[pos_]);
        const int lo = hex_value(data_[pos_ + 1]);
        if (hi < 0 || lo < 0) return ReadError::bad_control;
        pos_ += 2;
        text_byte(state, static_cast<unsigned char>(hi * 16 + lo));
        return ReadError::none;
      }
      case '~':
        text_byte(state, 0xA0);
        return ReadError::none;
      case '_':
        text_byte(state, '-');
        return ReadError::none;
      case '*':
        // The mark skips the rest of the group it stands in, even when the destination after it is
        // a known one.
        state.skip = true;
        return ReadError::none;
      case '\r':
      case '\n':
        // With a backslash before "\r\n" the '\r' makes the break and parse then ignores the '\n',
        // so only one break results.
        line_break(state);
        return ReadError::none;
      default:  // \- optional hyphen, \| \: index marks and unknown symbols
        if (fallback_left_ > 0) --fallback_left_;
        return ReadError::none;
    }
  }

  ReadError word_action(GroupState& state, std::string_view word, bool has_param, int64_t param) {
    if (word == "bin") {
      // control leaves pos_ at or before the end, so the subtraction cannot wrap, and comparing
      // with the remaining size avoids adding a large param to pos_.
      if (!has_param || param < 0 || static_cast<uint64_t>(param) > data_.size() - pos_)
        return ReadError::bad_binary;
      // The payload is jumped over unread because its bytes may look like braces or backslashes.
      pos_ += static_cast<std::size_t>(param);
      return ReadError::none;
    }
    if (is_skipped_destination(word)) {
      state.skip = true;
      return ReadError::none;
    }
    if (word == "ansicpg" && has_param) {
      const UINT cp = static_cast<UINT>(param);
      // Other code pages are ignored and doc_cp_ keeps its value, which starts as the current code
      // page.
      if (cp == qv::text::kWindowsLatin1 || cp == qv::text::kShiftJis) doc_cp_ = cp;
      return ReadError::none;
    }
    if (word == "uc") {
      // A count outside 0 to 8 leaves the group's current setting as it was.
      if (has_param && param >= 0 && param <= 8) state.uc = static_cast<int>(param);
      return ReadError::none;
    }
    if (word == "u") {
      if (!has_param) return ReadError::none;
      unicode(state, static_cast<char16_t>(static_cast<uint16_t>(param & 0xFFFF)));
      // Set even in a skipped group, where text_byte counts the fallback down before it looks at
      // skip.
      fallback_left_ = state.uc;
      return ReadError::none;
    }
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
      line_break(state);
      return ReadError::none;
    }
    if (word == "tab" || word == "cell") return latin1_char(state, '\t');
    if (word == "emdash") return latin1_char(state, 0x97);
    if (word == "endash") return latin1_char(state, 0x96);
    if (word == "bullet") return latin1_char(state, 0x95);
    if (word == "lquote") return latin1_char(state, 0x91);
    if (word == "rquote") return latin1_char(state, 0x92);
    if (word == "ldblquote") return latin1_char(state, 0x93);
    if (word == "rdblquote") return latin1_char(state, 0x94);
    if (word == "emspace" || word == "enspace" || word == "qmspace") return latin1_char(state, ' ');
    return ReadError::none;  // formatting
  }

  // A character given in Windows-1252 terms, converted to the current code page.
  ReadError latin1_char(const GroupState& state, unsigned char c) {
    if (state.skip) return ReadError::none;
    flush_bytes();
    // Bytes below 0x80 need no conversion, and neither do the others when the current code page is
    // already Windows-1252. Otherwise 0x97 goes through UTF-16 as U+2014.
    if (c < 0x80 || qv::text::code_page() == qv::text::kWindowsLatin1) {
      out_.push_back(static_cast<char>(c));
      return ReadError::none;
    }
    WCHAR wide[2] = {};
    const char narrow = static_cast<char>(c);
    if (MultiByteToWideChar(qv::text::kWindowsLatin1, 0, &narrow, 1, wide, 2) == 1)
      out_ += qv::text::utf16_to_ansi(std::u16string_view(wide, 1));
    return ReadError::none;
  }

  void line_break(const GroupState& state) {
    if (state.skip) return;
    flush_bytes();
    out_ += "\r\n";
  }

  void text_byte(const GroupState& state, unsigned char b) {
    if (fallback_left_ > 0) {
      --fallback_left_;
      return;
    }
    if (state.skip) return;
    pending_.push_back(static_cast<char>(b));
  }

  void unicode(const GroupState& state, char16_t ch) {
    if (state.skip) return;
    flush_bytes();
    // Each half is handled alone, so a character written as a surrogate pair comes out as two
    // question marks.
    if (ch >= 0xD800 && ch <= 0xDFFF) ch = u'?';  // halves of a pair have no ANSI form
    out_ += qv::text::utf16_to_ansi(std::u16string_view(&ch, 1));
  }

  // Bytes of the document's code page become bytes of the current one.
  void flush_bytes() {
    // Bytes are converted as a run, not one by one, because a Shift-JIS character may arrive in
    // two pieces: \'82\'a0 is a single character and must reach the conversion whole.
    if (pending_.empty()) return;
    if (doc_cp_ == qv::text::code_page()) {
      out_ += pending_;
    } else {
      // The first call only measures; the second fills a buffer of exactly that size. If measuring
      // yields nothing, the run adds no text.
      const int n = MultiByteToWideChar(doc_cp_, 0, pending_.data(), static_cast<int>(pending_.size()), nullptr, 0);
      std::u16string wide(static_cast<std::size_t>(std::max(n, 0)), u'\0');
      if (n > 0)
        MultiByteToWideChar(doc_cp_, 0, pending_.data(), static_cast<int>(pending_.size()), wide.data(), n);
      out_ += qv::text::utf16_to_ansi(wide);
    }
    pending_.clear();
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  UINT doc_cp_;
  int fallback_left_ = 0;
  std::string pending_;
  std::string out_;
};

void append_hex(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\'";
  out.push_back(kHex[b >> 4]);
  out.push_back(kHex[b & 15]);
}

}  // namespace

// substr shortens its result for data under five bytes, so short or empty input compares unequal
// and is not an error.
bool has_signature(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

ReadResult read(std::string_view data) { return Reader(data).run(); }

std::string normalize_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') continue;
    if (c == '\r') {
      // The '\n' of a pair is consumed here, so "\r\n" gives one break while "\n\r" gives two.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string write(std::string_view text) {
  const UINT cp = qv::text::code_page();
  const int charset = cp == qv::text::kShiftJis ? 128 : 0;
  // The header names the current code page, so read decodes the bytes with the one they were
  // written in. The space that ends it is the delimiter of \fs20, which lets a leading space in
  // the text survive.
  std::string out = "{\\rtf1\\ansi\\ansicpg" + std::to_string(cp) + "\\deff0{\\fonttbl{\\f0\\fnil\\fcharset" +
                    std::to_string(charset) + " Arial;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // The line end after \par is ignored by the reader, so each break comes back once.
      out += "\\par\r\n";
    } else if (c == '\t') {
      // The space is the delimiter of \tab; without it a following letter would join the word.
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c >= 0x80) {
      append_hex(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out += "}\r\n";
  return out;
}

}  // namespace qv::user::rtf

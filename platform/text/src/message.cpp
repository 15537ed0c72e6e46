// FormatMessage: message texts with numbered inserts, escapes and line-width control.
#include <algorithm>
#include <cstring>
#include <vector>

#include "codepage_internal.h"
#include "kernel/memory.h"
#include "printf_core.h"
#include "text/format.h"

namespace qv::text::detail {

namespace {

// One %n insert of a message text.
struct Insert {
  int number;            // 1..99
  // An insert without a !...! part gets the conversion s.
  Spec spec;
  // A view into the message text, valid only as long as that text.
  std::string_view raw;  // the insert as written, for FORMAT_MESSAGE_IGNORE_INSERTS
};

// Walks a message text. on_text gets literal text (line breaks of the text included), on_break
// each %n, on_insert each insert. False for a malformed insert.
template <class OnText, class OnBreak, class OnInsert>
bool walk(std::string_view text, OnText on_text, OnBreak on_break, OnInsert on_insert) {
  // At the top of each pass, everything before pos has been handed to a callback or consumed as an
  // escape.
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t percent = text.find('%', pos);
    if (percent == std::string_view::npos) {
      on_text(text.substr(pos));
      return true;
    }
    if (percent > pos) on_text(text.substr(pos, percent - pos));
    pos = percent + 1;
    if (pos >= text.size()) return true;  // a lone '%' at the end prints nothing
    const char c = text[pos];
    if (c == '0') return true;  // %0 ends the message without a line break
    if (c == 'n') {
      on_break();
      ++pos;
      continue;
    }
    if (c < '1' || c > '9') {
      on_text(text.substr(pos, 1));  // %% %. %! "% " and any other character stand for themselves
      ++pos;
      continue;
    }
    Insert insert{c - '0', Spec{}, {}};
    ++pos;
    // One more digit at most is taken, so "%123" is insert 12 followed by the text "3".
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') insert.number = insert.number * 10 + (text[pos++] - '0');
    if (pos < text.size() && text[pos] == '!') {
      // The spec runs to the next '!'. Without a closing one the whole text is malformed, although
      // the callbacks have already seen the part before it.
      const size_t close = text.find('!', pos + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view spec_text = text.substr(pos + 1, close - pos - 1);
      size_t spec_pos = 0;
      ArgKind kind;
      // The spec has to fill the space between the marks exactly, so "%1!d !" is refused. kind is
      // read only after arg_kind has set it, which the order of these tests ensures.
      // Floating-point conversions are refused because SlotSource has no way to supply them.
      if (!parse_spec(spec_text, spec_pos, insert.spec) || spec_pos != spec_text.size() || !arg_kind(insert.spec, kind) ||
          insert.spec.conversion == 'n' || kind == ArgKind::Double || kind == ArgKind::LongDouble)
        return false;
      pos = close + 1;
    } else {
      // "%1" therefore behaves like "%1!s!".
      insert.spec.conversion = 's';
    }
    // Covers the percent sign, the number and any !...! part.
    insert.raw = text.substr(percent, pos - percent);
    on_insert(insert);
  }
  return true;
}

// The kind of argument each insert slot takes (1-based slots as 0-based entries); false for a
// malformed text.
bool collect_kinds(std::string_view text, std::vector<ArgKind>& kinds) {
  // Growing the list fills the gaps: a text that names only %3 still gets entries for slots 0 and
  // 1. read_va_list needs them, as it must step over every earlier argument to reach the third.
  auto set = [&](size_t slot, ArgKind kind) {
    if (kinds.size() <= slot) kinds.resize(slot + 1, ArgKind::Pointer);  // unnamed slots: pointer-sized
    kinds[slot] = kind;
  };
  // Tells slots an insert has used from slots that only exist as filler, so that a later insert
  // can still give a filler slot its real type.
  std::vector<bool> named;
  auto name = [&](size_t slot, ArgKind kind) {
    if (named.size() <= slot) named.resize(slot + 1, false);
    if (!named[slot]) set(slot, kind);  // the first use of a slot decides its type
    named[slot] = true;
  };
  return walk(
      text, [](std::string_view) {}, [] {},
      [&](const Insert& insert) {
        // Star arguments take the slots from the insert's number onwards, and the value follows
        // them: "%1!*.*d!" uses slot 0 for the width, 1 for the precision and 2 for the value.
        // format_spec reads in the same order.
        size_t slot = insert.number - 1;
        if (insert.spec.width_arg) name(slot++, ArgKind::Int);
        if (insert.spec.precision_arg) name(slot++, ArgKind::Int);
        ArgKind kind;
        // The result needs no check, because walk has already turned away specs without a kind.
        arg_kind(insert.spec, kind);
        name(slot, kind);
      });
}

// Reads insert slots from a DWORD_PTR array, starting at one insert's first slot.
class SlotSource final : public ArgSource {
 public:
  // Each insert gets its own source, so inserts may come in any order and may repeat a number.
  // first is 0-based.
  SlotSource(std::span<const DWORD_PTR> slots, size_t first) : slots_(slots), next_(first) {}
  int64_t next_int(ArgKind kind) override {
    const DWORD_PTR v = take();
    // An Int argument uses only the low 32 bits of its slot, read as signed, so whatever the upper
    // part of a wider slot holds has no effect.
    return kind == ArgKind::Int ? static_cast<int32_t>(v) : static_cast<int64_t>(v);
  }
  const void* next_pointer() override { return reinterpret_cast<const void*>(take()); }
  long double next_real(ArgKind) override { return 0; }  // inserts have no floating point

 private:
  // Reading past the end gives 0 instead of touching memory outside the array. Callers compare the
  // count with slots_needed beforehand.
  DWORD_PTR take() { return next_ < slots_.size() ? slots_[next_++] : 0; }
  std::span<const DWORD_PTR> slots_;
  size_t next_;
};

// Rewraps lines longer than width at their last space (or hard at width when there is none).
std::string wrap_lines(std::string_view text, size_t width) {
  std::string out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find("\r\n", pos);
    std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    while (line.size() > width) {
      // One character more than width is searched, so a space right behind a full line counts.
      // With width 5, "hello world" breaks at index 5 into "hello" and "world".
      const size_t space = line.substr(0, width + 1).rfind(' ');
      // A space at index 0 would produce an empty line, so it is treated as if there were none.
      const size_t cut = (space == std::string_view::npos || space == 0) ? width : space;
      out.append(line.substr(0, cut));
      out.append("\r\n");
      // The space that became the break is dropped; a hard cut loses no character.
      line.remove_prefix(cut == space ? cut + 1 : cut);
    }
    out.append(line);
    if (end == std::string_view::npos) break;
    out.append("\r\n");
    pos = end + 2;
  }
  return out;
}

// Expands a message whose insert slots are all present in slots.
bool render(std::string_view text, DWORD flags, std::span<const DWORD_PTR> slots, std::string& out) {
  // The low bits of the flags carry the line width. 0 keeps the text's own line breaks; the full
  // mask turns them into spaces but sets no limit; a value between does both, replacing the breaks
  // and wrapping at that width.
  const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  const bool ignore_inserts = flags & FORMAT_MESSAGE_IGNORE_INSERTS;
  std::string result;
  // No length limit applies here; FormatMessageA compares the size with the caller's buffer
  // afterwards.
  Sink sink(result, SIZE_MAX);
  auto on_text = [&](std::string_view s) {
    if (width == 0) {
      sink.put(s);
      return;
    }
    // Under a width limit the text's own line breaks are soft: each becomes one space.
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' || s[i] == '\n') {
        // A CR and LF pair is one break and gives one space, not two.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        sink.put(' ');
      } else {
        sink.put(s[i]);
      }
    }
  };
  // A %n stays a real line break under every width setting, and wrap_lines starts counting anew
  // after it.
  auto on_break = [&] { sink.put("\r\n"); };
  auto on_insert = [&](const Insert& insert) {
    if (ignore_inserts) {
      sink.put(insert.raw);
      return;
    }
    // Insert numbers start at 1, slots at 0.
    SlotSource source(slots, insert.number - 1);
    // The expanded argument goes straight to the sink, not through on_text, so line breaks inside
    // an argument are kept even under a width limit.
    format_spec(sink, insert.spec, source, kFullPrintf);
  };
  // out is assigned only after the whole walk succeeded.
  if (!walk(text, on_text, on_break, on_insert)) return false;
  out = (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) ? wrap_lines(result, width) : std::move(result);
  return true;
}

// Highest insert slot the text reads (0 for none), or -1 for a malformed text.
int slots_needed(std::string_view text, std::vector<ArgKind>* kinds) {
  // The caller may pass kinds to learn the types as well; it should be empty, since the result is
  // its final size. That size is the highest slot, not the number of inserts: a text with only
  // "%3" needs 3, and "%1 %1" needs 1.
  std::vector<ArgKind> local;
  std::vector<ArgKind>& k = kinds ? *kinds : local;
  if (!collect_kinds(text, k)) return -1;
  return static_cast<int>(k.size());
}

// The messages of FORMAT_MESSAGE_FROM_SYSTEM, each ending in a line break as system messages do.
struct SystemMessage {
  DWORD code;
  const char* text;
};

// Searched from the front, entry by entry, so the order of the entries carries no meaning.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation succeeded.\r\n"},
    {ERROR_INVALID_FUNCTION, "The function is not valid here.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The file could not be found.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The path could not be found.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open.\r\n"},
    {ERROR_ACCESS_DENIED, "Access was denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is not valid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation.\r\n"},
    {ERROR_BAD_FORMAT, "The file's format is not valid.\r\n"},
    {ERROR_INVALID_DATA, "The data is not valid.\r\n"},
    {ERROR_OUTOFMEMORY, "There is not enough storage to complete the operation.\r\n"},
    {ERROR_NO_MORE_FILES, "There are no more files.\r\n"},
    {ERROR_WRITE_FAULT, "The system cannot write to the device.\r\n"},
    {ERROR_READ_FAULT, "The system cannot read from the device.\r\n"},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process.\r\n"},
    {ERROR_LOCK_VIOLATION, "Part of the file is locked by another process.\r\n"},
    {ERROR_HANDLE_EOF, "The end of the file was reached.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, "The file already exists.\r\n"},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid.\r\n"},
    {ERROR_OPEN_FAILED, "The file or device could not be opened.\r\n"},
    {ERROR_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data.\r\n"},
    {ERROR_INVALID_NAME, "The file name, directory name or volume label is not valid.\r\n"},
    {ERROR_MOD_NOT_FOUND, "The module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, "The procedure could not be found in the module.\r\n"},
    {ERROR_BUSY, "The resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, "The file or object already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid program or library for this system.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The file name or path is too long.\r\n"},
    {ERROR_MORE_DATA, "More data is available.\r\n"},
    {ERROR_NO_MORE_ITEMS, "There are no more items.\r\n"},
    {ERROR_DIRECTORY, "The directory name is not valid.\r\n"},
    {ERROR_BADDB, "The registry file is damaged; repair the platform root.\r\n"},
    {ERROR_BADKEY, "The registry key is not valid.\r\n"},
    {ERROR_CANTOPEN, "The registry key could not be opened.\r\n"},
    {ERROR_CANTREAD, "The registry file could not be read.\r\n"},
    {ERROR_CANTWRITE, "The registry file could not be written.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, "The window handle is not valid.\r\n"},
    {ERROR_TIMEOUT, "The wait timed out: another process holds the lock.\r\n"},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is not valid.\r\n"},
};

// Null means the code has no text here, which FormatMessageA reports as ERROR_MR_MID_NOT_FOUND.
const char* system_message(DWORD code) {
  for (const auto& m : kSystemMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

// Reads insert slots from a va_list, each with the type the text gives it.
std::vector<DWORD_PTR> read_va_list(va_list* arguments, const std::vector<ArgKind>& kinds) {
  std::vector<DWORD_PTR> slots;
  va_list args;
  // Reading from a copy leaves the caller's list where it was.
  va_copy(args, *arguments);
  for (ArgKind kind : kinds) {
    switch (kind) {
      case ArgKind::Int:
        // A negative int is sign-extended into the slot, and SlotSource cuts it back to the same
        // 32 bits.
        slots.push_back(static_cast<DWORD_PTR>(va_arg(args, int)));
        break;
      case ArgKind::Int64:
        slots.push_back(static_cast<DWORD_PTR>(va_arg(args, long long)));
        break;
      case ArgKind::IntPtr:
        slots.push_back(static_cast<DWORD_PTR>(va_arg(args, intptr_t)));
        break;
      // Covers strings and pointers as well as the filler slots no insert names.
      default:
        slots.push_back(reinterpret_cast<DWORD_PTR>(va_arg(args, const void*)));
        break;
    }
  }
  va_end(args);
  return slots;
}

}  // namespace

}  // namespace qv::text::detail

namespace qv::text {

// Unlike FormatMessageA this knows how many arguments there are, so a text that needs more of them
// fails instead of reading beyond the span. On failure out is empty, never partly filled.
bool format_message(std::string& out, std::string_view text, std::span<const DWORD_PTR> args, DWORD flags) {
  out.clear();
  // Only the two options that shape the text are kept; source and allocation flags have no meaning
  // here.
  flags &= FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // When inserts are printed as written, no argument is read and an empty args is enough.
  const int needed = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) ? 0 : detail::slots_needed(text, nullptr);
  if (needed < 0 || static_cast<size_t>(needed) > args.size() || !detail::render(text, flags, args, out)) {
    out.clear();
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace qv::text

DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                            DWORD nSize, va_list* Arguments) {
  using namespace qv::text::detail;
  const DWORD known = FORMAT_MESSAGE_MAX_WIDTH_MASK | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                      FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_ARGUMENT_ARRAY;
  const DWORD source_flags = dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM);
  // A string source cannot be combined with another one, while the module and system sources may
  // be given together.
  if ((dwFlags & ~known) || !lpBuffer || source_flags == 0 ||
      ((dwFlags & FORMAT_MESSAGE_FROM_STRING) && source_flags != FORMAT_MESSAGE_FROM_STRING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  const char* text = nullptr;
  if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const char*>(lpSource);
    if (!text) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else {
    // With both the module and the system flag set, the search goes straight on to the system
    // messages.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);  // modules here carry no message tables
      return 0;
    }
    // Language 0 leaves the choice open and is accepted.
    if (dwLanguageId != 0 && !is_known_locale(dwLanguageId)) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return 0;
    }
    text = system_message(dwMessageId);
    if (!text) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
  }

  std::vector<DWORD_PTR> slots;
  // With inserts ignored slots stays empty, and Arguments may be null.
  if (!(dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS)) {
    std::vector<ArgKind> kinds;
    const int needed = slots_needed(text, &kinds);
    // Arguments may also be null when the text turns out to contain no inserts.
    if (needed < 0 || (needed > 0 && !Arguments)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (needed > 0) {
      if (dwFlags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
        // With this flag Arguments really points to an array of pointer-sized values. It carries
        // no length: the text decides how many are read, so the caller must supply at least needed
        // entries.
        const auto* array = reinterpret_cast<const DWORD_PTR*>(Arguments);
        slots.assign(array, array + needed);
      } else {
        slots = read_va_list(Arguments, kinds);
      }
    }
  }
  std::string out;
  if (!render(text, dwFlags, slots, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  // In this mode lpBuffer is really the address of a pointer that receives the block, and nSize is
  // the least size to allocate, not a limit. The block comes from LocalAlloc, so the caller
  // releases it with LocalFree.
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    const size_t size = std::max<size_t>(nSize, out.size() + 1);
    auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, size));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, out.c_str(), out.size() + 1);
    *reinterpret_cast<LPSTR*>(lpBuffer) = block;
  } else {
    // The NUL needs room too: a text of 10 characters takes nSize 11. When it does not fit,
    // nothing is written.
    if (out.size() + 1 > nSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(lpBuffer, out.c_str(), out.size() + 1);
  }
  // The count leaves out the NUL.
  return static_cast<DWORD>(out.size());
}

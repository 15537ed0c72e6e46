// The macro engine: tokens of a table replaced by their texts (expand) or texts by tokens (collapse).
#include <cstring>

#include "internal.h"
#include "kernel/memory.h"
#include "qvhelp/qvhelp.h"

namespace {

using qvhelp::detail::char_size;

// A work buffer from the process heap, freed on every path.
class HeapBuffer {
 public:
  explicit HeapBuffer(size_t size)
      : data_(static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size))) {}
  ~HeapBuffer() {
    if (data_) HeapFree(GetProcessHeap(), 0, data_);
  }
  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  char* get() const { return data_; }

 private:
  char* data_;
};

// The first occurrence of `find` that starts on a character boundary, or NULL.
const char* find_token(const char* text, const char* find, size_t find_length) {
  for (const char* p = text; *p; p += char_size(p)) {
    if (std::strncmp(p, find, find_length) == 0) return p;
  }
  return nullptr;
}

// Replaces every occurrence of `find` by `put` in output, restarting the search at the beginning
// after each replacement, as the templates expect (a text that holds its own token grows until it
// no longer fits).
int replace_all(char* output, int size, const char* find, const char* put) {
  const size_t find_length = std::strlen(find);
  const size_t put_length = std::strlen(put);
  // An empty token, or one that is its own text, would never stop.
  if (find_length == 0 || std::strcmp(find, put) == 0) return 0;
  for (;;) {
    HeapBuffer work(static_cast<size_t>(size));
    if (!work.get()) return -3;
    const char* hit = find_token(output, find, find_length);
    if (!hit) return 0;
    const size_t length = std::strlen(output);
    const size_t new_length = length - find_length + put_length;
    if (new_length > static_cast<size_t>(size) - 1) return -2;
    const size_t before = static_cast<size_t>(hit - output);
    std::memcpy(work.get(), output, before);
    std::memcpy(work.get() + before, put, put_length);
    std::memcpy(work.get() + before + put_length, hit + find_length, length - before - find_length);
    std::memcpy(output, work.get(), new_length + 1);
  }
}

int run_table(LPCSTR input, LPSTR output, int size, const MACRO_ENTRY* table, bool expand) {
  if (!input || !output || !table) return -1;
  if (size < 1 || std::strlen(input) >= static_cast<size_t>(size)) return -2;
  std::memmove(output, input, std::strlen(input) + 1);
  for (const MACRO_ENTRY* entry = table; entry->lpszToken; ++entry) {
    if (!entry->lpszText) continue;
    const int result = expand ? replace_all(output, size, entry->lpszToken, entry->lpszText)
                              : replace_all(output, size, entry->lpszText, entry->lpszToken);
    if (result) return result;
  }
  return 0;
}

}  // namespace

int WINAPI qvhelpExpandMacro(LPCSTR lpszInput, LPSTR lpszOutput, int nSize, const MACRO_ENTRY* pTable) {
  return run_table(lpszInput, lpszOutput, nSize, pTable, true);
}

int WINAPI qvhelpCollapseMacro(LPCSTR lpszInput, LPSTR lpszOutput, int nSize, const MACRO_ENTRY* pTable) {
  return run_table(lpszInput, lpszOutput, nSize, pTable, false);
}

// Feeds arbitrary bytes to the address book file reader. A book it accepts must come back equal
// from the writer's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "book.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto book = qv::mapi::parse_book(bytes);
  if (!book) return 0;
  auto again = qv::mapi::parse_book(qv::mapi::serialize_book(*book));
  if (!again || !(*again == *book)) std::abort();
  return 0;
}

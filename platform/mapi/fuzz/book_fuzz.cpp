// Feeds arbitrary bytes to the address book file reader. A book it accepts must come back equal
// from the writer's form. When the part marker follows, the bytes after it are the book's lock
// file (the change counter): the store opens the book, renames an entry under the lock, and the
// counter must be one more than the lock file held, the file the book the store now serves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "book.h"
#include "fuzz_input.h"
#include "kernel/whole_file.h"
#include "store.h"

namespace {

uint64_t counter_of(std::span<const uint8_t> lock) {
  if (lock.size() < 8) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | lock[static_cast<size_t>(i)];
  return v;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = qv::fuzz::split_parts(data, size, 2);
  const std::string_view bytes(reinterpret_cast<const char*>(parts[0].data()), parts[0].size());
  auto book = qv::mapi::parse_book(bytes);
  if (!book) return 0;
  auto again = qv::mapi::parse_book(qv::mapi::serialize_book(*book));
  check(again && *again == *book);
  if (parts[1].empty()) return 0;

  const auto file = qv::fuzz::scratch_dir() / "mapiab.txt";
  qv::fuzz::write_file(file, parts[0]);
  qv::fuzz::write_file(file.string() + ".lock", parts[1]);
  std::shared_ptr<qv::mapi::Store> store;
  if (qv::mapi::Store::open(file, &store) != S_OK) return 0;
  std::lock_guard lock(store->mutex());
  const HRESULT hr = store->modify([](qv::mapi::Book& b) {
    if (b.entries.empty()) return MAPI_E_NOT_FOUND;
    b.entries.begin()->second.name += " (renamed)";
    return S_OK;
  });
  if (hr != S_OK) return 0;
  const auto written = qv::kernel::read_whole_file(file);
  const auto lock_bytes = qv::kernel::read_whole_file(file.string() + ".lock");
  check(written && lock_bytes);
  check(counter_of({reinterpret_cast<const uint8_t*>(lock_bytes->data()), lock_bytes->size()}) ==
        counter_of(parts[1]) + 1);
  const auto served = qv::mapi::parse_book(*written);
  check(served && *served == store->book());
  return 0;
}

// Texts that are wiped when freed: calling-card numbers.
#include <cstring>

#include "tapi/provider.h"

namespace qv::tapi {

// Overwrites a buffer with zeros through a volatile pointer, so the compiler cannot drop the
// writes as dead. SecretText owns its characters and runs this on them whenever they are replaced
// or destroyed.
void wipe_bytes(void* bytes, std::size_t size) noexcept {
  if (bytes == nullptr || size == 0) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  while (size--) *p++ = 0;
}

SecretText::SecretText(std::string_view text) : data_(std::make_unique<char[]>(text.size() + 1)), size_(text.size()) {
  std::memcpy(data_.get(), text.data(), text.size());
}

SecretText::SecretText(const SecretText& other) : SecretText(other.reveal()) {}

// The buffer changes hands without a copy, leaving the source empty.
SecretText::SecretText(SecretText&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
  other.size_ = 0;
}

SecretText& SecretText::operator=(const SecretText& other) {
  // The copy is made first; moving it in then wipes the old text.
  if (this != &other) *this = SecretText(other.reveal());
  return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    data_ = std::move(other.data_);
    size_ = other.size_;
    other.size_ = 0;
  }
  return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() noexcept {
  // The extra byte is the terminator allocated by the constructor.
  if (data_) wipe_bytes(data_.get(), size_ + 1);
  data_.reset();
  size_ = 0;
}

DWORD SecretText::digit_count() const {
  DWORD n = 0;
  for (char c : reveal()) n += (c >= '0' && c <= '9') ? 1 : 0;
  return n;
}

}  // namespace qv::tapi

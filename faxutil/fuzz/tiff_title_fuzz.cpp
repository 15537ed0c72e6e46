// Feeds arbitrary bytes to the TIFF tag reader behind GetFaxDocumentTitle: it must answer without
// reading outside the bytes, and any text it finds must lie inside them or inside the entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tiff_tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const BYTE> file(data, size);
  for (WORD tag : {qv::faxutil::kDocumentNameTag, WORD{256}, WORD{0}}) {
    auto entry = qv::faxutil::FindTiffTag(file, tag);
    if (!entry) continue;
    auto text = qv::faxutil::TiffEntryBytes(file, *entry);
    if (!text) continue;
    const BYTE* begin = text->data();
    const BYTE* end = begin + text->size();
    bool in_file = begin >= data && end <= data + size;
    bool in_entry = begin >= entry->value && end <= entry->value + 4;
    if (!in_file && !in_entry && !text->empty()) std::abort();
    volatile BYTE sum = 0;
    for (BYTE b : *text) sum = static_cast<BYTE>(sum + b);
  }
  return 0;
}

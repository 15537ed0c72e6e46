// MAPIAllocateBuffer and its chain: each buffer starts with a header that links the buffers
// allocated "more" on it, so that freeing the parent frees them all.
#include "mapi/buffers.h"

#include <cstdlib>
#include <mutex>
#include <new>

namespace {

// Gives callers zeroed memory in which each block is either a root or a child, told apart by the
// magic number in the header before it. MAPIAllocateMore links children to a root, and freeing the
// root walks that list and releases it whole. FreeProws and FreePadrlist build on this by freeing
// the property arrays first and then the block that points to them.
constexpr uint64_t kParentMagic = 0x51564D4150495042ull;  // "QVMAPIPB"
constexpr uint64_t kChildMagic = 0x51564D4150494342ull;   // "QVMAPICB"

// The 16-byte alignment pads the header to a multiple of 16, so the memory after it is as well
// aligned as the block itself.
struct alignas(16) Header {
  uint64_t magic;
  Header* parent;      // the root buffer, for chained buffers
  Header* next;        // next chained buffer of the root
};
static_assert(sizeof(Header) % 16 == 0);

std::mutex& chain_mutex() {
  static std::mutex m;
  return m;
}

// Valid only for a pointer that allocate() returned, since it steps back over the header.
Header* header_of(void* buffer) { return static_cast<Header*>(buffer) - 1; }

void* allocate(ULONG size, uint64_t magic, Header* parent) {
  void* block = std::calloc(1, sizeof(Header) + size);
  if (!block) return nullptr;
  auto* h = new (block) Header{magic, parent, nullptr};
  return h + 1;
}

}  // namespace

extern "C" SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer) {
  if (!lppBuffer) return MAPI_E_INVALID_PARAMETER;
  *lppBuffer = allocate(cbSize, kParentMagic, nullptr);
  return *lppBuffer ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

extern "C" SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer) {
  if (!lppBuffer) return MAPI_E_INVALID_PARAMETER;
  *lppBuffer = nullptr;
  if (!lpObject) return MAPI_E_INVALID_PARAMETER;
  Header* root = header_of(lpObject);
  // Chains stay flat: memory added to a child hangs on that child's root, so with B on A and C on
  // B the list is A, C, B.
  if (root->magic == kChildMagic) root = root->parent;
  if (root->magic != kParentMagic) return MAPI_E_INVALID_PARAMETER;
  void* buffer = allocate(cbSize, kChildMagic, root);
  if (!buffer) return MAPI_E_NOT_ENOUGH_MEMORY;
  std::lock_guard lock(chain_mutex());
  Header* h = header_of(buffer);
  h->next = root->next;
  root->next = h;
  *lppBuffer = buffer;
  return S_OK;
}

extern "C" ULONG MAPIFreeBuffer(LPVOID lpBuffer) {
  if (!lpBuffer) return 0;
  Header* h = header_of(lpBuffer);
  // A child is left alone here, because its root still links to it and will free it.
  if (h->magic != kParentMagic) return 0;
  Header* chain;
  {
    std::lock_guard lock(chain_mutex());
    chain = h->next;
    h->next = nullptr;
  }
  h->magic = 0;
  while (chain) {
    Header* next = chain->next;
    chain->magic = 0;
    std::free(chain);
    chain = next;
  }
  std::free(h);
  return 0;
}

extern "C" void FreeProws(LPSRowSet lpRows) {
  if (!lpRows) return;
  for (ULONG i = 0; i < lpRows->cRows; ++i) MAPIFreeBuffer(lpRows->aRow[i].lpProps);
  MAPIFreeBuffer(lpRows);
}

extern "C" void FreePadrlist(LPADRLIST lpAdrList) {
  if (!lpAdrList) return;
  for (ULONG i = 0; i < lpAdrList->cEntries; ++i) MAPIFreeBuffer(lpAdrList->aEntries[i].rgPropVals);
  MAPIFreeBuffer(lpAdrList);
}

// The walk that gathers persons into a result chain.
#include "lookup_support.h"

#include "kernel/memory.h"

namespace qv::contactbook {

int CollectPersons(qv::xbase::Relation& relation, ADDRESS& table, tagADDR_RECORD* head, bool chain,
                   void (*taken)(const tagADDR_RECORD&)) {
  tagADDR_RECORD* last = nullptr;
  int rc = relation.top();
  for (; rc == qv::xbase::kOk; rc = relation.skip(1)) {
    // A membership whose person is gone joins a blank row: no person either.
    if (table.data.deleted() || table.data.recno() == 0) continue;
    tagADDR_RECORD* into = head;
    if (last != nullptr) {
      HGLOBAL block = GlobalAlloc(ADDR_GLOBAL_FLAGS, sizeof(tagADDR_RECORD));
      into = block ? static_cast<tagADDR_RECORD*>(GlobalLock(block)) : nullptr;
      if (into == nullptr) {
        if (block) GlobalFree(block);
        break;
      }
      InitAddressRecord(into);
    }
    CopyToAddressRecord(into, table);
    if (last != nullptr) last->lpNext = into;
    last = into;
    if (taken) taken(*into);
    if (!chain) break;
  }
  return rc;
}

}  // namespace qv::contactbook

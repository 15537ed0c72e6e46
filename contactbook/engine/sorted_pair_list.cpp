// The sorted pair list: insertion from the tail, so input already in order costs one comparison.
#include "contactbook/sorted_pair_list.h"

#include <memory>
#include <new>

#include "text/locale.h"
#include "text/strings.h"

namespace {

// TRUE when the existing item sorts after the new one.
bool Greater(const CSortedPairItem& existing, const CSortedPairItem& item) {
  int result = CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH,
                              existing.m_strSecond, -1, item.m_strSecond, -1);
  if (result == CSTR_EQUAL) {
    result = CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH, existing.m_strFirst, -1,
                            item.m_strFirst, -1);
  }
  return result == CSTR_GREATER_THAN;
}

}  // namespace

CSortedPairList::~CSortedPairList() {
  while (!IsEmpty()) delete static_cast<CSortedPairItem*>(RemoveHead());
}

BOOL CSortedPairList::InsertSorted(LPCSTR lpszFirst, LPCSTR lpszSecond, DWORD dwValue1, DWORD dwValue2) {
  std::unique_ptr<CSortedPairItem> item(new (std::nothrow) CSortedPairItem);
  if (!item) return FALSE;
  item->m_strFirst = lpszFirst;
  item->m_strSecond = lpszSecond;
  item->m_dwValue1 = dwValue1;
  item->m_dwValue2 = dwValue2;
  POSITION pos = GetTailPosition();
  while (pos != nullptr) {
    POSITION here = pos;
    auto* existing = static_cast<CSortedPairItem*>(GetPrev(pos));
    if (!Greater(*existing, *item)) {
      InsertAfter(here, item.release());
      return TRUE;
    }
  }
  AddHead(item.release());
  return TRUE;
}

// The sorted pair list: insertion from the tail, so input already in order costs one comparison.
#include "contactbook/sorted_pair_list.h"

#include <memory>
#include <new>

#include "text/locale.h"
#include "text/strings.h"

namespace {

constexpr DWORD kSecondFlags = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;
constexpr DWORD kFirstFlags = NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

// An item with the collation keys of its texts, each made once, so that a comparison compares
// bytes: the keys order as CompareStringA orders the texts with the same flags.
struct KeyedItem : CSortedPairItem {
  std::string secondKey;
  std::string firstKey;
  bool firstMade = false;
};

// TRUE when the existing item sorts after the new one, by the system's comparison itself (an item
// put in the list without its keys).
bool Greater(const CSortedPairItem& existing, const CSortedPairItem& item) {
  int result = CompareStringA(LOCALE_SYSTEM_DEFAULT, kSecondFlags, existing.m_strSecond, -1, item.m_strSecond, -1);
  if (result == CSTR_EQUAL)
    result = CompareStringA(LOCALE_SYSTEM_DEFAULT, kFirstFlags, existing.m_strFirst, -1, item.m_strFirst, -1);
  return result == CSTR_GREATER_THAN;
}

}  // namespace

struct CSortedPairList::KeyMakers {
  qv::text::CollationKeys second{kSecondFlags};
  qv::text::CollationKeys first{kFirstFlags};

  const std::string& FirstKey(KeyedItem& item) const {
    if (!item.firstMade) {
      first.append(static_cast<LPCSTR>(item.m_strFirst), item.firstKey);
      item.firstMade = true;
    }
    return item.firstKey;
  }
  bool Greater(KeyedItem& existing, KeyedItem& item) const {
    const int result = existing.secondKey.compare(item.secondKey);
    if (result != 0) return result > 0;
    return FirstKey(existing).compare(FirstKey(item)) > 0;
  }
};

CSortedPairList::CSortedPairList() : CPtrList(10) {}

CSortedPairList::~CSortedPairList() {
  while (!IsEmpty()) delete static_cast<CSortedPairItem*>(RemoveHead());
}

BOOL CSortedPairList::InsertSorted(LPCSTR lpszFirst, LPCSTR lpszSecond, DWORD dwValue1, DWORD dwValue2) {
  std::unique_ptr<KeyedItem> item(new (std::nothrow) KeyedItem);
  if (!item) return FALSE;
  if (!m_pKeyMakers) m_pKeyMakers = std::make_unique<KeyMakers>();
  item->m_strFirst = lpszFirst;
  item->m_strSecond = lpszSecond;
  item->m_dwValue1 = dwValue1;
  item->m_dwValue2 = dwValue2;
  m_pKeyMakers->second.append(static_cast<LPCSTR>(item->m_strSecond), item->secondKey);
  POSITION pos = GetTailPosition();
  while (pos != nullptr) {
    POSITION here = pos;
    auto* existing = static_cast<CSortedPairItem*>(GetPrev(pos));
    auto* keyed = dynamic_cast<KeyedItem*>(existing);
    if (!(keyed ? m_pKeyMakers->Greater(*keyed, *item) : Greater(*existing, *item))) {
      InsertAfter(here, item.release());
      return TRUE;
    }
  }
  AddHead(item.release());
  return TRUE;
}

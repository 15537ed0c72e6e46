// Items of two texts and two values kept in the system locale's order of the second text
// (ignoring case), then the first (case counts); equal items keep their insertion order.
#pragma once

#include <memory>

#include "mfc/collections.h"
#include "mfc/string.h"

class CSortedPairItem {
 public:
  CSortedPairItem() = default;
  virtual ~CSortedPairItem() = default;

  CString m_strFirst;   // the display text (secondary key)
  CString m_strSecond;  // the primary key
  DWORD m_dwValue1 = 0;
  DWORD m_dwValue2 = 0;
};

// Owns its items; walk it with GetHeadPosition and GetNext.
class CSortedPairList : public CPtrList {
 public:
  CSortedPairList();
  ~CSortedPairList() override;
  CSortedPairList(const CSortedPairList&) = delete;
  CSortedPairList& operator=(const CSortedPairList&) = delete;

  BOOL InsertSorted(LPCSTR lpszFirst, LPCSTR lpszSecond, DWORD dwValue1, DWORD dwValue2);

 private:
  // The makers of the items' collation keys, made with the first item.
  struct KeyMakers;
  std::unique_ptr<KeyMakers> m_pKeyMakers;
};

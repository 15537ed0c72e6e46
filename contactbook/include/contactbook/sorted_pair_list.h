// Items of two texts and two values kept in the system locale's order of the second text
// (ignoring case), then the first (case counts); equal items keep their insertion order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The order in which a CSortedPairList would hold many pairs inserted one by one, worked out at
// once: each second text's key is made once, a first text's only when its second text has an
// equal, and the pair numbers are sorted. Pairs equal in both texts stand as `arrivesBefore` says
// they were inserted; it must be a strict order.
class CSortedPairOrder {
 public:
  CSortedPairOrder();
  ~CSortedPairOrder();
  CSortedPairOrder(const CSortedPairOrder&) = delete;
  CSortedPairOrder& operator=(const CSortedPairOrder&) = delete;

  // Room for `pairs` pairs whose texts are about `textLength` long, made before they are added.
  void Reserve(std::size_t pairs, std::size_t textLength);
  // Adds the next pair; its number is the count of pairs before it.
  void Add(std::string_view first, std::string_view second);
  std::size_t size() const { return m_firstEnds.size(); }
  // The first text of pair i, zero-terminated.
  const char* First(std::uint32_t i) const { return m_firsts.data() + (i ? m_firstEnds[i - 1] : 0); }
  // Asks for where the first text of pair i lies ahead of First(i).
  void PrefetchFirst(std::uint32_t i) const {
    if (i) __builtin_prefetch(&m_firstEnds[i - 1]);
  }

  // The pair numbers in the list's order.
  std::vector<std::uint32_t> Order(const std::function<bool(std::uint32_t, std::uint32_t)>& arrivesBefore) const;

 private:
  std::string_view SecondKey(std::uint32_t i) const;
  struct KeyMakers;
  std::unique_ptr<KeyMakers> m_pKeyMakers;
  std::string m_firsts;                  // each first text with its terminating zero
  std::vector<std::size_t> m_firstEnds;  // where each ends in m_firsts (after its zero)
  std::string m_keys;                    // the second texts' keys, one after the other
  std::vector<std::size_t> m_keyEnds;
};

// The sorted pair list: insertion from the tail, so input already in order costs one comparison.
#include "contactbook/sorted_pair_list.h"

#include <algorithm>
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

// The makers of both texts' keys, under the flags of the comparison.
struct PairKeyMakers {
  qv::text::CollationKeys second{kSecondFlags};
  qv::text::CollationKeys first{kFirstFlags};
};

}  // namespace

struct CSortedPairList::KeyMakers : PairKeyMakers {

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

struct CSortedPairOrder::KeyMakers : PairKeyMakers {};

CSortedPairOrder::CSortedPairOrder() : m_pKeyMakers(std::make_unique<KeyMakers>()) {}
CSortedPairOrder::~CSortedPairOrder() = default;

void CSortedPairOrder::Reserve(std::size_t pairs, std::size_t textLength) {
  m_firstEnds.reserve(pairs);
  m_keyEnds.reserve(pairs);
  // A key of a text of one-byte characters is about a byte a character and a few more.
  m_firsts.reserve(pairs * (textLength + 1));
  m_keys.reserve(pairs * (textLength + 8));
}

void CSortedPairOrder::Add(std::string_view first, std::string_view second) {
  m_firsts.append(first);
  m_firsts.push_back('\0');
  m_firstEnds.push_back(m_firsts.size());
  m_pKeyMakers->second.append(second, m_keys);
  m_keyEnds.push_back(m_keys.size());
}

std::string_view CSortedPairOrder::SecondKey(std::uint32_t i) const {
  const std::size_t from = i ? m_keyEnds[i - 1] : 0;
  return std::string_view(m_keys).substr(from, m_keyEnds[i] - from);
}

std::vector<std::uint32_t> CSortedPairOrder::Order(
    const std::function<bool(std::uint32_t, std::uint32_t)>& arrivesBefore) const {
  // By the second key, its first sixteen bytes taken as two numbers, which decide most
  // comparisons; the pair number only makes the sort's result fixed, runs of equal keys are
  // ordered after.
  struct Item {
    std::uint64_t head[2];
    std::uint32_t at;
  };
  const auto n = static_cast<std::uint32_t>(size());
  std::vector<Item> items(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string_view key = SecondKey(i);
    Item& item = items[i];
    for (int w = 0; w < 2; ++w) {
      std::uint64_t h = 0;
      for (std::size_t j = 8 * std::size_t(w); j < 8 * std::size_t(w) + 8; ++j)
        h = h << 8 | (j < key.size() ? static_cast<unsigned char>(key[j]) : 0u);
      item.head[w] = h;
    }
    item.at = i;
  }
  std::sort(items.begin(), items.end(), [this](const Item& a, const Item& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    const int c = SecondKey(a.at).compare(SecondKey(b.at));
    return c != 0 ? c < 0 : a.at < b.at;
  });
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = items[i].at;
  // Pairs of equal second keys: by the first text's key, then as they arrived.
  std::vector<std::string> firstKeys;
  std::vector<std::uint32_t> run;
  for (std::uint32_t from = 0; from < n;) {
    std::uint32_t to = from + 1;
    while (to < n && items[to].head[0] == items[from].head[0] && items[to].head[1] == items[from].head[1] &&
           SecondKey(order[to]) == SecondKey(order[from]))
      ++to;
    if (to - from > 1) {
      firstKeys.assign(to - from, std::string());
      for (std::uint32_t k = from; k < to; ++k) m_pKeyMakers->first.append(First(order[k]), firstKeys[k - from]);
      run.resize(to - from);
      for (std::uint32_t k = 0; k < to - from; ++k) run[k] = k;
      std::sort(run.begin(), run.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = firstKeys[a].compare(firstKeys[b]);
        return c != 0 ? c < 0 : arrivesBefore(order[from + a], order[from + b]);
      });
      for (std::uint32_t k = 0; k < to - from; ++k) run[k] = order[from + run[k]];
      std::copy(run.begin(), run.end(), order.begin() + from);
    }
    from = to;
  }
  return order;
}

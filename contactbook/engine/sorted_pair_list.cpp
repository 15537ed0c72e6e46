// The sorted pair list: insertion from the tail, so input already in order costs one comparison.
#include "contactbook/sorted_pair_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "kept_room.h"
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

namespace {

// A pair number with sixteen bytes of its second key from the sort's current base on (zero past
// the key's end), taken as two numbers, and the key's length. Sixteen bytes reach past where most
// names differ, so most keys are read once, in order, and never again from wherever they lie.
struct KeyedAt {
  std::uint64_t high, low;
  std::uint32_t at;
  std::uint32_t length;
};

// What a sort works in: the pairs, as many again to spread them into, and the marks of equal
// neighbours, kept on the thread for its next sort. What the spare holds never counts, so it keeps
// its length and is not cleared again for the next sort.
struct SortRoom {
  std::vector<KeyedAt> items, spare;
  std::vector<std::uint8_t> tied;
  void clear() {
    items.clear();
    tied.clear();
  }
};

// Eight bytes of the key from `from` on as one number, the first the highest; zero past its end.
std::uint64_t KeyWord(std::string_view key, std::size_t from) {
  std::uint64_t word = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (from + 8 <= key.size()) {
    std::memcpy(&word, key.data() + from, 8);
    return __builtin_bswap64(word);
  }
#endif
  for (std::size_t j = from; j < from + 8; ++j) word = word << 8 | (j < key.size() ? static_cast<unsigned char>(key[j]) : 0u);
  return word;
}

// Takes the item's sixteen bytes from `from` on.
void TakeWords(KeyedAt& item, std::string_view key, std::size_t from) {
  item.high = KeyWord(key, from);
  item.low = KeyWord(key, from + 8);
}

// Sorts pair numbers by their keys (byte by byte, a key before its longer continuations), equal
// keys by pair number: a radix sort a byte at a time from the front, which reads each key's bytes
// sixteen at a time in order and moves only small records; ranges of fewer than kSmall pairs are
// sorted by comparing. tied[i] is set where the i-th key equals the one before it.
class KeySort {
 public:
  KeySort(const std::string& keys, const std::vector<std::size_t>& ends, SortRoom& room)
      : m_keys(keys), m_ends(ends), m_items(room.items), m_spare(room.spare) {
    const auto n = static_cast<std::uint32_t>(ends.size());
    m_items.reserve(n);
    // The first bytes are counted as the pairs are made, for the first spreading.
    std::fill(std::begin(m_firstCount), std::end(m_firstCount), 0u);
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::string_view k = m_key(i);
      m_items.push_back({0, 0, i, static_cast<std::uint32_t>(k.size())});
      TakeWords(m_items.back(), k, 0);
      ++m_firstCount[Bucket(m_items.back(), 0, 0)];
    }
  }
  void Sort(std::vector<std::uint32_t>& order, std::vector<std::uint8_t>& tied);

 private:
  static constexpr std::uint32_t kSmall = 24;
  struct Range {
    std::uint32_t from, to;  // [from, to) of the items, whose keys agree before `depth`
    std::uint32_t depth;     // the byte to order by; every key in the range is longer than depth - 1
    std::uint32_t base;      // where the items' words begin in their keys; depth < base + 16 or = it
    bool inSpare;            // whether the range's pairs lie in the spare or the items
  };
  static unsigned Bucket(const KeyedAt& item, std::uint32_t depth, std::uint32_t base) {
    if (item.length <= depth) return 0;
    const std::uint32_t at = depth - base;
    const std::uint64_t word = at < 8 ? item.high : item.low;
    return 1u + static_cast<unsigned>((word >> (8 * (7 - at % 8))) & 0xFF);
  }
  // The order of two keys that agree before `base`.
  int Compare(const KeyedAt& a, const KeyedAt& b, std::uint32_t base) const {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    if (a.length <= base + 16 && b.length <= base + 16) return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
    return m_key(a.at).substr(base).compare(m_key(b.at).substr(base));
  }
  void SortSmall(KeyedAt* items, Range r, std::vector<std::uint8_t>& tied) const;

  std::string_view m_key(std::uint32_t i) const {
    const std::size_t from = i ? m_ends[i - 1] : 0;
    return std::string_view(m_keys).substr(from, m_ends[i] - from);
  }
  const std::string& m_keys;
  const std::vector<std::size_t>& m_ends;
  std::vector<KeyedAt>& m_items;
  std::vector<KeyedAt>& m_spare;
  std::uint32_t m_firstCount[257];  // how many of all the pairs have each first byte (Bucket)
};

void KeySort::SortSmall(KeyedAt* items, Range r, std::vector<std::uint8_t>& tied) const {
  if (r.depth > r.base + 12) {
    // The keys agree before depth, and their words hold few bytes past it: their words from
    // there on decide most comparisons. Words that still hold most of theirs are compared as
    // they are, without reading each key again from wherever it lies.
    for (std::uint32_t i = r.from; i < r.to; ++i) TakeWords(items[i], m_key(items[i].at), r.depth);
    r.base = r.depth;
  }
  for (std::uint32_t i = r.from + 1; i < r.to; ++i) {
    const KeyedAt item = items[i];
    std::uint32_t j = i;
    for (; j > r.from; --j) {
      const int c = Compare(items[j - 1], item, r.base);
      if (c < 0 || (c == 0 && items[j - 1].at < item.at)) break;
      items[j] = items[j - 1];
    }
    items[j] = item;
  }
  for (std::uint32_t i = r.from + 1; i < r.to; ++i) tied[i] = Compare(items[i - 1], items[i], r.base) == 0;
}

void KeySort::Sort(std::vector<std::uint32_t>& order, std::vector<std::uint8_t>& tied) {
  const auto n = static_cast<std::uint32_t>(m_items.size());
  tied.assign(n, 0);
  if (m_spare.size() < n) m_spare.resize(n);
  order.resize(n);
  // A range's pairs lie in the items or in the spare and are spread from the one into the other,
  // never copied back; a range whose order is settled writes its pair numbers there and then.
  KeyedAt* const rooms[2] = {m_items.data(), m_spare.data()};
  const auto settle = [&order](const KeyedAt* items, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) order[i] = items[i].at;
  };
  std::vector<Range> ranges;
  if (n > 1)
    ranges.push_back({0, n, 0, 0, false});
  else
    settle(rooms[0], 0, n);
  bool firstCounted = n > 1;  // m_firstCount counts the first range as it stands
  std::uint32_t count[257];
  while (!ranges.empty()) {
    Range r = ranges.back();
    ranges.pop_back();
    for (;;) {
      KeyedAt* const items = rooms[r.inSpare];
      if (r.to - r.from < kSmall) {
        SortSmall(items, r, tied);
        settle(items, r.from, r.to);
        break;
      }
      if (r.depth == r.base + 16) {
        // The words are used up: the next sixteen bytes of each key.
        for (std::uint32_t i = r.from; i < r.to; ++i) TakeWords(items[i], m_key(items[i].at), r.depth);
        r.base = r.depth;
      }
      if (firstCounted) {
        std::copy(std::begin(m_firstCount), std::end(m_firstCount), std::begin(count));
        firstCounted = false;
      } else {
        std::fill(std::begin(count), std::end(count), 0u);
        for (std::uint32_t i = r.from; i < r.to; ++i) ++count[Bucket(items[i], r.depth, r.base)];
      }
      const std::uint32_t size = r.to - r.from;
      const unsigned first = Bucket(items[r.from], r.depth, r.base);
      if (count[first] == size) {
        if (first == 0) {  // every key ends here: all equal, and in pair order
          for (std::uint32_t i = r.from + 1; i < r.to; ++i) tied[i] = 1;
          settle(items, r.from, r.to);
          break;
        }
        // One byte for all: on past every byte the keys share within their words at once.
        std::uint64_t differHigh = 0, differLow = 0;
        std::uint32_t shortest = items[r.from].length;
        for (std::uint32_t i = r.from; i < r.to; ++i) {
          differHigh |= items[i].high ^ items[r.from].high;
          differLow |= items[i].low ^ items[r.from].low;
          shortest = std::min(shortest, items[i].length);
        }
        const std::uint32_t shared = differHigh ? static_cast<std::uint32_t>(__builtin_clzll(differHigh)) / 8
                                     : differLow ? 8 + static_cast<std::uint32_t>(__builtin_clzll(differLow)) / 8
                                                 : 16;
        r.depth = std::max(r.depth + 1, std::min(r.base + shared, shortest));
        continue;
      }
      std::uint32_t start[257];
      std::uint32_t at = r.from;
      for (unsigned b = 0; b < 257; ++b) {
        start[b] = at;
        at += count[b];
      }
      // Stable, so that equal keys stay in pair order.
      KeyedAt* const into = rooms[!r.inSpare];
      for (std::uint32_t i = r.from; i < r.to; ++i) into[start[Bucket(items[i], r.depth, r.base)]++] = items[i];
      // The keys that end here are equal, in pair order.
      for (std::uint32_t i = r.from + 1; i < r.from + count[0]; ++i) tied[i] = 1;
      settle(into, r.from, r.from + count[0]);
      for (unsigned b = 1; b < 257; ++b) {
        const std::uint32_t to = start[b];
        if (count[b] > 1)
          ranges.push_back({to - count[b], to, r.depth + 1, r.base, !r.inSpare});
        else if (count[b] == 1)
          order[to - 1] = into[to - 1].at;
      }
      break;
    }
  }
}

}  // namespace

std::vector<std::uint32_t> CSortedPairOrder::Order(
    const std::function<bool(std::uint32_t, std::uint32_t)>& arrivesBefore) const {
  const auto n = static_cast<std::uint32_t>(size());
  std::vector<std::uint32_t> order;
  qv::contactbook::KeptRoom<SortRoom> room;
  std::vector<std::uint8_t>& tied = room->tied;
  KeySort(m_keys, m_keyEnds, *room).Sort(order, tied);
  // Pairs of equal second keys: by the first text's key, then as they arrived. The runs are
  // listed first, so that their texts are asked for a few runs ahead.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
  for (std::uint32_t from = 0; from < n;) {
    std::uint32_t to = from + 1;
    while (to < n && tied[to]) ++to;
    if (to - from > 1) runs.emplace_back(from, to);
    from = to;
  }
  std::vector<std::string> firstKeys;
  std::vector<std::uint32_t> run;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (r + 4 < runs.size())
      for (std::uint32_t k = runs[r + 4].first; k < runs[r + 4].second; ++k) PrefetchFirst(order[k]);
    if (r + 2 < runs.size())
      for (std::uint32_t k = runs[r + 2].first; k < runs[r + 2].second; ++k) __builtin_prefetch(First(order[k]));
    const std::uint32_t from = runs[r].first, to = runs[r].second;
    run.resize(to - from);
    for (std::uint32_t k = 0; k < to - from; ++k) run[k] = k;
    // First texts the same to the byte have the same key: only their arrival orders them.
    bool same = true;
    for (std::uint32_t k = from + 1; k < to && same; ++k) same = std::strcmp(First(order[k]), First(order[from])) == 0;
    if (same) {
      std::sort(run.begin(), run.end(),
                [&](std::uint32_t a, std::uint32_t b) { return arrivesBefore(order[from + a], order[from + b]); });
    } else {
      firstKeys.assign(to - from, std::string());
      for (std::uint32_t k = from; k < to; ++k) m_pKeyMakers->first.append(First(order[k]), firstKeys[k - from]);
      std::sort(run.begin(), run.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int c = firstKeys[a].compare(firstKeys[b]);
        return c != 0 ? c < 0 : arrivesBefore(order[from + a], order[from + b]);
      });
    }
    for (std::uint32_t k = 0; k < to - from; ++k) run[k] = order[from + run[k]];
    std::copy(run.begin(), run.end(), order.begin() + from);
  }
  return order;
}

// The call list of the log window.
#include "call_list_ctrl.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "call_watch.h"
#include "columns.h"
#include "message_boxes.h"
#include "mfc/app.h"
#include "mfc/dc.h"
#include "mfc/menu.h"
#include "registry/registry.h"
#include "resource_text.h"
#include "text/strings.h"
#include "user_settings.h"

namespace {

constexpr char kPhonelogKey[] = "\\Phonelog";
constexpr int kColumnCount = 11;
constexpr int kDefaultWidths[kColumnCount] = {27, 27, 27, 27, 110, 106, 103, 75, 75, 75, 100};
constexpr int kTitleLimit = 51;
constexpr int kCellIndent = 7;
constexpr int kCellMargin = 14;  // a text must fit the column width minus this

CString ColWidthValue(int nColumn) {
  CString name;
  name.Format("ColWidth%d", nColumn);
  return name;
}


void* SinkPointer() {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(&CCallLogListCtrl::CallLogListSink));
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int CompareTexts(const CString& a, const CString& b) { return Sign(::lstrcmpiA(a, b)); }

int CompareFlags(bool has1, bool has2) {
  if (has1 == has2) return 0;
  return has1 ? -1 : 1;
}

int CompareLongs(LONG a, LONG b) { return a < b ? -1 : (a > b ? 1 : 0); }

// A text that fits width pixels: characters are taken off its end until the rest and "..."
// fit; nothing is left when not even one character does.
CString FitText(CDC& dc, const CString& text, int width) {
  if (dc.GetTextExtent(text).cx <= width) return text;
  const char* start = text;
  const char* end = start + text.GetLength();
  while (end > start) {
    end = ::CharPrevA(start, end);
    CString shortened = CString(start, static_cast<int>(end - start)) + "...";
    if (end > start && dc.GetTextExtent(shortened).cx <= width) return shortened;
  }
  return CString();
}

// A text field within its width, as FieldText reads it.
std::string_view FieldView(const char* field, size_t width) { return std::string_view(field, strnlen(field, width)); }

// One sort of the rows: each row's value in the column (its number, or its collation key: the
// same order as lstrcmpiA's comparison of the same texts, which ends a text at its first NUL)
// made once, beside the row's position, and the positions sorted by value; equal values keep
// their positions' order, either way, as the stable sort by CompareCalls does.
class RowOrder {
 private:
  // A comparison reads its two keys, where nearly every comparison ends: texts such as numbers
  // often share their first few characters.
  struct Key {
    uint64_t head;     // the value; of a text, its key's first eight bytes, big-endian
    uint64_t next;     // a text key's next eight
    uint32_t offset;   // of the whole text key in bytes_
    uint32_t length;
    uint32_t row;
    uint32_t text;     // the text's number among the different texts, while they are counted
  };

  // A row's place in the radix sort of text keys: sixteen bytes of its key as numbers, zero-padded
  // past its end (turned round for falling keys), first its first sixteen; the row, which is also
  // where its key starts in starts_; and how many bytes of its key there are from the first of the
  // sixteen on. Rows compared with one another hold the same bytes of theirs, and share the bytes
  // before them.
  struct Prefix {
    uint64_t head, next;
    uint32_t row;
    uint32_t rest;
  };

 public:
  // What a sort works in, kept by the list for its next sort: a sort of as many rows then takes
  // no new memory, which the system would have to hand over page by page.
  struct Buffers {
    std::vector<CCLogInfo*> calls;  // the rows' calls, by row
    std::vector<Key> keys;
    std::vector<uint32_t> starts, numbers, rows, counts;
    std::string bytes;
    std::vector<Prefix> prefixes, spare;
    std::vector<uint64_t> items, other;
  };

  RowOrder(int nColumn, bool bDescending, Buffers& buffers)
      : column_(nColumn), descending_(bDescending), maker_(NORM_IGNORECASE), buffers_(buffers), keys_(buffers.keys),
        starts_(buffers.starts), numbers_(buffers.numbers), bytes_(buffers.bytes) {
    keys_.clear();
    starts_.clear();
    numbers_.clear();
    bytes_.clear();
  }

  // Whether the column's rule is an order of values; other columns compare every pair equal.
  static bool Ordered(int nColumn) { return nColumn >= 0 && nColumn <= 10; }

  void Reserve(size_t rows) {
    if (Numbers()) {
      numbers_.reserve(rows);
      return;
    }
    keys_.reserve(rows);
    bytes_.reserve(rows * 24);
  }

  void Add(CCLogInfo* pCall) {
    tagCLOGINFO* info = pCall->GetInfo();
    if (Numbers()) {
      // Four bytes a row: the rows' values take little room beside the records they come from.
      uint32_t value = 0;
      switch (column_) {
        case 0:
          value = info->Direction == 0 ? 0 : 1;
          if (info->Direction != 0) directions_.insert(info->Direction);
          break;
        case 1: value = pCall->HasActivity(1 | 8) ? 0 : 1; break;
        case 2: value = pCall->HasActivity(2 | 4) ? 0 : 1; break;
        case 3: value = pCall->HasActivity(32) ? 0 : 1; break;
        case 6: value = Signed(info->CallTime); break;
        default: value = Signed(info->Duration); break;
      }
      numbers_.push_back(descending_ ? ~value : value);
      return;
    }
    Key key{};
    key.row = static_cast<uint32_t>(keys_.size());
    switch (column_) {
      case 4: AddText(key, FieldView(info->TextB, sizeof info->TextB)); break;
      case 5: AddText(key, FieldView(info->TextA, sizeof info->TextA)); break;
      case 9: AddText(key, FieldView(info->TextC, sizeof info->TextC)); break;
      case 8: {
        // A handful of results: each one's text is loaded once.
        auto found = results_.find(info->Result);
        if (found == results_.end()) {
          const CString text = LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(info->Result));
          found = results_.emplace(info->Result, std::string(static_cast<LPCTSTR>(text))).first;
        }
        AddText(key, found->second);
        break;
      }
      // The one-line text stays as it is until the next GetComments of the same call.
      case 10: AddText(key, static_cast<LPCTSTR>(*pCall->GetComments())); break;
      default: break;
    }
    keys_.push_back(key);
  }

  // Whether the keys give CompareCalls' order. Column 0 descending does not when the rows hold two
  // different directions besides 0: either of two such rows then goes first by CallLogCompareProc,
  // and only its own sort gives the order that leaves.
  bool Exact() const { return !(column_ == 0 && descending_ && directions_.size() > 1); }

  // Where the call's value in the column lies, to be fetched ahead of Add: the records lie
  // scattered, and a record fetched while others are read costs little more than its read.
  const void* ValueAddress(CCLogInfo* pCall) const {
    const tagCLOGINFO* info = pCall->GetInfo();
    const void* value = info;
    switch (column_) {
      case 0: value = &info->Direction; break;
      case 1:
      case 2:
      case 3: value = &info->Activities; break;
      case 4: value = info->TextB; break;
      case 5: value = info->TextA; break;
      case 6: value = &info->CallTime; break;
      case 7: value = &info->Duration; break;
      case 8: value = &info->Result; break;
      case 9: value = info->TextC; break;
      default: break;
    }
    return value;
  }

  // Whether the column's values are texts of the record, read past their first line of memory.
  bool Texts() const { return column_ == 4 || column_ == 5 || column_ == 9; }

  // The positions before of the rows in their new order.
  const std::vector<uint32_t>& Rows() {
    if (Numbers()) return NumberRows();
    if (memo_on_ && memo_.size() * 8 <= keys_.size()) {
      // A few different texts (places, results): they are ordered among themselves, and the rows
      // by the place of their text, as numbers.
      std::vector<Key> texts;
      for (const auto& [text, key] : memo_) texts.push_back(key);
      std::sort(texts.begin(), texts.end(), [&](const Key& a, const Key& b) { return Order(a, b) < 0; });
      std::vector<uint32_t> place(texts.size());  // by the text's number
      uint32_t at = 0;
      for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0 && Order(texts[i - 1], texts[i]) != 0) ++at;  // equal keys of different texts share one
        place[texts[i].text] = at;
      }
      numbers_.clear();
      for (const Key& key : keys_) numbers_.push_back(descending_ ? ~place[key.text] : place[key.text]);
      return NumberRows();
    }
    // The rows by their keys, a byte a pass from the first, each pass over the rows that share
    // the bytes before it; a few rows that share their bytes so far are compared whole. Falling
    // keys are the same with every byte turned round.
    std::vector<Prefix>& prefixes = buffers_.prefixes;
    prefixes.resize(keys_.size());
    starts_.resize(keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) {
      const Key& key = keys_[i];
      prefixes[i] = {descending_ ? ~key.head : key.head, descending_ ? ~key.next : key.next, key.row, key.length};
      starts_[key.row] = key.offset;
    }
    std::vector<Prefix>& spare = buffers_.spare;
    spare.resize(prefixes.size());
    SortPrefixes(prefixes.data(), spare.data(), prefixes.data(), 0, prefixes.size(), 0);
    std::vector<uint32_t>& rows = buffers_.rows;
    rows.resize(prefixes.size());
    for (size_t i = 0; i < prefixes.size(); ++i) rows[i] = prefixes[i].row;
    return rows;
  }

 private:
  // The order by values below 2^32 (numbers and flags): a stable radix sort of the rows, which
  // costs the same per row at any size. Only the bits in which the values differ are sorted by
  // (the values less the least), in as few passes of up to 11 bits as they take: a flag takes one
  // pass, times of a year three. Each row moves with its value, so a pass reads its rows in order;
  // the counts of every pass are taken in one walk.
  const std::vector<uint32_t>& NumberRows() const {
    const std::vector<uint32_t>& values = numbers_;  // turned round already for falling values
    const size_t n = values.size();
    std::vector<uint32_t>& rows = buffers_.rows;
    rows.resize(n);
    if (n == 0) return rows;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const uint32_t least = *low;
    const int bits = std::bit_width(*high - least);
    constexpr int kDigit = 11;  // bits a pass at most: the counts stay in the first-level cache
    const int passes = (bits + kDigit - 1) / kDigit;
    const int digit = passes > 0 ? (bits + passes - 1) / passes : 0;
    const uint32_t mask = (uint32_t{1} << digit) - 1;
    const size_t bins = size_t{1} << digit;
    std::vector<uint64_t>& items = buffers_.items;  // value less the least (high half), row (low half)
    std::vector<uint64_t>& other = buffers_.other;
    items.resize(n);
    other.resize(n);
    std::vector<uint32_t>& counts = buffers_.counts;
    counts.assign(static_cast<size_t>(passes) * bins, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t value = values[i] - least;
      items[i] = (uint64_t{value} << 32) | i;
      for (int pass = 0; pass < passes; ++pass) ++counts[static_cast<size_t>(pass) * bins + ((value >> (pass * digit)) & mask)];
    }
    for (int pass = 0; pass < passes; ++pass) {
      uint32_t* count = counts.data() + static_cast<size_t>(pass) * bins;
      const int shift = 32 + pass * digit;
      if (count[(items[0] >> shift) & mask] == n) continue;  // bits every row shares
      uint32_t at = 0;
      for (size_t b = 0; b < bins; ++b) at += std::exchange(count[b], at);
      for (uint64_t item : items) other[count[(item >> shift) & mask]++] = item;
      items.swap(other);
    }
    for (size_t i = 0; i < n; ++i) rows[i] = static_cast<uint32_t>(items[i]);
    return rows;
  }



  // Whether a goes before b, which hold the bytes of their keys from `base` on: by their keys, and
  // the earlier row first among equal keys. Sixteen equal bytes decide when a key ends within
  // them (zeros follow it, so it is the start of the other): the shorter goes first. Only keys
  // both longer are read further, where they lie.
  bool Before(const Prefix& a, const Prefix& b, size_t base) const {
    if (a.head != b.head) return a.head < b.head;
    if (a.next != b.next) return a.next < b.next;
    int order = 0;
    if (a.rest <= 16 || b.rest <= 16) {
      order = a.rest < b.rest ? -1 : (a.rest > b.rest ? 1 : 0);
    } else {
      const std::string_view bytes(bytes_);
      order = Sign(bytes.substr(starts_[a.row] + base + 16, a.rest - 16)
                       .compare(bytes.substr(starts_[b.row] + base + 16, b.rest - 16)));
    }
    if (order != 0) return descending_ ? order > 0 : order < 0;
    return a.row < b.row;
  }

  // Sorts data[lo, hi), which share their first `depth` bytes and hold their bytes from `base`
  // on, by Before, into home[lo, hi); other[lo, hi) is free for the passes, which move the rows
  // from one to the other and back. A pass puts the rows in 256 bins by their byte at depth, a
  // key that has ended in the bin of the byte 0: the bins never put a row before one it goes
  // after, and Before parts such rows later. Past its sixteen bytes, a row takes its key's next sixteen: a pass
  // reads the bytes beside it, not the keys, which lie scattered.
  void SortPrefixes(Prefix* data, Prefix* other, Prefix* home, size_t lo, size_t hi, size_t depth,
                    size_t base = 0) const {
    constexpr size_t kCompared = 32;  // fewer rows than this are compared whole
    for (; hi - lo >= kCompared; ++depth) {
      if (depth == base + 16) {
        base = depth;
        if (!Refill(data, lo, hi, base)) break;  // every key has ended: they are compared whole
      }
      const size_t at = depth - base;
      auto bin = [at](const Prefix& p) {
        const uint64_t half = at < 8 ? p.head : p.next;
        return static_cast<size_t>((half >> (56 - 8 * (at % 8))) & 0xFF);
      };
      size_t counts[257] = {};
      for (size_t i = lo; i < hi; ++i) ++counts[bin(data[i]) + 1];
      if (counts[bin(data[lo]) + 1] == hi - lo) continue;  // a byte they all share
      for (size_t b = 1; b < 257; ++b) counts[b] += counts[b - 1];
      for (size_t i = lo; i < hi; ++i) other[lo + counts[bin(data[i])]++] = data[i];
      // counts[b] is now where the rows of bin b end. The bins are sorted where they now lie, the
      // rows' first place then free for their passes.
      size_t start = lo;
      for (size_t b = 0; b < 256; ++b) {
        const size_t end = lo + counts[b];
        if (end > start) SortPrefixes(other, data, home, start, end, depth + 1, base);
        start = end;
      }
      return;
    }
    std::sort(data + lo, data + hi, [this, base](const Prefix& a, const Prefix& b) { return Before(a, b, base); });
    if (data != home) std::copy(data + lo, data + hi, home + lo);
  }

  // The rows of prefixes[lo, hi), which held their keys' bytes from `from` - 16, take their sixteen
  // bytes from `from`; false when every one of those keys ends before. The keys lie scattered:
  // each is requested a few rows ahead of its read.
  bool Refill(Prefix* prefixes, size_t lo, size_t hi, size_t from) const {
    const std::string_view bytes(bytes_);
    constexpr size_t kAhead = 8;
    bool more = false;
    for (size_t i = lo; i < hi; ++i) {
      if (i + kAhead < hi && prefixes[i + kAhead].rest > 16)
        __builtin_prefetch(bytes.data() + starts_[prefixes[i + kAhead].row] + from);
      Prefix& p = prefixes[i];
      p.rest = p.rest > 16 ? p.rest - 16 : 0;
      const std::string_view rest = p.rest > 0 ? bytes.substr(starts_[p.row] + from, p.rest) : std::string_view();
      more = more || !rest.empty();
      p.head = Head(rest);
      p.next = Head(rest.size() > 8 ? rest.substr(8) : std::string_view());
      if (descending_) p.head = ~p.head, p.next = ~p.next;
    }
    return more;
  }

  // The order of two text keys.
  int Order(const Key& a, const Key& b) const {
    if (a.offset == b.offset && a.length == b.length) return 0;  // one text's key
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    if (a.next != b.next) return a.next < b.next ? -1 : 1;
    // The first sixteen bytes, zero-padded, are equal: of two keys no longer, the shorter is a
    // prefix of the other (followed by zeros) and comes first.
    if (a.length <= 16 && b.length <= 16) return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    const std::string_view bytes(bytes_);
    return Sign(bytes.substr(a.offset, a.length).compare(bytes.substr(b.offset, b.length)));
  }

  // The columns of numbers and flags, whose rows are ordered by their values alone.
  bool Numbers() const { return column_ != 4 && column_ != 5 && column_ != 8 && column_ != 9 && column_ != 10; }

  static uint32_t Signed(LONG value) { return static_cast<uint32_t>(value) ^ 0x80000000u; }

  static uint64_t Head(std::string_view key) {
    uint64_t head = 0;
    for (size_t i = 0; i < 8; ++i) head = (head << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
    return head;
  }

  // The text's key, made once for each different text while texts repeat (places, results): a
  // key found again costs less than a key made. The texts stay where they are during the sort.
  void AddText(Key& key, std::string_view text) {
    auto known = memo_.end();
    if (memo_on_) known = memo_.find(text);
    if (known == memo_.end()) {
      const size_t offset = bytes_.size();
      maker_.append(text, bytes_);
      const std::string_view made = std::string_view(bytes_).substr(offset);
      key.head = Head(made);
      key.next = Head(made.size() > 8 ? made.substr(8) : std::string_view());
      key.offset = static_cast<uint32_t>(offset);
      key.length = static_cast<uint32_t>(made.size());
      if (memo_on_) {
        key.text = static_cast<uint32_t>(memo_.size());
        memo_.emplace(text, key);
        // Mostly different texts (names, numbers): looking them up would only cost.
        if (keys_.size() >= 512 && memo_.size() * 4 > keys_.size() * 3) {
          memo_on_ = false;
          memo_.clear();
        }
      }
    } else {
      const uint32_t row = key.row;
      key = known->second;
      key.row = row;
    }
  }

  int column_;
  bool descending_;
  qv::text::CollationKeys maker_;
  Buffers& buffers_;
  std::vector<Key>& keys_;
  std::vector<uint32_t>& starts_;   // where each row's text key starts in bytes_, by row
  std::vector<uint32_t>& numbers_;  // the rows' values, by row, for the columns of numbers
  std::string& bytes_;  // every text key, one after another
  std::map<DWORD, std::string> results_;
  std::set<DWORD> directions_;
  std::unordered_map<std::string_view, Key> memo_;
  bool memo_on_ = true;
};

}  // namespace

BEGIN_MESSAGE_MAP(CCallLogListCtrl, CListCtrl)
  ON_WM_SIZE()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

CCallLogListCtrl::CCallLogListCtrl(CCallLog* pCallLog) : m_pCallLog(pCallLog) {
  m_pCallLog->Register(SinkPointer(), this);

  // Only a column the list has can be sorted by.
  const LONG stored = GetUserLong(m_pCallLog, "LastColSorted", 4);
  m_nSortedColumn = stored >= 0 && stored < kColumnCount ? static_cast<int>(stored) : 4;

  if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, kPhonelogKey, "LastLineDesc", m_strLineFilter)) {
    CString configuration;
    if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, "\\Configurations", "Current Configuration", configuration))
      configuration = "Default";
    if (!m_pCallLog->GetRegText(HKEY_CURRENT_USER, "\\Configurations\\" + configuration, "TapiLineName",
                                m_strLineFilter))
      m_strLineFilter.Empty();
  }
}

CCallLogListCtrl::~CCallLogListCtrl() {
  SetUserLong(m_pCallLog, "LastColSorted", m_nSortedColumn);
  m_pCallLog->SetRegText(HKEY_CURRENT_USER, kPhonelogKey, "LastLineDesc", m_strLineFilter);
  if (m_hWnd) {
    for (int n = 0; n < m_pCallLog->GetNumbDataElements(); ++n) SetUserLong(m_pCallLog, ColWidthValue(n), GetColumnWidth(n));
    DestroyWindow();
  }
  m_pCallLog->UnRegister(SinkPointer());
}

BOOL CCallLogListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  if (!CListCtrl::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;

  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  const BOOL made = m_ImageList.Create(IDB_CLOG_SMALL_IMAGES, 16, 0, RGB(255, 0, 255));
  AfxSetResourceHandle(saved);
  if (!made || m_ImageList.GetImageCount() < 7) {
    DestroyWindow();
    return FALSE;
  }
  SetImageList(&m_ImageList, LVSIL_SMALL);

  int n = 0;
  for (POSITION pos = m_pCallLog->GetColumnList().GetHeadPosition(); pos; ++n) {
    auto* pColumn = static_cast<CCLogColumn*>(m_pCallLog->GetColumnList().GetNext(pos));
    int width = static_cast<int>(GetUserLong(m_pCallLog, ColWidthValue(n), n < kColumnCount ? kDefaultWidths[n] : 100));
    if (width == 0) width = 100;
    if (InsertColumn(n, pColumn->GetTitle().Left(kTitleLimit), LVCFMT_LEFT, width, n) < 0) break;
  }

  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    auto* pCall = static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos));
    if (ShowsLine(pCall)) AppendCall(pCall);
  }
  SortByColumn(m_nSortedColumn);
  return TRUE;
}

void CCallLogListCtrl::SetLineFilter(const CString& line) {
  m_strLineFilter = line;
  DeleteAllItems();
  for (POSITION pos = m_pCallLog->GetCallList().GetHeadPosition(); pos;) {
    auto* pCall = static_cast<CCLogInfo*>(m_pCallLog->GetCallList().GetNext(pos));
    if (ShowsLine(pCall)) AppendCall(pCall);
  }
}

BOOL CCallLogListCtrl::ShowsLine(CCLogInfo* pCall) const { return LineNameOf(pCall) == m_strLineFilter; }

void CCallLogListCtrl::AppendCall(CCLogInfo* pCall) {
  const int nItem = InsertItem(LVIF_TEXT | LVIF_PARAM, GetItemCount(), LPSTR_TEXTCALLBACK, 0, 0, 0,
                               reinterpret_cast<LPARAM>(pCall));
  if (nItem < 0) return;
  for (int n = 1; n < m_pCallLog->GetNumbDataElements(); ++n) SetItemText(nItem, n, LPSTR_TEXTCALLBACK);
}

int CCallLogListCtrl::FindCall(CCLogInfo* pCall) const {
  LVFINDINFO find = {};
  find.flags = LVFI_PARAM;
  find.lParam = reinterpret_cast<LPARAM>(pCall);
  return FindItem(&find);
}

CCLogInfo* CCallLogListCtrl::GetCall(int nItem) const {
  if (nItem < 0 || nItem >= GetItemCount()) return nullptr;
  return reinterpret_cast<CCLogInfo*>(GetItemData(nItem));
}

CCLogColumn* CCallLogListCtrl::Column(int nColumn) const {
  CObList& columns = m_pCallLog->GetColumnList();
  POSITION pos = nColumn >= 0 ? columns.FindIndex(nColumn) : nullptr;
  return pos ? static_cast<CCLogColumn*>(columns.GetAt(pos)) : nullptr;
}

void CCallLogListCtrl::SortByColumn(int nColumn) {
  CCLogColumn* pColumn = Column(nColumn);
  if (!pColumn || !RowOrder::Ordered(nColumn)) return;
  PFNLVCOMPARE compare = pColumn->IsAscending() ? &CompareCalls : &CallLogCompareProc;
  // CompareCalls on every pair of rows a stable sort compares would read two scattered records
  // (and make two collation keys) a comparison: the rows' values are taken once instead, the rows
  // are put in the order of their values, and the list takes that order in one step.
  // The rows' calls are read from the control beneath this object's message map, which handles
  // none of these messages: a message per row through it would cost more than the sort.
  if (!m_pSortBuffers) m_pSortBuffers = std::make_shared<RowOrder::Buffers>();
  RowOrder::Buffers& buffers = *static_cast<RowOrder::Buffers*>(m_pSortBuffers.get());
  const int count = static_cast<int>(DefWindowProc(LVM_GETITEMCOUNT, 0, 0));
  std::vector<CCLogInfo*>& calls = buffers.calls;
  calls.clear();
  calls.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int nItem = 0; nItem < count; ++nItem) {
    LVITEM item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    if (!DefWindowProc(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam) return;
    calls.push_back(reinterpret_cast<CCLogInfo*>(item.lParam));
  }
  RowOrder order(nColumn, !pColumn->IsAscending(), buffers);
  order.Reserve(calls.size());
  constexpr size_t kAhead = 40;  // rows whose records are on their way
  for (size_t i = 0; i < calls.size(); ++i) {
    // Here, not in a function of its own, which the compiler may take for one without effect.
    if (i + kAhead < calls.size()) {
      const char* value = static_cast<const char*>(order.ValueAddress(calls[i + kAhead]));
      __builtin_prefetch(value);
      // A text is read in blocks of 32 bytes and so often reaches into the next line of memory.
      if (order.Texts()) __builtin_prefetch(value + 32);
    }
    order.Add(calls[i]);
  }
  if (!order.Exact()) {
    SortItems(compare, static_cast<DWORD_PTR>(nColumn));
    return;
  }
  const std::vector<uint32_t>& rows = order.Rows();
  bool moved = false;
  for (size_t i = 0; i < rows.size() && !moved; ++i) moved = rows[i] != i;
  if (!moved) return;  // a sort by CompareCalls would move no row either
  if (!::qv_ListView_SetItemOrder(m_hWnd, rows.data(), static_cast<UINT>(rows.size())))
    SortItems(compare, static_cast<DWORD_PTR>(nColumn));
}

int CALLBACK CCallLogListCtrl::CompareCalls(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  auto* pCall1 = reinterpret_cast<CCLogInfo*>(lParam1);
  auto* pCall2 = reinterpret_cast<CCLogInfo*>(lParam2);
  tagCLOGINFO* a = pCall1->GetInfo();
  tagCLOGINFO* b = pCall2->GetInfo();
  switch (lParamSort) {
    case 0:
      if (a->Direction == b->Direction) return 0;
      return a->Direction == 0 ? -1 : 1;
    case 1: return CompareFlags(pCall1->HasActivity(1 | 8), pCall2->HasActivity(1 | 8));
    case 2: return CompareFlags(pCall1->HasActivity(2 | 4), pCall2->HasActivity(2 | 4));
    case 3: return CompareFlags(pCall1->HasActivity(32), pCall2->HasActivity(32));
    case 4: return CompareTexts(CLOG_FIELD_TEXT(*a, TextB), CLOG_FIELD_TEXT(*b, TextB));
    case 5: return CompareTexts(CLOG_FIELD_TEXT(*a, TextA), CLOG_FIELD_TEXT(*b, TextA));
    case 9: return CompareTexts(CLOG_FIELD_TEXT(*a, TextC), CLOG_FIELD_TEXT(*b, TextC));
    case 6: return CompareLongs(a->CallTime, b->CallTime);
    case 7: return CompareLongs(a->Duration, b->Duration);
    case 8:
      return CompareTexts(LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(a->Result)),
                          LoadIndexedString(IDS_CLOG_RESULT_BASE, static_cast<LONG>(b->Result)));
    case 10: return CompareTexts(*pCall1->GetComments(), *pCall2->GetComments());
    default: return 0;
  }
}

int CALLBACK CCallLogListCtrl::CallLogCompareProc(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  return -CompareCalls(lParam1, lParam2, lParamSort);
}

int WINAPI CCallLogListCtrl::CallLogListSink(CCLogInfo* pCall, DWORD dwReason, void* pContext) {
  auto* pList = static_cast<CCallLogListCtrl*>(pContext);
  if (!pList) return 0;
  if (!pList->m_hWnd) return 1;
  switch (dwReason) {
    case CLOG_NOTIFY_DELETED:
      if (int nItem = pList->FindCall(pCall); nItem >= 0) pList->DeleteItem(nItem);
      break;
    case CLOG_NOTIFY_UPDATED:
      if (int nItem = pList->FindCall(pCall); nItem >= 0) pList->RedrawItems(nItem, nItem);
      break;
    case CLOG_NOTIFY_ADDED:
      if (pCall && pList->ShowsLine(pCall) && pList->FindCall(pCall) < 0) pList->AppendCall(pCall);
      break;
    case CLOG_NOTIFY_CLEARED:
      pList->DeleteAllItems();
      break;
  }
  return 1;
}

void CCallLogListCtrl::DeleteSelectedCalls() {
  const int nFirst = GetNextItem(-1, LVNI_SELECTED);
  if (nFirst < 0) return;
  CString question, caption;
  LoadResString(IDS_CLOG_DELETE_QUESTION, question);
  LoadResString(IDS_CLOG_QUESTION_CAPTION, caption);

  // Each question runs the host's code: the window may close, any call may go, rows may move.
  const HWND hList = m_hWnd;
  CCallLog* pCallLog = m_pCallLog;
  std::set<LONG> asked;
  for (int nItem = nFirst; nItem >= 0;) {
    const int count = GetItemCount();
    CCLogInfo* pCall = GetCall(nItem);
    if (!pCall) break;
    asked.insert(pCall->GetID());
    qv::phonelog::CallWatch watch(pCall);
    const bool yes = MsgBox(this, question, caption, MB_YESNO) == IDYES;
    if (!::IsWindow(hList)) return;  // this list is gone with its window
    int expected = count;
    if (yes && !watch.gone()) {
      pCallLog->Delete(pCall->GetInfo());
      --expected;
    }
    // Only the row just deleted went: the next selected row may now stand at its place. Any other
    // change starts the scan again from the top, past the rows already asked about.
    int from = -1;
    if (GetItemCount() == expected) from = expected < count ? nItem - 1 : nItem;
    nItem = GetNextItem(from, LVNI_SELECTED);
    while (nItem >= 0 && GetCall(nItem) && asked.count(GetCall(nItem)->GetID()))
      nItem = GetNextItem(nItem, LVNI_SELECTED);
  }
  if (nFirst < GetItemCount()) SetItemState(nFirst, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

LRESULT CCallLogListCtrl::OnFrameNotify(UINT message, WPARAM, LPARAM lParam) {
  if (message == CLOG_MSG_WININICHANGED) {
    if (CHeaderCtrl* pHeader = GetHeaderCtrl()) {
      pHeader->Invalidate();
      pHeader->UpdateWindow();
    }
    return 0;
  }
  if (message != WM_NOTIFY || !m_hWnd) return 0;
  auto* pHeader = reinterpret_cast<NMHDR*>(lParam);
  if (!pHeader || pHeader->idFrom != IDC_CLOG_LIST) return 0;

  switch (pHeader->code) {
    case LVN_KEYDOWN:
      if (reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) DeleteSelectedCalls();
      break;
    case LVN_GETDISPINFO: {
      auto* pInfo = reinterpret_cast<NMLVDISPINFO*>(lParam);
      CCLogInfo* pCall = GetCall(pInfo->item.iItem);
      CCLogColumn* pColumn = Column(pInfo->item.iSubItem);
      if (pCall && pColumn && (pInfo->item.mask & LVIF_TEXT))
        pInfo->item.pszText = const_cast<LPTSTR>(pColumn->GetTextPtr(pCall->GetInfo(), pCall->GetComments()));
      break;
    }
    case LVN_COLUMNCLICK: {
      const int nColumn = reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem;
      if (CCLogColumn* pColumn = Column(nColumn)) {
        pColumn->SetAscending(!pColumn->IsAscending());
        if (CHeaderCtrl* pHeaderCtrl = GetHeaderCtrl()) {
          pHeaderCtrl->Invalidate();
          pHeaderCtrl->UpdateWindow();
        }
        SortByColumn(nColumn);
        m_nSortedColumn = nColumn;
      }
      break;
    }
  }
  return 0;
}

void CCallLogListCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* pDC = CDC::FromHandle(lpDrawItemStruct->hDC);
  CCLogInfo* pCall = reinterpret_cast<CCLogInfo*>(lpDrawItemStruct->itemData);
  if (!pDC || !pCall) return;
  const CRect row(lpDrawItemStruct->rcItem);
  const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
  const COLORREF background = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF foreground = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);

  CFont font;
  CFont* pOldFont = nullptr;
  CString face;
  if (LoadResString(IDS_CLOG_ROW_FONT_FACE, face)) {
    CString charset, height;
    LoadResString(IDS_CLOG_ROW_FONT_CHARSET, charset);
    const int nHeight = LoadResString(IDS_CLOG_ROW_FONT_HEIGHT, height) ? std::atoi(height) : row.Height();
    if (font.CreateFont(nHeight, 0, 0, 0, 100, FALSE, FALSE, FALSE, static_cast<BYTE>(std::atoi(charset)),
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face))
      pOldFont = pDC->SelectObject(&font);
  }

  CRect client;
  GetClientRect(&client);
  pDC->FillSolidRect(CRect(row.left, row.top, std::max(row.right, client.right), row.bottom), background);

  if (lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
    const COLORREF oldText = pDC->SetTextColor(foreground);
    const COLORREF oldBack = pDC->SetBkColor(background);
    int left = row.left;
    int n = 0;
    for (POSITION pos = m_pCallLog->GetColumnList().GetHeadPosition(); pos; ++n) {
      auto* pColumn = static_cast<CCLogColumn*>(m_pCallLog->GetColumnList().GetNext(pos));
      const int width = GetColumnWidth(n);
      const CRect cell(left, row.top, left + width, row.bottom);
      const CString text = FitText(*pDC, pColumn->GetTextPtr(pCall->GetInfo(), pCall->GetComments()),
                                   width - kCellMargin);
      pDC->ExtTextOut(cell.left + kCellIndent, row.top, ETO_CLIPPED | ETO_OPAQUE, &cell, text,
                      static_cast<UINT>(text.GetLength()), nullptr);
      const int nImage = pColumn->GetImage(pCall);
      if (nImage != -1) m_ImageList.Draw(pDC, nImage, CPoint(cell.left + width / 2 - 8, row.top), ILD_TRANSPARENT);
      left += width;
    }
    pDC->SetTextColor(oldText);
    pDC->SetBkColor(oldBack);
  }
  if (pOldFont) pDC->SelectObject(pOldFont);
}

void CCallLogListCtrl::OnSize(UINT nType, int cx, int cy) { CListCtrl::OnSize(nType, cx, cy); }

void CCallLogListCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
  CListCtrl::OnRButtonDown(nFlags, point);
  const int nItem = HitTest(point);
  if (nItem < 0) return;
  SetItemState(nItem, LVIS_SELECTED, LVIS_SELECTED);
  CMenu menu;
  if (!LoadResMenu(IDR_CLOG_LIST_MENU, menu)) return;
  CMenu* pPopup = menu.GetSubMenu(0);
  if (!pPopup) return;
  pPopup->SetDefaultItem(ID_CLOG_PROPERTIES);
  CPoint screen = point;
  ClientToScreen(&screen);
  pPopup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, GetParent());
}

void CCallLogListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CListCtrl::OnLButtonDblClk(nFlags, point);
  const int nItem = HitTest(point);
  if (nItem >= 0) ShowProperties(nItem, GetParent());  // nothing of this list is used after it
}

bool CCallLogListCtrl::ShowProperties(int nItem, CWnd* pParent) {
  CCLogInfo* pCall = GetCall(nItem);
  if (!pCall) return true;
  // The sheet's loop runs the host's code: the window may close and the call may go meanwhile.
  const HWND hList = m_hWnd;
  CCallLog* pCallLog = m_pCallLog;
  qv::phonelog::CallWatch watch(pCall);
  // A copy: GetComments refills the one-line text it returns.
  const CString before = *pCall->GetComments();
  pCall->Properties(pParent ? pParent->m_hWnd : nullptr);
  if (!::IsWindow(hList)) return false;
  if (!watch.gone() && *pCall->GetComments() != before) pCallLog->Update(pCall->GetInfo(), nullptr);
  return ::IsWindow(hList) != FALSE;
}

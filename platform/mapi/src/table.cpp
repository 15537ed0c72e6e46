// Tables over the store's book. Rows are computed from the book on every change and compared
// with the previous rows, so each change reports exactly the rows it touched.
#include "table.h"

#include <algorithm>
#include <cstring>

#include "mapi/buffers.h"
#include "notify.h"

namespace qv::mapi {
namespace {

// The columns a table has until SetColumns replaces them.
const ULONG kDefaultColumns[] = {PR_DISPLAY_NAME, PR_ENTRYID, PR_OBJECT_TYPE, PR_DISPLAY_TYPE,
                                 PR_INSTANCE_KEY};
// Bounds SetColumns, which keeps the ULONG byte sizes computed from the column count far from
// overflowing.
constexpr ULONG kMaxColumns = 1024;

// The instance key of a row as a property value, its bytes allocated "more" on base.
HRESULT put_key(const PropMap& props, SPropValue* out, void* base) {
  return put_value(props, PR_INSTANCE_KEY, out, base);
}

// Marks the entries (other than SIZE_MAX) that form a longest strictly increasing subsequence.
std::vector<bool> in_longest_order(const std::vector<size_t>& values) {
  // For {2, 0, 1}: 2 starts a run of length one, 0 replaces it as the smaller tail, and 1 extends
  // 0 to length two. Walking back from the last tail marks the entries 0 and 1 and leaves 2
  // unmarked.
  std::vector<size_t> tails;                  // index into values of the smallest tail per length
  std::vector<size_t> before(values.size(), SIZE_MAX);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == SIZE_MAX) continue;
    auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                               [&](size_t t, size_t v) { return values[t] < v; });
    // Links to the tail of the next shorter run. The first entry of a run keeps SIZE_MAX, which
    // ends the walk back below.
    if (it != tails.begin()) before[i] = *(it - 1);
    if (it == tails.end()) tails.push_back(i);
    else *it = i;
  }
  std::vector<bool> marked(values.size(), false);
  for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = before[i]) marked[i] = true;
  return marked;
}

}  // namespace

// Reads the book and joins the store's tables without locking, so the caller must hold the store's
// mutex. The destructor takes that mutex itself, so the last reference must not be dropped while
// holding it.
TableImpl::TableImpl(std::shared_ptr<Store> store, ULONG container, TableKind kind)
    : store_(std::move(store)),
      container_(container),
      kind_(kind),
      columns_(std::begin(kDefaultColumns), std::end(kDefaultColumns)) {
  rows_ = compute_rows();
  store_->attach(this);
}

TableImpl::~TableImpl() {
  std::vector<Advice> advice;
  {
    std::lock_guard lock(store_->mutex());
    // The store keeps a bare pointer to this table, so it must be gone from the set before the
    // members are destroyed. The sinks are disconnected afterwards, with the mutex released.
    store_->detach(this);
    advice.swap(advice_);
  }
  for (const Advice& a : advice) disconnect_sink(a.connection);
}

// Builds the rows afresh from the book and leaves rows_ alone, so that refresh can compare old
// with new. Caller holds the store's mutex.
std::vector<TableImpl::Row> TableImpl::compute_rows() const {
  const Book& book = store_->book();
  std::vector<Row> rows;
  auto add = [&](const Entry& e) {
    Row row{e.id, visible_props(e)};
    // The restriction is tested on the entry's visible properties, not just on the columns, so it
    // may name a property the table doesn't show.
    if (!restriction_ || matches(*restriction_, row.props)) rows.push_back(std::move(row));
  };
  const Entry* self = book.find(container_);
  // A container that has left the book gives an empty table rather than an error. The root is let
  // through even without an entry of its own.
  if (container_ != kRootId && !self) return rows;
  if (self && self->object_type == MAPI_DISTLIST) {
    // A distribution list shows its members in list order, unsorted and whatever the table's kind;
    // member IDs no longer in the book are skipped.
    for (ULONG m : self->members)
      if (const Entry* e = book.find(m)) add(*e);
    return rows;
  }
  for (const auto& [id, e] : book.entries) {
    bool wanted = e.parent == container_ &&
                  (kind_ == TableKind::hierarchy) == (e.object_type == MAPI_ABCONT);
    if (wanted) add(e);
  }
  if (kind_ == TableKind::contents) {
    // Equal names keep their order from the book, so recomputing an unchanged book gives the same
    // order and no row seems to have moved.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
      return compare_text_nocase(book.find(a.id)->name, book.find(b.id)->name) < 0;
    });
  }
  return rows;
}

// Compares only the current columns, so a change to a property outside them isn't reported as a
// modified row. A missing value equals only another missing one.
bool TableImpl::same_columns(const Row& a, const Row& b) const {
  for (ULONG tag : columns_) {
    const Value* x = select_prop(a.props, tag);
    const Value* y = select_prop(b.props, tag);
    if ((x == nullptr) != (y == nullptr) || (x && !(*x == *y))) return false;
  }
  return true;
}

// Builds a separate notification for each subscriber to table events. The key and column values
// are allocated on its block, so they live and die with it. When an allocation fails, that
// subscriber misses the event and the others still get theirs.
void TableImpl::notify(ULONG event, const Row* row, const Row* prior) {
  for (const Advice& a : advice_) {
    if (!(a.mask & fnevTableModified)) continue;
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(sizeof(NOTIFICATION), &block))) continue;
    OwnedNotification owned(static_cast<LPNOTIFICATION>(block));
    NOTIFICATION& n = *owned.notification;
    n.ulEventType = fnevTableModified;
    TABLE_NOTIFICATION& tab = n.info.tab;
    tab.ulTableEvent = event;
    tab.hResult = S_OK;
    // PR_NULL stays where there is no key to give: both for TABLE_CHANGED, and the prior one for a
    // row that is now first.
    tab.propIndex.ulPropTag = PR_NULL;
    tab.propPrior.ulPropTag = PR_NULL;
    bool ok = true;
    if (row) ok = SUCCEEDED(put_key(row->props, &tab.propIndex, block));
    if (ok && prior) ok = SUCCEEDED(put_key(prior->props, &tab.propPrior, block));
    if (ok && row && (event == TABLE_ROW_ADDED || event == TABLE_ROW_MODIFIED)) {
      void* values = nullptr;
      ok = SUCCEEDED(MAPIAllocateMore(static_cast<ULONG>(sizeof(SPropValue) * columns_.size()), block, &values));
      if (ok) {
        tab.row.cValues = static_cast<ULONG>(columns_.size());
        tab.row.lpProps = static_cast<LPSPropValue>(values);
        for (size_t i = 0; ok && i < columns_.size(); ++i)
          ok = SUCCEEDED(put_value(row->props, columns_[i], &tab.row.lpProps[i], block));
      }
    }
    if (ok) post_notification(a.connection, std::move(owned));
  }
}

// Called by the store with its mutex held, once the new book is in place. rows_ must keep the old
// rows until the end, since the events and the cursor are worked out from the difference.
void TableImpl::refresh(bool external) {
  std::vector<Row> next = compute_rows();
  // 0 stands for a cursor past the last row, which has no row to follow.
  ULONG at_cursor = cursor_ < rows_.size() ? rows_[cursor_].id : 0;
  auto find = [](const std::vector<Row>& rows, ULONG id) {
    return std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == id; });
  };
  if (!advice_.empty()) {
    bool changed = next.size() != rows_.size();
    for (size_t i = 0; !changed && i < next.size(); ++i)
      changed = next[i].id != rows_[i].id || !same_columns(next[i], rows_[i]);
    // A change read in from the file is told as one TABLE_CHANGED; only changes made through this
    // store are told row by row.
    if (changed && external) {
      notify(TABLE_CHANGED, nullptr, nullptr);
    } else if (changed) {
      // Deletions go first, then the new rows from top to bottom, so a row named as prior has
      // either kept its place or been reported already.
      for (const Row& old : rows_)
        if (find(next, old.id) == next.end()) notify(TABLE_ROW_DELETED, &old, nullptr);
      // A kept row counts as modified when its columns changed or it moved: the kept rows off
      // the longest run that keeps its old order are the ones that moved.
      std::vector<size_t> old_index(next.size(), SIZE_MAX);
      for (size_t i = 0; i < next.size(); ++i) {
        auto old = find(rows_, next[i].id);
        if (old != rows_.end()) old_index[i] = static_cast<size_t>(old - rows_.begin());
      }
      // If rows 5, 7, 9 become 9, 5, 7, old_index is {2, 0, 1}. Rows 5 and 7 stay, and only 9 is
      // reported as moved, with no prior row.
      std::vector<bool> stays = in_longest_order(old_index);
      for (size_t i = 0; i < next.size(); ++i) {
        const Row* prior = i ? &next[i - 1] : nullptr;
        if (old_index[i] == SIZE_MAX) {
          notify(TABLE_ROW_ADDED, &next[i], prior);
        } else if (!stays[i] || !same_columns(rows_[old_index[i]], next[i])) {
          notify(TABLE_ROW_MODIFIED, &next[i], prior);
        }
      }
    }
  }
  if (at_cursor) {
    auto it = find(next, at_cursor);
    // The cursor follows its row by ID: on 9 in rows 5, 7, 9 it goes from 2 to 1 when 5 is
    // deleted. If its own row is gone, it keeps its index, cut to the new row count.
    cursor_ = it != next.end() ? static_cast<size_t>(it - next.begin()) : std::min(cursor_, next.size());
  } else {
    cursor_ = std::min(cursor_, next.size());
  }
  rows_ = std::move(next);
}

STDMETHODIMP TableImpl::Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) {
  if (!lpAdviseSink || !lpulConnection) return MAPI_E_INVALID_PARAMETER;
  ULONG_PTR connection = connect_sink(lpAdviseSink);
  if (!connection) return MAPI_E_NOT_ENOUGH_RESOURCES;
  std::lock_guard lock(store_->mutex());
  advice_.push_back({connection, ulEventMask});
  *lpulConnection = connection;
  return S_OK;
}

// Knows only connections made by this table's Advise. The entry goes first, under the mutex, so no
// later change posts to the connection; the sink is disconnected after the mutex is released.
STDMETHODIMP TableImpl::Unadvise(ULONG_PTR ulConnection) {
  {
    std::lock_guard lock(store_->mutex());
    auto it = std::find_if(advice_.begin(), advice_.end(),
                           [&](const Advice& a) { return a.connection == ulConnection; });
    if (it == advice_.end()) return MAPI_E_NOT_FOUND;
    advice_.erase(it);
  }
  disconnect_sink(ulConnection);
  return S_OK;
}

STDMETHODIMP TableImpl::SetColumns(LPSPropTagArray lpPropTagArray, ULONG) {
  if (!lpPropTagArray || lpPropTagArray->cValues == 0 || lpPropTagArray->cValues > kMaxColumns)
    return MAPI_E_INVALID_PARAMETER;
  std::lock_guard lock(store_->mutex());
  // Rows hold all visible properties, so new columns need no recomputing. They also decide from
  // now on which changes refresh reports.
  columns_.assign(lpPropTagArray->aulPropTag, lpPropTagArray->aulPropTag + lpPropTagArray->cValues);
  return S_OK;
}

STDMETHODIMP TableImpl::QueryColumns(ULONG, LPSPropTagArray* lpPropTagArray) {
  if (!lpPropTagArray) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard lock(store_->mutex());
  void* block = nullptr;
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(columns_.size())), &block);
  if (FAILED(sc)) return sc;
  auto* tags = static_cast<LPSPropTagArray>(block);
  tags->cValues = static_cast<ULONG>(columns_.size());
  std::memcpy(tags->aulPropTag, columns_.data(), columns_.size() * sizeof(ULONG));
  *lpPropTagArray = tags;
  return S_OK;
}

STDMETHODIMP TableImpl::GetRowCount(ULONG, ULONG* lpulCount) {
  if (!lpulCount) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard lock(store_->mutex());
  // May reload the file and run refresh on this very table, which replaces rows_ and may move the
  // cursor. Rows and cursor must therefore be read after it, and refresh must not lock the mutex.
  HRESULT hr = store_->sync();
  if (FAILED(hr)) return hr;
  *lpulCount = static_cast<ULONG>(rows_.size());
  return S_OK;
}

// Supports just the three predefined bookmarks; the end is one past the last row. Caller holds the
// store's mutex.
HRESULT TableImpl::seek_base(BOOKMARK bookmark, size_t* base) const {
  switch (bookmark) {
    case BOOKMARK_BEGINNING: *base = 0; return S_OK;
    case BOOKMARK_CURRENT: *base = cursor_; return S_OK;
    case BOOKMARK_END: *base = rows_.size(); return S_OK;
    default: return MAPI_E_INVALID_BOOKMARK;
  }
}

STDMETHODIMP TableImpl::SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) {
  std::lock_guard lock(store_->mutex());
  HRESULT hr = store_->sync();
  if (FAILED(hr)) return hr;
  size_t base;
  hr = seek_base(bkOrigin, &base);
  if (FAILED(hr)) return hr;
  // Stops at either end and reports the distance really moved: from row 3, a count of -5 lands on
  // 0 and reports -3. The 64-bit sum can't overflow.
  int64_t target = std::clamp<int64_t>(static_cast<int64_t>(base) + lRowCount, 0, static_cast<int64_t>(rows_.size()));
  cursor_ = static_cast<size_t>(target);
  if (lplRowsSought) *lplRowsSought = static_cast<LONG>(target - static_cast<int64_t>(base));
  return S_OK;
}

STDMETHODIMP TableImpl::FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) {
  if (!lpRestriction) return MAPI_E_INVALID_PARAMETER;
  Restriction r;
  HRESULT hr = compile_restriction(*lpRestriction, &r);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(store_->mutex());
  hr = store_->sync();
  if (FAILED(hr)) return hr;
  size_t base;
  hr = seek_base(bkOrigin, &base);
  if (FAILED(hr)) return hr;
  if (ulFlags & DIR_BACKWARD) {
    // Backward search starts at the row before the base, so BOOKMARK_END begins with the last row,
    // while forward search includes the base row itself. When nothing matches, the cursor stays
    // put.
    for (size_t i = base; i-- > 0;)
      if (matches(r, rows_[i].props)) {
        cursor_ = i;
        return S_OK;
      }
  } else {
    for (size_t i = base; i < rows_.size(); ++i)
      if (matches(r, rows_[i].props)) {
        cursor_ = i;
        return S_OK;
      }
  }
  return MAPI_E_NOT_FOUND;
}

// A null restriction lifts the current one. Compiling comes first, so a restriction that is
// refused leaves the table as it was.
STDMETHODIMP TableImpl::Restrict(LPSRestriction lpRestriction, ULONG) {
  std::optional<Restriction> r;
  if (lpRestriction) {
    r.emplace();
    HRESULT hr = compile_restriction(*lpRestriction, &*r);
    if (FAILED(hr)) return hr;
  }
  std::lock_guard lock(store_->mutex());
  HRESULT hr = store_->sync();
  if (FAILED(hr)) return hr;
  restriction_ = std::move(r);
  // Set directly rather than through refresh: narrowing the view is no change to the book, so
  // subscribers hear nothing.
  rows_ = compute_rows();
  cursor_ = 0;
  return S_OK;
}

STDMETHODIMP TableImpl::QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) {
  if (!lppRows) return MAPI_E_INVALID_PARAMETER;
  *lppRows = nullptr;
  std::lock_guard lock(store_->mutex());
  HRESULT hr = store_->sync();
  if (FAILED(hr)) return hr;
  size_t first = cursor_, count = 0;
  if (lRowCount >= 0) {
    // Relies on the cursor never passing the row count, or the unsigned difference would wrap.
    count = std::min(static_cast<size_t>(lRowCount), rows_.size() - cursor_);
  } else {
    // A negative count reads the rows before the cursor, still in table order: with the cursor at
    // 5, -3 gives rows 2 to 4 and leaves it at 2. Widening first lets the lowest LONG be negated.
    count = std::min(static_cast<size_t>(-static_cast<int64_t>(lRowCount)), cursor_);
    first = cursor_ - count;
  }
  void* block = nullptr;
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(CbNewSRowSet(count ? count : 1)), &block);
  if (FAILED(sc)) return sc;
  auto* set = static_cast<LPSRowSet>(block);
  for (size_t i = 0; i < count; ++i) {
    void* values = nullptr;
    // Each row's values get a block of their own, as FreeProws frees them row by row. A row that
    // fails midway isn't in the set yet, so its block is freed separately.
    sc = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * columns_.size()), &values);
    for (size_t c = 0; SUCCEEDED(sc) && c < columns_.size(); ++c)
      sc = put_value(rows_[first + i].props, columns_[c], &static_cast<LPSPropValue>(values)[c], values);
    if (FAILED(sc)) {
      MAPIFreeBuffer(values);
      FreeProws(set);
      return sc;
    }
    set->aRow[i].cValues = static_cast<ULONG>(columns_.size());
    set->aRow[i].lpProps = static_cast<LPSPropValue>(values);
    set->cRows = static_cast<ULONG>(i + 1);
  }
  // Reached only when every row was built, so a failed call leaves the cursor where it was and can
  // be repeated.
  if (!(ulFlags & TBL_NOADVANCE)) cursor_ = lRowCount >= 0 ? first + count : first;
  *lppRows = set;
  return S_OK;
}

}  // namespace qv::mapi

// A contents or hierarchy table: the rows of a container or distribution list, in columns,
// under a restriction, with a cursor, reporting its changes to its advise sinks.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "com.h"
#include "store.h"
#include "values.h"

namespace qv::mapi {

enum class TableKind { hierarchy, contents };

class TableImpl final : public RefCounted<IMAPITable> {
 public:
  // Caller holds the store's mutex.
  TableImpl(std::shared_ptr<Store> store, ULONG container, TableKind kind);

  STDMETHODIMP Advise(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) override;
  STDMETHODIMP Unadvise(ULONG_PTR ulConnection) override;
  STDMETHODIMP SetColumns(LPSPropTagArray lpPropTagArray, ULONG ulFlags) override;
  STDMETHODIMP QueryColumns(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) override;
  STDMETHODIMP GetRowCount(ULONG ulFlags, ULONG* lpulCount) override;
  STDMETHODIMP SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) override;
  STDMETHODIMP FindRow(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) override;
  STDMETHODIMP Restrict(LPSRestriction lpRestriction, ULONG ulFlags) override;
  STDMETHODIMP QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) override;

  // The book changed: reports the rows added, deleted and modified to the sinks, or
  // TABLE_CHANGED when another process changed the file. Caller holds the store's mutex.
  void refresh(bool external);

 protected:
  bool supports(REFIID riid) const override { return IsEqualIID(riid, IID_IMAPITable); }

 private:
  ~TableImpl() override;

  struct Row {
    ULONG id;
    PropMap props;
  };
  struct Advice {
    ULONG_PTR connection;
    ULONG mask;
  };

  std::vector<Row> compute_rows() const;
  bool same_columns(const Row& a, const Row& b) const;
  void notify(ULONG event, const Row* row, const Row* prior);
  HRESULT seek_base(BOOKMARK bookmark, size_t* base) const;

  std::shared_ptr<Store> store_;
  ULONG container_;
  TableKind kind_;
  std::vector<ULONG> columns_;
  std::optional<Restriction> restriction_;
  std::vector<Row> rows_;
  size_t cursor_ = 0;
  std::vector<Advice> advice_;
};

}  // namespace qv::mapi

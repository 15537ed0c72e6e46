// Test fixture for the MAPI layer: a platform root with an address book file, a session on it,
// owning pointers for MAPI objects and buffers, and a sink that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapi/mapi.h"
#include "mapi/provider.h"
#include "temp_root.h"

namespace qv::mapi::test {

// Releases the object it holds.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  LPUNKNOWN* out_unknown() {
    reset();
    return reinterpret_cast<LPUNKNOWN*>(&p_);
  }

 private:
  T* p_ = nullptr;
};

// Frees a row set with FreeProws.
struct Rows {
  LPSRowSet set = nullptr;
  ~Rows() { FreeProws(set); }
  LPSRowSet* out() {
    FreeProws(set);
    set = nullptr;
    return &set;
  }
};

// A property value's text, "" when it is no PT_STRING8.
std::string text_of(const SPropValue& v);
// The entry's number from an instance key, 0 for anything else.
ULONG key_number(const SPropValue& v);

// One notification as the sink saw it.
struct Seen {
  ULONG event = 0;
  ULONG key = 0;    // number in propIndex
  ULONG prior = 0;  // number in propPrior, 0 for PR_NULL
  std::string name; // PR_DISPLAY_NAME of the row's columns, when they have it
  friend bool operator==(const Seen&, const Seen&) = default;
};
void PrintTo(const Seen& s, std::ostream* os);

class RecordingSink final : public IMAPIAdviseSink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, LPVOID* ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }  // the test owns the sink
  STDMETHODIMP_(ULONG) OnNotify(ULONG cNotif, LPNOTIFICATION lpNotifications) override;

  ULONG refs = 0;
  std::vector<Seen> seen;
};

class MapiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::filesystem::path file() const { return qv::mapi::address_book_file(); }
  void write(const std::string& text) { qv::test::write_file(file(), text); }
  // Logs on and opens the address book; fails the test when either fails.
  void logon();

  // Opens an entry by type and number (number 0 of MAPI_ABCONT is the root).
  template <class T>
  HRESULT open(ULONG type, ULONG id, Ref<T>& out, ULONG flags = 0) {
    std::vector<BYTE> eid = qv::mapi::entry_id(type, id);
    ULONG obj = 0;
    return book->OpenEntry(id == 0 && type == MAPI_ABCONT ? 0 : static_cast<ULONG>(eid.size()),
                           id == 0 && type == MAPI_ABCONT ? nullptr : reinterpret_cast<LPENTRYID>(eid.data()),
                           nullptr, flags, &obj, out.out_unknown());
  }
  // The display names of a table's rows from its current position on.
  static std::vector<std::string> names(IMAPITable* table);
  // The display names of a container's or list's contents table (hierarchy table if asked).
  std::vector<std::string> contents(ULONG type, ULONG id, bool hierarchy = false);
  // Runs this thread's window messages, as a host's message loop does.
  static void pump();

  qv::test::TempRoot root;
  Ref<IMAPISession> session;
  Ref<IAddrBook> book;
};

// The book most tests use.
extern const char kSampleBook[];

}  // namespace qv::mapi::test

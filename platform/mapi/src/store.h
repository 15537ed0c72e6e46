// One address book file as the provider serves it: the book read from it, kept up to date with
// what other processes write, changed under the file's lock and replaced whole, and the open
// tables that follow its changes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "book.h"

namespace qv::mapi {

class TableImpl;

class Store {
 public:
  // The store of a file, shared by every session on it in this process. Fails with
  // MAPI_E_CORRUPT_DATA when the file does not parse, MAPI_E_DISK_ERROR when it cannot be read.
  static HRESULT open(const std::filesystem::path& file, std::shared_ptr<Store>* out);

  explicit Store(std::filesystem::path file);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every use of book() and of the tables happens under this mutex.
  std::mutex& mutex() { return mu_; }

  // Brings the book up to date with the file (open tables then see TABLE_CHANGED) and answers
  // S_OK, or the file's fault while it is damaged or unreadable. Caller holds mutex().
  HRESULT sync();
  const Book& book() const { return book_; }

  // Applies change to the current book under the file's lock, writes the result and has every
  // open table report its changed rows. The file stays as it was when change fails, when the file
  // cannot be read whole, or when the write fails. Caller holds mutex().
  HRESULT modify(const std::function<HRESULT(Book&)>& change);

  void attach(TableImpl* table) { tables_.insert(table); }
  void detach(TableImpl* table) { tables_.erase(table); }

 private:
  struct Stamp {
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t mtime_ns = 0;
    uint64_t counter = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  Stamp stamp() const;
  std::filesystem::path lock_path() const;
  HRESULT load(const Stamp& stamp);
  void adopt(Book book, bool external);
  void remove_stray_temporaries() const;

  std::filesystem::path file_;
  std::mutex mu_;
  Book book_;
  HRESULT state_ = S_OK;
  Stamp stamp_;
  bool loaded_ = false;
  std::set<TableImpl*> tables_;
};

}  // namespace qv::mapi

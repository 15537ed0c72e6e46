// The store: change detection, reloads and locked whole-file writes.
//
// Beside the file lives "<file>.lock". A writer holds flock(LOCK_EX) on it (waiting at most
// kLockWait) while it rereads, changes and replaces the file, and then bumps the 8-byte change
// counter the lock file holds. A reader sees a change by the file's device, inode, size and
// modification time together with that counter, so a rewrite that reuses an inode within one
// clock tick is still seen.
#include "kernel/file_lock.h"
#include "kernel/unique_fd.h"
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "kernel/debug.h"
#include "kernel/whole_file.h"
#include "mapi/provider.h"
#include "table.h"

namespace qv::mapi {
namespace {

constexpr auto kLockWait = std::chrono::seconds(10);

using Fd = qv::kernel::UniqueFd;

uint64_t read_counter(int fd) {
  unsigned char b[8];
  if (::pread(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
  return v;
}

void write_counter(int fd, uint64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  (void)!::pwrite(fd, b, sizeof b, 0);
}

std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::filesystem::path, std::weak_ptr<Store>>& registry() {
  static std::map<std::filesystem::path, std::weak_ptr<Store>> stores;
  return stores;
}

// Reads the book of a file that exists. A damaged file answers MAPI_E_CORRUPT_DATA and one that
// cannot be read MAPI_E_DISK_ERROR, with what is wrong in `problem`.
HRESULT read_book(const std::filesystem::path& file, Book& book, std::string& problem) {
  std::optional<std::string> text = qv::kernel::read_whole_file(file);
  if (!text) {
    problem = "cannot be read";
    return MAPI_E_DISK_ERROR;
  }
  // A file is never empty once written: one of 0 bytes lost what it held.
  if (text->empty()) {
    problem = "empty (0 bytes): the entries it held are lost";
    return MAPI_E_CORRUPT_DATA;
  }
  std::optional<Book> parsed = parse_book(*text, &problem);
  if (!parsed) return MAPI_E_CORRUPT_DATA;
  book = std::move(*parsed);
  return S_OK;
}

}  // namespace

std::string address_book_problem(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return ec ? "cannot be looked at" : "";
  Book book;
  std::string problem;
  return read_book(file, book, problem) == S_OK ? std::string() : problem;
}

HRESULT Store::open(const std::filesystem::path& file, std::shared_ptr<Store>* out) {
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(file, ec);
  if (ec) key = std::filesystem::absolute(file, ec);
  std::shared_ptr<Store> store;
  {
    std::lock_guard lock(registry_mutex());
    std::erase_if(registry(), [](const auto& item) { return item.second.expired(); });
    auto& slot = registry()[key];
    store = slot.lock();
    if (!store) {
      store = std::make_shared<Store>(key);
      slot = store;
    }
  }
  std::lock_guard lock(store->mutex());
  HRESULT hr = store->sync();
  if (FAILED(hr)) return hr;
  *out = std::move(store);
  return S_OK;
}

Store::Store(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path Store::lock_path() const {
  std::filesystem::path p = file_;
  p += ".lock";
  return p;
}

Store::Stamp Store::stamp() const {
  Stamp s;
  struct stat st;
  if (::stat(file_.c_str(), &st) == 0) {
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<uint64_t>(st.st_size);
    s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  Fd fd(::open(lock_path().c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() >= 0) s.counter = read_counter(fd.get());
  return s;
}

HRESULT Store::sync() {
  Stamp s = stamp();
  if (loaded_ && s == stamp_) return state_;
  return load(s);
}

HRESULT Store::load(const Stamp& s) {
  Book book;
  if (s.exists) {
    std::string problem;
    const HRESULT hr = read_book(file_, book, problem);
    if (hr != S_OK) {
      // Said once per state of the file: the next load comes only when the file changes.
      const std::string note = "mapi: " + file_.string() + ": " + problem +
                               "; the address book is neither read nor written until the file is mended\n";
      OutputDebugStringA(note.c_str());
    }
    if (hr == MAPI_E_DISK_ERROR) return hr;
    if (hr != S_OK) {
      state_ = hr;
      stamp_ = s;
      loaded_ = true;
      return state_;
    }
  }
  bool external = loaded_;
  stamp_ = s;
  loaded_ = true;
  state_ = S_OK;
  if (!external || book != book_) adopt(std::move(book), external);
  return S_OK;
}

void Store::adopt(Book book, bool external) {
  book_ = std::move(book);
  for (TableImpl* t : tables_) t->refresh(external);
}

void Store::remove_stray_temporaries() const {
  // A writer killed between making its temporary file and renaming it leaves the file behind;
  // with the lock held no other writer is using one.
  const std::string prefix = "." + file_.filename().string() + ".";
  std::error_code ec;
  for (const auto& item : std::filesystem::directory_iterator(file_.parent_path(), ec)) {
    std::string name = item.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      std::filesystem::remove(item.path(), ec);
  }
}

HRESULT Store::modify(const std::function<HRESULT(Book&)>& change) {
  Fd lock(::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock.get() < 0) return MAPI_E_DISK_ERROR;
  if (const DWORD error = qv::kernel::lock_with_limit(lock.get(), qv::kernel::LockMode::exclusive, kLockWait);
      error != ERROR_SUCCESS)
    return error == ERROR_TIMEOUT ? MAPI_E_TIMEOUT : MAPI_E_DISK_ERROR;
  // The lock is released when the descriptor closes.
  remove_stray_temporaries();
  HRESULT hr = sync();
  if (FAILED(hr)) return hr;
  Book next = book_;
  hr = change(next);
  if (FAILED(hr) || next == book_) return hr;
  std::string text = serialize_book(next);
  if (text.size() > kMaxFileSize) return MAPI_E_NOT_ENOUGH_RESOURCES;
  if (!qv::kernel::replace_file_atomically(file_, text)) return MAPI_E_DISK_ERROR;
  write_counter(lock.get(), read_counter(lock.get()) + 1);
  stamp_ = stamp();
  adopt(std::move(next), false);
  return hr;
}

}  // namespace qv::mapi

// The engine context: settings, the sticky error code, the tables open in it and its named calculations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "xbase/codes.h"

namespace qv::xbase {

class Calculation;
class Expression;

struct Settings {
  bool read_only = false;  // tables are opened for reading only; indexes are never rebuilt
  int lock_attempts = 1;   // tries per lock before kLocked; 0 or less waits as long as it takes
  int lock_retry_ms = 50;  // pause between tries
  // Longest wait for another process's change of an index or memo file, or for another creator of
  // a table in the same folder; then kLocked.
  int change_wait_ms = 30000;
  // Bytes of keys an index rebuild holds in memory; beyond them, sorted runs go to a temporary file.
  std::size_t sort_memory = std::size_t(16) << 20;
};

// Counters that tests use to check how much work an operation did.
struct Stats {
  std::uint64_t bytes_read = 0;     // from table, memo and index files
  std::uint64_t rows_examined = 0;  // composite rows a relation evaluated its query on
  std::uint64_t sort_peak = 0;      // most bytes of keys an index rebuild held in memory at once
};

class Context {
 public:
  Context();
  ~Context();  // closes every table still open in it
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Settings& settings();
  const Settings& settings() const;

  // Opens, creates and index operations leave their error here until the caller clears it.
  int error() const;
  void clear_error();
  void set_error(int code);

  // Closes every table handle open in this context (each is flushed first).
  void close_all();

  // Named calculations: one namespace per context. Takes the expression over. A second create of a
  // name replaces the first for expressions parsed afterwards; the first stays usable by what already
  // refers to it until it is deleted. A refused expression creates nothing, drops any calculation of
  // that name from the namespace and answers nullptr.
  Calculation* create_calc(std::string_view name, Expression expression);
  Calculation* find_calc(std::string_view name) const;
  // Takes a calculation out of the namespace: what already calls it goes on doing so, expressions
  // parsed afterwards no longer find it by its name. Unknown handles are ignored.
  void unname_calc(Calculation* calc);
  // Deletes a calculation made here; unknown or already deleted handles are ignored.
  void delete_calc(Calculation* calc);

  // Test hook: the (skip + 1)-th next operation of the kind fails with `result` (kLocked, an error).
  void inject_fault(Fault where, int result, int skip = 0);
  // Test hook: runs before every write, truncation or move of a file this context changes; a
  // nonzero answer makes that step fail. Crash tests end the process in it.
  void set_write_hook(std::function<int()> hook);

  const Stats& stats() const;
  void reset_stats();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::xbase

// Relations: a master table with nested slaves, each joined by a master expression through a slave
// tag, walked under a query and an optional sort. While the relation stands on a composite row,
// every table handle in it stands on that row's record.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "xbase/codes.h"
#include "xbase/table.h"

namespace qv::xbase {

class Relation {
 public:
  Relation();
  ~Relation();  // frees; the tables stay open
  Relation(const Relation&) = delete;
  Relation& operator=(const Relation&) = delete;

  int init(Table& master);  // 0, or kErrState for a closed table
  bool valid() const;

  // Node 0 is the master. Adds a slave below `parent`; answers its node number (> 0) or an error.
  // The master expression is parsed against the parent's table; its value is sought in the tag.
  int add_slave(int parent, Table& slave, std::string_view master_expression, const Tag& slave_tag);
  int set_type(int node, int type);  // kRelateExact (the default) or kRelateScan; harmless on node 0

  // Empty query = every row. A refused query or sort answers an error and the relation then visits
  // no row until one is accepted. Both may be set at any time; the walk starts again at top().
  int set_query(std::string_view query);
  int set_sort(std::string_view sort);

  int lock();  // a file lock on every table of the relation; kLocked when any is held elsewhere
  int unlock();
  int top();     // kOk on a row; kEof when no row qualifies; an error
  int bottom();
  int skip(std::int32_t count = 1);  // kOk, kEof past the end, kBof before the start
  int free();    // releases everything but the tables; answers 0

  // Composite rows the query was evaluated on since the last top() or bottom().
  std::uint64_t rows_examined() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::xbase

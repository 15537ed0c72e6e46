// What the lookups share: the walk of a relation that gathers persons into the caller's record
// and a chain of global blocks behind it.
#pragma once

#include "contactbook/records.h"
#include "contactbook/tables.h"
#include "xbase/relation.h"

namespace qv::contactbook {

// Walks from the relation's top while the engine answers 0. Rows of `table` marked deleted, and
// blank rows of a slave without a match, are passed over; the first row taken is copied into
// head, each later one (when `chain`) into a new locked global block linked from the record
// taken last; without `chain` the walk ends at the first row taken. A block that cannot be made ends the walk. `taken` sees each record. Returns
// the engine's last answer.
int CollectPersons(qv::xbase::Relation& relation, ADDRESS& table, tagADDR_RECORD* head, bool chain,
                   void (*taken)(const tagADDR_RECORD&) = nullptr);

}  // namespace qv::contactbook

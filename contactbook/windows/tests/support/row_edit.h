// A change made to one person's row of the address table behind the windows' back, as another
// program would make it: positioned by PERSON_ID, assigned, flushed and unlocked.
#pragma once

#include <gtest/gtest.h>

#include "contactbook/tables.h"

namespace contactbook::test {

template <class Edit>
void EditRow(ADDRESS& table, long person_id, Edit edit) {
  ASSERT_EQ(table.data.top(), 0);
  ASSERT_EQ(table.data.seek(static_cast<double>(person_id)), 0);
  edit(table);
  table.data.flush();
  table.data.unlock();
}

// The person greets with a file that does not exist: the caller-ID page's check refuses it.
inline void SetMissingGreeting(ADDRESS& table, long person_id) {
  EditRow(table, person_id, [](ADDRESS& t) {
    t.USE_DIFFG.assign_long(1);
    t.DIFF_GREET.assign("C:\\none\\hello.wav");
  });
}

}  // namespace contactbook::test

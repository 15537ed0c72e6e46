// Records whose default connection is one phone slot, as the dialability check reads them.
#pragma once

#include "contactbook/records.h"

namespace contactbook::test {

// A cleared record whose default is phone slot `slot`, holding the given parts.
tagADDR_RECORD NumberDefault(const char* country, const char* area, const char* number, const char* description,
                             int slot = 2);

}  // namespace contactbook::test

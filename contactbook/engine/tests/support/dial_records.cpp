// Records whose default connection is one phone slot.
#include "dial_records.h"

#include <cstring>

namespace contactbook::test {

// Clears a record, makes the given slot its default, then fills that slot's parts. The slot
// indexes Number directly, so 2 means the third element; each text must fit its field.
tagADDR_RECORD NumberDefault(const char* country, const char* area, const char* number, const char* description,
                             int slot) {
  tagADDR_RECORD r;
  InitAddressRecord(&r);
  r.Default.DEF_NUM = slot;
  PointDefaultConnection(&r);
  tagPHONE_CONNECTION& c = r.Number[slot];
  std::strcpy(c.NUM_CTRY, country);
  std::strcpy(c.NUM_AREA, area);
  std::strcpy(c.NUM, number);
  std::strcpy(c.NUM_DES, description);
  return r;
}

}  // namespace contactbook::test

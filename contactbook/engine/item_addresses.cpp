// The records behind an item of a registered tree, for the host: the person, or the members of
// the group.
#include <cstring>

#include "contactbook/address_book.h"
#include "contactbook/engine_helpers.h"
#include "contactbook/lookups.h"
#include "contactbook/records.h"
#include "service_state.h"

BOOL CAddressBook::GetItemAddresses(tagADDR_RECORD& record, HWND hTree, HTREEITEM hItem, WORD wFilter) {
  CONTACTBOOK_MANAGE_STATE();
  InitAddressRecord(&record);
  tagENTRYID_PAIR id{};
  if (!GetEntryID(GetMAPIAddrBook(), hTree, hItem, &id)) return FALSE;
  LPVOID block = nullptr;
  if (AllocGlobalZeroed(id.ulEntryIDSize, &block) != 0) return FALSE;
  std::memcpy(block, id.lpEntryID, id.ulEntryIDSize);
  const tagENTRYID_PAIR copy{id.ulEntryIDSize, static_cast<LPBYTE>(block)};

  BOOL found;
  if (IsQVGroupID(&copy)) {
    tagGROUP_RECORD group;
    InitGroupRecord(&group);
    group.ulEntryIDSize = copy.ulEntryIDSize;
    group.lpEntryID = copy.lpEntryID;
    found = GetGroupMembers(wFilter, &group, &record);
  } else {
    record.ulEntryIDSize = copy.ulEntryIDSize;
    record.lpEntryID = copy.lpEntryID;
    found = GetPerson(GetMAPIAddrBook(), &record);
  }
  // The lookups read the entry ID and then clear the record: the copy is nobody's once they return,
  // unless a found record still holds it.
  if (!found || record.lpEntryID != block) {
    if (record.lpEntryID == block) {
      record.lpEntryID = nullptr;
      record.ulEntryIDSize = 0;
    }
    FreeGlobal(block);
  }
  return found;
}

// What the entry classes share: their context menus, the print dialog run, string loads and
// the display-name buffer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "contactbook/entries.h"
#include "mfc/string.h"
#include "xbase/relation.h"

namespace qv::contactbook {

// Holds the longest display name or group name.
inline constexpr int kDisplayNameSize = 260;
inline constexpr UINT kPropertyDialogTemplate = 139;
inline constexpr int kPrintRangeAll = 3;
inline constexpr int kPrintRangeSelection = 4;

struct MenuItemSpec {
  UINT nStringID;
  UINT nCommand;
};

// A popup menu of string items; NULL when it cannot be made or a text loads empty.
CMenu* BuildEntryMenu(std::initializer_list<MenuItemSpec> items);
void DestroyEntryMenu(CMenu* pMenu);
CString LoadText(UINT nID);
// The print dialog on an entry with the window of the registration as parent: TRUE always.
BOOL PrintEntry(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, ADDR_ENTRY* pParent, WORD wKey, int nNameOrder,
                int nPrintRange);
// The name order of a print under a parent: the root's sort mode, else 0.
int ParentNameOrder(ADDR_ENTRY* pParent);
// A relation of master and slave joined by `expression` through the slave's tag (one composite
// row per slave row) under a query template of the resource library formatted with an id.
// FALSE (the relation freed) when the template is missing or the engine refuses.
BOOL MakeDeleteRelation(qv::xbase::Relation& relation, qv::xbase::Table& master, qv::xbase::Table& slave,
                        const char* expression, const qv::xbase::Tag& slaveTag, UINT nQueryTemplate, LONG lID);
// Copies text into a buffer of nSize bytes, cut on a character boundary, with its terminating zero.
void CopyCut(LPSTR lpszBuffer, std::string_view text, std::size_t nSize);
// Copies text into a caller's buffer of nSize bytes (kDisplayNameSize unless told), cut on a
// character boundary so that the terminating zero always fits.
void CopyName(LPSTR lpszBuffer, const char* text, std::size_t nSize = kDisplayNameSize);
// Starts a new row whose key is the highest `key` through `tag` plus one (1 in an empty table),
// read under the append lock that the row's append then holds, so that two writers, in this
// program or another, never take one key. 0 with the key and the row started; else the engine's
// code (kLocked while another writer holds the table) with the handle's locks released, and in
// pBottom the answer of the move to the highest key (kOk or kEof once it was made).
// With pLast: the key this handle gave last and the taking of the file lock it gave it under;
// while the handle still holds that lock, the next key follows it without a look at the tag.
struct NumberedKey {
  std::uint64_t uEpoch = 0;
  LONG lID = 0;
};
int StartNumberedRow(qv::xbase::Table& table, const qv::xbase::Tag& tag, const qv::xbase::Field& key, LONG& lID,
                     int* pBottom = nullptr, NumberedKey* pLast = nullptr);

// Whether an entry still belongs to an item of the tree window: a modal loop (a question, a
// menu, a dialog) may have freed it with its item. An entry of another kind of window is taken
// as it stands; none for a window that is gone.
bool EntryStillShown(HWND hWnd, ADDR_ENTRY* pEntry);

// A registration without window or sink, for the life of the object: tables that no host's
// action inside a modal loop can close. Without a service or when the tables do not open, key()
// is 0 and the tables are NULL.
class OwnTables {
 public:
  explicit OwnTables(CAddressBook* pAddressBook);
  ~OwnTables();
  OwnTables(const OwnTables&) = delete;
  OwnTables& operator=(const OwnTables&) = delete;
  WORD key() const { return m_wKey; }
  ADDRESS* address() const;
  GROUPDAT* groupdat() const;

 private:
  CAddressBook* m_pAddressBook;
  WORD m_wKey = 0;
};

}  // namespace qv::contactbook

// Person and group records from table rows, and the tests on entry IDs.
#include "contactbook/records.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kernel/memory.h"

namespace {

// The length of the text without its trailing blanks; fields are mostly blank padding, so eight
// blanks are passed over at a time.
std::size_t TrimmedLength(std::string_view text) {
  // Sixteen bytes holding AB and fourteen blanks: the upper word is all blank, so n falls to 8;
  // the lower word is not, so the byte loop takes n down to 2. Blanks alone, or no text, give 0.
  std::size_t n = text.size();
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  for (std::uint64_t word; n >= 8; n -= 8) {
    // Copied out because field data need not be aligned for a 64-bit read; the eight bytes of the
    // pattern are alike, so byte order does not matter.
    std::memcpy(&word, text.data() + n - 8, 8);
    if (word != kEightBlanks) break;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// The field's text without trailing blanks, cut on a character boundary to the member with its
// terminating zero; a field the table does not have reads as empty.
template <std::size_t N>
void CopyText(char (&member)[N], const qv::xbase::Field& field) {
  const std::string_view text = field.raw();  // empty, with no data, for an unbound field
  qv::contactbook::CopyCut(member, text.substr(0, TrimmedLength(text)), N);
}

// An unbound field reads as 0, so a table lacking a column still fills the whole record.
LONG Number(const qv::xbase::Field& field) { return field.valid() ? field.as_long() : 0; }

// Keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
BYTE LowByte(const qv::xbase::Field& field) { return static_cast<BYTE>(Number(field) & 0xFF); }

// An own entry ID: not NULL, at least 24 bytes, the provider UID in front.
const tagADDR_ENTRYID* OwnEntryID(const tagENTRYID_PAIR* pair) {
  // The size is tested before the bytes are read, so the UID comparison and later reads of
  // EntryType and RecordID stay inside the caller's block. The result points into that block.
  if (pair == nullptr || pair->lpEntryID == nullptr || pair->ulEntryIDSize < sizeof(tagADDR_ENTRYID)) return nullptr;
  if (std::memcmp(pair->lpEntryID, kAddressBookProviderUID, sizeof kAddressBookProviderUID) != 0) return nullptr;
  return reinterpret_cast<const tagADDR_ENTRYID*>(pair->lpEntryID);
}

void FreeNotes(tagADDR_RECORD* record) {
  if (record->lpszNotes == nullptr) return;
  // Only a global block can be ours; anything else the holder put there is left alone.
  if (HGLOBAL block = GlobalHandle(record->lpszNotes)) {
    DebugOutputString(4, "Copy record, freed notes %s\n", record->lpszNotes);
    GlobalUnlock(block);
    GlobalFree(block);
  }
  record->lpszNotes = nullptr;
}

}  // namespace

void InitAddressRecord(tagADDR_RECORD* pRecord) {
  if (pRecord == nullptr) return;
  std::memset(pRecord, 0, sizeof *pRecord);
  // -1 stands for no person, as in GetQVPersonID. The memset drops a notes pointer without freeing
  // its block, so this is for a record that holds no notes.
  pRecord->PERSON_ID = -1;
}

void InitGroupRecord(tagGROUP_RECORD* pRecord) {
  if (pRecord == nullptr) return;
  std::memset(pRecord, 0, sizeof *pRecord);
  pRecord->GROUP_ID = -1;
}

// DEF_NUM must be set first. lpConnection points into this same record, so a bytewise copy still
// points into the old one until this is called on the copy.
void PointDefaultConnection(tagADDR_RECORD* pRecord) {
  tagDEFAULT_CONNECTION& def = pRecord->Default;
  if (def.DEF_NUM >= DEF_NUM_FIRST_EMAIL) {
    def.bEMail = TRUE;
    // The number DEF_NUM_FIRST_EMAIL itself is slot 0; a number past the last e-mail slot leaves
    // no default connection.
    int slot = def.DEF_NUM - DEF_NUM_FIRST_EMAIL;
    def.lpConnection = slot < EMAIL_SLOT_COUNT ? &pRecord->EMail[slot] : nullptr;
  } else {
    def.bEMail = FALSE;
    def.lpConnection = &pRecord->Number[def.DEF_NUM];
  }
}

void CopyToAddressRecord(tagADDR_RECORD* pRecord, ADDRESS& t) {
  if (pRecord == nullptr) return;
  tagADDR_RECORD& r = *pRecord;
  r.PERSON_ID = Number(t.PERSON_ID);
  r.lpEntryID = nullptr;
  r.ulEntryIDSize = 0;
  CopyText(r.ADDR1, t.ADDR1);
  CopyText(r.ADDR2, t.ADDR2);
  CopyText(r.CITY, t.CITY);
  CopyText(r.COMPANY, t.COMPANY);
  CopyText(r.TITLE, t.TITLE);
  CopyText(r.SORT, t.SORT);
  CopyText(r.FIRST_NAME, t.FIRST_NAME);
  CopyText(r.LAST_NAME, t.LAST_NAME);
  CopyText(r.COUNTRY, t.COUNTRY);
  CopyText(r.STATE, t.STATE);
  CopyText(r.ZIP, t.ZIP);
  r.DONOT_RING = Number(t.DONOT_RING);
  CopyText(r.DIFF_GREET, t.DIFF_GREET);
  r.USE_DIFFG = Number(t.USE_DIFFG);
  CopyText(r.OTHER_RING, t.OTHER_RING);
  r.USE_OTHER = Number(t.USE_OTHER);
  r.DONOT_ANSR = Number(t.DONOT_ANSR);
  r.ANS_HANGUP = Number(t.ANS_HANGUP);
  CopyText(r.DATA_DESCR, t.DATA_DESCR);
  r.TERM_EMUL = LowByte(t.TERM_EMUL);
  r.TRAN_PROTO = LowByte(t.TRAN_PROTO);
  r.BAUD_RATE = LowByte(t.BAUD_RATE);
  r.PARITY = LowByte(t.PARITY);
  r.FLOW_CTRL = LowByte(t.FLOW_CTRL);
  r.SEVEN_DATB = Number(t.SEVEN_DATB);
  r.ONE_STOPB = Number(t.ONE_STOPB);
  r.SPEED_DIAL = Number(t.SPEED_DIAL);
  for (int n = 0; n < EMAIL_SLOT_COUNT; ++n) {
    CopyText(r.EMail[n].EMAIL_ADR, t.EMailAdr(n));
    CopyText(r.EMail[n].EMAIL_DES, t.EMailDes(n));
  }
  for (int n = 0; n < PHONE_SLOT_COUNT; ++n) {
    tagPHONE_CONNECTION& c = r.Number[n];
    CopyText(c.NUM_DES, t.NumDes(n));
    CopyText(c.NUM_CTRY, t.NumCtry(n));
    CopyText(c.NUM_AREA, t.NumArea(n));
    CopyText(c.NUM, t.Num(n));
    c.NUM_TYPE = static_cast<DWORD>(Number(t.NumType(n)));
  }
  r.Default.DEF_NUM = LowByte(t.DEF_NUM);
  PointDefaultConnection(pRecord);

  // Notes of an earlier fill go before new ones are set, so a record can be filled repeatedly. On
  // entry lpszNotes must therefore be null or a valid pointer, as after InitAddressRecord.
  FreeNotes(pRecord);
  std::size_t length = t.NOTES.valid() ? t.NOTES.memo_length() : 0;
  if (length > 0) {
    if (HGLOBAL block = GlobalAlloc(ADDR_GLOBAL_FLAGS, length + 5)) {
      if (auto* text = static_cast<char*>(GlobalLock(block))) {
        std::string memo = t.NOTES.memo();
        std::memcpy(text, memo.data(), std::min(memo.size(), length));
        // The block stays locked while the record holds its text; FreeNotes finds the handle again
        // from this pointer.
        r.lpszNotes = text;
        DebugOutputString(4, "Allocated notes %s...\n", text);
      } else {
        GlobalFree(block);
      }
    }
  }
  r.lpNext = nullptr;
}

void CopyToGroupRecord(tagGROUP_RECORD* pRecord, GROUPINF& table) {
  if (pRecord == nullptr) return;
  pRecord->GROUP_ID = Number(table.GROUP_ID);
  CopyText(pRecord->GROUP_NAME, table.GROUP_NAME);
}

BOOL WINAPI IsQVEntry(const tagENTRYID_PAIR* pEntryID) {
  if (pEntryID == nullptr) return FALSE;
  // A pair without an ID counts as ours here, while IsQVPersonID and IsQVGroupID answer 0 for it.
  if (pEntryID->lpEntryID == nullptr) return TRUE;
  return OwnEntryID(pEntryID) != nullptr;
}

DWORD WINAPI IsQVPersonID(const tagENTRYID_PAIR* pEntryID) {
  const tagADDR_ENTRYID* id = OwnEntryID(pEntryID);
  // The answer is the bit itself, 1 here and 2 in IsQVGroupID, so compare it with zero and not
  // with TRUE.
  return id ? (id->EntryType & 1u) : 0;
}

DWORD WINAPI IsQVGroupID(const tagENTRYID_PAIR* pEntryID) {
  const tagADDR_ENTRYID* id = OwnEntryID(pEntryID);
  return id ? (id->EntryType & 2u) : 0;
}

LONG WINAPI GetQVPersonID(const tagADDR_RECORD* pRecord) {
  if (pRecord == nullptr) return -1;
  if (pRecord->lpEntryID == nullptr) return pRecord->PERSON_ID;
  tagENTRYID_PAIR pair{pRecord->ulEntryIDSize, pRecord->lpEntryID};
  if (IsQVPersonID(&pair)) return OwnEntryID(&pair)->RecordID;
  // An entry ID that is present but names no person gives -1 without a look at PERSON_ID;
  // GetQVGroupID falls back to GROUP_ID instead.
  return -1;
}

LONG WINAPI GetQVGroupID(const tagGROUP_RECORD* pRecord) {
  if (pRecord == nullptr) return -1;
  tagENTRYID_PAIR pair{pRecord->ulEntryIDSize, pRecord->lpEntryID};
  if (pRecord->lpEntryID != nullptr && IsQVGroupID(&pair)) return OwnEntryID(&pair)->RecordID;
  return pRecord->GROUP_ID;
}

BOOL FillRecordFromMAPI(IAddrBook*, tagADDR_RECORD*) { return FALSE; }

// Zero means success and 1 failure, the reverse of a BOOL; a block obtained here is released with
// FreeGlobal.
DWORD AllocGlobalZeroed(SIZE_T cbSize, LPVOID* ppBlock) {
  if (ppBlock == nullptr) return 1;
  HGLOBAL block = GlobalAlloc(GPTR, cbSize);
  *ppBlock = block ? GlobalLock(block) : nullptr;
  return *ppBlock ? 0 : 1;
}

DWORD FreeGlobal(LPVOID pBlock) {
  if (pBlock != nullptr) {
    if (HGLOBAL block = GlobalHandle(pBlock)) GlobalFree(block);
  }
  return 0;
}

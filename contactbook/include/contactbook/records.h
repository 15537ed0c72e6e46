// The byte-packed records that cross the address book library's boundary, its entry IDs and the
// constants that go with them. Pointer members are pointer-sized, so the records are larger on
// 64-bit by four bytes per pointer.
#pragma once

#include <cstddef>

#include "kernel/types.h"

// Number type codes (NUM_TYPE1..NUM_TYPE8, DEF_TYPE) and their capability digits (NT_STRn).
#define NUMBER_TYPE_VOICE 0      // "0"
#define NUMBER_TYPE_FAX 1        // "1"
#define NUMBER_TYPE_VOICEFAX 2   // "01"
#define NUMBER_TYPE_PAGER 3      // "3"
#define NUMBER_TYPE_DATA 4       // "2"
#define NUMBER_TYPE_ALL 5        // "012"
#define NUMBER_TYPE_OTHER 6      // "4"

// DEF_NUM: 0..7 are phone slots 1..8, 8..12 e-mail addresses 1..5.
#define PHONE_SLOT_COUNT 8
#define EMAIL_SLOT_COUNT 5
#define DEF_NUM_FIRST_EMAIL 8

// Capability masks of the query builders.
#define CAPABILITY_VOICE 0x01
#define CAPABILITY_DATA 0x02
#define CAPABILITY_FAX 0x04
#define CAPABILITY_EMAIL 0x08
#define CAPABILITY_PAGER 0x10

// Entry types of an own entry ID. Bit 1 marks a person ID, bit 2 a group ID.
#define ENTRY_TYPE_PERSON 1
#define ENTRY_TYPE_GROUP 2
#define ENTRY_TYPE_COMPANY 3
#define ENTRY_TYPE_ROOT 4

// Flags of the global blocks handed to the host (notes, chained records): movable,
// zero-initialised, shareable.
#define ADDR_GLOBAL_FLAGS 0x2042u

#pragma pack(push, 1)

typedef struct tagEMAIL_ADDRESS {
  char EMAIL_ADR[129];
  char EMAIL_DES[129];
  BYTE Reserved[21];  // never read or written by the library; zero after InitAddressRecord
} EMAIL_ADDRESS, *LPEMAIL_ADDRESS;

typedef struct tagPHONE_CONNECTION {
  char NUM_CTRY[6];
  char NUM_AREA[7];
  char NUM[22];
  char NUM_DES[65];
  DWORD NUM_TYPE;
} PHONE_CONNECTION, *LPPHONE_CONNECTION;

typedef struct tagDEFAULT_CONNECTION {
  BOOL bEMail;
  BYTE DEF_NUM;
  LPVOID lpConnection;  // into the same record; NULL when DEF_NUM names no slot
} DEFAULT_CONNECTION, *LPDEFAULT_CONNECTION;

typedef struct tagADDR_RECORD {
  LONG PERSON_ID;  // -1: empty record
  ULONG ulEntryIDSize;
  LPBYTE lpEntryID;
  char ADDR1[65];
  char ADDR2[65];
  char CITY[65];
  char COMPANY[129];
  char FIRST_NAME[65];
  char LAST_NAME[65];
  char COUNTRY[65];
  char STATE[65];
  char ZIP[17];
  LONG DONOT_RING;
  char DIFF_GREET[255];
  LONG USE_DIFFG;
  char OTHER_RING[255];
  LONG USE_OTHER;
  LONG DONOT_ANSR;
  LONG ANS_HANGUP;
  char DATA_DESCR[255];
  BYTE TERM_EMUL;
  BYTE TRAN_PROTO;
  BYTE BAUD_RATE;
  BYTE PARITY;
  BYTE FLOW_CTRL;
  LONG SEVEN_DATB;
  LONG ONE_STOPB;
  LONG SPEED_DIAL;
  tagEMAIL_ADDRESS EMail[EMAIL_SLOT_COUNT];
  tagPHONE_CONNECTION Number[PHONE_SLOT_COUNT];
  tagDEFAULT_CONNECTION Default;
  LPSTR lpszNotes;             // locked global block (ADDR_GLOBAL_FLAGS), owned by the holder
  tagADDR_RECORD* lpNext;      // next record of a result chain, a locked global block
  char TITLE[65];
  char SORT[65];
} ADDR_RECORD, *LPADDR_RECORD;

typedef struct tagGROUP_RECORD {
  char GROUP_NAME[36];
  ULONG ulEntryIDSize;
  LPBYTE lpEntryID;
  LONG GROUP_ID;  // -1: empty record
} GROUP_RECORD, *LPGROUP_RECORD;

// The entry ID of an own entry.
typedef struct tagADDR_ENTRYID {
  BYTE ProviderUID[16];
  DWORD EntryType;
  LONG RecordID;  // PERSON_ID, GROUP_ID, or -1 for a company node and the root
} ADDR_ENTRYID, *LPADDR_ENTRYID;

// A size and a pointer to entry-ID bytes, as they stand in both records and in every entry.
typedef struct tagENTRYID_PAIR {
  ULONG ulEntryIDSize;
  LPBYTE lpEntryID;
} ENTRYID_PAIR, *LPENTRYID_PAIR;

#pragma pack(pop)

static_assert(sizeof(tagEMAIL_ADDRESS) == 279);
static_assert(sizeof(tagPHONE_CONNECTION) == 104);
static_assert(sizeof(tagADDR_ENTRYID) == 24);
static_assert(sizeof(tagDEFAULT_CONNECTION) == (sizeof(void*) == 4 ? 9 : 13));
static_assert(sizeof(tagADDR_RECORD) == (sizeof(void*) == 4 ? 3789 : 3805));
static_assert(sizeof(tagGROUP_RECORD) == (sizeof(void*) == 4 ? 48 : 52));
static_assert(offsetof(tagADDR_RECORD, ZIP) == (sizeof(void*) == 4 ? 596 : 600));
static_assert(offsetof(tagADDR_RECORD, EMail) == (sizeof(void*) == 4 ? 1415 : 1419));
static_assert(offsetof(tagADDR_RECORD, TITLE) == (sizeof(void*) == 4 ? 3659 : 3675));

// The address book's provider UID {80EAA2C0-F296-11CE-BB4B-00C0F0090163} in its 16-byte form.
inline constexpr BYTE kAddressBookProviderUID[16] = {0xC0, 0xA2, 0xEA, 0x80, 0x96, 0xF2, 0xCE, 0x11,
                                                     0xBB, 0x4B, 0x00, 0xC0, 0xF0, 0x09, 0x01, 0x63};

class ADDRESS;
class GROUPINF;
struct IAddrBook;

void InitAddressRecord(tagADDR_RECORD* pRecord);
void InitGroupRecord(tagGROUP_RECORD* pRecord);
// Copies the current row. Frees an earlier notes block only when it is a global block.
void CopyToAddressRecord(tagADDR_RECORD* pRecord, ADDRESS& table);
void CopyToGroupRecord(tagGROUP_RECORD* pRecord, GROUPINF& table);
// Re-points Default.lpConnection into the record by its DEF_NUM (NULL for a DEF_NUM above 12).
void PointDefaultConnection(tagADDR_RECORD* pRecord);

extern "C" {
BOOL WINAPI IsQVEntry(const tagENTRYID_PAIR* pEntryID);
DWORD WINAPI IsQVPersonID(const tagENTRYID_PAIR* pEntryID);
DWORD WINAPI IsQVGroupID(const tagENTRYID_PAIR* pEntryID);
LONG WINAPI GetQVPersonID(const tagADDR_RECORD* pRecord);
LONG WINAPI GetQVGroupID(const tagGROUP_RECORD* pRecord);
}

BOOL FillRecordFromMAPI(IAddrBook* pAddrBook, tagADDR_RECORD* pRecord);
DWORD AllocGlobalZeroed(SIZE_T cbSize, LPVOID* ppBlock);
DWORD FreeGlobal(LPVOID pBlock);

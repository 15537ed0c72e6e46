// MAPI's data: property tags and values, entry identifiers, rows and row sets, address and entry
// lists, restrictions, table notifications, and the object, display and flag constants.
//
// Layouts are MAPI's (natural alignment, pointer-sized pointers), so a structure with pointers is
// larger at 64 bits; each size is asserted for both widths.
#pragma once

#include "mapi/codes.h"

// Lays out the structures and numbers that callers and the provider exchange. A property value
// pairs a 32-bit tag with a union, and the tag's type half tells which union member counts. Rows
// and address entries point to arrays of such values, and restrictions and table notifications
// build on them in turn. Several variable-length structures end in an array declared with MAPI_DIM
// elements, and the Cb macros give the byte count for the real length. Static asserts stop the
// build when a field or base type changes a checked size.
#define MAPI_DIM 1

// ---- Property tags ----

#define PT_UNSPECIFIED ((ULONG)0x0000)
#define PT_NULL ((ULONG)0x0001)
#define PT_I2 ((ULONG)0x0002)
// Aliases have the same number as the type they name, so a switch cannot have a case for both.
#define PT_SHORT PT_I2
#define PT_LONG ((ULONG)0x0003)
#define PT_I4 PT_LONG
#define PT_R4 ((ULONG)0x0004)
#define PT_FLOAT PT_R4
#define PT_DOUBLE ((ULONG)0x0005)
#define PT_R8 PT_DOUBLE
#define PT_APPTIME ((ULONG)0x0007)
#define PT_ERROR ((ULONG)0x000A)
#define PT_BOOLEAN ((ULONG)0x000B)
#define PT_OBJECT ((ULONG)0x000D)
#define PT_I8 ((ULONG)0x0014)
#define PT_LONGLONG PT_I8
#define PT_STRING8 ((ULONG)0x001E)
#define PT_UNICODE ((ULONG)0x001F)
// Fixed to the 8-bit string type; no build setting turns it into PT_UNICODE.
#define PT_TSTRING PT_STRING8
#define PT_SYSTIME ((ULONG)0x0040)
#define PT_CLSID ((ULONG)0x0048)
#define PT_BINARY ((ULONG)0x0102)
// Combined with a base type to mean an array of it: PT_LONG with the flag is 0x1003. A comparison
// with the plain type then fails.
#define MV_FLAG ((ULONG)0x1000)

#define PROP_TYPE_MASK ((ULONG)0x0000FFFF)
// The type is the low 16 bits and the id the high 16: 0x3001001E splits into type 0x001E and id
// 0x3001.
#define PROP_TYPE(ulPropTag) (((ULONG)(ulPropTag)) & PROP_TYPE_MASK)
#define PROP_ID(ulPropTag) (((ULONG)(ulPropTag)) >> 16)
// The type comes first and the id second, the reverse of their places in the number.
// PROP_TAG(PT_STRING8, 0x3001) gives 0x3001001E.
#define PROP_TAG(ulPropType, ulPropID) ((((ULONG)(ulPropID)) << 16) | ((ULONG)(ulPropType)))
// Keeps the id and swaps the type. PR_DISPLAY_NAME changed to PT_ERROR becomes 0x3001000A, the
// form in which GetProps reports a property it could not return.
#define CHANGE_PROP_TYPE(ulPropTag, ulPropType) \
  (((ULONG)0xFFFF0000 & (ULONG)(ulPropTag)) | (ULONG)(ulPropType))
#define PROP_ID_NULL 0

// Id 0 with type PT_NULL, so the tag is 1 and not 0.
#define PR_NULL PROP_TAG(PT_NULL, PROP_ID_NULL)

// Identity and table columns.
#define PR_ENTRYID PROP_TAG(PT_BINARY, 0x0FFF)
#define PR_OBJECT_TYPE PROP_TAG(PT_LONG, 0x0FFE)
#define PR_INSTANCE_KEY PROP_TAG(PT_BINARY, 0x0FF6)
#define PR_RECORD_KEY PROP_TAG(PT_BINARY, 0x0FF9)
#define PR_DISPLAY_TYPE PROP_TAG(PT_LONG, 0x3900)
#define PR_DEPTH PROP_TAG(PT_LONG, 0x3005)
#define PR_CONTAINER_FLAGS PROP_TAG(PT_LONG, 0x3600)

// Names and addresses.
#define PR_DISPLAY_NAME PROP_TAG(PT_STRING8, 0x3001)
#define PR_ADDRTYPE PROP_TAG(PT_STRING8, 0x3002)
#define PR_EMAIL_ADDRESS PROP_TAG(PT_STRING8, 0x3003)
#define PR_COMMENT PROP_TAG(PT_STRING8, 0x3004)
#define PR_CALLBACK_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A02)
#define PR_GIVEN_NAME PROP_TAG(PT_STRING8, 0x3A06)
#define PR_GOVERNMENT_ID_NUMBER PROP_TAG(PT_STRING8, 0x3A07)
#define PR_BUSINESS_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A08)
// The same tag as the business number, so writing one overwrites the other.
#define PR_OFFICE_TELEPHONE_NUMBER PR_BUSINESS_TELEPHONE_NUMBER
#define PR_HOME_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A09)
#define PR_INITIALS PROP_TAG(PT_STRING8, 0x3A0A)
#define PR_ORGANIZATIONAL_ID_NUMBER PROP_TAG(PT_STRING8, 0x3A10)
#define PR_SURNAME PROP_TAG(PT_STRING8, 0x3A11)
#define PR_POSTAL_ADDRESS PROP_TAG(PT_STRING8, 0x3A15)
#define PR_COMPANY_NAME PROP_TAG(PT_STRING8, 0x3A16)
#define PR_DEPARTMENT_NAME PROP_TAG(PT_STRING8, 0x3A18)
#define PR_OFFICE_LOCATION PROP_TAG(PT_STRING8, 0x3A19)
#define PR_PRIMARY_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1A)
#define PR_BUSINESS2_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1B)
#define PR_OFFICE2_TELEPHONE_NUMBER PR_BUSINESS2_TELEPHONE_NUMBER
#define PR_MOBILE_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1C)
#define PR_CELLULAR_TELEPHONE_NUMBER PR_MOBILE_TELEPHONE_NUMBER
#define PR_RADIO_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1D)
#define PR_CAR_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1E)
#define PR_OTHER_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A1F)
#define PR_PAGER_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A21)
#define PR_BEEPER_TELEPHONE_NUMBER PR_PAGER_TELEPHONE_NUMBER
#define PR_PRIMARY_FAX_NUMBER PROP_TAG(PT_STRING8, 0x3A23)
#define PR_BUSINESS_FAX_NUMBER PROP_TAG(PT_STRING8, 0x3A24)
#define PR_HOME_FAX_NUMBER PROP_TAG(PT_STRING8, 0x3A25)
#define PR_COUNTRY PROP_TAG(PT_STRING8, 0x3A26)
#define PR_STREET_ADDRESS PROP_TAG(PT_STRING8, 0x3A29)
#define PR_POSTAL_CODE PROP_TAG(PT_STRING8, 0x3A2A)
#define PR_POST_OFFICE_BOX PROP_TAG(PT_STRING8, 0x3A2B)
#define PR_TELEX_NUMBER PROP_TAG(PT_STRING8, 0x3A2C)
#define PR_ISDN_NUMBER PROP_TAG(PT_STRING8, 0x3A2D)
#define PR_ASSISTANT_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A2E)
#define PR_HOME2_TELEPHONE_NUMBER PROP_TAG(PT_STRING8, 0x3A2F)
#define PR_ASSISTANT PROP_TAG(PT_STRING8, 0x3A30)

// ---- Property values ----

typedef struct _SBinary {
  ULONG cb;
  LPBYTE lpb;
} SBinary, *LPSBinary;
// At 64 bits, 4 bytes of count, 4 of padding and an 8-byte pointer make 16; at 32 bits it is 4 +
// 4.
static_assert(sizeof(SBinary) == (sizeof(void*) == 8 ? 16 : 8));

typedef struct _SBinaryArray {
  ULONG cValues;
  SBinary* lpbin;
} SBinaryArray;
// An entry list is the plain binary array under another name, one entry identifier per element.
typedef SBinaryArray ENTRYLIST, *LPENTRYLIST;
static_assert(sizeof(ENTRYLIST) == (sizeof(void*) == 8 ? 16 : 8));

// Nothing in the union records which member was written. Read only the one that fits the type in
// the tag, or a number may be taken for a pointer.
union _PV {
  short int i;
  LONG l;
  ULONG ul;
  float flt;
  double dbl;
  unsigned short int b;
  double at;
  FILETIME ft;
  LPSTR lpszA;
  SBinary bin;
  LPWSTR lpszW;
  LPGUID lpguid;
  LARGE_INTEGER li;
  SCODE err;
  LONG x;
};

typedef struct _SPropValue {
  ULONG ulPropTag;
  // Puts Value at offset 8 at both widths, where its 8-byte members are aligned.
  ULONG dwAlignPad;
  union _PV Value;
} SPropValue, *LPSPropValue;
// An 8-byte head plus the largest union member, which is 16 bytes at 64 bits and 8 at 32 bits.
static_assert(sizeof(SPropValue) == (sizeof(void*) == 8 ? 24 : 16));

typedef struct _SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[MAPI_DIM];
} SPropTagArray, *LPSPropTagArray;
// The same at both widths, which also proves that ULONG is 4 bytes at 64 bits.
static_assert(sizeof(SPropTagArray) == 8);

// Counts from the array's offset, because sizeof already includes one element. Three tags need 4 +
// 3 * 4 = 16 bytes, and none need 4.
#define CbNewSPropTagArray(_ctag) \
  (offsetof(SPropTagArray, aulPropTag) + (_ctag) * sizeof(ULONG))
#define CbSPropTagArray(_lparray) CbNewSPropTagArray((_lparray)->cValues)
// Declares a variable with room for a fixed number of tags, laid out like SPropTagArray but of a
// type of its own, so it is cast to LPSPropTagArray when passed. cValues must still be filled in.
#define SizedSPropTagArray(_ctag, _name) \
  struct _SPropTagArray_##_name {        \
    ULONG cValues;                       \
    ULONG aulPropTag[_ctag];             \
  } _name

typedef struct _SPropProblem {
  // Zero-based position in the array of values that the caller passed.
  ULONG ulIndex;
  ULONG ulPropTag;
  SCODE scode;
} SPropProblem;

typedef struct _SPropProblemArray {
  ULONG cProblem;
  SPropProblem aProblem[MAPI_DIM];
} SPropProblemArray, *LPSPropProblemArray;
static_assert(sizeof(SPropProblemArray) == 16);

// Two problems need 4 + 2 * 12 = 28 bytes.
#define CbNewSPropProblemArray(_cprob) \
  (offsetof(SPropProblemArray, aProblem) + (_cprob) * sizeof(SPropProblem))

// ---- Entry identifiers ----

typedef struct _MAPIUID {
  BYTE ab[16];
} MAPIUID;

// Only a header: the identifier goes on past the one declared byte, and its length travels
// separately as cbEntryID. sizeof(ENTRYID) therefore says nothing about a real one.
typedef struct _ENTRYID {
  BYTE abFlags[4];
  BYTE ab[MAPI_DIM];
} ENTRYID, *LPENTRYID;

// ---- Rows and address lists ----

typedef struct _SRow {
  // Keeps the row in step with ADRENTRY, which has a reserved field in the same place.
  ULONG ulAdrEntryPad;
  ULONG cValues;
  LPSPropValue lpProps;
} SRow, *LPSRow;
static_assert(sizeof(SRow) == (sizeof(void*) == 8 ? 16 : 12));

typedef struct _SRowSet {
  ULONG cRows;
  SRow aRow[MAPI_DIM];
} SRowSet, *LPSRowSet;
static_assert(sizeof(SRowSet) == (sizeof(void*) == 8 ? 24 : 16));

// Three rows need 8 + 3 * 16 = 56 bytes at 64 bits and 4 + 3 * 12 = 40 at 32 bits. The property
// arrays the rows point to are not included.
#define CbNewSRowSet(_crow) (offsetof(SRowSet, aRow) + (_crow) * sizeof(SRow))
// Reads cRows through the pointer, so the row set must exist and its count must be set.
#define CbSRowSet(_lprowset) CbNewSRowSet((_lprowset)->cRows)

// Field for field the layout of SRow, so a row set and an address list have the same shape in
// memory.
typedef struct _ADRENTRY {
  ULONG ulReserved1;
  ULONG cValues;
  LPSPropValue rgPropVals;
} ADRENTRY, *LPADRENTRY;
static_assert(sizeof(ADRENTRY) == (sizeof(void*) == 8 ? 16 : 12));

typedef struct _ADRLIST {
  ULONG cEntries;
  ADRENTRY aEntries[MAPI_DIM];
} ADRLIST, *LPADRLIST;
static_assert(sizeof(ADRLIST) == (sizeof(void*) == 8 ? 24 : 16));

#define CbNewADRLIST(_centries) (offsetof(ADRLIST, aEntries) + (_centries) * sizeof(ADRENTRY))
#define CbADRLIST(_lpadrlist) CbNewADRLIST((_lpadrlist)->cEntries)

// ---- Restrictions ----

#define RES_AND ((ULONG)0x00000000)
#define RES_OR ((ULONG)0x00000001)
#define RES_NOT ((ULONG)0x00000002)
#define RES_CONTENT ((ULONG)0x00000003)
#define RES_PROPERTY ((ULONG)0x00000004)
#define RES_COMPAREPROPS ((ULONG)0x00000005)
#define RES_BITMASK ((ULONG)0x00000006)
// The union in SRestriction has no member for this kind, nor for RES_COMPAREPROPS,
// RES_SUBRESTRICTION and RES_COMMENT.
#define RES_SIZE ((ULONG)0x00000007)
#define RES_EXIST ((ULONG)0x00000008)
#define RES_SUBRESTRICTION ((ULONG)0x00000009)
#define RES_COMMENT ((ULONG)0x0000000A)

#define RELOP_LT ((ULONG)0)
#define RELOP_LE ((ULONG)1)
#define RELOP_GT ((ULONG)2)
#define RELOP_GE ((ULONG)3)
#define RELOP_EQ ((ULONG)4)
#define RELOP_NE ((ULONG)5)
#define RELOP_RE ((ULONG)6)

#define FL_FULLSTRING ((ULONG)0x00000000)
// The low half holds one match mode and the high half holds flags that may be added: a prefix
// match that ignores case is 0x00010002. FL_FULLSTRING is 0, so it is found by comparing the low
// half and not by testing a bit.
#define FL_SUBSTRING ((ULONG)0x00000001)
#define FL_PREFIX ((ULONG)0x00000002)
#define FL_IGNORECASE ((ULONG)0x00010000)
#define FL_IGNORENONSPACE ((ULONG)0x00020000)
#define FL_LOOSE ((ULONG)0x00040000)

#define BMR_EQZ ((ULONG)0)
#define BMR_NEZ ((ULONG)1)

// Declared ahead of the structure because the and, or and not forms point back to restrictions,
// which makes a restriction a tree.
typedef struct _SRestriction* LPSRestriction;

// lpRes points to cRes restrictions in a row, and all of them must hold.
typedef struct _SAndRestriction {
  ULONG cRes;
  LPSRestriction lpRes;
} SAndRestriction;

typedef struct _SOrRestriction {
  ULONG cRes;
  LPSRestriction lpRes;
} SOrRestriction;

// Has no count: lpRes points to exactly one restriction.
typedef struct _SNotRestriction {
  ULONG ulReserved;
  LPSRestriction lpRes;
} SNotRestriction;

// ulPropTag names the property to search, while lpProp carries the text to look for.
typedef struct _SContentRestriction {
  ULONG ulFuzzyLevel;
  ULONG ulPropTag;
  LPSPropValue lpProp;
} SContentRestriction;

// The object's property stands on the left and lpProp on the right: RELOP_GE with a value of 3 in
// lpProp accepts a property of 5.
typedef struct _SPropertyRestriction {
  ULONG relop;
  ULONG ulPropTag;
  LPSPropValue lpProp;
} SPropertyRestriction;

// The property is ANDed with ulMask and the result compared with zero. For a property of 5 and a
// mask of 4 the result is 4, so BMR_NEZ holds and BMR_EQZ does not.
typedef struct _SBitMaskRestriction {
  ULONG relBMR;
  ULONG ulPropTag;
  ULONG ulMask;
} SBitMaskRestriction;

typedef struct _SExistRestriction {
  ULONG ulReserved1;
  ULONG ulPropTag;
  ULONG ulReserved2;
} SExistRestriction;

typedef struct _SRestriction {
  ULONG rt;
  union {
    SAndRestriction resAnd;
    SOrRestriction resOr;
    SNotRestriction resNot;
    SContentRestriction resContent;
    SPropertyRestriction resProperty;
    SBitMaskRestriction resBitMask;
    SExistRestriction resExist;
  } res;
} SRestriction;
// At 64 bits, 4 bytes, 4 of padding and a 16-byte union; at 32 bits, 4 + 12.
static_assert(sizeof(SRestriction) == (sizeof(void*) == 8 ? 24 : 16));

// ---- Notifications ----

#define fnevCriticalError ((ULONG)0x00000001)
// The event types are single bits, so a mask for Advise can combine several.
#define fnevNewMail ((ULONG)0x00000002)
#define fnevObjectCreated ((ULONG)0x00000004)
#define fnevObjectDeleted ((ULONG)0x00000008)
#define fnevObjectModified ((ULONG)0x00000010)
#define fnevObjectMoved ((ULONG)0x00000020)
#define fnevObjectCopied ((ULONG)0x00000040)
#define fnevSearchComplete ((ULONG)0x00000080)
#define fnevTableModified ((ULONG)0x00000100)
#define fnevStatusObjectModified ((ULONG)0x00000200)
#define fnevExtended ((ULONG)0x80000000)

// These are consecutive numbers and not bits: compare ulTableEvent for equality.
#define TABLE_CHANGED 1
#define TABLE_ERROR 2
#define TABLE_ROW_ADDED 3
#define TABLE_ROW_DELETED 4
#define TABLE_ROW_MODIFIED 5
#define TABLE_SORT_DONE 6
#define TABLE_RESTRICT_DONE 7
#define TABLE_SETCOL_DONE 8
#define TABLE_RELOAD 9

// propIndex is the row's PR_INSTANCE_KEY; propPrior the instance key of the row before it
// (PR_NULL when it is the first); row holds the row's columns for added and modified rows.
typedef struct _TABLE_NOTIFICATION {
  ULONG ulTableEvent;
  HRESULT hResult;
  SPropValue propIndex;
  SPropValue propPrior;
  SRow row;
  ULONG ulPad;
} TABLE_NOTIFICATION;
// At 64 bits, 8 + 24 + 24 + 16 + 4 and 4 bytes of tail padding make 80; at 32 bits, 8 + 16 + 16 +
// 12 + 4 make 56.
static_assert(sizeof(TABLE_NOTIFICATION) == (sizeof(void*) == 8 ? 80 : 56));

typedef struct _NOTIFICATION {
  ULONG ulEventType;
  // Puts the union at offset 8 at both widths, so the sizes below are 8 + 80 and 8 + 56.
  ULONG ulAlignPad;
  union {
    TABLE_NOTIFICATION tab;
  } info;
} NOTIFICATION, *LPNOTIFICATION;
static_assert(sizeof(NOTIFICATION) == (sizeof(void*) == 8 ? 88 : 64));

// ---- Objects ----

#define MAPI_STORE ((ULONG)0x00000001)
#define MAPI_ADDRBOOK ((ULONG)0x00000002)
#define MAPI_FOLDER ((ULONG)0x00000003)
#define MAPI_ABCONT ((ULONG)0x00000004)
#define MAPI_MESSAGE ((ULONG)0x00000005)
#define MAPI_MAILUSER ((ULONG)0x00000006)
#define MAPI_ATTACH ((ULONG)0x00000007)
#define MAPI_DISTLIST ((ULONG)0x00000008)
#define MAPI_PROFSECT ((ULONG)0x00000009)
#define MAPI_STATUS ((ULONG)0x0000000A)
#define MAPI_SESSION ((ULONG)0x0000000B)

#define DT_MAILUSER ((ULONG)0x00000000)
#define DT_DISTLIST ((ULONG)0x00000001)
#define DT_FORUM ((ULONG)0x00000002)
#define DT_AGENT ((ULONG)0x00000003)
#define DT_ORGANIZATION ((ULONG)0x00000004)
#define DT_PRIVATE_DISTLIST ((ULONG)0x00000005)
#define DT_REMOTE_MAILUSER ((ULONG)0x00000006)
// From here the values count up in the high half and are not separate bits: DT_MODIFIABLE and
// DT_GLOBAL ORed together would equal DT_LOCAL.
#define DT_MODIFIABLE ((ULONG)0x00010000)
#define DT_GLOBAL ((ULONG)0x00020000)
#define DT_LOCAL ((ULONG)0x00030000)
#define DT_WAN ((ULONG)0x00040000)
#define DT_NOT_SPECIFIC ((ULONG)0x00050000)

// Single bits, so a container that holds recipients and can be changed has 0x00000005.
#define AB_RECIPIENTS ((ULONG)0x00000001)
#define AB_SUBCONTAINERS ((ULONG)0x00000002)
#define AB_MODIFIABLE ((ULONG)0x00000004)
#define AB_UNMODIFIABLE ((ULONG)0x00000008)

// ---- Flags ----

#define MAPI_MODIFY ((ULONG)0x00000001)
#define MAPI_DEFERRED_ERRORS ((ULONG)0x00000008)
#define MAPI_BEST_ACCESS ((ULONG)0x00000010)
#define MAPI_UNICODE ((ULONG)0x80000000)

// Flag values repeat between groups and mean something only for the call they are passed to: 1 is
// also MAPI_MODIFY, DIALOG_MODAL and TBL_ASYNC.
#define MAPI_LOGON_UI ((ULONG)0x00000001)
#define MAPI_NEW_SESSION ((ULONG)0x00000002)
#define MAPI_EXPLICIT_PROFILE ((ULONG)0x00000010)
#define MAPI_EXTENDED ((ULONG)0x00000020)
#define MAPI_NO_MAIL ((ULONG)0x00008000)

#define MAPI_DIALOG ((ULONG)0x00000008)
#define DIALOG_MODAL ((ULONG)0x00000001)
#define DIALOG_SDI ((ULONG)0x00000002)

#define CREATE_CHECK_DUP_STRICT ((ULONG)0x00000001)
#define CREATE_CHECK_DUP_LOOSE ((ULONG)0x00000002)
#define CREATE_REPLACE ((ULONG)0x00000004)
#define CREATE_MERGE ((ULONG)0x00000008)

#define KEEP_OPEN_READONLY ((ULONG)0x00000001)
#define KEEP_OPEN_READWRITE ((ULONG)0x00000002)
#define FORCE_SAVE ((ULONG)0x00000004)

#define TBL_ASYNC ((ULONG)0x00000001)
#define TBL_BATCH ((ULONG)0x00000002)
#define TBL_NOADVANCE ((ULONG)0x00000001)
#define DIR_BACKWARD ((ULONG)0x00000001)

// Pointer-sized, with 0 to 2 taken by the predefined positions below.
typedef ULONG_PTR BOOKMARK;
#define BOOKMARK_BEGINNING ((BOOKMARK)0)
#define BOOKMARK_CURRENT ((BOOKMARK)1)
#define BOOKMARK_END ((BOOKMARK)2)

// The MAPI interfaces the address book uses: advise sinks, property objects, containers, mail
// users, distribution lists, tables, the address book and the session.
//
// Ownership follows MAPI: every object is reference counted (Release frees it); what a method
// hands out through an out pointer (property arrays, row sets, problem arrays) was allocated with
// MAPIAllocateBuffer and is freed by the caller with MAPIFreeBuffer (row sets with FreeProws);
// what a caller passes in stays the caller's. The data a sink receives in OnNotify is valid only
// during the call.
#pragma once

#include "mapi/props.h"

DEFINE_OLEGUID(IID_IMAPISession, 0x00020300L, 0, 0);
DEFINE_OLEGUID(IID_IMAPITable, 0x00020301L, 0, 0);
DEFINE_OLEGUID(IID_IMAPIAdviseSink, 0x00020302L, 0, 0);
DEFINE_OLEGUID(IID_IMAPIProp, 0x00020303L, 0, 0);
DEFINE_OLEGUID(IID_IAddrBook, 0x00020309L, 0, 0);
DEFINE_OLEGUID(IID_IMailUser, 0x0002030AL, 0, 0);
DEFINE_OLEGUID(IID_IMAPIContainer, 0x0002030BL, 0, 0);
DEFINE_OLEGUID(IID_IABContainer, 0x0002030DL, 0, 0);
DEFINE_OLEGUID(IID_IDistList, 0x0002030EL, 0, 0);

// Progress reporting of long operations; the provider accepts none and reports no progress.
class IMAPIProgress;
typedef IMAPIProgress* LPMAPIPROGRESS;

typedef void(STDMETHODCALLTYPE DISMISSMODELESS)(ULONG_PTR ulUIParam, LPVOID lpvContext);
typedef DISMISSMODELESS* LPFNDISMISS;
typedef SCODE(STDMETHODCALLTYPE* LPFNBUTTON)(ULONG_PTR ulUIParam, LPVOID lpvContext,
                                             ULONG cbEntryID, LPENTRYID lpSelection, ULONG ulFlags);

class IMAPIAdviseSink : public IUnknown {
 public:
  STDMETHOD_(ULONG, OnNotify)(ULONG cNotif, LPNOTIFICATION lpNotifications) PURE;
};
typedef IMAPIAdviseSink* LPMAPIADVISESINK;

class IMAPIProp : public IUnknown {
 public:
  STDMETHOD(SaveChanges)(ULONG ulFlags) PURE;
  // lpPropTagArray NULL reads every property. A property the object lacks comes back as
  // PT_ERROR with MAPI_E_NOT_FOUND, and the result is MAPI_W_ERRORS_RETURNED.
  STDMETHOD(GetProps)(LPSPropTagArray lpPropTagArray, ULONG ulFlags, ULONG* lpcValues,
                      LPSPropValue* lppPropArray) PURE;
  STDMETHOD(SetProps)(ULONG cValues, LPSPropValue lpPropArray,
                      LPSPropProblemArray* lppProblems) PURE;
};
typedef IMAPIProp* LPMAPIPROP;

class IMAPITable : public IUnknown {
 public:
  STDMETHOD(Advise)(ULONG ulEventMask, LPMAPIADVISESINK lpAdviseSink, ULONG_PTR* lpulConnection) PURE;
  STDMETHOD(Unadvise)(ULONG_PTR ulConnection) PURE;
  STDMETHOD(SetColumns)(LPSPropTagArray lpPropTagArray, ULONG ulFlags) PURE;
  STDMETHOD(QueryColumns)(ULONG ulFlags, LPSPropTagArray* lpPropTagArray) PURE;
  STDMETHOD(GetRowCount)(ULONG ulFlags, ULONG* lpulCount) PURE;
  STDMETHOD(SeekRow)(BOOKMARK bkOrigin, LONG lRowCount, LONG* lplRowsSought) PURE;
  STDMETHOD(FindRow)(LPSRestriction lpRestriction, BOOKMARK bkOrigin, ULONG ulFlags) PURE;
  STDMETHOD(Restrict)(LPSRestriction lpRestriction, ULONG ulFlags) PURE;
  STDMETHOD(QueryRows)(LONG lRowCount, ULONG ulFlags, LPSRowSet* lppRows) PURE;
};
typedef IMAPITable* LPMAPITABLE;

class IMAPIContainer : public IMAPIProp {
 public:
  STDMETHOD(GetContentsTable)(ULONG ulFlags, LPMAPITABLE* lppTable) PURE;
  STDMETHOD(GetHierarchyTable)(ULONG ulFlags, LPMAPITABLE* lppTable) PURE;
  STDMETHOD(OpenEntry)(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                       ULONG* lpulObjType, LPUNKNOWN* lppUnk) PURE;
};
typedef IMAPIContainer* LPMAPICONTAINER;

class IABContainer : public IMAPIContainer {
 public:
  STDMETHOD(CreateEntry)(ULONG cbEntryID, LPENTRYID lpEntryID, ULONG ulCreateFlags,
                         LPMAPIPROP* lppMAPIPropEntry) PURE;
  STDMETHOD(CopyEntries)(LPENTRYLIST lpEntries, ULONG_PTR ulUIParam, LPMAPIPROGRESS lpProgress,
                         ULONG ulFlags) PURE;
  STDMETHOD(DeleteEntries)(LPENTRYLIST lpEntries, ULONG ulFlags) PURE;
};
typedef IABContainer* LPABCONT;

class IMailUser : public IMAPIProp {};
typedef IMailUser* LPMAILUSER;

// A distribution list has the methods of an address book container (it is one in MAPI's C form,
// where both share one method table), so code that holds either as an address book container
// calls them safely.
class IDistList : public IABContainer {};
typedef IDistList* LPDISTLIST;

class IAddrBook : public IMAPIProp {
 public:
  STDMETHOD(OpenEntry)(ULONG cbEntryID, LPENTRYID lpEntryID, LPCIID lpInterface, ULONG ulFlags,
                       ULONG* lpulObjType, LPUNKNOWN* lppUnk) PURE;
  STDMETHOD(CompareEntryIDs)(ULONG cbEntryID1, LPENTRYID lpEntryID1, ULONG cbEntryID2,
                             LPENTRYID lpEntryID2, ULONG ulFlags, ULONG* lpulResult) PURE;
  // Resolves each entry of lpAdrList whose properties hold no PR_ENTRYID by its
  // PR_DISPLAY_NAME; a resolved entry's property array is freed with MAPIFreeBuffer and replaced
  // by one allocated with MAPIAllocateBuffer.
  STDMETHOD(ResolveName)(ULONG_PTR ulUIParam, ULONG ulFlags, LPSTR lpszNewEntryTitle,
                         LPADRLIST lpAdrList) PURE;
  STDMETHOD(Details)(ULONG_PTR* lpulUIParam, LPFNDISMISS lpfnDismiss, LPVOID lpvDismissContext,
                     ULONG cbEntryID, LPENTRYID lpEntryID, LPFNBUTTON lpfButtonCallback,
                     LPVOID lpvButtonContext, LPSTR lpszButtonText, ULONG ulFlags) PURE;
};
typedef IAddrBook* LPADRBOOK;

class IMAPISession : public IUnknown {
 public:
  STDMETHOD(OpenAddressBook)(ULONG_PTR ulUIParam, LPCIID lpInterface, ULONG ulFlags,
                             LPADRBOOK* lppAdrBook) PURE;
  STDMETHOD(Logoff)(ULONG_PTR ulUIParam, ULONG ulFlags, ULONG ulReserved) PURE;
};
typedef IMAPISession* LPMAPISESSION;

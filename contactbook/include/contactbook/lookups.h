// The plain exports for a host that wants persons without registering: a person by entry ID or
// key, a group's members, persons by e-mail address, speed-dial number, full name and display
// name, whether a record's default connection can be dialled, and the library's message
// pre-translation and idle processing. Several matches come as a chain: the first in the
// caller's record, each further one in a locked global block that the caller unlocks and frees,
// as it frees every notes block.
#pragma once

#include "contactbook/records.h"
#include "user/windows.h"

struct IAddrBook;

// The built-in display-name query, used when string 40092 is missing: one '%s' in its literal.
inline constexpr const char* kDisplayNameQuery = "(TRIM(LAST_NAME)+', '+TRIM(FIRST_NAME) = '%s')";

extern "C" {
BOOL WINAPI GetPerson(IAddrBook* pAddrBook, tagADDR_RECORD* pRecord);
// wFilter 0: every member; else the members whose default connection has one of the capability
// bits of wFilter (CAPABILITY_...).
BOOL WINAPI GetGroupMembers(WORD wFilter, tagGROUP_RECORD* pGroup, tagADDR_RECORD* pRecord);
BOOL WINAPI FindPersonByEMail(tagEMAIL_ADDRESS* pEMail, tagADDR_RECORD* pRecord);
BOOL WINAPI FindPersonBySpeedDialNumber(LONG lNumber, tagADDR_RECORD* pRecord);
BOOL WINAPI FindPeopleWithFullName(LPCSTR lpszName, tagADDR_RECORD* pRecord);
BOOL WINAPI FindPeopleWithDisplayName(LPCSTR lpszName, tagADDR_RECORD* pRecord);
BOOL WINAPI FilterDllMsg(MSG* pMsg);
void WINAPI ProcessDllIdle();
// Needs the host's telephony application object with its line side initialised.
BOOL WINAPI CanWeDialThisNumber(tagADDR_RECORD* pRecord);
}

// The expression builders of the address book's searches: name sorts, memberships, capability,
// phone, e-mail and full-name queries with their named calculations, and the dial-digit form.
// Every text from outside stands inside an apostrophe literal (QuoteLiteral), and every query a
// builder returns is in parentheses, so builders can be joined with .AND. and .OR.
#pragma once

#include "contactbook/records.h"
#include "mfc/collections.h"
#include "mfc/string.h"
#include "xbase/relation.h"
#include "xbase/table.h"

class ADDRESS;
class GROUPDAT;

// Query templates of the product resource library.
#define IDS_QUERY_PHONE_NUMBER 31008
#define IDS_QUERY_PHONE_COUNTRY 31010
#define IDS_QUERY_PHONE_AREA 31011
#define IDS_QUERY_PHONE_DESCRIPTION 31012
#define IDS_QUERY_EMAIL_ADDRESS 31013
#define IDS_QUERY_EMAIL_DESCRIPTION 31014
#define IDS_QUERY_GROUP_MEMBER 31015
#define IDS_QUERY_NUMBER_TYPE 31027
#define IDS_QUERY_NUMBER_TYPE_ALIAS 31028

// The literal 'text' of a text from outside: an apostrophe closes the literal, stands as "'" and
// reopens it, each joined with +.
CString QuoteLiteral(LPCSTR lpszText);
// The same without the outer apostrophes, for a template's '%s'.
CString EscapeLiteralText(LPCSTR lpszText);

BOOL SetNameSortOrder(qv::xbase::Relation& relation, int nOrder);
// The sort expression SetNameSortOrder sets for the order; NULL for an order it refuses.
LPCSTR NameSortExpression(int nOrder);
BOOL PersonInGroup(BOOL* pbMember, GROUPDAT& table, LONG lGroupID, LONG lPersonID);

// Calculations made here are appended to `calcs` (qv::xbase::Calculation*); the caller deletes
// them after its query with DeleteCalculations.
void BuildNumberTypeTerm(DWORD dwType, CString& strQuery, LPCSTR lpszAlias);
void ConcatNumberTypeQuery(DWORD dwType, CString& strQuery, qv::xbase::Table& table, CPtrList& calcs,
                           LPCSTR lpszAlias);
CString BuildDefaultCapabilityQuery(DWORD dwMask, LPCSTR lpszAlias);
CString BuildCapabilityQuery(DWORD dwMask, qv::xbase::Table& table, CPtrList& calcs, LPCSTR lpszAlias);

struct PhoneTemplates {
  CString strCountry, strArea, strNumber, strDescription;
};
// The templates for the parts of the connection that are not empty; the others stay empty.
PhoneTemplates LoadPhoneTemplates(const tagPHONE_CONNECTION& connection);
// The connection's four texts as a phone match compares them: the number in dial digits, the
// others as they stand (not yet escaped for a literal).
PhoneTemplates PhoneConnectionTexts(const tagPHONE_CONNECTION& connection);
// One slot's expression: the terms of the templates that are not empty, each filled with the slot
// number (1..8) and its text as given (`texts` holds one text per template), joined with .AND.
CString PhoneSlotExpression(const PhoneTemplates& templates, int nSlot, const PhoneTemplates& texts);
CString BuildPhoneQuery(const tagPHONE_CONNECTION* pConnection, ADDRESS& table, CPtrList& calcs);
CString BuildPhoneSlotCalc(const PhoneTemplates& templates, ADDRESS& table, int nSlot,
                           const tagPHONE_CONNECTION* pConnection, CPtrList& calcs);
CString BuildEMailQuery(const tagEMAIL_ADDRESS* pEMail);
CString BuildFullNameQuery(LPCSTR lpszName);
void DeleteCalculations(qv::xbase::Context& context, CPtrList& calcs);

// Digits only: letters A..Z become their keypad digits, everything else but digits is dropped.
CString MakeDialDigits(LPCSTR lpszText);
// Message-format inserts ("%1!d!", "%2").
void FormatMessageString(CString& strOut, LPCSTR lpszFormat, ...);

// The columns of the property list: each answers, for a row, its cell text, the editor's start
// value and limit, and stores an edited value. Person, MAPI and group rows have their own pair.
#pragma once

#include "kernel/types.h"
#include "mapi/props.h"
#include "mfc/object.h"
#include "mfc/string.h"

class ADDR_ENTRY;
class ADDRESS;
class CAddressBook;
class GROUPINF;
class GROUPDAT;
namespace qv::xbase {
class Field;
}

// Rows of a MAPI entry and the length of the person's phone-number display.
#define MAPI_PROPERTY_ROWS 35
#define PHONE_DISPLAY_LENGTH 43

// The person property a row shows: the sort row and the video-phone row count only when shown.
int PersonPropertyFromRow(int nRow);
// The tag (8-bit text) of the MAPI property a MAPI row shows; PR_NULL outside the rows.
ULONG MAPIPropertyTagOfRow(int nRow);

class CAddrColumn : public CObject {
  DECLARE_DYNAMIC(CAddrColumn)
 public:
  explicit CAddrColumn(LPCSTR lpszCaption);
  ~CAddrColumn() override;

  virtual BOOL SetString(int nRow, CString strValue);
  virtual CString GetString(int nRow) = 0;
  virtual LPCSTR GetText(int nRow) = 0;
  virtual BOOL IsNumberTypeField(int nRow);
  virtual int GetFieldLength(int nRow);
  virtual BOOL IsPhoneNumberField(int nRow);

  const CString& GetCaption() const { return m_strCaption; }

 protected:
  CString m_strCaption;
};

class CQVGroupColumn : public CAddrColumn {
  DECLARE_DYNAMIC(CQVGroupColumn)
 public:
  CQVGroupColumn(CAddressBook* pAddressBook, WORD wKey, LPCSTR lpszCaption, qv::xbase::Field* pField);
  BOOL SetString(int nRow, CString strValue) override;
  CString GetString(int nRow) override;
  LPCSTR GetText(int nRow) override;

 private:
  // The member's entry (the row's item data), positioned on its row: NULL when not found.
  ADDR_ENTRY* FindMember(int nRow);

  HWND m_hWnd;
  ADDRESS* m_pADDRESS;
  GROUPINF* m_pGROUPINF;
  GROUPDAT* m_pGROUPDAT;
  qv::xbase::Field* m_pField;
  CAddressBook* m_pAddressBook;
  char m_szText[256];
};

class CMAPIDescriptionColumn : public CAddrColumn {
  DECLARE_DYNAMIC(CMAPIDescriptionColumn)
 public:
  explicit CMAPIDescriptionColumn(LPCSTR lpszCaption);
  CString GetString(int nRow) override;
  LPCSTR GetText(int nRow) override;
};

class CQuorvaneDescriptionColumn : public CAddrColumn {
  DECLARE_DYNAMIC(CQuorvaneDescriptionColumn)
 public:
  CQuorvaneDescriptionColumn(ADDRESS* pAddress, LPCSTR lpszCaption);
  CString GetString(int nRow) override;
  LPCSTR GetText(int nRow) override;

 private:
  char m_szText[256];
  ADDRESS* m_pADDRESS;
};

class CQuorvaneDataColumn : public CAddrColumn {
  DECLARE_DYNAMIC(CQuorvaneDataColumn)
 public:
  CQuorvaneDataColumn(CAddressBook* pAddressBook, ADDRESS* pAddress, LPCSTR lpszCaption);
  BOOL SetString(int nRow, CString strValue) override;
  CString GetString(int nRow) override;
  LPCSTR GetText(int nRow) override;
  BOOL IsNumberTypeField(int nRow) override;
  int GetFieldLength(int nRow) override;
  BOOL IsPhoneNumberField(int nRow) override;

  void SetEntry(ADDR_ENTRY* pEntry) { m_pEntry = pEntry; }
  ADDR_ENTRY* GetEntry() const { return m_pEntry; }

 private:
  char m_szText[256];
  ADDRESS* m_pADDRESS;
  ADDR_ENTRY* m_pEntry = nullptr;
  CAddressBook* m_pAddressBook;
};

class CMAPIDataColumn : public CAddrColumn {
  DECLARE_DYNAMIC(CMAPIDataColumn)
 public:
  CMAPIDataColumn(SPropValue* pValues, LPCSTR lpszCaption);
  BOOL SetString(int nRow, CString strValue) override;
  CString GetString(int nRow) override;
  LPCSTR GetText(int nRow) override;

  void SetPropSource(void* pSource) { m_pPropSource = pSource; }

 private:
  void* m_pPropSource = nullptr;
  SPropValue* m_pValues;
  char m_szEmpty[100] = {};
};

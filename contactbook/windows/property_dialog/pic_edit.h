// The masked edit of phone-number rows: a picture mask fixes literal and input positions, typing
// fills input positions only, deleting pulls the later input left and insert mode pushes it on.
#pragma once

#include "mfc/collections.h"
#include "property_editors.h"

class ADDR_ENTRY;

class CPicEdit : public CPropertyEdit {
 public:
  explicit CPicEdit(CPropertiesListCtrl* pList);

  BOOL SetMask(LPCTSTR lpszMask);
  BOOL SetMask(int nID);
  void SetPromptChar(char ch);
  BOOL SetText(const CString& strData, int nStart);
  BOOL SetData(LPCTSTR lpszData, int nStart);
  void GetData(char* lpszBuffer, int nSize, BOOL bTrim);
  void GetData(CString& strData, BOOL bTrim);
  void ClearAllData();
  const CString& GetDisplayText() const { return m_strDisplay; }
  BOOL SubclassEdit(UINT nID, CWnd* pParent);
  BOOL SubclassEdit(HWND hWnd);

  void BeginEdit(RECT rect, int nRow, CAddrColumn* pColumn) override;
  BOOL EndEdit() override;
  int CheckChangedNumbers(ADDR_ENTRY* pPerson);

  virtual BOOL IsCharValid(int nPos, char* pch, const CString& strMask);
  virtual void BuildDisplay(const CString& strMask, CString& strDisplay);
  virtual void ConvertMask(CString& strMask);
  virtual BOOL IsLiteral(unsigned char ch);
  virtual void RefreshText();
  virtual int SetCaret(int nPos, int nDirection, int nExtend);
  virtual int NextPlaceholder(int nPos);
  virtual int PrevPlaceholder(int nPos);
  virtual int ClearDataRange(int nStart, int nEnd);
  virtual BOOL PushChar(int nPos, char ch);
  virtual void PullChar(int nEnd, int nStart);
  virtual void NextControl();
  virtual void PrevControl();

  CString m_strCommitted;
  CStringArray m_arrSavedNumbers;
  BOOL m_bMouseActivated = FALSE;
  CDWordArray m_arrChangedRows;
  BOOL m_bImeWasOpen = FALSE;
  CString m_strMask;
  CString m_strDisplay;
  char m_chPrompt = ' ';
  BOOL m_bSubclassed = FALSE;
  CString m_strPlaceholders = "9-ANLUX";
  char m_chEscape = '/';
  BOOL m_bKeyHandled = FALSE;
  BOOL m_bAutoTab = FALSE;
  BOOL m_bSelectAllOnFocus = FALSE;
  BOOL m_bInsertToggle = TRUE;
  BOOL m_bInsertMode = TRUE;

 protected:
  int CurrentSegment();
  void GoToSegment(int nSegment);
  void SetSelection(int nStart, int nEnd);
  BOOL IsPlaceholderAt(int nPos) const;
  // The input positions of the mask after the first chAfter (0: from the start) and before the
  // next chBefore (or the end).
  int CountPlaceholders(char chAfter, char chBefore) const;
  // The shown text as it is stored, trailing blanks cut to one, with the country code and the
  // area code that the mask's positions could not hold put back whole, unless the user changed
  // what of them was shown.
  CString StoredForm(const CString& strShown) const;
  CString m_strWholeCountry;  // the row's country code when the mask showed it cut, else empty
  CString m_strWholeArea;     // the same for the area code

  afx_msg void OnSetFocus(CWnd* pOldWnd);
  afx_msg void OnKillFocus(CWnd* pNewWnd);
  afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
  afx_msg void OnRButtonUp(UINT nFlags, CPoint point);
  DECLARE_MESSAGE_MAP()
};

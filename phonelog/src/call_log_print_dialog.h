// Printing of the call list: the print dialog that also holds the print state, and the paged
// text report of all or the selected rows.
#pragma once

#include "call_list_ctrl.h"
#include "mfc/commdlg.h"
#include "mfc/dc.h"

enum : UINT {
  IDS_CLOG_PRINT_CHARSET = 11086,
  IDS_CLOG_PRINT_DOCUMENT = 11110,
  IDS_CLOG_PRINT_TITLE = 11111,
  IDS_CLOG_PRINT_PAGE = 9611,  // an empty text, the page number
  IDS_CLOG_PRINT_FACE = 61216,
  IDS_CLOG_PRINT_FAILED = 61702,
};

class CCallLogPrintDialog : public CPrintDialog {
 public:
  CCallLogPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd);
  // Prints after the dialog ended with OK; deletes the printer's device context.
  void Print();

 protected:
  // Centres the dialog on the screen.
  BOOL OnInitDialog() override;

 public:
  CCallLog* m_pCallLog = nullptr;
  CCallLogListCtrl* m_pList = nullptr;

 private:
  void SelectFont(CFont& font, int points, int weight);
  void PrintHeader();
  void PrintRow(int nItem);
  void NewPage();
  int PrintedWidth(int nColumn) const;
  int BottomLimit() const { return m_nPageHeight - m_nVertRes / 2; }

  int m_nPageWidth = 0;
  int m_nPageHeight = 0;
  int m_nHorzRes = 0;
  int m_nVertRes = 0;
  int m_nLineHeight = 0;
  int m_nLeftMargin = 0;
  int m_nCurrentY = 0;
  CDC m_dcPrinter;
  int m_nPage = 1;
};

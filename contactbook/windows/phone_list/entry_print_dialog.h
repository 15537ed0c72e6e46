// Printing of entries: the print dialog that the entries' Print runs (all entries of the book or
// the selected entry) and the pages it prints, one person a page, laid out on the printer's
// device context with fonts sized from its resolution.
#pragma once

#include "contactbook/records.h"
#include "mfc/commdlg.h"
#include "mfc/controls.h"

class ADDR_ENTRY;
class CAddressBook;
class CPersonEntry;

#define IDD_ENTRY_PRINT 130
#define IDC_PRINT_ALL 1056
#define IDC_PRINT_SELECTION 1057
#define PRINT_RANGE_ALL 3
#define PRINT_RANGE_SELECTION 4

class CEntryPrintDialog : public CPrintDialog {
 public:
  CEntryPrintDialog(CAddressBook* pAddressBook, ADDR_ENTRY* pEntry, WORD wKey, BOOL bPrintSetupOnly, CWnd* pParent);

  // Prints the choice once per copy asked for, each copy a job of its own.
  void PrintEntries();

  CButton m_btnSelection;
  CButton m_btnAll;
  int m_nNameStyle = 0;
  int m_nRange[3] = {PRINT_RANGE_ALL, 0, 0};
  int m_nPageWidth = 0;
  int m_nPageHeight = 0;
  int m_nResolution = 0;
  WORD m_nLineHeight = 0;
  int m_x = 0;
  int m_y = 0;
  HDC m_hPrinterDC = nullptr;
  ADDR_ENTRY* m_pEntry;
  CAddressBook* m_pAddressBook;
  WORD m_wKey;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  afx_msg void OnSelectionClicked();
  afx_msg void OnAllClicked();
  DECLARE_MESSAGE_MAP()

  void PrintAllEntries();
  void PrintSelectedEntry();
  void PrintEntry(ADDR_ENTRY* pEntry);
  void PrintMembers(ADDR_ENTRY* pEntry);
  void PrintPerson(CPersonEntry* pPerson);
  void PrintEntryBlock(const tagADDR_RECORD* pRecord);
  void PrintNotes(LPCSTR lpszNotes);
  BOOL NewPageIfNeeded();
  void DrawSeparator(int nPenWidth);
  BOOL StartPrintDoc();
  void EndPrintDoc();

 private:
  int Margin() const { return m_nResolution / 2; }
  // A font of the current line height for one block; the previous font goes back on Delete.
  void SelectBlockFont(int nWeight);
  void DeleteBlockFont();
  // Draws the text at (x, y), then moves y down by the line height.
  void Line(const char* text);
  HFONT m_hFont = nullptr;
  HGDIOBJ m_hOldFont = nullptr;
};

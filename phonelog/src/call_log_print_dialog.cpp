// Printing of the call list.
#include "call_log_print_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "columns.h"
#include "message_boxes.h"
#include "mfc/app.h"
#include "mfc/time.h"
#include "resource_text.h"

namespace {

// Draws the call list on the printer's device context as a paged text table. Print takes over the
// context the dialog returned, reads the page's measures, draws the first header and passes the
// rows to PrintRow in list order. The drawing methods share m_nCurrentY, the top of the next line,
// and m_nLineHeight, which SelectFont sets from the font last chosen. PrintRow calls NewPage when
// a page is full, and that draws the header again.
constexpr int kFirstPrintedColumn = 4;
constexpr int kCommentsColumn = 10;
constexpr int kTitleLimit = 49;
constexpr int kCellTextLimit = 255;

}  // namespace

CCallLogPrintDialog::CCallLogPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CPrintDialog(bPrintSetupOnly, dwFlags, pParentWnd) {
  // Print asks PrintSelection, so the dialog must offer the choice of printing the selection;
  // PD_RETURNDC makes it create the device context that Print takes over.
  m_pd.Flags &= ~static_cast<DWORD>(PD_NOSELECTION);
  m_pd.Flags |= PD_RETURNDC;
}

BOOL CCallLogPrintDialog::OnInitDialog() {
  // Centred on the screen: the client area with two dialog frames across, and two dialog frames
  // and a caption down.
  CRect client;
  GetClientRect(&client);
  const int width = client.Width() + 2 * ::GetSystemMetrics(SM_CXDLGFRAME);
  const int height = client.Height() + 2 * ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION);
  SetWindowPos(nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return CPrintDialog::OnInitDialog();
}

void CCallLogPrintDialog::SelectFont(CFont& font, int points, int weight) {
  CString face, charset;
  LoadResString(IDS_CLOG_PRINT_FACE, face);
  LoadResString(IDS_CLOG_PRINT_CHARSET, charset);
  // A negative height asks for a character height: 12 points at 600 dots per inch give -(600 * 12
  // / 72) = -100 pixels.
  font.CreateFont(-(m_nVertRes * points / 72), 0, 0, 0, weight, FALSE, FALSE, FALSE,
                  static_cast<BYTE>(std::atoi(charset)), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH, face);
  // The font stays selected on return, so each caller selects the stock font before its CFont goes
  // out of scope: GDI does not delete a font that is still selected.
  m_dcPrinter.SelectObject(&font);
  TEXTMETRIC metrics = {};
  m_dcPrinter.GetTextMetrics(&metrics);
  // PrintRow divides by the line height, so it is kept at 1 or more.
  m_nLineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
}

int CCallLogPrintDialog::PrintedWidth(int nColumn) const {
  CRect client;
  m_pList->GetClientRect(&client);
  const int width = m_pList->GetColumnWidth(nColumn);
  // A hidden list has no width: its columns print as wide as they are.
  if (client.Width() <= 0) return width;
  // A column keeps its share of the list's width: 100 pixels of an 800-pixel client area become
  // 600 on a 4800-pixel page.
  return static_cast<int>(static_cast<double>(width) * m_nPageWidth / client.Width());
}

void CCallLogPrintDialog::PrintHeader() {
  {
    CFont font;
    SelectFont(font, 12, FW_BOLD);
    CRect line(m_nLeftMargin, m_nCurrentY, m_nPageWidth - m_nLeftMargin, m_nCurrentY + m_nLineHeight);
    CString title;
    LoadResString(IDS_CLOG_PRINT_TITLE, title);
    m_dcPrinter.DrawText(title, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    m_dcPrinter.DrawText(FormatDateTime(CTime::GetCurrentTime(), FALSE), &line, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    m_dcPrinter.DrawText(FormatResTextInt(IDS_CLOG_PRINT_PAGE, "", m_nPage), &line,
                         DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    m_nCurrentY += 2 * m_nLineHeight;
    m_dcPrinter.SelectStockObject(SYSTEM_FONT);
  }
  CFont font;
  SelectFont(font, 10, FW_BOLD);
  int x = m_nLeftMargin;
  for (int n = kFirstPrintedColumn; n < m_pCallLog->GetNumbDataElements(); ++n) {
    CObList& columns = m_pCallLog->GetColumnList();
    const CString title = static_cast<CCLogColumn*>(columns.GetAt(columns.FindIndex(n)))->GetTitle().Left(kTitleLimit);
    const int width = PrintedWidth(n);
    CRect cell(x, m_nCurrentY, x + width, m_nCurrentY + m_nLineHeight);
    m_dcPrinter.DrawText(title, &cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    x += width;
  }
  m_nCurrentY += m_nLineHeight;
  m_dcPrinter.SelectStockObject(SYSTEM_FONT);
}

void CCallLogPrintDialog::NewPage() {
  m_dcPrinter.EndPage();
  m_dcPrinter.StartPage();
  ++m_nPage;
  m_nCurrentY = m_nVertRes / 2;
  PrintHeader();
}

void CCallLogPrintDialog::PrintRow(int nItem) {
  CFont font;
  SelectFont(font, 10, FW_THIN);
  const int gap = static_cast<int>(m_nHorzRes * 0.125);
  int x = m_nLeftMargin;
  int extra = 0;  // what the comments took beyond one line
  for (int n = kFirstPrintedColumn; n < m_pCallLog->GetNumbDataElements(); ++n) {
    const int width = PrintedWidth(n);
    const CString text = m_pList->GetItemText(nItem, n).Left(kCellTextLimit);
    // The gap, an eighth of an inch, only narrows the text; x still advances by the full width,
    // which keeps the cells under their titles.
    CRect cell(x, m_nCurrentY, x + width - gap, m_nCurrentY + m_nLineHeight);
    if (n != kCommentsColumn) {
      m_dcPrinter.DrawText(text, &cell, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    } else if (!text.IsEmpty()) {
      CRect measure = cell;
      m_dcPrinter.DrawText(text, &measure, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
      const int lines = std::max(1, measure.Height() / m_nLineHeight);
      // Comments taller than the rest of the page go on over the next pages, whole lines each.
      int done = 0;
      for (;;) {
        // At least one line is taken even when no room is left, so the loop moves forward on every
        // pass and ends.
        const int room = std::max(1, (BottomLimit() - m_nCurrentY) / m_nLineHeight);
        const int take = std::min(room, lines - done);
        CRect band(cell.left, m_nCurrentY, cell.right, m_nCurrentY + take * m_nLineHeight);
        CRect at(cell.left, m_nCurrentY - done * m_nLineHeight, cell.right, m_nCurrentY + lines * m_nLineHeight);
        m_dcPrinter.SaveDC();
        m_dcPrinter.IntersectClipRect(&band);
        m_dcPrinter.DrawText(text, &at, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP);
        // Dropping the clip matters for the next pass, whose band would otherwise be intersected
        // with this one.
        m_dcPrinter.RestoreDC(-1);
        done += take;
        if (done >= lines) {
          // Only the part on the last page counts: 6 lines there give 5 extra, and the row's own
          // line is added after the loop.
          extra = (take - 1) * m_nLineHeight;
          break;
        }
        m_dcPrinter.SelectStockObject(SYSTEM_FONT);
        NewPage();
        // PrintHeader ends with the system font selected, so the row's font is put back.
        m_dcPrinter.SelectObject(&font);
        cell.OffsetRect(0, m_nCurrentY - cell.top);
      }
    }
    x += width;
  }
  m_nCurrentY += extra + m_nLineHeight;
  m_dcPrinter.SelectStockObject(SYSTEM_FONT);
  if (m_nCurrentY > BottomLimit()) NewPage();
}

void CCallLogPrintDialog::Print() {
  HDC hDC = GetPrinterDC();
  if (!hDC || !m_pList || !m_pCallLog) return;
  m_dcPrinter.Attach(hDC);
  CString document;
  LoadResString(IDS_CLOG_PRINT_DOCUMENT, document);
  if (m_dcPrinter.StartDoc(document) <= 0) {
    HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(GetResourceModule());
    MsgBoxIds(m_pList, IDS_CLOG_PRINT_FAILED, 0, MB_ICONEXCLAMATION);
    AfxSetResourceHandle(saved);
    m_dcPrinter.DeleteDC();
    return;
  }
  m_dcPrinter.StartPage();
  m_nPageWidth = m_dcPrinter.GetDeviceCaps(HORZRES);
  m_nPageHeight = m_dcPrinter.GetDeviceCaps(VERTRES);
  m_nHorzRes = m_dcPrinter.GetDeviceCaps(LOGPIXELSX);
  // The vertical margins come from the vertical resolution.
  m_nVertRes = m_dcPrinter.GetDeviceCaps(LOGPIXELSY);
  // The left margin is a quarter of an inch and the top one half an inch: 150 and 300 pixels at
  // 600 dots per inch.
  m_nLeftMargin = m_nHorzRes / 4;
  m_nCurrentY = m_nVertRes / 2;
  PrintHeader();
  const bool selection = PrintSelection();
  for (int n = 0; n < m_pList->GetItemCount(); ++n) {
    if (!selection || (m_pList->GetItemState(n, LVIS_SELECTED) & LVIS_SELECTED)) PrintRow(n);
  }
  m_dcPrinter.EndPage();
  m_dcPrinter.EndDoc();
  m_dcPrinter.DeleteDC();
}

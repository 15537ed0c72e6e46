// The export run: one line per person of the address table, a field per column of the viewer,
// each the column's template filled with the person's values. The file is gathered and moved in
// whole, so a run that fails leaves the file that was there.
#include <string>
#include <vector>

#include "contactbook/engine_helpers.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "../message_boxes.h"
#include "delimited_file.h"
#include "export_dialog.h"
#include "field_templates.h"
#include "grid.h"
#include "import_dialog.h"
#include "xbase/relation.h"

namespace {

// The export's word when another program holds the address table.
constexpr UINT kTableHeldText = 31046;

CString LoadText(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

TCHAR FirstChar(UINT nID) {
  const CString text = LoadText(nID);
  return text.IsEmpty() ? 0 : text[0];
}

}  // namespace

void CExportDlg::ComposeLine(const std::vector<CTemplateFill>& columns, TCHAR chDelimiter, TCHAR chQualifier,
                             std::string& line) {
  std::string text;
  for (size_t i = 0; i < columns.size(); ++i) {
    text.clear();
    columns[i].AppendTo(text, TRUE);
    CDelimitedFile::AppendQuotedField(line, text, chQualifier);
    if (i + 1 == columns.size()) {
      line += "\r\n";
    } else if (chDelimiter) {
      line += chDelimiter;
    }
  }
}

void CExportDlg::ExportRecords() {
  // The columns are the viewer's: without it nothing is written.
  if (!::IsWindow(m_wndViewer.m_hWnd) || !UpdateData(TRUE)) return;
  if (!ComposeExportPath()) {
    if (::IsWindow(m_hWnd)) GotoDlgCtrl(GetDlgItem(IDC_EXPORT_FILE_NAME));
    return;
  }
  const HCURSOR hPrevious = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));

  CDelimitedFile file;
  if (m_pADDRESS == nullptr || !file.OpenForReplace(m_strFileName)) {
    MsgBoxIds(this, 31019, 0, MB_ICONEXCLAMATION);
    ::SetCursor(hPrevious);
    return;
  }

  TCHAR chDelimiter = 0;
  if (m_options.bDelim49) chDelimiter = FirstChar(49);
  if (m_options.bDelimOther && !m_options.strOtherDelimiter.IsEmpty()) chDelimiter = m_options.strOtherDelimiter[0];
  if (m_options.bDelim50) chDelimiter = FirstChar(50);
  if (m_options.bDelim51) chDelimiter = FirstChar(51);
  if (m_options.bDelimTab) chDelimiter = '\t';
  const TCHAR chQualifier = (m_options.strQualifier.IsEmpty() || m_options.strQualifier == LoadText(81)) ? 0 : m_options.strQualifier[0];

  qv::xbase::Relation relation;
  relation.init(m_pADDRESS->data);
  relation.set_type(0, qv::xbase::kRelateScan);
  if (relation.lock() != 0) {
    relation.free();
    DebugOutputString(4, "Could not lock master m_recADDRESS in FillAddressList\n");
    file.Abort();
    ::SetCursor(hPrevious);
    MsgBoxIds(this, kTableHeldText, 0, MB_ICONEXCLAMATION);  // the dialog stays: Finish again later
    return;
  }
  CString query;
  query.Format("(PERSON_ID > %d) .AND. (.NOT. DELETED())", 0);
  relation.set_query(static_cast<LPCSTR>(query));
  // The columns' templates are parsed once; each row fills them into one buffer of lines, handed
  // to the file a block at a time.
  std::vector<CTemplateFill> columns;
  CGrid& grid = m_wndViewer.m_grid;
  for (POSITION pos = grid.GetFirstColumnPosition(); pos;) columns.emplace_back(grid.GetNextColumn(pos)->m_strTitle, m_lstLabels);
  constexpr size_t kBlock = 1 << 16;
  std::string lines;
  for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
    ComposeLine(columns, chDelimiter, chQualifier, lines);
    if (lines.size() >= kBlock) {
      file.Write(lines.data(), static_cast<UINT>(lines.size()));
      lines.clear();
    }
  }
  if (!lines.empty()) file.Write(lines.data(), static_cast<UINT>(lines.size()));
  relation.unlock();
  relation.free();

  if (!file.CommitReplace()) {
    MsgBoxIds(this, 31020, 0, MB_ICONEXCLAMATION);
    ::SetCursor(hPrevious);
    return;
  }
  ::SetCursor(hPrevious);
  CDialog::OnOK();
}

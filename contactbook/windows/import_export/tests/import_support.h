// What the import tests share: the wizard driven to its end with a template for each column.
#pragma once

#include <string>
#include <vector>

#include "grid.h"
#include "import_dialog.h"
#include "user/automation.h"

namespace contactbook::test {

// Steps 0 to 2 on the file with the options step 1 starts with, the templates given to the
// columns from the left, then Import; the dialog's result.
inline INT_PTR ImportWithTemplates(qv::user::automation::Dialog& d, const std::string& path,
                                   const std::vector<std::string>& templates) {
  d.type(IDC_IMPORT_FILE_NAME, path);
  d.click(IDC_WIZARD_NEXT);
  d.click(IDC_WIZARD_NEXT);
  auto* dialog = static_cast<CImportDlg*>(CWnd::FromHandlePermanent(d.hwnd()));
  POSITION pos = dialog->m_wndViewer.m_grid.GetFirstColumnPosition();
  for (const std::string& title : templates)
    if (pos) dialog->m_wndViewer.m_grid.GetNextColumn(pos)->m_strTitle = title.c_str();
  d.click(IDC_WIZARD_FINISH);
  return d.result();
}

// Enter with the focus on the control.
inline void PressEnter(qv::user::automation::Dialog& d, int id) {
  d.item(id).focus();
  d.item(id).press(VK_RETURN);
}

// A click on the column's top-left cell in the viewer; TRUE when the column is then selected.
inline bool ClickColumn(CFileViewer& viewer, CColumn* column) {
  const CRect r = column->GetRect();
  qv::user::automation::Window(viewer.m_hWnd).click_at(POINT{r.left + 2, r.top + 2});
  return viewer.m_pSelectedColumn == column;
}

}  // namespace contactbook::test

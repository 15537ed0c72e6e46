// The import run: one new person per record of the file, its fields from the record's fields by
// the columns' templates, each announced to every registration, under a progress dialog whose
// Cancel stops the run and offers to take the new persons back.
#include <cstring>

#include "contactbook/address_book.h"
#include "contactbook/entries.h"
#include "contactbook/names.h"
#include "contactbook/queries.h"
#include "contactbook/tables.h"
#include "contactbook/trace.h"
#include "../message_boxes.h"
#include "delimited_file.h"
#include "field_templates.h"
#include "grid.h"
#include "import_dialog.h"
#include "progress_dlg.h"
#include "user/automation.h"

namespace {

constexpr UINT kProgressTemplate = 141;

// Every waiting message of the thread, and one round of painting (bounded: a window that never
// validates cannot hold the run).
void DispatchWaitingMessages() { qv::user::deliver_queued_messages(); }

CString LoadString(UINT nID) {
  CString text;
  text.LoadString(nID);
  return text;
}

// The dialling forms of the eight numbers: area codes first, then the numbers.
void FillDialDigits(ADDRESS& table) {
  for (int slot = 0; slot < 8; ++slot) table.HNumAra(slot).assign(static_cast<LPCSTR>(MakeDialDigits(table.NumArea(slot).text().c_str())));
  for (int slot = 0; slot < 8; ++slot) table.HNum(slot).assign(static_cast<LPCSTR>(MakeDialDigits(table.Num(slot).text().c_str())));
}

}  // namespace

LRESULT CImportDlg::OnProgressCancelled(WPARAM, LPARAM) {
  m_bContinue = FALSE;
  return 0;
}

void CImportDlg::MapFieldToRecord(const CString& strTemplate, const CString& strText) {
  if (m_pADDRESS) MapTemplateToFields(m_lstLabels, strTemplate, strText);
}

void CImportDlg::EndRunEarly(HCURSOR hPrevious) {
  ::SetCursor(hPrevious);
  ShowWindow(SW_SHOW);
}

void CImportDlg::OnImport() {
  // Without a registration the dialog has no table of its own and imports nothing.
  if (m_pADDRESS == nullptr || m_pAddressBook == nullptr) return;
  ShowWindow(SW_HIDE);
  if (HWND parent = ::GetParent(m_hWnd)) {
    ::InvalidateRect(parent, nullptr, TRUE);
    ::UpdateWindow(parent);
  }
  GROUPDAT* pGroupData = m_pAddressBook->GetGroupDataTable(m_wKey);
  const HCURSOR hPrevious = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));

  CDelimitedFile* file = m_wndViewer.GetFile();
  if (file == nullptr) {
    DebugOutputString(4, "no file in the file viewer\n");
    EndRunEarly(hPrevious);
    return;
  }
  LONG lStart = 0;
  DWORD dwSize = 0;
  try {
    file->SeekToBegin();
    lStart = static_cast<LONG>(file->GetPosition());
    dwSize = file->GetLength();
  } catch (CFileException* e) {
    e->Delete();
    DebugOutputString(4, "Could not seek to beginning or get size of import file\n");
    EndRunEarly(hPrevious);
    return;
  }

  tagADDR_NOTIF notif;
  std::memset(&notif, 0, sizeof notif);
  notif.ulEvent = AB_ENTRY_ADDED;
  notif.TreeItem.hInsertAfter = TVI_SORT;

  CProgressDlg progress(this);
  progress.Create(kProgressTemplate, this);
  progress.SetWindowText(LoadString(40028));
  CProgressDlg undoProgress(this);
  m_bContinue = TRUE;
  CDWordArray ids;

  // The run reads from its own position: the viewer seeks the same file when it repaints.
  LONG lPosition = lStart;
  CString line;
  LONG lNext;
  while (m_bContinue && (lNext = file->ReadRecord(line, lPosition)) != -1) {
    lPosition = lNext;
    DispatchWaitingMessages();
    auto* entry = new CPersonEntry(-1, m_pADDRESS, pGroupData);
    if (!entry->Create(m_pAddressBook, FALSE, m_hWnd)) {
      DebugOutputString(4, "CImportDlg::pPersonEntry->Create failed");
      delete entry;
      continue;
    }
    ids.Add(static_cast<DWORD>(entry->m_lID));

    CString field;
    for (POSITION pos = Grid().GetFirstColumnPosition(); pos && file->GetNextField(line, field);) {
      CColumn* column = Grid().GetNextColumn(pos);
      MapFieldToRecord(column->m_strTitle, field);
    }
    FillDialDigits(*m_pADDRESS);

    CString name;
    FormatRowName(1, *m_pADDRESS, name);
    progress.SetStatusText(name);
    progress.SetPos(dwSize ? static_cast<int>(static_cast<double>(lPosition - lStart) / dwSize * 100.0) : 0);

    m_pADDRESS->data.flush();
    m_pADDRESS->data.unlock();
    notif.pEntry = entry;
    m_pAddressBook->NotifySinks(&notif);
    delete entry;
  }

  if (m_bContinue) {
    m_bContinue = FALSE;
  } else if (MsgBoxIds(this, 40029, 40031, MB_YESNO) == IDYES) {
    tagADDR_NOTIF deleted;
    std::memset(&deleted, 0, sizeof deleted);
    deleted.ulEvent = AB_ENTRY_DELETED;
    m_bContinue = TRUE;
    const INT_PTR count = ids.GetSize();
    const BOOL bShowProgress = count > 3;
    if (bShowProgress) {
      undoProgress.Create(kProgressTemplate, this);
      undoProgress.SetWindowText(LoadString(40030));
    }
    for (INT_PTR i = 0; i < count && m_bContinue; ++i) {
      DispatchWaitingMessages();
      auto* entry = new CPersonEntry(static_cast<LONG>(ids[i]), m_pADDRESS, pGroupData);
      if (bShowProgress) {
        CString name;
        if (entry->FindRow()) FormatRowName(1, *m_pADDRESS, name);
        undoProgress.SetStatusText(name);
        undoProgress.SetPos(static_cast<int>(static_cast<double>(i) / count * 100.0));
      }
      entry->Delete(m_pAddressBook, nullptr);
      deleted.pEntry = entry;
      m_pAddressBook->NotifySinks(&deleted);
      delete entry;
    }
  }

  ::SetCursor(hPrevious);
  ShowWindow(SW_SHOW);
  CDialog::OnOK();
}

// The import run: one new person per record of the file, its fields from the record's fields by
// the columns' templates, each announced to every registration, under a progress dialog whose
// Cancel stops the run and offers to take the new persons back.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "checked_format.h"
#include "entry_support.h"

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
#include "kernel/threads.h"
#include "user/automation.h"

using qv::contactbook::FormatChecked;

namespace {

constexpr UINT kProgressTemplate = 141;
// The report at the end of an import that did not take the file whole.
constexpr UINT kNoRecordsText = 31040;
constexpr UINT kImportedText = 31041;
constexpr UINT kHeldText = 31042;
constexpr UINT kNotWrittenText = 31043;
constexpr UINT kCutText = 31044;
constexpr UINT kDroppedText = 31045;
constexpr UINT kNotRemovedText = 31047;
constexpr UINT kUnmappedText = 31054;
constexpr UINT kValuesCutText = 31056;
constexpr UINT kUnclosedText = 31058;
// Each count-led text has its singular form at a fixed distance: 31041 at 31048, 31042 to 31047
// at 31049 to 31053 (31046 is no import text and has none), the three above at the next id.
UINT Singular(UINT nID) {
  switch (nID) {
    case kImportedText: return 31048;
    case kHeldText: return 31049;
    case kNotWrittenText: return 31050;
    case kCutText: return 31051;
    case kDroppedText: return 31052;
    case kNotRemovedText: return 31053;
    default: return nID + 1;
  }
}
// How long one batch keeps the table from other programs, and how long a person waits for a
// table another program writes. Ending a batch writes the index pages it changed, more of them
// the larger the book: a batch also holds the table at least kEndShare times as long as the last
// end took, so that ending batches stays a small part of the run, but never past kBatchHoldMost.
constexpr auto kBatchHold = std::chrono::milliseconds(50);
constexpr auto kBatchHoldMost = std::chrono::milliseconds(250);
constexpr int kEndShare = 40;
constexpr DWORD kBatchGapMs = 2;
constexpr auto kHeldWait = std::chrono::seconds(2);

// The table's locks over a batch of persons, released when the batch has held them for
// kBatchHold, and at the end.
class ImportBatch {
 public:
  explicit ImportBatch(qv::xbase::Table& table) : table_(table) {}
  ~ImportBatch() { End(); }
  void Begin() {
    if (open_) return;
    open_ = true;
    since_ = std::chrono::steady_clock::now();
    // The whole table when no other handle has a row locked, else the right to append; either
    // way the index is written once for the batch. Without either the person's create finds
    // the table held and says so.
    // A whole-table lock refused once (another holds a row) is not asked for again this run,
    // so that no batch waits for it twice.
    bool locked = !fileLockRefused_ && table_.lock_file() == 0;
    if (!locked) fileLockRefused_ = true;
    if (locked || table_.lock_append() == 0) table_.hold_index_changes();
  }
  // A batch that has held the table long enough ends, and the table is left free a moment:
  // file locks keep no queue, so a program that tries again and again gets in here.
  void EndWhenDue() {
    if (!open_ || std::chrono::steady_clock::now() - since_ < hold_) return;
    End();
    ::Sleep(kBatchGapMs);
  }
  void End() {
    if (!open_) return;
    open_ = false;
    const auto start = std::chrono::steady_clock::now();
    table_.unlock();
    const auto took = std::chrono::steady_clock::now() - start;
    hold_ = std::clamp<std::chrono::steady_clock::duration>(took * kEndShare, kBatchHold, kBatchHoldMost);
  }

 private:
  qv::xbase::Table& table_;
  bool open_ = false;
  bool fileLockRefused_ = false;
  std::chrono::steady_clock::time_point since_;
  std::chrono::steady_clock::duration hold_ = kBatchHold;
};

// Whether a progress dialog's status line takes the next person's name: at most every 40 ms.
// A new text is painted at the next dispatch, which at thousands of persons a second would be
// most of the run; a line that changes 25 times a second reads the same to the eye.
class StatusPacer {
 public:
  bool Due() {
    const auto now = std::chrono::steady_clock::now();
    if (shown_ && now - last_ < std::chrono::milliseconds(40)) return false;
    shown_ = true;
    last_ = now;
    return true;
  }

 private:
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_;
};

// Every waiting message of the thread, and one round of painting (bounded: a window that never
// validates cannot hold the run).
void DispatchWaitingMessages() {
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Wait, nullptr, nullptr, "import"});
  qv::user::deliver_queued_messages();
}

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
  if (m_pADDRESS) m_tally.valuesCut += MapTemplateToFields(m_lstLabels, strTemplate, strText);
}

void CImportDlg::EndRunEarly(HCURSOR hPrevious) {
  ::SetCursor(hPrevious);
  ShowWindow(SW_SHOW);
}

void CImportDlg::OnImport() {
  // Without a registration the dialog has no table of its own and imports nothing.
  if (m_pADDRESS == nullptr || m_pAddressBook == nullptr || m_bRunning) return;
  m_bRunning = TRUE;
  const BOOL open = RunImport();
  m_bRunning = FALSE;
  if (!open) {
    // The host closed the wizard inside the run: the registration its window kept for the run
    // ends now that nothing uses its tables. The persons written so far stay, announced.
    if (m_wKey) m_pAddressBook->UnRegister(m_wKey);
    m_wKey = 0;
    m_pADDRESS = nullptr;
  }
}

BOOL CImportDlg::LetMessagesIn() {
  DispatchWaitingMessages();
  return m_hWnd != nullptr && ::IsWindow(m_hWnd);
}

BOOL CImportDlg::RunImport() {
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
    return TRUE;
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
    return TRUE;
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
  m_tally = ImportTally();
  file->ResetDroppedCount();
  const std::vector<CString> templates = m_wndViewer.ColumnTemplates();
  // Each column's template parsed and bound to its fields once for the run.
  std::vector<std::unique_ptr<CImportTemplate>> parsed;
  for (const CString& strTemplate : templates) parsed.push_back(std::make_unique<CImportTemplate>(m_lstLabels, strTemplate));
  qv::xbase::Table& table = m_pADDRESS->data;

  // Persons are appended in batches under the table's locks, each whole in its own append and
  // announced once it is in the file; between batches other programs get the table.
  ImportBatch batch(table);
  StatusPacer status;
  // The run reads from its own position: the viewer seeks the same file when it repaints.
  LONG lPosition = lStart;
  CString line;
  LONG lNext;
  while (m_bContinue && (lNext = file->ReadRecord(line, lPosition)) != -1) {
    lPosition = lNext;
    ++m_tally.records;
    if (file->WasLineCut()) ++m_tally.cut;
    if (file->WasQualifierUnclosed()) ++m_tally.unclosed;
    m_tally.unmapped += file->GetUnmappedCount();
    if (m_tally.held) {  // the table is another program's: the rest is only counted
      ++m_tally.notImportedHeld;
      continue;
    }
    if (!LetMessagesIn()) return FALSE;
    auto entry = std::make_unique<CPersonEntry>(-1, m_pADDRESS, pGroupData);
    const auto fill = [&](ADDRESS& t) {
      CString rest = line, field;
      for (size_t column = 0; column < parsed.size() && file->GetNextField(rest, field); ++column)
        m_tally.valuesCut += parsed[column]->Map(field);
      FillDialDigits(t);
    };
    // Another program that writes the table holds it for a moment: the person waits for it, a
    // bounded time, before the table counts as held.
    int rc = qv::xbase::kLocked;
    for (auto since = std::chrono::steady_clock::now();;) {
      batch.Begin();
      if ((rc = entry->CreateWhole(fill, TRUE)) != qv::xbase::kLocked) break;
      batch.End();
      if (!m_bContinue || std::chrono::steady_clock::now() - since >= kHeldWait) break;
      ::Sleep(10);
      if (!LetMessagesIn()) return FALSE;
    }
    if (rc != 0) {
      DebugOutputString(4, "CImportDlg::pPersonEntry->Create failed");
      entry.reset();
      batch.End();
      if (rc == qv::xbase::kLocked) {
        m_tally.held = TRUE;
        ++m_tally.notImportedHeld;
      } else {
        ++m_tally.notWritten;
      }
      continue;
    }
    ++m_tally.imported;
    ids.Add(static_cast<DWORD>(entry->m_lID));

    if (status.Due()) {
      CString name;
      FormatRowName(1, *m_pADDRESS, name);
      progress.SetStatusText(name);
    }
    progress.SetPos(dwSize ? static_cast<int>(static_cast<double>(lPosition - lStart) / dwSize * 100.0) : 0);

    notif.pEntry = entry.get();
    m_pAddressBook->NotifySinks(&notif);
    entry.reset();
    batch.EndWhenDue();
  }
  batch.End();
  m_tally.dropped = file->GetDroppedCount();

  if (m_bContinue) {
    m_bContinue = FALSE;
  } else if (const int answer = MsgBoxIds(this, 40029, 40031, MB_YESNO); !::IsWindow(m_hWnd)) {
    return FALSE;  // the question's loop closed the wizard: nothing is taken back for it
  } else if (answer == IDYES) {
    tagADDR_NOTIF deleted;
    std::memset(&deleted, 0, sizeof deleted);
    deleted.ulEvent = AB_ENTRY_DELETED;
    m_bContinue = TRUE;
    const INT_PTR count = ids.GetSize();
    const BOOL bShowProgress = count > 3;
    StatusPacer undoStatus;
    if (bShowProgress) {
      undoProgress.Create(kProgressTemplate, this);
      undoProgress.SetWindowText(LoadString(40030));
    }
    for (INT_PTR i = 0; i < count && m_bContinue; ++i) {
      if (!LetMessagesIn()) return FALSE;
      auto entry = std::make_unique<CPersonEntry>(static_cast<LONG>(ids[i]), m_pADDRESS, pGroupData);
      if (bShowProgress) {
        if (undoStatus.Due()) {
          CString name;
          if (entry->FindRow()) FormatRowName(1, *m_pADDRESS, name);
          undoProgress.SetStatusText(name);
        }
        undoProgress.SetPos(static_cast<int>(static_cast<double>(i) / count * 100.0));
      }
      // A person that could not be removed (another program holds the table) stays, and no
      // window may take it for gone.
      if (entry->Delete(m_pAddressBook, nullptr)) {
        deleted.pEntry = entry.get();
        m_pAddressBook->NotifySinks(&deleted);
      } else {
        ++m_tally.notRemoved;
      }
    }
  }

  ::SetCursor(hPrevious);
  ShowWindow(SW_SHOW);
  undoProgress.DestroyWindow();
  progress.DestroyWindow();
  ReportTally();
  if (!::IsWindow(m_hWnd)) return FALSE;  // the report's loop closed the wizard
  // The class library's end of the dialog, with a result that says whether the file came in whole.
  if (UpdateData(TRUE)) EndDialog(m_tally.IsWhole() ? IDOK : IDABORT);
  return TRUE;
}

void CImportDlg::ReportTally() {
  CString text;
  // One line of the report: the text of nID, or its singular form when the count it is about is 1.
  auto line = [&](UINT nID, int count, auto... args) {
    CString piece;
    const CString format = qv::contactbook::LoadFormatFor<decltype(args)...>(count == 1 ? Singular(nID) : nID, count != 1);
    if (!FormatChecked(piece, format, args...) ||
        piece.IsEmpty())
      return;
    if (!text.IsEmpty()) text += "\n";
    text += piece;
  };
  const ImportTally& t = m_tally;
  if (t.records == 0) {
    line(kNoRecordsText, 0);
  } else if (!t.IsWhole()) {
    line(kImportedText, t.records, t.imported, t.records);
    if (t.notImportedHeld) line(kHeldText, t.notImportedHeld, t.notImportedHeld);
    if (t.notWritten) line(kNotWrittenText, t.notWritten, t.notWritten);
    if (t.cut) line(kCutText, t.cut, t.cut, CDelimitedFile::kMaxLineLength);
    if (t.unclosed) line(kUnclosedText, t.unclosed, t.unclosed);
    if (t.valuesCut) line(kValuesCutText, t.valuesCut, t.valuesCut);
    if (t.unmapped) line(kUnmappedText, t.unmapped, t.unmapped);
    if (t.dropped) line(kDroppedText, t.dropped, t.dropped);
  }
  if (t.notRemoved) line(kNotRemovedText, t.notRemoved, t.notRemoved);
  if (!text.IsEmpty()) MsgBoxCaptionId(this, text, 40031, MB_ICONEXCLAMATION);
}

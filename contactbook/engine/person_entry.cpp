// The entry of one person: one ADDRESS row, found by its PERSON_ID.
#include <cstring>

#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/names.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kernel/memory.h"
#include "mfc/wnd.h"
#include "service_state.h"
#include "user/dialogs.h"
#include "window_points.h"
#include "xbase/relation.h"

using namespace qv::contactbook;

IMPLEMENT_DYNAMIC(CPersonEntry, ADDR_ENTRY)

namespace {
constexpr UINT kDeleteQuery = 31001;
}  // namespace

CPersonEntry::CPersonEntry(LONG lPersonID, ADDRESS* pAddress, GROUPDAT* pGroupDat)
    : m_pADDRESS(pAddress), m_pGROUPDAT(pGroupDat), m_lID(lPersonID) {
  AssignEntryID(ENTRY_TYPE_PERSON, lPersonID);
}

CPersonEntry::CPersonEntry(CPersonEntry* pOther) : CPersonEntry(pOther->m_lID, pOther->m_pADDRESS, pOther->m_pGROUPDAT) {}

BOOL CPersonEntry::FindRow() {
  if (m_pADDRESS == nullptr || !m_pADDRESS->data.is_open()) return FALSE;
  if (m_pADDRESS->data.top() != qv::xbase::kOk) return FALSE;
  return m_pADDRESS->data.seek(static_cast<double>(m_lID)) == qv::xbase::kOk;
}

int CPersonEntry::CreateWhole(const std::function<void(ADDRESS&)>& fill, BOOL bHoldLocks) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pADDRESS == nullptr) return qv::xbase::kErrState;
  qv::xbase::Table& table = m_pADDRESS->data;
  LONG id = 0;
  int bottom = qv::xbase::kOk;
  // A batch under the file lock numbers its persons one after another without a look at the tag.
  NumberedKey last{m_pADDRESS->m_uNewIDEpoch, m_pADDRESS->m_lNewID};
  if (const int rc =
          StartNumberedRow(table, m_pADDRESS->TAG_PERSON_ID, m_pADDRESS->PERSON_ID, id, &bottom, &last);
      rc != 0) {
    if (bottom != qv::xbase::kOk && bottom != qv::xbase::kEof)
      DebugOutputString(4, "m_pADDRESS->bottom() returns %d", bottom);
    else
      DebugOutputString(4, "m_pADDRESS->appendStart() failed.");
    return rc;
  }
  // Within one taking of the file lock the new-row defaults are made once (their texts come from
  // the resources and the settings) and given to every person of the batch.
  const bool same_batch = last.uEpoch != 0 && last.uEpoch == m_pADDRESS->m_uNewIDEpoch && !m_pADDRESS->m_newRow.empty();
  if (!same_batch || table.assign_row_bytes(m_pADDRESS->m_newRow) != 0) {
    table.blank();
    m_pADDRESS->FIRST_NAME.assign("");
    SetNewRecordDefaults(*m_pADDRESS);
    const auto bytes = table.row_bytes();
    m_pADDRESS->m_newRow.assign(bytes.begin(), bytes.end());
  }
  m_pADDRESS->PERSON_ID.assign_long(id);
  if (fill) fill(*m_pADDRESS);
  // The row reaches the file in one append with every value in it: a kill before it leaves no
  // row, after it the whole person.
  if (const int rc = table.append(); rc != 0) {
    DebugOutputString(4, "CPersonEntry::Create append failed");
    table.unlock();
    return rc;
  }
  m_pADDRESS->m_uNewIDEpoch = last.uEpoch;
  m_pADDRESS->m_lNewID = id;
  if (!bHoldLocks) table.unlock();
  m_lID = id;
  AssignEntryID(ENTRY_TYPE_PERSON, id);
  return 0;
}

BOOL CPersonEntry::Create(CAddressBook* pAddressBook, BOOL bEdit, HWND hwndParent) {
  CONTACTBOOK_MANAGE_STATE();
  if (CreateWhole(nullptr, FALSE) != 0) return FALSE;
  if (bEdit) {
    if (RunPropertyDialog(pAddressBook, CWnd::FromHandle(hwndParent), kPropertyDialogTemplate, this) != IDOK) {
      // A cancelled new person leaves no blank row behind; the entry keeps the id it was given.
      // The dialog's loop may have ended the registration whose tables this entry was given, so
      // the row is taken back through tables of its own.
      OwnTables own(pAddressBook);
      CPersonEntry made(m_lID, own.key() ? own.address() : m_pADDRESS, own.key() ? own.groupdat() : m_pGROUPDAT);
      if (made.FindRow()) {
        made.m_pADDRESS->data.mark_deleted();
        made.m_pADDRESS->data.flush();
        made.m_pADDRESS->data.unlock();
      }
      return FALSE;
    }
  }
  DebugOutputString(4, "CPersonEntry::Create returning TRUE");
  return TRUE;
}

BOOL CPersonEntry::Edit(CWnd* pParent, CAddressBook* pAddressBook) {
  CONTACTBOOK_MANAGE_STATE();
  return RunPropertyDialog(pAddressBook, pParent, kPropertyDialogTemplate, this) == IDOK;
}

BOOL CPersonEntry::Delete(CAddressBook*, ADDR_ENTRY* pParent) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pADDRESS == nullptr || m_pGROUPDAT == nullptr) return FALSE;
  qv::xbase::Relation relation;
  if (!MakeDeleteRelation(relation, m_pADDRESS->data, m_pGROUPDAT->data, "PERSON_ID", m_pGROUPDAT->TAG_PERSON_ID,
                          kDeleteQuery, m_lID)) {
    return FALSE;
  }
  if (relation.lock() != 0) {
    DebugOutputString(4, "could not lock master for m_recADDRESS in CPersonEntry::Delete");
    relation.free();
    return FALSE;
  }
  auto* group = dynamic_cast<CGroupEntry*>(pParent);
  qv::xbase::Table& members = m_pGROUPDAT->data;
  for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
    if (members.recno() == 0) continue;  // no membership row
    if (group && m_pGROUPDAT->GROUP_ID.as_long() != group->m_lGroupID) continue;
    if (!members.deleted()) members.mark_deleted();
  }
  BOOL result = TRUE;
  if (group == nullptr) {
    qv::xbase::Table& table = m_pADDRESS->data;
    if (table.top() != qv::xbase::kOk) {
      DebugOutputString(4, "CPersonEntry::OnDelete could not top m_pADDRESS");
      result = FALSE;
    } else if (table.seek(static_cast<double>(m_lID)) != qv::xbase::kOk) {
      DebugOutputString(4, "CPersonEntry::OnDelete could not seek to m_lID %d in  m_pADDRESS %p", m_lID,
                        static_cast<void*>(m_pADDRESS));
      result = FALSE;
    } else {
      table.mark_deleted();
      DebugOutputString(4, "CPersonEntry::Delete, m_pADDRESS %p, changed() %d", static_cast<void*>(m_pADDRESS),
                        table.changed());
    }
  }
  relation.unlock();
  relation.free();
  return result;
}

BOOL CPersonEntry::Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  return PrintEntry(pAddressBook, this, pParent, wKey, ParentNameOrder(pParent), kPrintRangeSelection);
}

BOOL CPersonEntry::ConvertToAddressRecord(tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  if (pRecord == nullptr || !FindRow()) return FALSE;
  CopyToAddressRecord(pRecord, *m_pADDRESS);
  return TRUE;
}

CMenu* CPersonEntry::CreateContextMenu(CWnd*, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  return BuildEntryMenu({{29001, ID_ENTRY_DELETE}, {29004, ID_ENTRY_PRINT}, {29000, ID_ENTRY_PHONE_LIST}});
}

ADDR_ENTRY* CPersonEntry::Duplicate(CAddressBook* pAddressBook, WORD wKey) {
  if (pAddressBook == nullptr || pAddressBook->FindRegistration(wKey) == nullptr) return nullptr;
  return new CPersonEntry(m_lID, pAddressBook->GetAddressTable(wKey), pAddressBook->GetGroupDataTable(wKey));
}

BOOL CPersonEntry::ConstructName(int nOrder, LPSTR lpszBuffer) {
  CONTACTBOOK_MANAGE_STATE();
  if (lpszBuffer == nullptr) return FALSE;
  if (!FindRow()) {
    lpszBuffer[0] = '\0';
    return FALSE;
  }
  ConstructNameFromAddressRecord(nOrder, m_pADDRESS, lpszBuffer, kDisplayNameSize);
  return TRUE;
}

int CPersonEntry::GetImage(void*) {
  if (!FindRow()) return 0;
  tagADDR_RECORD record;
  InitAddressRecord(&record);
  CopyToAddressRecord(&record, *m_pADDRESS);
  const int image = GetDefaultConnectionImage(&record.Default);
  FreeGlobal(record.lpszNotes);
  return image;
}

// The entry of one group: one GROUPINF row, its members the GROUPDAT rows that name it.
#include <cstring>
#include <string>

#include "contactbook/engine_helpers.h"
#include "contactbook/entries.h"
#include "contactbook/queries.h"
#include "contactbook/trace.h"
#include "entry_support.h"
#include "kernel/memory.h"
#include "service_state.h"
#include "xbase/relation.h"

using namespace qv::contactbook;

// Keeps a contact group as one GROUPINF row plus a GROUPDAT row for each membership, and carries
// out what is asked of the group: create, rename, delete, take in a person, hand out its members.
// The entry holds no copy of the group's name or members, just m_lGroupID and the table pointers
// given to its constructor, so methods that need the row select the GROUP_ID tag and seek it anew.
// Additions through Accept and NewPerson end in AppendMembership, which refuses doubles. A method
// must not rely on the tag or row that an earlier call left selected.
IMPLEMENT_DYNAMIC(CGroupEntry, ADDR_ENTRY)

namespace {

constexpr UINT kDeleteQuery = 31000;
constexpr UINT kNewGroupName = 32070;
// Caps the DISP_NAME text that ConvertToAddressRecord hands to the MAPI name lookup: a name of 300
// characters would be looked up by its first 254.
constexpr std::size_t kResolvedNameLength = 254;

// Appends the membership row of a person in a group unless a live one is there; FALSE (locks
// released) when there is one or the engine refuses. The look is made under the append lock that
// the append holds, so that two hosts adding the same person at once make one membership.
BOOL AppendMembership(GROUPDAT& members, LONG lGroupID, LONG lPersonID) {
  qv::xbase::Table& table = members.data;
  // The refusals below leave through here, so a failed call does not keep the append lock and
  // block other hosts.
  auto fail = [&] {
    table.unlock();
    return FALSE;
  };
  table.select_tag(members.TAG_PERSON_ID);
  if (table.lock_append() != 0) return fail();
  // The tag orders rows by person, so one seek and a walk over the neighbours covers that person's
  // memberships. With person 7 in groups 2 and 5, adding 7 to 5 meets the live row and fails;
  // adding 7 to 9 passes both rows, stops at the next person and goes on to append. A deleted row
  // does not count, so a removed member can be added again.
  int rc = table.seek(static_cast<double>(lPersonID));
  for (; rc == qv::xbase::kOk && members.PERSON_ID.as_long() == lPersonID; rc = table.skip(1))
    if (members.GROUP_ID.as_long() == lGroupID && !table.deleted()) return fail();
  // After an error or a locked row the walk may have missed a membership, so nothing is appended.
  if (rc < 0 || rc == qv::xbase::kLocked) return fail();
  if (table.append_start() != 0) return fail();
  table.blank();
  members.PERSON_ID.assign_long(lPersonID);
  members.GROUP_ID.assign_long(lGroupID);
  if (table.append() != 0) {
    DebugOutputString(4, "append failed in dblclk on people in addrgrp\n");
    return fail();
  }
  table.unlock();
  return TRUE;
}

}  // namespace

CGroupEntry::CGroupEntry(LONG lGroupID, IAddrBook* pAddrBook, ADDRESS* pAddress, GROUPINF* pGroupInf,
                         GROUPDAT* pGroupDat)
    : m_lGroupID(lGroupID), m_pADDRESS(pAddress), m_pGROUPINF(pGroupInf), m_pGROUPDAT(pGroupDat), m_pAddrBook(pAddrBook) {
  AssignEntryID(ENTRY_TYPE_GROUP, lGroupID);
}

BOOL CGroupEntry::Create(CAddressBook*, BOOL, HWND) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pGROUPINF == nullptr) return FALSE;
  qv::xbase::Table& table = m_pGROUPINF->data;
  LONG id = 0;
  // Takes the place of the append_start call seen in AppendMembership and supplies the number in
  // id; blank, the assignments and append must follow in that order, then unlock on either way
  // out.
  if (StartNumberedRow(table, m_pGROUPINF->TAG_GROUP_ID, m_pGROUPINF->GROUP_ID, id) != 0) return FALSE;
  table.blank();
  m_pGROUPINF->GROUP_ID.assign_long(id);
  m_pGROUPINF->GROUP_NAME.assign(static_cast<LPCSTR>(LoadText(kNewGroupName)));
  if (table.append() != 0) {
    table.unlock();
    return FALSE;
  }
  table.unlock();
  // Set only once the row is stored, so a failed Create leaves the entry with its old number.
  m_lGroupID = id;
  AssignEntryID(ENTRY_TYPE_GROUP, id);
  return TRUE;
}

BOOL CGroupEntry::SetName(CAddressBook* pAddressBook, LPSTR lpszName) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pGROUPINF == nullptr || lpszName == nullptr) return FALSE;
  qv::xbase::Table& table = m_pGROUPINF->data;
  table.select_tag(m_pGROUPINF->TAG_GROUP_ID);
  if (table.seek(static_cast<double>(m_lGroupID)) != qv::xbase::kOk) return FALSE;
  m_pGROUPINF->GROUP_NAME.assign(lpszName);
  table.flush();
  table.unlock();
  // Sinks are told after the flush and the unlock, so one that reads the table in answer does not
  // meet this method's lock. A null address book means a rename without notification.
  if (pAddressBook) {
    tagADDR_NOTIF notif;
    std::memset(&notif, 0, sizeof notif);
    notif.ulEvent = AB_ENTRY_CHANGED;
    notif.pEntry = this;
    pAddressBook->NotifySinks(&notif);
  }
  return TRUE;
}

// Marks the memberships first and the group's own row last: if a step between fails, the group is
// still there to be deleted again, whereas the other order could leave memberships naming a group
// that is gone.
BOOL CGroupEntry::Delete(CAddressBook*, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  if (m_pGROUPINF == nullptr || m_pGROUPDAT == nullptr) return FALSE;
  qv::xbase::Relation relation;
  if (!MakeDeleteRelation(relation, m_pGROUPINF->data, m_pGROUPDAT->data, "GROUP_ID", m_pGROUPDAT->TAG_GROUP_ID,
                          kDeleteQuery, m_lGroupID)) {
    return FALSE;
  }
  if (relation.lock() != 0) {
    DebugOutputString(4, "CPhoneLstDlg::OnDelete could not lock master for GROUPINF\n");
    relation.free();
    return FALSE;
  }
  qv::xbase::Table& members = m_pGROUPDAT->data;
  for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
    // recno() is 0 when no GROUPDAT row matches, as for a group without members; there is then
    // nothing to mark.
    if (members.recno() != 0 && !members.deleted()) members.mark_deleted();
  }
  relation.unlock();
  relation.free();
  qv::xbase::Table& table = m_pGROUPINF->data;
  table.select_tag(m_pGROUPINF->TAG_GROUP_ID);
  if (table.top() != qv::xbase::kOk) {
    DebugOutputString(4, "CPhoneLstDlg::OnDelete could not top the GROUPINF\n");
    return FALSE;
  }
  if (table.seek(static_cast<double>(m_lGroupID)) != qv::xbase::kOk) return FALSE;
  // Written at once, so other handles and programs see the group gone and a kill cannot lose it.
  return table.mark_deleted() == qv::xbase::kOk && table.flush() == qv::xbase::kOk;
}

BOOL CGroupEntry::Print(CAddressBook* pAddressBook, ADDR_ENTRY* pParent, WORD wKey) {
  CONTACTBOOK_MANAGE_STATE();
  return PrintEntry(pAddressBook, this, pParent, wKey, ParentNameOrder(pParent), kPrintRangeSelection);
}

// Judges by the kind of entry alone; a person who is already a member passes here and is refused
// later by Accept.
BOOL CGroupEntry::CanAccept(ADDR_ENTRY* pDropped) {
  return pDropped && (pDropped->IsKindOf(RUNTIME_CLASS(CPersonEntry)) || IsMAPIEntry(pDropped));
}

// A person already has an ADDRESS row, so only the membership is added. A MAPI entry has none: a
// new row with its display name and MAPI_ENTRY set to 1 is stored first, and the membership then
// names that row's number.
BOOL CGroupEntry::Accept(ADDR_ENTRY* pDropped) {
  CONTACTBOOK_MANAGE_STATE();
  DebugOutputString(4, "CGroupEntry::Accept");
  if (pDropped == nullptr || m_pGROUPDAT == nullptr) return FALSE;
  if (IsMAPIEntry(pDropped)) {
    DebugOutputString(4, "CGroupEntry::Accept pAddrEntry->IsKindOf(CMAPIEntry)");
    if (m_pADDRESS == nullptr) return FALSE;
    char name[kDisplayNameSize] = {};
    pDropped->ConstructName(0, name);
    qv::xbase::Table& people = m_pADDRESS->data;
    LONG id = 0;
    if (StartNumberedRow(people, m_pADDRESS->TAG_PERSON_ID, m_pADDRESS->PERSON_ID, id) != 0) return FALSE;
    people.blank();
    m_pADDRESS->PERSON_ID.assign_long(id);
    m_pADDRESS->DISP_NAME.assign(name);
    m_pADDRESS->MAPI_ENTRY.assign_long(1);
    if (people.append() != 0) {
      DebugOutputString(4, "append failed in dblclk on people in addrgrp\n");
      people.unlock();
      return FALSE;
    }
    // Released before the membership is added, so the ADDRESS lock is not held while waiting for
    // the one on GROUPDAT.
    people.unlock();
    if (!AppendMembership(*m_pGROUPDAT, m_lGroupID, id)) return FALSE;
    DebugOutputString(4, "CGroupEntry::Accept returning TRUE");
    return TRUE;
  }
  auto* person = dynamic_cast<CPersonEntry*>(pDropped);
  if (person == nullptr) return FALSE;
  return AppendMembership(*m_pGROUPDAT, m_lGroupID, person->m_lID);
}

ADDR_ENTRY* CGroupEntry::NewPerson(CAddressBook* pAddressBook, ADDR_ENTRY*, BOOL bEdit, HWND hwndParent) {
  CONTACTBOOK_MANAGE_STATE();
  auto* person = new CPersonEntry(-1, m_pADDRESS, m_pGROUPDAT);
  // Create has to come first, because Accept stores the person's m_lID, which is still -1 before
  // it. On success the new object passes to the caller.
  if (!person->Create(pAddressBook, bEdit, hwndParent) || !Accept(person)) {
    delete person;
    return nullptr;
  }
  return person;
}

// Walks the group's live memberships, each joined to its ADDRESS row, and builds a chain: the
// first person fills the caller's record, later ones get global blocks linked through lpNext.
// Members A, B and C give pRecord = A, A.lpNext = B, B.lpNext = C. The blocks are not freed here;
// they pass to the caller with the chain.
BOOL CGroupEntry::ConvertToAddressRecord(tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  if (pRecord == nullptr || m_pADDRESS == nullptr || m_pGROUPDAT == nullptr) return FALSE;
  qv::xbase::Relation relation;
  if (relation.init(m_pGROUPDAT->data) != 0) return FALSE;
  CString query;
  query.Format("(GROUP_ID = %ld) .AND. (.NOT. DELETED())", static_cast<long>(m_lGroupID));
  relation.set_query(static_cast<LPCSTR>(query));
  const int slave = relation.add_slave(0, m_pADDRESS->data, "PERSON_ID", m_pADDRESS->TAG_PERSON_ID);
  if (slave > 0) relation.set_type(slave, qv::xbase::kRelateScan);
  if (slave <= 0 || relation.lock() != 0) {
    DebugOutputString(4, "master lock failed on groupdat in CPhoneLstDlg::OnOK\n");
    relation.free();
    return FALSE;
  }
  qv::xbase::Table& people = m_pADDRESS->data;
  tagADDR_RECORD* last = nullptr;
  for (int rc = relation.top(); rc == qv::xbase::kOk; rc = relation.skip(1)) {
    // A membership whose person is deleted or missing lists nobody.
    if (people.recno() == 0 || people.deleted() || m_pADDRESS->PERSON_ID.as_long() == 0) continue;
    if (last == nullptr) {
      InitAddressRecord(pRecord);
      CopyToAddressRecord(pRecord, *m_pADDRESS);
      last = pRecord;
      continue;
    }
    HGLOBAL block = GlobalAlloc(ADDR_GLOBAL_FLAGS, sizeof(tagADDR_RECORD));
    auto* member = block ? static_cast<tagADDR_RECORD*>(GlobalLock(block)) : nullptr;
    // Without memory this member is left out and the walk goes on; the chain built so far stays
    // intact.
    if (member == nullptr) {
      if (block) GlobalFree(block);
      continue;
    }
    InitAddressRecord(member);
    CopyToAddressRecord(member, *m_pADDRESS);
    if (m_pADDRESS->MAPI_ENTRY.as_long() != 0) {
      // A MAPI member that resolves takes its data from MAPI; one that does not keeps its row.
      std::string name = m_pADDRESS->DISP_NAME.text().substr(0, kResolvedNameLength);
      ULONG size = 0;
      LPBYTE id = nullptr;
      if (ResolveDisplayNameToEntryID(m_pAddrBook, nullptr, name.c_str(), &size, &id)) {
        // Must be in the record before FillRecordFromMAPI, which is handed no other
        // identification.
        member->ulEntryIDSize = size;
        member->lpEntryID = id;
        FillRecordFromMAPI(m_pAddrBook, member);
      }
    }
    last->lpNext = member;
    last = member;
  }
  // An empty group is still a success: the caller gets an initialised record that names nobody.
  if (last == nullptr) InitAddressRecord(pRecord);
  relation.unlock();
  relation.free();
  return TRUE;
}

CMenu* CGroupEntry::CreateContextMenu(CWnd*, ADDR_ENTRY*) {
  CONTACTBOOK_MANAGE_STATE();
  return BuildEntryMenu({{29002, ID_ENTRY_NEW_PERSON}, {29001, ID_ENTRY_DELETE}, {29004, ID_ENTRY_PRINT}});
}

// Makes a second object for the same group, bound to the tables registered under wKey; no row is
// added. Returns null if wKey is not registered.
ADDR_ENTRY* CGroupEntry::Duplicate(CAddressBook* pAddressBook, WORD wKey) {
  if (pAddressBook == nullptr || pAddressBook->FindRegistration(wKey) == nullptr) return nullptr;
  return new CGroupEntry(m_lGroupID, pAddressBook->GetMAPIAddrBook(), pAddressBook->GetAddressTable(wKey),
                         pAddressBook->GetGroupInfoTable(wKey), pAddressBook->GetGroupDataTable(wKey));
}

BOOL CGroupEntry::ConstructName(int, LPSTR lpszBuffer) {
  if (lpszBuffer == nullptr) return FALSE;
  // Emptied before anything can fail, so a caller that ignores FALSE reads an empty string.
  lpszBuffer[0] = '\0';
  if (m_pGROUPINF == nullptr || !m_pGROUPINF->data.is_open()) return FALSE;
  qv::xbase::Table& table = m_pGROUPINF->data;
  table.select_tag(m_pGROUPINF->TAG_GROUP_ID);
  if (table.top() != qv::xbase::kOk) return FALSE;
  if (table.seek(static_cast<double>(m_lGroupID)) != qv::xbase::kOk) return FALSE;
  CopyName(lpszBuffer, m_pGROUPINF->GROUP_NAME.text().c_str());
  return TRUE;
}

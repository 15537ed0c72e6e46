// How each kind of entry fills the property list: persons by rows of their properties, groups
// by their members, MAPI entries by the MAPI properties read from their object, every other
// entry by no rows at all.
#include <cstring>

#include "contactbook/addr_columns.h"
#include "contactbook/entries.h"
#include "contactbook/features.h"
#include "contactbook/mapi_entry.h"
#include "contactbook/properties_list_ctrl.h"
#include "contactbook/tables.h"
#include "mapi/buffers.h"
#include "mapi/codes.h"
#include "pic_edit.h"

namespace {

// Switches one list control between the row layouts of the entry kinds. An override asks whether
// the list already shows its kind, and sets the mode and the column captions if not; the rows are
// then rebuilt where needed and redrawn. Persons and MAPI entries hand themselves or their
// property object to a data column, while group members are inserted through the address book. A
// person also leaves its phone numbers with the masked editor, which can put them back.
constexpr int kPlaceholder = 1151;

// The row that shows a person property (the inverse of PersonPropertyFromRow).
int RowOfPersonProperty(int nProperty) {
  // A property without a row on this system moves the later ones up by one: property 12 is row 12
  // with both features present and row 10 with neither.
  int row = nProperty;
  if (nProperty > 11 && !IsVideoPhonePlatform()) --row;
  if (nProperty > 2 && !IsSortTextEnabled()) --row;
  return row;
}

// FALSE when a column's caption could not be set.
BOOL SetColumnCaptions(CPropertiesListCtrl* pList, UINT nFirst, UINT nSecond) {
  // A failed caption does not end the loop, so the second column is still tried.
  BOOL set = TRUE;
  for (int i = 0; i < 2; ++i) {
    CString caption;
    caption.LoadString(i == 0 ? nFirst : nSecond);
    LVCOLUMN column;
    std::memset(&column, 0, sizeof column);
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(caption));
    if (!pList->SetColumn(i, &column)) set = FALSE;
  }
  return set;
}

void RedrawVisibleRows(CPropertiesListCtrl* pList) {
  const int top = pList->GetTopIndex();
  pList->RedrawItems(top, top + pList->GetCountPerPage());
  pList->Invalidate();
}

}  // namespace

BOOL ADDR_ENTRY::UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL) {
  if (pList == nullptr) return FALSE;
  pList->GetAddressBook()->DeleteEntries(pList->GetKey(), FALSE);
  pList->ShowEntryRows();
  if (CWnd* parent = pList->GetParent()) {
    if (CWnd* placeholder = parent->GetDlgItem(kPlaceholder)) {
      RECT rect;
      // The rectangle comes in screen coordinates, but moving a child window needs the parent's
      // client coordinates.
      placeholder->GetWindowRect(&rect);
      parent->ScreenToClient(&rect);
      pList->MoveWindow(&rect);
    }
  }
  return TRUE;
}

BOOL CPersonEntry::UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL bNewEntry) {
  if (pList == nullptr) return FALSE;
  // Read before the mode changes, because the rows are rebuilt below only after a switch; from one
  // person to the next they stay and are redrawn.
  const BOOL switched = !pList->IsShowingPersonRows();
  if (switched) {
    pList->ShowPersonRows();
    SetColumnCaptions(pList, 40037, 40038);
  }
  auto* data = static_cast<CQuorvaneDataColumn*>(pList->GetPersonDataColumn());
  if (data) data->SetEntry(this);
  ADDRESS* table = pList->GetAddressTable();
  if (table == nullptr) return FALSE;
  // The seek searches the selected tag, so the tag has to be chosen first.
  table->data.select_tag(table->TAG_PERSON_ID);
  if (table->data.top() != qv::xbase::kOk) return FALSE;
  if (table->data.seek(static_cast<double>(m_lID)) != qv::xbase::kOk) return FALSE;
  if (switched) {
    pList->GetAddressBook()->DeleteEntries(pList->GetKey(), FALSE);
    pList->InsertRows(CountPersonPropertyRows());
  }
  RedrawVisibleRows(pList);
  pList->ShowWindow(SW_SHOW);
  // The numbers a changed row falls back to are the ones the person was selected with.
  CPicEdit* edit = pList->GetMaskedEditor();
  if (edit && bNewEntry) {
    edit->m_arrSavedNumbers.RemoveAll();
    if (pList->IsShowingPersonRows() && data) {
      // Slot n is saved at index n, where CheckChangedNumbers looks it up; slot 3 is property 18,
      // which is row 16 when both optional rows are missing.
      for (int slot = 0; slot < PHONE_SLOT_COUNT; ++slot) {
        edit->m_arrSavedNumbers.Add(data->GetString(RowOfPersonProperty(12 + 2 * slot)));
      }
    }
  }
  return TRUE;
}

BOOL CGroupEntry::UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL) {
  if (pList == nullptr) return FALSE;
  if (!pList->IsShowingGroupRows()) {
    pList->ShowGroupRows();
    if (!SetColumnCaptions(pList, 40039, 40040)) return FALSE;
  }
  // The members are replaced even when group rows are already shown, since another group has other
  // rows and not just other values.
  pList->GetAddressBook()->DeleteEntries(pList->GetKey(), FALSE);
  pList->GetAddressBook()->InsertGroupMembers(m_lGroupID, pList->GetKey(), 0, 0, FALSE);
  RedrawVisibleRows(pList);
  pList->ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CMAPIEntry::UpdatePropertyListCtrlDisplay(CPropertiesListCtrl* pList, BOOL) {
  if (pList == nullptr) return FALSE;
  const BOOL switched = !pList->IsShowingMAPIRows();
  if (switched) {
    pList->ShowMAPIRows();
    SetColumnCaptions(pList, 40037, 40038);
  }
  // The object is opened once and kept for later displays. Without a row the entry ID is null, for
  // which OpenEntry opens the root container.
  if (m_lpPropObject == nullptr && m_lpAddrBook) {
    ULONG type = 0;
    LPUNKNOWN object = nullptr;
    const HRESULT opened = m_lpAddrBook->OpenEntry(m_lpRow ? m_ulEntryIDSize : 0,
                                                   m_lpRow ? reinterpret_cast<LPENTRYID>(m_lpEntryID) : nullptr,
                                                   nullptr, 0, &type, &object);
    if (SUCCEEDED(opened)) m_lpPropObject = static_cast<LPMAPIPROP>(object);
  }
  if (auto* data = static_cast<CMAPIDataColumn*>(pList->GetDataColumn())) data->SetPropSource(m_lpPropObject);

  // Value n belongs to row n; a value that is not text shows as missing.
  SizedSPropTagArray(MAPI_PROPERTY_ROWS, tags);
  tags.cValues = MAPI_PROPERTY_ROWS;
  for (int row = 0; row < MAPI_PROPERTY_ROWS; ++row) tags.aulPropTag[row] = MAPIPropertyTagOfRow(row);
  ULONG count = 0;
  LPSPropValue values = nullptr;
  // GetProps returns the values in the order of the tags, so a value can be found by its row; any
  // other count is treated as a failed read.
  const BOOL read = m_lpPropObject &&
                    SUCCEEDED(m_lpPropObject->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values)) &&
                    values && count == MAPI_PROPERTY_ROWS;
  auto* shown = pList->GetMAPIValues();
  for (int row = 0; shown && row < MAPI_PROPERTY_ROWS; ++row) {
    SPropValue& value = shown[row];
    if (read && PROP_TYPE(values[row].ulPropTag) == PT_STRING8 && values[row].Value.lpszA) {
      // This copies the pointer and not the string, which stays in the buffer from GetProps, so
      // the buffer must live as long as the row.
      value = values[row];
    } else {
      std::memset(&value, 0, sizeof value);
      value.ulPropTag = CHANGE_PROP_TYPE(tags.aulPropTag[row], PT_ERROR);
      value.Value.err = MAPI_E_NOT_FOUND;
    }
  }
  // The buffer now points into the new values only.
  MAPIFreeBuffer(m_lpShownProps);
  m_lpShownProps = read ? values : nullptr;
  if (!read) MAPIFreeBuffer(values);

  if (switched || pList->GetItemCount() != MAPI_PROPERTY_ROWS) {
    pList->GetAddressBook()->DeleteEntries(pList->GetKey(), FALSE);
    pList->InsertRows(MAPI_PROPERTY_ROWS);
  }
  RedrawVisibleRows(pList);
  pList->ShowWindow(SW_SHOW);
  return read;
}

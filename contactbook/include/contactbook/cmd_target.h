// The service's hidden command window: it carries out the address book's commands on the
// command context that the windows and its message filter store in it.
#pragma once

#include "contactbook/address_book.h"
#include "mfc/wnd.h"

class CMenu;

// Commands 5000 to 5100 make a MAPI entry from creation template (command - 5000).
#define ID_ENTRY_NEW_FROM_TEMPLATE_FIRST 5000
#define ID_ENTRY_NEW_FROM_TEMPLATE_LAST 5100

class CAddrCmdTarget : public CWnd {
  DECLARE_DYNCREATE(CAddrCmdTarget)
 public:
  CAddrCmdTarget();
  explicit CAddrCmdTarget(CAddressBook* pAddressBook);
  ~CAddrCmdTarget() override;

  void SetCommandContext(const tagCMD_CONTEXT& context) { m_Context = context; }
  const tagCMD_CONTEXT& GetCommandContext() const { return m_Context; }

  // The filter of a registered window's messages: 1 when handled here (a notification's result
  // is then written through pResult where the notification takes one), 0 for the caller.
  LONG PreProcessMessage(LRESULT* pResult, CWnd* pWnd, WORD wKey, UINT message, WPARAM wParam, LPARAM lParam);

  CAddressBook* m_pAddressBook = nullptr;
  tagCMD_CONTEXT m_Context{};
  // Drag state; no drag ever starts.
  BOOL m_bDragging = FALSE;
  HTREEITEM m_hDragItem = nullptr;
  HIMAGELIST m_hDragImage = nullptr;
  HWND m_hwndDrag = nullptr;
  UINT_PTR m_nScrollTimer = 0;

  afx_msg void OnImport();
  afx_msg void OnExport();
  afx_msg void OnNewPerson();
  afx_msg void OnNewGroup();
  afx_msg void OnDelete();
  afx_msg void OnPrint();
  afx_msg void OnSortFirstName();
  afx_msg void OnSortLastName();
  afx_msg void OnSortCompany();
  afx_msg void OnSortText();
  afx_msg void OnPhoneList();
  afx_msg void OnNewFromTemplate(UINT nID);
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()

 private:
  void OnKeyDown(LRESULT* pResult, WORD wKey, HWND hTree, WORD wVKey);
  void TreeContextMenu(WORD wKey, HWND hTree);
  void ListContextMenu(WORD wKey, const NMHDR* pHeader);
  // Removes the phone-list command, stores the context and shows the menu at the cursor; the
  // chosen command arrives later as WM_COMMAND. The menu is destroyed.
  void ShowContextMenu(CMenu* pMenu, const tagCMD_CONTEXT& context);
  void ChangeSortMode(int nSortMode);
  bool ContextUsable() const;
};

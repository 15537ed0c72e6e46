// The service's hidden command window: it carries out the address book's commands on the
// command context that the windows and its message filter store in it.
#pragma once

#include "contactbook/address_book.h"
#include "mfc/wnd.h"

class CAddrCmdTarget : public CWnd {
  DECLARE_DYNCREATE(CAddrCmdTarget)
 public:
  CAddrCmdTarget();
  explicit CAddrCmdTarget(CAddressBook* pAddressBook);
  ~CAddrCmdTarget() override;

  void SetCommandContext(const tagCMD_CONTEXT& context) { m_Context = context; }
  const tagCMD_CONTEXT& GetCommandContext() const { return m_Context; }

  CAddressBook* m_pAddressBook = nullptr;
  tagCMD_CONTEXT m_Context{};
  // Drag state; no drag ever starts.
  BOOL m_bDragging = FALSE;
  HTREEITEM m_hDragItem = nullptr;
  HIMAGELIST m_hDragImage = nullptr;
  HWND m_hwndDrag = nullptr;
  UINT_PTR m_nScrollTimer = 0;

  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()
};

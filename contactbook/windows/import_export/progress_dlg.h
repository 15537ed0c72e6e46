// CProgressDlg: the modeless dialog of a long operation (a progress bar in percent and a status
// line). Cancel or Close ends it and tells every top-level window of this process through the
// registered message "quorvaneProgressDialogCancelled"; the window running the operation stops.
#pragma once

#include "contactbook/help_dialogs.h"
#include "mfc/controls.h"

class CProgressDlg : public CHelpDialog {
 public:
  static constexpr UINT kTemplate = 141;

  explicit CProgressDlg(CWnd* pParent = nullptr);

  void SetStatusText(CString strText);
  void SetPos(int nPos);

  CProgressCtrl m_progress;
  CStatic m_status;
  UINT m_nCancelMessage;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnCancel() override;
  const DWORD* GetHelpIDs() override;
  DWORD GetDialogHelpID() const override { return 70; }
  // Sends the cancel message to the top-level windows of this process, and to no other.
  void BroadcastCancel();

  afx_msg void OnDestroy();
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()
};

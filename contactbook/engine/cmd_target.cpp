// The hidden command window of the service.
#include "contactbook/cmd_target.h"

#include "contactbook/trace.h"

IMPLEMENT_DYNCREATE(CAddrCmdTarget, CWnd)

BEGIN_MESSAGE_MAP(CAddrCmdTarget, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

// The drag autoscroll timer; no drag starts, so it never runs.
void CAddrCmdTarget::OnTimer(UINT_PTR) {}

CAddrCmdTarget::CAddrCmdTarget() { DebugOutputString(4, "CAddrCmdTarget::CAddrCmdTarget %p\n", static_cast<void*>(this)); }

CAddrCmdTarget::CAddrCmdTarget(CAddressBook* pAddressBook) : m_pAddressBook(pAddressBook) {}

CAddrCmdTarget::~CAddrCmdTarget() = default;

// CCmdTarget: the base of the application object and of every window, with message maps and
// command routing. It remembers the module state it was made under, so that work done for it
// runs in that state.
//
// A message map is a table of entries, each binding a message (or a command id range with a
// notification code) to a small function that unpacks the message and calls the handler:
//
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_WM_DESTROY()
//     ON_COMMAND(ID_FILE_PRINT, OnPrint)
//     ON_NOTIFY(TVN_SELCHANGED, IDC_TREE, OnSelChanged)
//   END_MESSAGE_MAP()
//
// Handlers are called through the object, so a virtual handler is dispatched through the
// virtual table and a subclass replaces it by overriding it. The ON_WM_ and control macros come
// with the window half (mfc/wnd.h); the command forms are here.
#pragma once

#include "mfc/object.h"

class AFX_MODULE_STATE;
class CCmdTarget;
namespace qv::mfc {
struct MessageMapAccess;
}
class CCmdUI;
struct tagNMHDR;

// Marks message handlers in class declarations.
#define afx_msg

// Notification codes of OnCmdMsg beside the controls' own (BN_CLICKED, ...).
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
// Reflected messages: a control's own notification handled by the control's object.
#define WM_REFLECT_BASE 0xBC00
// Marks an entry whose message number is kept in a variable (ON_REGISTERED_MESSAGE).
#define QV_REGISTERED_MESSAGE_ENTRY 0xC000

// The WM_NOTIFY record handed to notification handlers through OnCmdMsg.
struct AFX_NOTIFY {
  LRESULT* pResult;
  tagNMHDR* pNMHDR;
};

// One message on its way to a handler: what the entry's function unpacks, and what the window
// procedure returns.
struct AFX_MSGCALL {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  UINT nID = 0;        // command or control id (commands and notifications)
  void* pExtra = nullptr;  // CCmdUI* for CN_UPDATE_COMMAND_UI, AFX_NOTIFY* for WM_NOTIFY
  LRESULT lResult = 0;
};

// Calls the handler; FALSE when the handler declined (the _EX forms), so routing goes on.
typedef BOOL (*AFX_MSGTHUNK)(CCmdTarget* pTarget, AFX_MSGCALL& call);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;  // window message; WM_COMMAND or WM_NOTIFY (or their reflections) for commands
  UINT nCode;     // control notification or WM_NOTIFY code (compared as 16 bits), else 0
  UINT nID;       // first command or control id (0 for window messages)
  UINT nLastID;   // last id of the range
  const UINT* pnRegistered;  // QV_REGISTERED_MESSAGE_ENTRY: the variable holding the message
  AFX_MSGTHUNK pfn;          // NULL ends the table
};

struct AFX_MSGMAP {
  const AFX_MSGMAP*(PASCAL* pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// OnCmdMsg with a handler-info record only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget;
  const AFX_MSGMAP_ENTRY* pEntry;
};

#define DECLARE_MESSAGE_MAP()                           \
 protected:                                             \
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();  \
  const AFX_MSGMAP* GetMessageMap() const override;     \
                                                        \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                          \
    typedef theClass ThisClass;                                                     \
    typedef baseClass TheBaseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                                \
  {0, 0, 0, 0, nullptr, nullptr}                                                         \
  }                                                                                      \
  ;                                                                                      \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                    \
  }

// The entry-building helpers the ON_ macros use. `body` is a statement run with `self` (the
// object as ThisClass) and `call` (the AFX_MSGCALL); it returns TRUE when handled.
#define QV_MSG_ENTRY(nMessage, nCode, nID, nLastID, pnRegistered, body)                                   \
  {static_cast<UINT>(nMessage), static_cast<UINT>(static_cast<WORD>(nCode)), static_cast<UINT>(nID),     \
   static_cast<UINT>(nLastID), pnRegistered, [](CCmdTarget* pTarget_, AFX_MSGCALL& call) -> BOOL {        \
     ThisClass* self = static_cast<ThisClass*>(pTarget_);                                                 \
     (void)self;                                                                                          \
     (void)call;                                                                                          \
     body                                                                                                 \
   }},

// Commands: void memberFxn().
#define ON_COMMAND(id, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr, self->memberFxn(); return TRUE;)
// BOOL memberFxn(UINT nID): FALSE passes the command on.
#define ON_COMMAND_EX(id, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, nullptr, return self->memberFxn(call.nID) ? TRUE : FALSE;)
// void memberFxn(UINT nID).
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, nullptr, self->memberFxn(call.nID); return TRUE;)
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, nullptr, return self->memberFxn(call.nID) ? TRUE : FALSE;)
// Control notifications (WM_COMMAND with a code): void memberFxn().
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, wNotifyCode, id, id, nullptr, self->memberFxn(); return TRUE;)
// void memberFxn(UINT nID).
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND, wNotifyCode, id, idLast, nullptr, self->memberFxn(call.nID); return TRUE;)
// A control's own notification, handled by the control's object: void memberFxn().
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND + WM_REFLECT_BASE, wNotifyCode, 0, 0, nullptr, self->memberFxn(); return TRUE;)
// BOOL memberFxn(): FALSE lets the parent see the notification too.
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
  QV_MSG_ENTRY(WM_COMMAND + WM_REFLECT_BASE, wNotifyCode, 0, 0, nullptr, return self->memberFxn() ? TRUE : FALSE;)

// Notifications (WM_NOTIFY): void memberFxn(NMHDR* pNMHDR, LRESULT* pResult).
#define ON_NOTIFY(wNotifyCode, id, memberFxn)                                         \
  QV_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, id, nullptr,                               \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               self->memberFxn(n_->pNMHDR, n_->pResult); return TRUE;)
// void memberFxn(UINT nID, NMHDR*, LRESULT*).
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                           \
  QV_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, idLast, nullptr,                           \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               self->memberFxn(call.nID, n_->pNMHDR, n_->pResult); return TRUE;)
// BOOL memberFxn(UINT nID, NMHDR*, LRESULT*): FALSE passes the notification on.
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                      \
  QV_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, id, nullptr,                               \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               return self->memberFxn(call.nID, n_->pNMHDR, n_->pResult) ? TRUE : FALSE;)
#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                        \
  QV_MSG_ENTRY(WM_NOTIFY, wNotifyCode, id, idLast, nullptr,                           \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               return self->memberFxn(call.nID, n_->pNMHDR, n_->pResult) ? TRUE : FALSE;)
// A control's own notification: void memberFxn(NMHDR*, LRESULT*).
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                                     \
  QV_MSG_ENTRY(WM_NOTIFY + WM_REFLECT_BASE, wNotifyCode, 0, 0, nullptr,               \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               self->memberFxn(n_->pNMHDR, n_->pResult); return TRUE;)
// BOOL memberFxn(NMHDR*, LRESULT*): FALSE lets the parent see it too.
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                                  \
  QV_MSG_ENTRY(WM_NOTIFY + WM_REFLECT_BASE, wNotifyCode, 0, 0, nullptr,               \
               AFX_NOTIFY* n_ = static_cast<AFX_NOTIFY*>(call.pExtra);                \
               return self->memberFxn(n_->pNMHDR, n_->pResult) ? TRUE : FALSE;)

// Any message: LRESULT memberFxn(WPARAM, LPARAM).
#define ON_MESSAGE(message, memberFxn) \
  QV_MSG_ENTRY(message, 0, 0, 0, nullptr, call.lResult = self->memberFxn(call.wParam, call.lParam); return TRUE;)
// A registered message whose number is kept in the UINT variable nMessageVariable (0 matches
// nothing, so the entry waits until the message is registered).
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn)                          \
  QV_MSG_ENTRY(QV_REGISTERED_MESSAGE_ENTRY, 0, 0, 0, &(nMessageVariable),           \
               call.lResult = self->memberFxn(call.wParam, call.lParam); return TRUE;)

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget();
  ~CCmdTarget() override = default;

  // Routes a command or notification to this object's message map. nCode's low word is the
  // notification code (CN_COMMAND, CN_UPDATE_COMMAND_UI, BN_CLICKED, a WM_NOTIFY code), its high
  // word the message (0 = WM_COMMAND, WM_NOTIFY, or a reflection). With pHandlerInfo it only
  // finds the handler. TRUE when handled.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

  // The wait cursor of the application, counted (the window half shows it).
  void BeginWaitCursor();
  void EndWaitCursor();
  void RestoreWaitCursor();

  // The first entry of the map chain for a window message (nCode and nID 0) or command.
  static const AFX_MSGMAP_ENTRY* PASCAL FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode,
                                                         UINT nID);

  AFX_MODULE_STATE* m_pModuleState;

 protected:
  static const AFX_MSGMAP* PASCAL GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;

  friend struct qv::mfc::MessageMapAccess;
};

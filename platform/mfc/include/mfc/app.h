// Application and module state: which application object, instance handle, resource handle,
// registered classes and extension libraries a piece of code sees; the CWinApp core; the
// resource chain; AfxMessageBox.
//
// A library either shares the host's state or has its own:
//   - An extension library (sharing the host's application object and resource chain) calls
//     AfxInitExtensionModule(its AFX_EXTENSION_MODULE, ...) when it loads and then
//     `new CDynLinkLibrary(module)`: its classes become creatable by name and its resource
//     handle (CDynLinkLibrary::m_hResource) joins the host's resource chain.
//   - A library with its own state writes AFX_IMPLEMENT_STATIC_MODULE_STATE("name") once and
//     starts every exported entry point with AFX_MANAGE_STATE(AfxGetStaticModuleState()).
//     Its global CWinApp binds to that state; AfxSetResourceHandle inside it changes only it.
#pragma once

#include <functional>
#include <vector>

#include "mfc/cmdtarget.h"
#include "mfc/msgbox_codes.h"
#include "mfc/string.h"
#include "profile/profile.h"

// WinHelp is the ANSI function's name wherever the class library is seen, whichever of this
// header and the user area's comes first.
#ifndef WinHelp
#define WinHelp WinHelpA
#endif

class CWinApp;
class CWnd;
class CDynLinkLibrary;

class AFX_MODULE_STATE {
 public:
  // bDLL: a library's own state (it owns the classes of the module that holds this object).
  AFX_MODULE_STATE(BOOL bDLL, LPCTSTR lpszModuleName);
  ~AFX_MODULE_STATE();
  AFX_MODULE_STATE(const AFX_MODULE_STATE&) = delete;
  AFX_MODULE_STATE& operator=(const AFX_MODULE_STATE&) = delete;

  CWinApp* m_pCurrentWinApp = nullptr;
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
  LPCTSTR m_lpszCurrentAppName = nullptr;
  BOOL m_bDLL;
  LPCTSTR m_lpszModuleName;
  // The module whose classes are this state's own (NULL for the application's state, which
  // owns every class no library state or extension module has claimed).
  const void* m_pModule = nullptr;
  // Extension libraries registered in this state, in order; owned by the state.
  std::vector<CDynLinkLibrary*> m_libraryList;
  // Dialog colours set by CWinApp::SetDialogBkColor (the brush is made by the window half).
  BOOL m_bDialogColors = FALSE;
  COLORREF m_crDialogBk = 0;
  COLORREF m_crDialogText = 0;
  HBRUSH m_hDialogBkBrush = nullptr;
  COLORREF m_crDialogBrush = 0;  // the colour m_hDialogBkBrush was made in
};

// The state of the code now running on this thread (the application's unless switched).
AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
// Makes pNewState current on this thread; returns the one it replaces.
AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState);

// The calling library's own state; defined by AFX_IMPLEMENT_STATIC_MODULE_STATE in that library
// (a library that never defines it cannot link a call to it).
__attribute__((visibility("hidden"))) AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState();

// A library's own state lives in that library, made before its other global objects so that
// its application object finds it.
#define AFX_IMPLEMENT_STATIC_MODULE_STATE(lpszModuleName)                                   \
  static AFX_MODULE_STATE _afxStaticModuleState __attribute__((init_priority(101))){TRUE, \
                                                                                     lpszModuleName}; \
  AFX_MODULE_STATE* AFXAPI AfxGetStaticModuleState() { return &_afxStaticModuleState; }

// A library with its own state whose application object starts when the library is loaded
// (InitInstance) and stops when it is unloaded (ExitInstance), as a regular DLL's. Write it once,
// after the global application object in the same file.
namespace qv::mfc {
class LibraryAppStart {
 public:
  explicit LibraryAppStart(AFX_MODULE_STATE* pState);
  ~LibraryAppStart();
  LibraryAppStart(const LibraryAppStart&) = delete;
  LibraryAppStart& operator=(const LibraryAppStart&) = delete;

 private:
  AFX_MODULE_STATE* m_pState;
};
}  // namespace qv::mfc
#define AFX_IMPLEMENT_LIBRARY_APP_START() \
  static ::qv::mfc::LibraryAppStart _afxLibraryAppStart{AfxGetStaticModuleState()};

struct AFX_MAINTAIN_STATE2 {
  explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pModuleState) : m_pPrevModuleState(AfxSetModuleState(pModuleState)) {}
  ~AFX_MAINTAIN_STATE2() { AfxSetModuleState(m_pPrevModuleState); }
  AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;
  AFX_MODULE_STATE* m_pPrevModuleState;
};
typedef AFX_MAINTAIN_STATE2 AFX_MAINTAIN_STATE;
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p);

// An extension library's record, declared `static AFX_EXTENSION_MODULE name = {NULL, NULL};`.
struct AFX_EXTENSION_MODULE {
  BOOL bInitialized;
  HMODULE hModule;
  HMODULE hResource;  // the resource handle its CDynLinkLibrary starts with
  const void* pModule;  // the module whose classes it brings: the one calling AfxInitExtensionModule
};

// Claims the classes of the calling module (the extension library) for `state`; they are found
// by name wherever a CDynLinkLibrary made from it is registered. Returns TRUE.
BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Deletes every CDynLinkLibrary made from `state` (at unload).
void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// An extension library registered in the module state current when it is made (that state
// owns it; AfxTermExtensionModule deletes it).
class CDynLinkLibrary : public CCmdTarget {
  DECLARE_DYNAMIC(CDynLinkLibrary)
 public:
  explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
  ~CDynLinkLibrary() override;

  HMODULE m_hModule;
  HMODULE m_hResource;  // NULL: the library has no resources in the chain
  BOOL m_bSystem;
  const void* m_pModule;
  AFX_EXTENSION_MODULE* m_pExtension;
  AFX_MODULE_STATE* m_pOwnerState;
};

struct tagMSG;
typedef struct tagMSG MSG;

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread() = default;
  ~CWinThread() override = default;

  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return 0; }
  // The message loop: idle work while the queue is empty, then each message through
  // PreTranslateMessage and dispatch, until WM_QUIT; returns ExitInstance's result. Without the
  // window half it ends at once.
  virtual int Run();
  // Offers a message to the windows from its own up through its parents to the main window;
  // TRUE when one of them took it (it is then neither translated nor dispatched).
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  // Takes one message from the queue and dispatches it; FALSE on WM_QUIT.
  virtual BOOL PumpMessage();
  // Idle work: count 0 updates the main window's command states (menus, toolbars), count 1
  // frees the temporary window objects. TRUE while more idle work is wanted.
  virtual BOOL OnIdle(LONG lCount);
  // Messages after which idle work is due again (not timers, not repeated mouse moves).
  virtual BOOL IsIdleMessage(MSG* pMsg);
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  CWnd* m_pMainWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;
  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
};

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  // Becomes the application object of its module state: the library state of the module
  // whose code constructs it (a library's global application object), else the current state.
  explicit CWinApp(LPCTSTR lpszAppName = NULL);
  ~CWinApp() override;

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override { return 0; }
  int Run() override { return CWinThread::Run(); }

  // Opens the help file m_pszHelpFilePath for the main window (WinHelp).
  virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001 /* HELP_CONTEXT */);
  // nCode 1 shows the wait cursor (counted), -1 takes one back, 0 shows it again after
  // something else set the cursor.
  virtual void DoWaitCursor(int nCode);
  // ID_HELP: the help file's index.
  void OnHelp();
  // Colours of the dialogs of this module state: their background (WM_CTLCOLORDLG) and the text
  // drawn on it.
  void SetDialogBkColor(COLORREF clrCtlBk = RGB(192, 192, 192), COLORREF clrCtlText = RGB(0, 0, 0));

  // The m_psz strings are heap copies (malloc) that the object frees; code that replaces one
  // frees the old one and assigns a strdup'ed copy.
  LPCTSTR m_pszAppName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 0;
  LPCTSTR m_pszExeName = nullptr;
  LPCTSTR m_pszHelpFilePath = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;

  // Profile values in the INI file m_pszProfileName (a name without a path lives in the Windows
  // directory). Without a profile name the defaults come back and writes fail.
  CString GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault = NULL);
  UINT GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault);
  BOOL WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue);
  BOOL WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue);

 protected:
  // Records the registry key name; profile values still go to the INI file.
  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  void SetRegistryKey(UINT nIDRegistryKey);

 private:
  AFX_MODULE_STATE* m_pAppModuleState;
};

CWinApp* AFXAPI AfxGetApp();
// The thread object of the calling code: the application object of the current module state.
CWinThread* AFXAPI AfxGetThread();
// That thread's main window, or NULL.
CWnd* AFXAPI AfxGetMainWnd();
LPCTSTR AFXAPI AfxGetAppName();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
// Changes the resource handle of the current module state only.
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
// The first of: the current resource handle, then each library of the current state's chain,
// that holds the resource; the current resource handle when none does.
HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType);

// Sets up the application object of the current state for a host: instance and resource
// handles (when not set yet), command line, and the executable, help file and profile names
// derived from the running program (NAME, NAME.HLP beside it, NAME.INI).
BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

// Message boxes go to the user area once it exists; until a handler is set they take the answer
// that changes nothing: Cancel when offered, else No, else OK (Abort for Abort/Retry/Ignore).
int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);

namespace qv::mfc {

// text, caption (the application name), style, help id -> the button pressed.
using MessageBoxHandler = std::function<int(LPCTSTR text, LPCTSTR caption, UINT type, UINT help_id)>;
// Installs a handler (an empty one restores the default); returns the previous one.
MessageBoxHandler set_message_box_handler(MessageBoxHandler handler);
// The default answer for a message box style.
int default_message_box_answer(UINT type);

// What the window half (qv_mfc_win) adds to the application core. The core runs without it:
// no message loop, no idle work, no help, no cursor. The window half installs it when it loads.
struct WindowSupport {
  int (*run)(CWinThread* thread);
  BOOL (*pre_translate_message)(CWinThread* thread, MSG* msg);
  BOOL (*pump_message)(CWinThread* thread);
  BOOL (*on_idle)(CWinThread* thread, LONG count);
  BOOL (*is_idle_message)(CWinThread* thread, MSG* msg);
  void (*win_help)(CWinApp* app, DWORD_PTR data, UINT command);
  void (*do_wait_cursor)(CWinApp* app, int code);
};
void set_window_support(const WindowSupport* support);
const WindowSupport* window_support();

}  // namespace qv::mfc

// Module states, the class registry, extension libraries and the resource chain, CWinApp core.
#include "mfc/app.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "kernel/modules.h"
#include "resources/lookup.h"
#include "mfc/resource_strings.h"
#include "text/format_check.h"
#include "module_registry.h"
#include "resource_bridge.h"

#ifndef RT_STRING
#define RT_STRING MAKEINTRESOURCE(6)
#endif

namespace qv::mfc {
namespace {

// One owner for everything the module states share. It is made by the class library's own
// class registrations, so it outlives every library that registers into it.
struct Registry {
  // Not recursive, so no code may call back into a function that locks it while holding it.
  // Besides the fields here it guards the m_libraryList of the module states.
  std::mutex mutex;
  std::vector<std::pair<CRuntimeClass*, const void*>> classes;  // class, module holding it
  std::vector<AFX_MODULE_STATE*> library_states;
  std::vector<AFX_EXTENSION_MODULE*> extensions;
  MessageBoxHandler message_box;
  // Declared last, so it is destroyed first, while the lists above still exist. FALSE keeps its
  // constructor and destructor from calling registry(), which would re-enter the static still
  // being built or torn down.
  AFX_MODULE_STATE app_state{FALSE, "application"};
};

Registry& registry() {
  static Registry r;
  return r;
}

// Null means this thread has selected no state and works in the application state.
thread_local AFX_MODULE_STATE* t_current_state = nullptr;

const int kClassLibraryMarker = 0;  // internal linkage: never copied into an executable

const void* class_library_module() {
  static const void* m = module_of(&kClassLibraryMarker);
  return m;
}

// Caller holds the registry lock.
bool claimed(const Registry& r, const void* module) {
  for (const AFX_MODULE_STATE* s : r.library_states) {
    if (s->m_pModule == module) return true;
  }
  for (const AFX_EXTENSION_MODULE* e : r.extensions) {
    if (e->pModule == module) return true;
  }
  return false;
}

// A library state sees the classes of its own module and of the class library. The application
// state gets whatever no library state or extension claims, and this is decided at each lookup, so
// a class leaves it once its module is claimed.
bool owns_class(const Registry& r, const AFX_MODULE_STATE& state, const void* module) {
  if (state.m_bDLL) return module == state.m_pModule || module == class_library_module();
  return !claimed(r, module);
}

// Copies are made with strdup and must be released with free_string, not delete. A null name stays
// null, which later code reads as "not set".
char* dup_string(LPCTSTR s) { return s ? strdup(s) : nullptr; }
void free_string(LPCTSTR& s) {
  std::free(const_cast<char*>(s));
  s = nullptr;
}

}  // namespace

// The load base returned by dladdr serves as the identity of a module throughout this code. Two
// addresses belong to the same module exactly when their bases are equal.
const void* module_of(const void* address) {
  Dl_info info{};
  if (address && dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
  return nullptr;
}

void register_class(CRuntimeClass* cls, const void* module) {
  if (!cls) return;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering the same class again is harmless: the first entry stays, together with the module
  // recorded then.
  for (const auto& entry : r.classes) {
    if (entry.first == cls) return;
  }
  r.classes.emplace_back(cls, module);
}

void unregister_class(CRuntimeClass* cls) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.classes, [&](const auto& entry) { return entry.first == cls; });
}

// The state's own classes win over those of its extension libraries, which are tried in the order
// they were attached. Within one module the earliest registration of a name wins. An extension's
// classes are visible to a state only while a CDynLinkLibrary for that module is in the state's
// list.
CRuntimeClass* find_class(const AFX_MODULE_STATE& state, std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& [cls, module] : r.classes) {
    if (owns_class(r, state, module) && name == cls->m_lpszClassName) return cls;
  }
  for (const CDynLinkLibrary* lib : state.m_libraryList) {
    for (const auto& [cls, module] : r.classes) {
      if (module == lib->m_pModule && name == cls->m_lpszClassName) return cls;
    }
  }
  return nullptr;
}

AFX_MODULE_STATE* library_state_of_module(const void* module) {
  // A state whose own module could not be determined also holds null, so a null argument must not
  // reach the comparison.
  if (!module) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (AFX_MODULE_STATE* s : r.library_states) {
    if (s->m_pModule == module) return s;
  }
  return nullptr;
}

int load_string_through_chain(UINT id, char* buffer, int size) {
  // Done before the search, so the caller has an empty string even when no resource handle is
  // found.
  if (size > 0) buffer[0] = '\0';
  // String resources are stored in blocks of 16, numbered from 1. ID 1000 gives 1000 >> 4 = 62, so
  // block 63 is the one to look for.
  HINSTANCE h = AfxFindResourceHandle(MAKEINTRESOURCE((id >> 4) + 1), RT_STRING);
  return h ? load_string(h, id, buffer, size) : 0;
}

void ReportDamagedString(UINT nID, const std::string& what) {
  // The search falls back to the state's current handle when no module has the block, so a missing
  // string is still reported against that module. Nothing is reported if that handle is null too.
  if (HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE((nID >> 4) + 1), RT_STRING))
    qv::resources::report_resource_damage(module, "the string " + std::to_string(nID) + " " + what);
}

BOOL LoadFormatString(UINT nID, std::string_view kinds, CString& format, bool every) {
  if (!format.LoadString(nID)) {
    ReportDamagedString(nID, "that the code fills as a format is missing");
    return FALSE;
  }
  // The text is checked against the argument kinds before anyone formats with it, because a wrong
  // conversion would read arguments that were not passed. An empty result means it matches.
  const std::string wrong = qv::text::format_mismatch(format, kinds, every);
  if (wrong.empty()) return TRUE;
  // Copied before format is emptied, since the report quotes it. The quote is cut to 80 characters
  // plus an ellipsis.
  std::string text(static_cast<LPCSTR>(format));
  if (text.size() > 80) text = text.substr(0, 80) + "...";
  format.Empty();
  ReportDamagedString(nID, "(\"" + text + "\"), which the code fills as a format, is damaged: " + wrong);
  return FALSE;
}

int default_message_box_answer(UINT type) {
  // The mask drops icon and default-button bits: MB_YESNO with MB_ICONQUESTION is 0x24, which
  // masks to 4 and answers IDNO. Where the box offers a way to decline, that is the answer chosen.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDOK;
  }
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Handing back the old handler lets a caller restore it afterwards.
  return std::exchange(r.message_box, std::move(handler));
}

}  // namespace qv::mfc

using qv::mfc::registry;

AFX_MODULE_STATE::AFX_MODULE_STATE(BOOL bDLL, LPCTSTR lpszModuleName) : m_bDLL(bDLL), m_lpszModuleName(lpszModuleName) {
  // The application state must leave here: it is built inside registry(), and calling that again
  // during its own initialization is not allowed.
  if (!bDLL) return;
  // The state finds its module from its own address, so a library's state has to be an object
  // stored in that library's image, not on the heap.
  m_pModule = qv::mfc::module_of(this);
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.library_states.push_back(this);
}

AFX_MODULE_STATE::~AFX_MODULE_STATE() {
  std::vector<CDynLinkLibrary*> libraries;
  if (m_bDLL) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.library_states, this);
    // The list is taken over under the lock but its objects are deleted after the lock is
    // released.
    libraries.swap(m_libraryList);
  } else {
    libraries.swap(m_libraryList);  // the application state goes last, with the registry
  }
  for (CDynLinkLibrary* lib : libraries) {
    // Clearing the owner makes the library's destructor skip the registry, which may already be
    // going away when this is the application state.
    lib->m_pOwnerState = nullptr;
    delete lib;
  }
}

AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState() { return &registry().app_state; }

AFX_MODULE_STATE* AFXAPI AfxGetModuleState() {
  return qv::mfc::t_current_state ? qv::mfc::t_current_state : AfxGetAppModuleState();
}

// Returns the state that was in effect, so a thread that had none gets the application state's
// address rather than null. Setting that back has the same effect. Passing null returns the thread
// to the application state.
AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState) {
  AFX_MODULE_STATE* previous = AfxGetModuleState();
  qv::mfc::t_current_state = pNewState;
  return previous;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
CCmdTarget::CCmdTarget() : m_pModuleState(AfxGetModuleState()) {}

namespace {
constexpr UINT kCommandMessage = 0x0111;  // WM_COMMAND
// The null handler ends the entry list; FindMessageEntry stops on it, so every map needs such a
// last entry.
constexpr AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, 0, nullptr, nullptr}};
}  // namespace

const AFX_MSGMAP* PASCAL CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP map = {nullptr, &kNoEntries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived map first and then its bases, so a derived entry hides a base entry
// for the same command. Within a map the first match wins, and both ends of the ID range count: an
// entry for 100 to 110 accepts 110.
const AFX_MSGMAP_ENTRY* PASCAL CCmdTarget::FindMessageEntry(const AFX_MSGMAP* pMap, UINT nMessage, UINT nCode,
                                                            UINT nID) {
  const WORD code = static_cast<WORD>(nCode);
  for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->pfn; ++e) {
      UINT entry_message = e->nMessage;
      // The number of a registered message is read through a pointer at lookup time. While it is
      // still zero the entry is skipped, or it would match a search for message 0.
      if (entry_message == QV_REGISTERED_MESSAGE_ENTRY) {
        entry_message = e->pnRegistered ? *e->pnRegistered : 0;
        if (entry_message == 0) continue;
      }
      if (entry_message == nMessage && e->nCode == code && nID >= e->nID && nID <= e->nLastID) return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // Update-UI (-1) is a command code of its own; other codes carry the message in the high word.
  UINT message = static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI ? 0 : HIWORD(static_cast<UINT>(nCode));
  // A plain code has no high word and counts as WM_COMMAND. A packed value such as 0x004E0005 is
  // looked up as message 0x004E with code 5.
  if (message == 0) message = kCommandMessage;
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(GetMessageMap(), message, LOWORD(static_cast<UINT>(nCode)), nID);
  if (!entry) return FALSE;
  // With pHandlerInfo the call is only a query: it tells who would handle the command and does not
  // run the handler.
  if (pHandlerInfo) {
    pHandlerInfo->pTarget = this;
    pHandlerInfo->pEntry = entry;
    return TRUE;
  }
  AFX_MSGCALL call;
  call.message = message;
  call.nID = nID;
  call.pExtra = pExtra;
  return entry->pfn(this, call);
}

namespace {
// The code is 1 to begin, -1 to end and 0 to restore the wait cursor. Without a current
// application object the call does nothing.
void wait_cursor(int code) {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(code);
}
}  // namespace

void CCmdTarget::BeginWaitCursor() { wait_cursor(1); }
void CCmdTarget::EndWaitCursor() { wait_cursor(-1); }
void CCmdTarget::RestoreWaitCursor() { wait_cursor(0); }

// Kept out of line because the module is worked out from the caller. Call this before building a
// CDynLinkLibrary from the same state, since that constructor copies the handles and the module
// set here.
__attribute__((noinline)) BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
  auto& r = registry();
  const void* module = QV_CALLER_MODULE();
  std::lock_guard lock(r.mutex);
  state.hModule = hModule;
  // A resource handle the caller has already filled in is kept.
  if (!state.hResource) state.hResource = hModule;
  state.pModule = module;
  // A repeated call refreshes the handles but does not list the extension twice.
  if (!state.bInitialized) r.extensions.push_back(&state);
  state.bInitialized = TRUE;
  return TRUE;
}

void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
  (void)bAll;
  auto& r = registry();
  std::vector<CDynLinkLibrary*> doomed;
  {
    std::lock_guard lock(r.mutex);
    std::vector<AFX_MODULE_STATE*> states = r.library_states;
    // The application state never enters library_states, so it has to be added by hand to have its
    // list searched as well.
    states.push_back(&r.app_state);
    for (AFX_MODULE_STATE* s : states) {
      for (CDynLinkLibrary* lib : s->m_libraryList) {
        if (lib->m_pExtension == &state) doomed.push_back(lib);
      }
      std::erase_if(s->m_libraryList, [&](CDynLinkLibrary* lib) { return lib->m_pExtension == &state; });
    }
    // From here on the module is no longer claimed, so classes it still has registered count as
    // the application's.
    std::erase(r.extensions, &state);
    state.bInitialized = FALSE;
  }
  // Runs after the lock is released and with the owner cleared, as the objects are already out of
  // their lists.
  for (CDynLinkLibrary* lib : doomed) {
    lib->m_pOwnerState = nullptr;
    delete lib;
  }
}

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CCmdTarget)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule),
      m_hResource(state.hResource),
      m_bSystem(bSystem),
      m_pModule(state.pModule),
      m_pExtension(&state),
      m_pOwnerState(AfxGetModuleState()) {
  // Attaches to the state current on this thread, so the caller selects the state first. The
  // position in the list sets the search order for classes and resources. Objects must come from
  // new, because the state or AfxTermExtensionModule deletes them.
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  m_pOwnerState->m_libraryList.push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  // A null owner means whoever deletes this object has already unlinked it.
  if (!m_pOwnerState) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(m_pOwnerState->m_libraryList, this);
}

namespace qv::mfc {
namespace {
// Null until a window layer installs itself. The pointer is not owned, so the object must outlive
// its use; the thread and application methods below fall back to a fixed result without it.
std::atomic<const WindowSupport*> g_window_support{nullptr};
}
void set_window_support(const WindowSupport* support) { g_window_support.store(support); }
const WindowSupport* window_support() { return g_window_support.load(); }
}  // namespace qv::mfc

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

int CWinThread::Run() {
  const qv::mfc::WindowSupport* ws = qv::mfc::window_support();
  // With no window layer there is no message loop, so the run ends at once with the exit code from
  // ExitInstance.
  return ws ? ws->run(this) : ExitInstance();
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg) {
  const qv::mfc::WindowSupport* ws = qv::mfc::window_support();
  return ws ? ws->pre_translate_message(this, pMsg) : FALSE;
}

BOOL CWinThread::PumpMessage() {
  const qv::mfc::WindowSupport* ws = qv::mfc::window_support();
  return ws ? ws->pump_message(this) : FALSE;
}

BOOL CWinThread::OnIdle(LONG lCount) {
  const qv::mfc::WindowSupport* ws = qv::mfc::window_support();
  return ws ? ws->on_idle(this, lCount) : FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg) {
  const qv::mfc::WindowSupport* ws = qv::mfc::window_support();
  return ws ? ws->is_idle_message(this, pMsg) : TRUE;
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
  if (const qv::mfc::WindowSupport* ws = qv::mfc::window_support()) ws->win_help(this, dwData, nCmd);
}

void CWinApp::DoWaitCursor(int nCode) {
  if (const qv::mfc::WindowSupport* ws = qv::mfc::window_support()) ws->do_wait_cursor(this, nCode);
}

void CWinApp::OnHelp() { WinHelp(0, 0x0003 /* HELP_INDEX */); }

void CWinApp::SetDialogBkColor(COLORREF clrCtlBk, COLORREF clrCtlText) {
  // The colours belong to the state the application was attached to, whichever state is current on
  // the calling thread.
  AFX_MODULE_STATE* state = m_pAppModuleState ? m_pAppModuleState : AfxGetModuleState();
  state->m_bDialogColors = TRUE;
  state->m_crDialogBk = clrCtlBk;
  state->m_crDialogText = clrCtlText;
}

namespace qv::mfc {

LibraryAppStart::LibraryAppStart(AFX_MODULE_STATE* pState) : m_pState(pState) {
  // The library's state must be current first, or AfxGetApp would return another module's
  // application. The application object has to exist before this one is built and outlive it, or
  // InitInstance and ExitInstance are not called.
  AFX_MANAGE_STATE(m_pState);
  if (CWinApp* app = AfxGetApp()) app->InitInstance();
}

LibraryAppStart::~LibraryAppStart() {
  AFX_MANAGE_STATE(m_pState);
  if (CWinApp* app = AfxGetApp()) app->ExitInstance();
}

}  // namespace qv::mfc

CWinThread* AFXAPI AfxGetThread() { return AfxGetApp(); }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread ? thread->GetMainWnd() : nullptr;
}

__attribute__((noinline)) CWinApp::CWinApp(LPCTSTR lpszAppName) : m_pszAppName(qv::mfc::dup_string(lpszAppName)) {
  // Looking up the constructing module lets a library's application object join its library's
  // state without anyone having selected it. The library state must already be built by then;
  // otherwise the current state is used.
  m_pAppModuleState = qv::mfc::library_state_of_module(QV_CALLER_MODULE());
  if (!m_pAppModuleState) m_pAppModuleState = AfxGetModuleState();
  // Replaces the value the CCmdTarget constructor took from the current state.
  m_pModuleState = m_pAppModuleState;
  m_pAppModuleState->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
  // Another application object may have taken the place since, and must not be cleared.
  if (m_pAppModuleState->m_pCurrentWinApp == this) m_pAppModuleState->m_pCurrentWinApp = nullptr;
  qv::mfc::free_string(m_pszAppName);
  qv::mfc::free_string(m_pszExeName);
  qv::mfc::free_string(m_pszHelpFilePath);
  qv::mfc::free_string(m_pszProfileName);
  qv::mfc::free_string(m_pszRegistryKey);
}

CString CWinApp::GetProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszDefault) {
  if (!m_pszProfileName) return CString(lpszDefault);
  // Longer values are cut to fit, leaving room for the terminator.
  char buf[4096];
  DWORD n = ::GetPrivateProfileString(lpszSection, lpszEntry, lpszDefault ? lpszDefault : "", buf,
                                      static_cast<DWORD>(sizeof buf), m_pszProfileName);
  return CString(buf, static_cast<int>(n));
}

UINT CWinApp::GetProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nDefault) {
  if (!m_pszProfileName) return static_cast<UINT>(nDefault);
  return ::GetPrivateProfileInt(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

BOOL CWinApp::WriteProfileString(LPCTSTR lpszSection, LPCTSTR lpszEntry, LPCTSTR lpszValue) {
  if (!m_pszProfileName) return FALSE;
  return ::WritePrivateProfileString(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR lpszSection, LPCTSTR lpszEntry, int nValue) {
  // The longest 32-bit value, -2147483648, needs 11 characters and a terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%d", nValue);
  return WriteProfileString(lpszSection, lpszEntry, buf);
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
  qv::mfc::free_string(m_pszRegistryKey);
  m_pszRegistryKey = qv::mfc::dup_string(lpszRegistryKey);
}

void CWinApp::SetRegistryKey(UINT nIDRegistryKey) {
  CString key;
  key.LoadString(nIDRegistryKey);
  // The other overload duplicates the text, so the local string may go out of scope.
  SetRegistryKey(key);
}

CWinApp* AFXAPI AfxGetApp() { return AfxGetModuleState()->m_pCurrentWinApp; }

// The returned pointer is borrowed from the application object or the state; the caller must not
// free it.
LPCTSTR AFXAPI AfxGetAppName() {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  if (s->m_pCurrentWinApp && s->m_pCurrentWinApp->m_pszAppName) return s->m_pCurrentWinApp->m_pszAppName;
  return s->m_lpszCurrentAppName;
}

HINSTANCE AFXAPI AfxGetInstanceHandle() { return AfxGetModuleState()->m_hCurrentInstanceHandle; }
HINSTANCE AFXAPI AfxGetResourceHandle() { return AfxGetModuleState()->m_hCurrentResourceHandle; }
void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource) { AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource; }

HINSTANCE AFXAPI AfxFindResourceHandle(LPCTSTR lpszName, LPCTSTR lpszType) {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  HINSTANCE current = s->m_hCurrentResourceHandle;
  if (current && qv::mfc::has_resource(current, lpszName, lpszType)) return current;
  // The handles are copied under the lock so that the resource lookups below run without holding
  // it.
  std::vector<std::pair<HINSTANCE, BOOL>> chain;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const CDynLinkLibrary* lib : s->m_libraryList) chain.emplace_back(lib->m_hResource, lib->m_bSystem);
  }
  // Two passes over the chain: ordinary extension libraries come before system ones, whatever
  // order they were attached in.
  for (BOOL system : {FALSE, TRUE}) {
    for (const auto& [h, is_system] : chain) {
      if (is_system == system && h && qv::mfc::has_resource(h, lpszName, lpszType)) return h;
    }
  }
  // A non-null result does not prove the resource exists, so callers must still cope with a failed
  // load.
  return current;
}

BOOL AFXAPI AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow) {
  AFX_MODULE_STATE* s = AfxGetModuleState();
  // Handles and names that were set earlier are kept; only empty ones get defaults.
  if (!s->m_hCurrentInstanceHandle) s->m_hCurrentInstanceHandle = hInstance;
  if (!s->m_hCurrentResourceHandle) s->m_hCurrentResourceHandle = hInstance;
  CWinApp* app = s->m_pCurrentWinApp;
  if (!app) return TRUE;
  app->m_hInstance = hInstance;
  app->m_hPrevInstance = hPrevInstance;
  app->m_lpCmdLine = lpCmdLine;
  app->m_nCmdShow = nCmdShow;
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A length equal to the buffer size means the path was cut off, and it is then treated as empty.
  std::string exe(path, n < sizeof path ? n : 0);
  std::size_t slash = exe.find_last_of("\\/:");
  std::string file = slash == std::string::npos ? exe : exe.substr(slash + 1);
  std::size_t dot = file.rfind('.');
  std::string name = file.substr(0, dot);
  // For C:\App\tool.exe, file is tool.exe and dot is 4, so name is tool and 8 - 4 = 4 characters
  // are dropped to give C:\App\tool. The help file becomes C:\App\tool.HLP, while the profile is
  // just tool.INI without a directory.
  std::string stem = dot == std::string::npos ? exe : exe.substr(0, exe.size() - (file.size() - dot));
  if (!app->m_pszExeName) app->m_pszExeName = qv::mfc::dup_string(name.c_str());
  if (!app->m_pszAppName) app->m_pszAppName = qv::mfc::dup_string(name.c_str());
  if (!app->m_pszHelpFilePath) app->m_pszHelpFilePath = qv::mfc::dup_string((stem + ".HLP").c_str());
  if (!app->m_pszProfileName) app->m_pszProfileName = qv::mfc::dup_string((name + ".INI").c_str());
  return TRUE;
}

int AFXAPI AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  qv::mfc::MessageBoxHandler handler;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Calling a copy after the lock is released lets the handler open another box or replace
    // itself without deadlock.
    handler = r.message_box;
  }
  LPCTSTR caption = AfxGetAppName();
  if (!handler) return qv::mfc::default_message_box_answer(nType);
  return handler(lpszText ? lpszText : "", caption ? caption : "", nType, nIDHelp);
}

int AFXAPI AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  // A help ID of -1 means none was given, and the prompt's own ID stands in for it.
  return AfxMessageBox(text, nType, nIDHelp == static_cast<UINT>(-1) ? nIDPrompt : nIDHelp);
}

// CCallLog: the calls, their identifiers, the change callbacks and the call log's settings.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "columns.h"
#include "kernel/modules.h"
#include "log_file.h"
#include "main_frame.h"
#include "mfc/app.h"
#include "registry/registry.h"
#include "resource_text.h"

namespace {

constexpr char kProductRoot[] = "SOFTWARE\\Varnex Corporation\\";
constexpr char kPhonelogKey[] = "\\Phonelog";

CString AscendingValue(int nColumn) {
  CString name;
  name.Format("Ascending%d", nColumn);
  return name;
}

// The identifier after the last element's (1 for an empty list); FALSE when it would overflow.
// Calls merged in from another host's file take identifiers above every other, so that the
// last call's is not the highest: a new call takes the one after the highest.
template <class Element>
BOOL NextId(CObList& list, LONG& next) {
  LONG last = list.IsEmpty() ? 0 : static_cast<Element*>(list.GetTail())->GetID();
  if constexpr (std::is_same_v<Element, CCLogInfo>) {
    for (POSITION pos = list.GetHeadPosition(); pos;) last = std::max(last, static_cast<Element*>(list.GetNext(pos))->GetID());
  }
  if (last == std::numeric_limits<LONG>::max()) return FALSE;
  next = last + 1;
  return TRUE;
}

CCLogActivityInfo* FindActivity(CCLogInfo* pCall, LONG id) {
  CObList& activities = pCall->GetActivityList();
  for (POSITION pos = activities.GetHeadPosition(); pos;) {
    auto* pActivity = static_cast<CCLogActivityInfo*>(activities.GetNext(pos));
    if (pActivity->GetID() == id) return pActivity;
  }
  return nullptr;
}

// Whether UpdateActivity(pCall, callId, pActivity) adds an activity rather than overwriting one.
BOOL AddsActivity(CCLogInfo* pCall, LONG callId, const tagCLOGACTIVITYINFO* pActivity) {
  if (!pActivity) return FALSE;
  return !(pActivity->ActivityId > 0 && callId > 0 && pCall && FindActivity(pCall, pActivity->ActivityId));
}

// Opens the key for the registry operations below; NULL on failure.
HKEY OpenLogKey(HKEY root, const CString& keyName, REGSAM access) {
  char szClass[] = "";
  HKEY hKey = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(root, keyName, 0, szClass, REG_OPTION_NON_VOLATILE, access, NULL, &hKey, &disposition) !=
      ERROR_SUCCESS)
    return nullptr;
  return hKey;
}

// A REG_BINARY value of at most size bytes into buffer.
BOOL QueryBinary(HKEY hKey, LPCTSTR value, unsigned char* buffer, DWORD size) {
  // A value of another type never lands in the caller's buffer: a small one is read into a
  // buffer of our own first, a larger one only after its type and size were asked for.
  BYTE local[16];
  if (size <= sizeof local) {
    DWORD type = REG_NONE, got = sizeof local;
    if (RegQueryValueEx(hKey, value, NULL, &type, local, &got) != ERROR_SUCCESS || type != REG_BINARY || got > size)
      return 0;
    std::memcpy(buffer, local, got);
    return 1;
  }
  DWORD type = REG_NONE, needed = 0;
  LONG result = RegQueryValueEx(hKey, value, NULL, &type, NULL, &needed);
  if (result == ERROR_SUCCESS && (type != REG_BINARY || needed > size)) result = ERROR_INVALID_DATA;
  if (result == ERROR_SUCCESS) result = RegQueryValueEx(hKey, value, NULL, &type, buffer, &needed);
  return result == ERROR_SUCCESS && type == REG_BINARY;
}

}  // namespace

CCallLog::CCallLog() : m_ColumnList(10), m_CallbackList(10), m_ContextList(10) {}

CCallLog::CCallLog(CString productKey, CString dataDirectory)
    : m_ColumnList(10),
      m_CallbackList(10),
      m_ContextList(10),
      m_strProductKey(productKey),
      m_strDataDirectory(dataDirectory) {
  m_strLogFile = m_strDataDirectory + "CALL.LOG";
  if (!GetRegText(HKEY_LOCAL_MACHINE, kPhonelogKey, "HelpFile", m_strHelpFile))
    m_strHelpFile = m_strDataDirectory + "PHONELOG.HLP";

  // The resource library holds only resources: it is mapped as data, so a path that names code
  // never runs it.
  CString resourceDll;
  if (GetRegText(HKEY_LOCAL_MACHINE, kPhonelogKey, "ResourceDLL", resourceDll)) {
    m_hResourceDll = LoadLibraryEx(resourceDll, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (m_hResourceDll) SetResourceModule(m_hResourceDll);
  }

  AddCallLogColumns(m_ColumnList);
  // The directions are read as GetRegBinary reads them, through one handle of the key.
  HKEY hDirections = OpenLogKey(HKEY_CURRENT_USER, kProductRoot + m_strProductKey + kPhonelogKey, KEY_QUERY_VALUE);
  int nColumn = 0;
  for (POSITION pos = m_ColumnList.GetHeadPosition(); pos; ++nColumn) {
    auto* pColumn = static_cast<CCLogColumn*>(m_ColumnList.GetNext(pos));
    unsigned char ascending[4] = {1, 0, 0, 0};
    if (!hDirections || !QueryBinary(hDirections, AscendingValue(nColumn), ascending, sizeof ascending))
      ascending[0] = 1;
    pColumn->SetAscending(ascending[0] | ascending[1] | ascending[2] | ascending[3]);
  }
  if (hDirections) RegCloseKey(hDirections);

  Load();  // a missing or damaged file leaves the calls read so far
}

CCallLog::~CCallLog() {
  int nColumn = 0;
  for (POSITION pos = m_ColumnList.GetHeadPosition(); pos; ++nColumn) {
    auto* pColumn = static_cast<CCLogColumn*>(m_ColumnList.GetNext(pos));
    unsigned char ascending[4] = {static_cast<unsigned char>(pColumn->IsAscending() ? 1 : 0), 0, 0, 0};
    SetRegBinary(HKEY_CURRENT_USER, kPhonelogKey, AscendingValue(nColumn), ascending, sizeof ascending);
    delete pColumn;
  }
  m_ColumnList.RemoveAll();
  // The last save may take in another host's calls; the callbacks hear nothing of a log that is
  // going away, whose hosts may have freed what they registered.
  m_CallbackList.RemoveAll();
  m_ContextList.RemoveAll();
  Save();
  if (m_hResourceDll) {
    FreeLibrary(m_hResourceDll);
    SetResourceModule(nullptr);
  }
}

int CCallLog::View(HWND) {
  if (m_pMainFrame) {
    m_pMainFrame->ActivateFrame();
    return 1;
  }
  HINSTANCE saved = AfxGetResourceHandle();
  AfxSetResourceHandle(GetResourceModule());
  m_pMainFrame = new CMainFrame(this);
  // A frame whose window was made and destroyed deletes itself and forgets itself here; one
  // that never got a window is deleted here.
  CMainFrame* pFrame = m_pMainFrame;
  const BOOL loaded = pFrame->LoadFrame(IDR_CLOG_FRAME, WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr);
  AfxSetResourceHandle(saved);
  if (!loaded) {
    if (m_pMainFrame == pFrame) delete pFrame;
    m_pMainFrame = nullptr;
    return 0;
  }
  return 1;
}

void CCallLog::Close() {
  if (m_pMainFrame && m_pMainFrame->m_hWnd) m_pMainFrame->SendMessage(WM_CLOSE);
}

void CCallLog::WinIniChanged(const char*) {
  if (m_pMainFrame) m_pMainFrame->WinIniChanged();
}

int CCallLog::Dial(tagCLOGINFO*) { return 0; }

BOOL CCallLog::Update(tagCLOGINFO* pCall, tagCLOGACTIVITYINFO* pActivity) {
  if (!pCall) return 0;
  const LONG id = pCall->CallId;
  CCLogInfo* pFound = nullptr;
  DWORD position = 0;
  if (id > 0) {
    for (POSITION pos = m_CallList.GetHeadPosition(); pos && !pFound;) {
      ++position;
      auto* pInfo = static_cast<CCLogInfo*>(m_CallList.GetNext(pos));
      if (pInfo->GetID() == id) pFound = pInfo;
    }
  }

  // Nothing changes unless the whole update can be written.
  qv::phonelog::LogGrowth growth;
  LONG newId = 0, newActivityId = 0;
  if (pFound) {
    if (AddsActivity(pFound, id, pActivity)) {
      growth.activity_call = position;
      if (!NextId<CCLogActivityInfo>(pFound->GetActivityList(), newActivityId)) return 0;
    }
  } else {
    growth.adds_call = true;
    if (pActivity) growth.activity_call = static_cast<DWORD>(m_CallList.GetCount()) + 1;
    if (!NextId<CCLogInfo>(m_CallList, newId)) return 0;
  }
  if (!qv::phonelog::fits_log_file(m_CallList, growth)) return 0;

  if (pFound) {
    UpdateActivity(pFound, id, pActivity);
    *pFound = *pCall;
    if (m_pSync) m_pSync->touch(pFound);
    NotifySinks(pFound, CLOG_NOTIFY_UPDATED);
  } else {
    auto pNew = std::make_unique<CCLogInfo>();
    *pNew = *pCall;
    UpdateActivity(pNew.get(), 0, pActivity);
    pNew->SetID(newId);
    m_CallList.AddTail(pNew.get());
    CCLogInfo* pAdded = pNew.release();
    pCall->CallId = newId;
    NotifySinks(pAdded, CLOG_NOTIFY_ADDED);
  }
  return Save();
}

void CCallLog::UpdateActivity(CCLogInfo* pCall, LONG callId, tagCLOGACTIVITYINFO* pActivity) {
  if (!pActivity || !pCall) return;
  if (m_pSync) m_pSync->touch(pCall);
  if (pActivity->ActivityId > 0 && callId > 0) {
    if (CCLogActivityInfo* pFound = FindActivity(pCall, pActivity->ActivityId)) {
      *pFound = *pActivity;
      return;
    }
  }
  // An activity the file's WORD count could not hold is not added (Update refuses it first).
  CObList& activities = pCall->GetActivityList();
  LONG newId = 0;
  if (activities.GetCount() >= 0xFFFF || !NextId<CCLogActivityInfo>(activities, newId)) return;
  auto pNew = std::make_unique<CCLogActivityInfo>();
  *pNew = *pActivity;
  pNew->SetID(newId);
  activities.AddTail(pNew.get());
  pNew.release();
  pActivity->ActivityId = newId;
}

BOOL CCallLog::Delete(tagCLOGINFO* pCall) {
  for (POSITION pos = pCall ? m_CallList.GetHeadPosition() : nullptr; pos;) {
    POSITION at = pos;
    auto* pInfo = static_cast<CCLogInfo*>(m_CallList.GetNext(pos));
    if (*pInfo == *pCall) {
      m_CallList.RemoveAt(at);
      if (m_pSync) m_pSync->forget(pInfo);
      std::unique_ptr<CCLogInfo> doomed(pInfo);
      NotifySinks(pInfo, CLOG_NOTIFY_DELETED);
      break;
    }
  }
  return Save();
}

BOOL CCallLog::Clear() {
  m_CallList.Clear();
  if (m_pSync) {
    m_pSync->calls.clear();
    m_pSync->changed.clear();
  }
  NotifySinks(nullptr, CLOG_NOTIFY_CLEARED);
  return Save();
}

BOOL CCallLog::Register(void* callback, void* context) {
  if (!callback) return 0;
  m_CallbackList.AddTail(callback);
  m_ContextList.AddTail(context);
  return 1;
}

BOOL CCallLog::UnRegister(void* callback) {
  POSITION posCallback = m_CallbackList.GetHeadPosition();
  POSITION posContext = m_ContextList.GetHeadPosition();
  while (posCallback && posContext) {
    POSITION atCallback = posCallback, atContext = posContext;
    void* registered = m_CallbackList.GetNext(posCallback);
    m_ContextList.GetNext(posContext);
    if (registered == callback) {
      m_CallbackList.RemoveAt(atCallback);
      m_ContextList.RemoveAt(atContext);
      return 1;
    }
  }
  return 0;
}

void CCallLog::NotifySinks(CCLogInfo* pCall, DWORD dwReason) {
  // The next positions are taken before each call, so a callback may unregister itself.
  POSITION posCallback = m_CallbackList.GetHeadPosition();
  POSITION posContext = m_ContextList.GetHeadPosition();
  while (posCallback && posContext) {
    auto callback = reinterpret_cast<CallLogSinkProc>(reinterpret_cast<uintptr_t>(m_CallbackList.GetNext(posCallback)));
    void* context = m_ContextList.GetNext(posContext);
    callback(pCall, dwReason, context);
  }
}

BOOL CCallLog::GetRegText(HKEY root, CString subkey, CString value, CString& text) {
  HKEY hKey = OpenLogKey(root, kProductRoot + m_strProductKey + subkey, KEY_QUERY_VALUE);
  if (!hKey) return 0;
  char buffer[200];
  DWORD type = REG_NONE, size = sizeof buffer;
  LONG result = RegQueryValueEx(hKey, value, NULL, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(hKey);
  if (result != ERROR_SUCCESS || type != REG_SZ) return 0;
  text = CString(buffer, static_cast<int>(strnlen(buffer, size)));
  return 1;
}

BOOL CCallLog::SetRegText(HKEY root, CString subkey, CString value, CString text) {
  HKEY hKey = OpenLogKey(root, kProductRoot + m_strProductKey + subkey, KEY_SET_VALUE);
  if (!hKey) return 0;
  LONG result = RegSetValueEx(hKey, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCTSTR>(text)),
                              static_cast<DWORD>(text.GetLength()) + 1);
  RegCloseKey(hKey);
  return result == ERROR_SUCCESS;
}

BOOL CCallLog::GetRegBinary(HKEY root, CString subkey, CString value, unsigned char* buffer, DWORD size) {
  HKEY hKey = OpenLogKey(root, kProductRoot + m_strProductKey + subkey, KEY_QUERY_VALUE);
  if (!hKey) return 0;
  const BOOL bRead = QueryBinary(hKey, value, buffer, size);
  RegCloseKey(hKey);
  return bRead;
}

BOOL CCallLog::SetRegBinary(HKEY root, CString subkey, CString value, unsigned char* buffer, DWORD size) {
  HKEY hKey = OpenLogKey(root, kProductRoot + m_strProductKey + subkey, KEY_SET_VALUE);
  if (!hKey) return 0;
  LONG result = RegSetValueEx(hKey, value, 0, REG_BINARY, buffer, size);
  RegCloseKey(hKey);
  return result == ERROR_SUCCESS;
}

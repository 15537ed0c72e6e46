// The fax printer driver client: a hidden window per registered client id that turns the
// driver's messages into calls of the host's callback, captures a job's files into a trap block,
// or completes a waiting GenerateFaxImages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fax_app.h"
#include "fax_client.h"
#include "faxutil/fax_driver.h"
#include "faxutil/fax_pages.h"
#include "gdi/dc.h"
#include "gdi/printers.h"
#include "gdi/spooler.h"
#include "kernel/atoms.h"
#include "kernel/file_lock.h"
#include "kernel/files.h"
#include "kernel/paths.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "mfc/app.h"
#include "mfc/collections.h"
#include "qvhelp/qvhelp.h"
#include "shell/shell.h"
#include "user/automation.h"
#include "user/windows.h"

namespace qv::faxutil {
namespace {

constexpr const char* kClientClass = "FaxDriverClient";

// One per registered client, in a locked global memory block.
struct FaxDriverClientInfo {
  CObList* pJobs;
  FaxDriverProc pfnCallback;
  HANDLE hAllocEvent;
  HANDLE hDeallocEvent;
  HWND hWnd;
  FaxImageJob* pGenerate;
  FaxImageTrap* pTrap;
  char szId[256];
  int nWaiting;  // GenerateFaxImages calls waiting on this client; it cannot go meanwhile
  // The product's default directory as it was at the registration: the driver learns it from
  // the window's property kDirectoryProperty (a global atom of the path) and writes each job's
  // files there, where the jobs look for them.
  char szDirectory[MAX_PATH];
  ATOM nDirectoryAtom;
};

constexpr const char* kDirectoryProperty = "VarnexFaxDirectory";

void CopyText(char* to, size_t size, const char* from) {
  const size_t length = strnlen(from, size - 1);
  std::memcpy(to, from, length);
  to[length] = '\0';
}

class CFaxDriverJob : public CObject {
 public:
  CFaxDriverJob(int nJob, const char* directory) : m_nJob(nJob) {
    char name[32];
    std::snprintf(name, sizeof name, "DRV%d.TXT", nJob);
    MakePath(m_szTextFile, directory, name);
    std::snprintf(name, sizeof name, "DRV%d.TIF", nJob);
    MakePath(m_szImageFile, directory, name);
  }
  ~CFaxDriverJob() override {
    if (m_szTextFile[0]) DeleteFileA(m_szTextFile);
    if (m_szImageFile[0]) DeleteFileA(m_szImageFile);
  }

  void ReadTitle() { GetFaxDocumentTitle(m_szImageFile, m_szTitle, sizeof m_szTitle); }

  // The title and the wanted files go to the receiver, who owns those files from now on.
  void MoveFilesTo(FaxImageFiles& files) {
    CopyText(files.szTitle, sizeof files.szTitle, m_szTitle);
    if (files.dwFlags & FAXFILE_TEXT) {
      CopyText(files.szTextFile, sizeof files.szTextFile, m_szTextFile);
      m_szTextFile[0] = '\0';
    }
    if (files.dwFlags & FAXFILE_IMAGE) {
      CopyText(files.szImageFile, sizeof files.szImageFile, m_szImageFile);
      m_szImageFile[0] = '\0';
    }
  }

  void DeliverToTrap() {
    if (m_pGenerate) {
      MoveFilesTo(m_pGenerate->files);
    } else if (m_pTrap) {
      m_pTrap->bDone = 1;
      MoveFilesTo(m_pTrap->files);
    }
  }

  // "SendFaxClose" names the files the other way round: 2 the text file, 1 the image file.
  DWORD GetTrapFileFlags() const {
    const DWORD flags = m_pGenerate ? m_pGenerate->files.dwFlags : m_pTrap ? m_pTrap->files.dwFlags : 0;
    return ((flags & 1) << 1) | ((flags & 2) >> 1);
  }

  int m_nJob;
  DWORD m_dwUserData = 0;
  bool m_bFilesDelivered = false;
  FaxImageJob* m_pGenerate = nullptr;
  FaxImageTrap* m_pTrap = nullptr;
  char m_szTitle[256] = "";
  char m_szTextFile[260] = "";
  char m_szImageFile[260] = "";
};

// The process's registered clients, oldest first.
std::vector<FaxDriverClientInfo*>& Clients() {
  static std::vector<FaxDriverClientInfo*> clients;
  return clients;
}

UINT SendFaxOpenMessage() {
  static const UINT message = RegisterWindowMessageA("SendFaxOpen");
  return message;
}
UINT SendFaxCloseMessage() {
  static const UINT message = RegisterWindowMessageA("SendFaxClose");
  return message;
}

FaxDriverClientInfo* FindFaxClientByWindow(HWND hWnd) {
  if (!hWnd) return nullptr;
  for (FaxDriverClientInfo* client : Clients())
    if (client->hWnd == hWnd) return client;
  return nullptr;
}

POSITION FindFaxDriverJob(FaxDriverClientInfo* client, int nJob) {
  for (POSITION pos = client->pJobs->GetHeadPosition(); pos;) {
    POSITION at = pos;
    if (static_cast<CFaxDriverJob*>(client->pJobs->GetNext(pos))->m_nJob == nJob) return at;
  }
  return nullptr;
}

CFaxDriverJob* JobAt(FaxDriverClientInfo* client, POSITION pos) {
  return static_cast<CFaxDriverJob*>(client->pJobs->GetAt(pos));
}

// The host's callback may dispatch messages (a dialog, a wait), among them the driver's FDM_JOBEND
// for this very job, which frees it, or the host may unregister meanwhile: the user value is kept
// only by a job that its client still holds.
int Call(FaxDriverClientInfo* client, int code, CFaxDriverJob* job, void* data) {
  FaxDriverMessage message{code, job->m_dwUserData, data};
  const HWND window = client->hWnd;
  const int nJob = job->m_nJob;
  const int result = client->pfnCallback(&message);
  if (FindFaxClientByWindow(window) != client) return result;
  if (POSITION pos = FindFaxDriverJob(client, nJob); pos && JobAt(client, pos) == job)
    job->m_dwUserData = message.dwUserData;
  return result;
}

enum class FileState { Missing, Empty, HoldsData };

FileState StateOf(const char* path) {
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA(path, &found);
  if (find == INVALID_HANDLE_VALUE) return FileState::Missing;
  FindClose(find);
  return found.nFileSizeLow != 0 || found.nFileSizeHigh != 0 ? FileState::HoldsData : FileState::Empty;
}

// Whether the files at a new job's names are the job's own, which its end deletes. The driver
// reserves them before the start: DRV<n>.TIF made empty and held under its lock while it
// delivers the job, then DRV<n>.TXT empty. Names with no file yet are the job's to make. A file
// with data (an earlier job's that the host took), or an empty one that no driver holds (left by
// someone else), is not the job's.
bool FilesAreTheJobs(const char* textFile, const char* imageFile) {
  const FileState text = StateOf(textFile);
  const FileState image = StateOf(imageFile);
  if (text == FileState::HoldsData || image == FileState::HoldsData) return false;
  if (text == FileState::Missing && image == FileState::Missing) return true;
  return image == FileState::Empty && qv::kernel::held_exclusively(qv::kernel::to_native(imageFile));
}

// A start for a number the client already holds, or whose files are not the job's, is refused:
// that job's end would delete files that are not its own.
LRESULT OnFaxJobStart(FaxDriverClientInfo* client, int nJob) {
  if (FindFaxDriverJob(client, nJob)) return 0;
  auto* job = new CFaxDriverJob(nJob, client->szDirectory);
  if (!job->m_szTextFile[0] || !job->m_szImageFile[0] || !FilesAreTheJobs(job->m_szTextFile, job->m_szImageFile)) {
    job->m_szTextFile[0] = job->m_szImageFile[0] = '\0';
    delete job;
    return 0;
  }
  job->m_pGenerate = client->pGenerate;
  client->pGenerate = nullptr;
  job->m_pTrap = client->pTrap;
  client->pTrap = nullptr;
  client->pJobs->AddTail(job);
  if (job->m_pGenerate) {
    SetEvent(client->hAllocEvent);
  } else if (!job->m_pTrap) {
    if (Call(client, FAXMSG_JOBSTART, job, nullptr) == FAXDRV_REFUSE_JOB) return 0;
  }
  return 1;
}

// Messages for a job the client does not hold are ignored.
// A job's files are handed over once: a second FDM_JOBFILES would name no files (the first took
// them) and is ignored, so the receiver keeps the names it was given.
LRESULT OnFaxJobTitle(FaxDriverClientInfo* client, int nJob) {
  POSITION pos = FindFaxDriverJob(client, nJob);
  if (!pos) return 0;
  CFaxDriverJob* job = JobAt(client, pos);
  if (job->m_bFilesDelivered) return 0;
  job->m_bFilesDelivered = true;
  job->ReadTitle();
  if (job->m_pGenerate || job->m_pTrap) {
    job->DeliverToTrap();
    return 0;
  }
  FaxImageFiles files{};
  files.dwFlags = FAXFILE_TEXT | FAXFILE_IMAGE;
  job->MoveFilesTo(files);
  Call(client, FAXMSG_JOBFILES, job, &files);
  return 0;
}

LRESULT OnFaxJobEnd(FaxDriverClientInfo* client, int nJob) {
  POSITION pos = FindFaxDriverJob(client, nJob);
  if (!pos) return 1;
  CFaxDriverJob* job = JobAt(client, pos);
  client->pJobs->RemoveAt(pos);
  if (job->m_pGenerate)
    SetEvent(client->hDeallocEvent);
  else if (!job->m_pTrap)
    Call(client, FAXMSG_JOBEND, job, nullptr);  // the client may be gone after this
  delete job;
  return 1;
}

LRESULT OnSendFaxOpen(FaxDriverClientInfo* client, WPARAM value, int nJob) {
  POSITION pos = FindFaxDriverJob(client, nJob);
  if (!pos) return 1;
  CFaxDriverJob* job = JobAt(client, pos);
  if (job->m_pGenerate || job->m_pTrap) {
    PostMessageA(HWND_BROADCAST, SendFaxCloseMessage(), 1, job->GetTrapFileFlags());
    return 1;
  }
  FaxSendChoice choice{FAXFILE_TEXT | FAXFILE_IMAGE, static_cast<DWORD>(value)};
  if (Call(client, FAXMSG_SENDOPEN, job, &choice) == FAXDRV_ACCEPT_FILES) {
    // Both files kept: both named (2 the text file, 1 the image file).
    const LPARAM files = ((choice.dwFlags & FAXFILE_TEXT) ? 2 : 0) | ((choice.dwFlags & FAXFILE_IMAGE) ? 1 : 0);
    PostMessageA(HWND_BROADCAST, SendFaxCloseMessage(), 1, files);
  } else {
    PostMessageA(HWND_BROADCAST, SendFaxCloseMessage(), 2, 0);
  }
  return 1;
}

LRESULT CALLBACK FaxDriverClientWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hWnd);
  if (client) {
    const int nJob = static_cast<int>(lParam);
    switch (message) {
      case FDM_JOBSTART: return OnFaxJobStart(client, nJob);
      case FDM_JOBEND: return OnFaxJobEnd(client, nJob);
      case FDM_JOBFILES: return OnFaxJobTitle(client, nJob);
      case FDM_ISTRAPPED: return (client->pGenerate || client->pTrap) ? 1 : 0;
      default:
        if (message == SendFaxOpenMessage()) return OnSendFaxOpen(client, wParam, nJob);
        break;
    }
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

HWND CreateFaxDriverClientWindow(LPCSTR id) {
  HINSTANCE instance = AfxGetInstanceHandle();
  WNDCLASSA existing{};
  if (!GetClassInfoA(instance, kClientClass, &existing)) {
    WNDCLASSA wc{};
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = FaxDriverClientWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = kClientClass;
    if (!RegisterClassA(&wc)) return nullptr;
  }
  const std::string title = std::string("VARNEX FAX ID: ") + id;
  if (FindWindowA(kClientClass, title.c_str())) return nullptr;
  return CreateWindowExA(0, kClientClass, title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr, nullptr, instance,
                         nullptr);
}

// Waits for the generation's job to start (before the deadline) and to end, dispatching this
// thread's messages, which bring the driver's.
int WaitForGeneration(FaxDriverClientInfo* client, DWORD timeout) {
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Wait, nullptr, client->hWnd, "fax images"});
  const std::time_t deadline = std::time(nullptr) + static_cast<std::time_t>(timeout);
  bool started = false;
  for (;;) {
    if (WaitForSingleObject(client->hAllocEvent, 0) == WAIT_OBJECT_0) {
      ResetEvent(client->hAllocEvent);
      started = true;
    }
    if (WaitForSingleObject(client->hDeallocEvent, 0) == WAIT_OBJECT_0) {
      ResetEvent(client->hDeallocEvent);
      return FAXGEN_DONE;
    }
    if (!started && std::time(nullptr) > deadline) {
      client->pGenerate = nullptr;
      return FAXGEN_TIMEOUT;
    }
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      Sleep(5);
    }
  }
}

}  // namespace

int ShellResultCode(INT_PTR shell) {
  switch (shell) {
    case SE_ERR_OOM: return FAXGEN_OUT_OF_MEMORY;
    case 16: return FAXGEN_SHELL_16;
    case SE_ERR_NOASSOC: return FAXGEN_NO_ASSOCIATION;
    default: return FAXGEN_SHELL_FAILED;
  }
}

}  // namespace qv::faxutil

using namespace qv::faxutil;

extern "C" HWND RegisterFaxDriver(LPCSTR lpszId, FaxDriverProc pfnCallback) {
  char probe[16];
  if (!pfnCallback || !ValidFaxClientId(lpszId) || !GetFaxAppRegistryValue(lpszId, nullptr, probe, sizeof probe))
    return nullptr;
  // Without a folder for its jobs' files the client could never receive one.
  char directory[MAX_PATH];
  if (!GetAbsoluteDefaultDirectory(directory, sizeof directory)) return nullptr;
  const ATOM atom = GlobalAddAtomA(directory);
  if (!atom) return nullptr;
  HWND window = CreateFaxDriverClientWindow(lpszId);
  if (!window || !SetPropA(window, kDirectoryProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)))) {
    if (window) DestroyWindow(window);
    GlobalDeleteAtom(atom);
    return nullptr;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FaxDriverClientInfo));
  auto* client = block ? static_cast<FaxDriverClientInfo*>(GlobalLock(block)) : nullptr;
  if (!client) {
    if (block) GlobalFree(block);
    DestroyWindow(window);
    GlobalDeleteAtom(atom);
    return nullptr;
  }
  client->pJobs = new CObList;
  CopyText(client->szDirectory, sizeof client->szDirectory, directory);
  client->nDirectoryAtom = atom;
  client->pfnCallback = pfnCallback;
  CopyText(client->szId, sizeof client->szId, lpszId);
  client->hAllocEvent = CreateEventA(nullptr, TRUE, FALSE, (std::string("PELLAM FAX ALLOC ID: ") + lpszId).c_str());
  client->hDeallocEvent =
      CreateEventA(nullptr, TRUE, FALSE, (std::string("PELLAM FAX DEALLOC ID: ") + lpszId).c_str());
  client->hWnd = window;
  if (!client->hAllocEvent || !client->hDeallocEvent) {
    // Without its events the client could never see a generation end.
    if (client->hAllocEvent) CloseHandle(client->hAllocEvent);
    if (client->hDeallocEvent) CloseHandle(client->hDeallocEvent);
    delete client->pJobs;
    GlobalUnlock(block);
    GlobalFree(block);
    DestroyWindow(window);
    GlobalDeleteAtom(atom);
    return nullptr;
  }
  Clients().push_back(client);
  SendFaxCloseMessage();
  SendFaxOpenMessage();
  return window;
}

extern "C" int IsFaxDriverBusy(HWND hClient) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hClient);
  return client && !client->pJobs->IsEmpty() ? 1 : 0;
}

extern "C" int UnregisterFaxDriver(HWND hClient) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hClient);
  if (!client || IsFaxDriverBusy(hClient) || client->nWaiting > 0) return 0;
  auto& clients = Clients();
  clients.erase(std::find(clients.begin(), clients.end(), client));
  delete client->pJobs;
  if (client->hAllocEvent) CloseHandle(client->hAllocEvent);
  if (client->hDeallocEvent) CloseHandle(client->hDeallocEvent);
  RemovePropA(client->hWnd, kDirectoryProperty);
  DestroyWindow(client->hWnd);
  GlobalDeleteAtom(client->nDirectoryAtom);
  HGLOBAL block = GlobalHandle(client);
  GlobalUnlock(block);
  GlobalFree(block);
  return 1;
}

extern "C" int TrapFaxImages(HWND hClient, FaxImageTrap* pTrap) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hClient);
  if (!client || !pTrap || client->pGenerate || client->pTrap) return 0;
  client->pTrap = pTrap;
  return 1;
}

extern "C" int UntrapFaxImages(HWND hClient) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hClient);
  if (!client || !client->pTrap) return 0;
  client->pTrap = nullptr;
  return 1;
}

extern "C" int GenerateFaxImages(HWND hClient, FaxImageJob* pJob) {
  FaxDriverClientInfo* client = FindFaxClientByWindow(hClient);
  // A wait inside another one's message handling would take the outer job's events.
  if (!client || !pJob || client->pGenerate || client->pTrap || client->nWaiting > 0) return FAXGEN_NOT_READY;
  // The default printer is read and switched as one step, and the printer it replaces is noted
  // first: whoever uses the printers next puts it back should this host be killed meanwhile. It
  // comes back when this object goes, on every path from here.
  qv::gdi::TemporaryDefaultPrinter fax(kFaxPrinter);
  if (!fax.made()) return FAXGEN_NO_DEFAULT;
  HDC test = CreateDCA(nullptr, kFaxPrinter, nullptr, nullptr);
  if (!test) return FAXGEN_NO_DC;
  DeleteDC(test);
  // An event left set by an earlier job would end this wait at once.
  ResetEvent(client->hAllocEvent);
  ResetEvent(client->hDeallocEvent);
  client->pGenerate = pJob;
  ++client->nWaiting;
  int code;
  HINSTANCE shell = ShellExecuteA(nullptr, "print", pJob->szDocument, nullptr, nullptr, SW_SHOWMINIMIZED);
  if (reinterpret_cast<INT_PTR>(shell) <= 32) {
    client->pGenerate = nullptr;
    code = ShellResultCode(reinterpret_cast<INT_PTR>(shell));
  } else {
    if (CWinApp* app = AfxGetApp()) app->OnIdle(0);
    code = WaitForGeneration(client, pJob->dwTimeout);
  }
  ResetEvent(client->hAllocEvent);
  ResetEvent(client->hDeallocEvent);
  --client->nWaiting;
  return code;
}

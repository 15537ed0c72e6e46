// One handle table for every kernel object of the process.
#include "handle_table.h"

#include <mutex>
#include <unordered_map>

#include "kernel/errors.h"
#include "kernel/handles.h"

namespace qv::kernel {
namespace {

// Values run 0x100, 0x104, 0x108 and so on. All are multiples of 4, so none can equal the -1 of
// kCurrentProcess.
constexpr uintptr_t kFirstHandle = 0x100;
constexpr uintptr_t kHandleStep = 4;

// The mutex guards both the map and next. A removed value is not handed out again by add_handle,
// which only counts upward, so a stale handle finds nothing rather than a newer object.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = kFirstHandle;
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

}  // namespace

void set_invalid_handle_error() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE add_handle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  const uintptr_t value = t.next;
  t.next += kHandleStep;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

// The pointer is copied under the lock, so the caller's object survives a remove_handle on another
// thread.
std::shared_ptr<KernelObject> find_handle(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool remove_handle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the lock: destructors may close more
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.objects.end()) return false;
  // If this was the last owner, the object dies with doomed, which is declared before the lock and
  // therefore outlives it.
  doomed = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace qv::kernel

namespace {
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

HANDLE WINAPI GetCurrentProcess() { return kCurrentProcess; }

BOOL WINAPI CloseHandle(HANDLE hObject) {
  if (!qv::kernel::remove_handle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                            HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle, DWORD,
                            BOOL, DWORD dwOptions) {
  if (hSourceProcessHandle != kCurrentProcess || hTargetProcessHandle != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto object = qv::kernel::find_handle(hSourceHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The object gets a second, independent handle: with next at 0x108, a source of 0x100 yields
  // 0x108. DUPLICATE_CLOSE_SOURCE then leaves only the new one, and the object stays alive
  // throughout.
  if (lpTargetHandle) *lpTargetHandle = qv::kernel::add_handle(object);
  if (dwOptions & DUPLICATE_CLOSE_SOURCE) qv::kernel::remove_handle(hSourceHandle);
  return TRUE;
}

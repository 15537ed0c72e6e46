// The clipboard: one per process, open to one thread at a time; data blocks are the kernel's
// global memory, owned by the clipboard once set.
#include <algorithm>
#include <mutex>
#include <vector>

#include "kernel/memory.h"
#include "wm.h"

using namespace qv::user::detail;

namespace {

// The shared state lives as long as the process, and its fields are read and written only with
// mutex held. The mutex is not recursive, so a function holding it must not call another that
// locks it. A zero open_thread means closed.
struct Clipboard {
  std::mutex mutex;
  DWORD open_thread = 0;
  HWND open_window = nullptr;
  HWND owner = nullptr;
  std::vector<std::pair<UINT, HANDLE>> data;  // in the order set
};

Clipboard& clipboard() {
  static Clipboard c;
  return c;
}

// The caller must already hold c.mutex. It fails, with the error set, both when the clipboard is
// closed and when another thread has it open.
bool is_open_here(Clipboard& c) {
  if (c.open_thread != current_thread()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return false;
  }
  return true;
}

void free_all(std::vector<std::pair<UINT, HANDLE>>& data) {
  // A format may be stored with a null handle, so there is not always a block to free.
  for (auto& [format, h] : data)
    if (h) GlobalFree(h);
  data.clear();
}

}  // namespace

namespace qv::user::detail {

void reset_clipboard() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  free_all(c.data);
  c.open_thread = 0;
  c.open_window = nullptr;
  c.owner = nullptr;
}

}  // namespace qv::user::detail

BOOL WINAPI OpenClipboard(HWND hWndNewOwner) {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  // The thread that has it open may open it again, which just replaces open_window. Opens are not
  // counted, so one close ends them all.
  if (c.open_thread && c.open_thread != current_thread()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open_thread = current_thread();
  c.open_window = hWndNewOwner;
  return TRUE;
}

BOOL WINAPI CloseClipboard() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!is_open_here(c)) return FALSE;
  c.open_thread = 0;
  c.open_window = nullptr;
  return TRUE;
}

BOOL WINAPI EmptyClipboard() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!is_open_here(c)) return FALSE;
  free_all(c.data);
  // Ownership changes here, not on opening: the window given to OpenClipboard becomes owner, or
  // nobody does if that was null.
  c.owner = c.open_window;
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem) {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!is_open_here(c)) return nullptr;
  if (!uFormat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A null handle passes and records the format without data. A handle whose size reads as zero is
  // refused.
  if (hMem && GlobalSize(hMem) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (auto& [format, h] : c.data)
    if (format == uFormat) {
      // Setting the same handle again must not free it, as it stays in use. The replaced entry
      // keeps its place in the order.
      if (h && h != hMem) GlobalFree(h);
      h = hMem;
      return hMem;
    }
  c.data.emplace_back(uFormat, hMem);
  return hMem;
}

HANDLE WINAPI GetClipboardData(UINT uFormat) {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!is_open_here(c)) return nullptr;
  for (auto& [format, h] : c.data)
    if (format == uFormat) return h;
  return nullptr;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  return std::any_of(c.data.begin(), c.data.end(), [&](const auto& d) { return d.first == format; });
}

int WINAPI CountClipboardFormats() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  return static_cast<int>(c.data.size());
}

UINT WINAPI EnumClipboardFormats(UINT format) {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  if (!is_open_here(c)) return 0;
  // Zero also marks the end of the list, so the error is cleared to tell that from a clipboard
  // that is not open.
  SetLastError(NO_ERROR);
  if (format == 0) return c.data.empty() ? 0 : c.data.front().first;
  // With formats set in the order 1, 13, 7, passing 13 gives 7. Passing 7, or a format not in the
  // list, gives 0.
  for (std::size_t i = 0; i + 1 < c.data.size(); ++i)
    if (c.data[i].first == format) return c.data[i + 1].first;
  return 0;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat) {
  if (!lpszFormat || !*lpszFormat) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto& wm = WindowManager::get();
  std::lock_guard lock(wm.mutex);
  return wm.add_atom(lpszFormat);
}

HWND WINAPI GetClipboardOwner() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  return c.owner;
}

HWND WINAPI GetOpenClipboardWindow() {
  auto& c = clipboard();
  std::lock_guard lock(c.mutex);
  return c.open_thread ? c.open_window : nullptr;
}

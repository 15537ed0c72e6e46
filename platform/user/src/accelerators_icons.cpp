// Accelerator tables (loaded, made, copied, translated) and the check that a module's icon holds.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "resources/accelerators_icons.h"
#include "resources/lookup.h"
#include "resources/resources.h"
#include "user/menus.h"
#include "user/windows.h"
#include "wm.h"

namespace qv::user {
namespace {

// The tables behind HACCEL handles: values that are never addresses.
class AcceleratorTables {
 public:
  // The one table store of the process, built on first use; C++ makes that first initialization
  // thread-safe.
  static AcceleratorTables& get() {
    static AcceleratorTables tables;
    return tables;
  }
  // Takes over the entries and returns a fresh handle. The counter only moves up and leaves the
  // gaps of removed tables unfilled: from 0x30000, the first handle is 0x30004 and the second
  // 0x30008.
  HACCEL add(std::vector<ACCEL> table) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    const auto handle = reinterpret_cast<HACCEL>(next_);
    tables_[handle] = std::move(table);
    return handle;
  }
  // False for a handle that is unknown or already removed.
  bool remove(HACCEL handle) {
    std::lock_guard lock(mutex_);
    return tables_.erase(handle) > 0;
  }
  // Hands out a full copy, so callers can walk the entries without holding the lock, even if the
  // table is removed meanwhile.
  bool copy(HACCEL handle, std::vector<ACCEL>& out) {
    std::lock_guard lock(mutex_);
    auto it = tables_.find(handle);
    if (it == tables_.end()) return false;
    out = it->second;
    return true;
  }

 private:
  // Guards both tables_ and next_.
  std::mutex mutex_;
  std::map<HACCEL, std::vector<ACCEL>> tables_;
  std::uintptr_t next_ = 0x30000;
};

// The high bit of GetKeyState means down; the low bit is only the toggle state.
bool held(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

bool matches(const ACCEL& a, const MSG& msg) {
  const bool alt = (a.fVirt & FALT) != 0;
  if (a.fVirt & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    // Modifiers must agree both ways: an entry for Ctrl+S does not fire while Shift is also down.
    return a.key == static_cast<WORD>(msg.wParam) && held(VK_SHIFT) == ((a.fVirt & FSHIFT) != 0) &&
           held(VK_CONTROL) == ((a.fVirt & FCONTROL) != 0) && held(VK_MENU) == alt;
  }
  // A character entry ignores FSHIFT and FCONTROL. FALT decides which of the two character
  // messages it answers.
  if (msg.message == WM_CHAR) return !alt && a.key == static_cast<WORD>(msg.wParam);
  if (msg.message == WM_SYSCHAR) return alt && a.key == static_cast<WORD>(msg.wParam);
  return false;
}

}  // namespace

// Follows the group directory to one image and checks that both parse. No icon is created; on
// failure the last error tells a missing group from unusable data.
bool detail::module_icon_holds(HINSTANCE instance, LPCSTR name) {
  const auto group_bytes = qv::resources::find(instance, RT_GROUP_ICON, name);
  if (group_bytes.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  const auto group = qv::resources::parse_group_icon(group_bytes);
  if (!group) {
    qv::resources::report_unusable_resource(instance, RT_GROUP_ICON, name, group_bytes, "its directory does not parse");
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  const int wanted = GetSystemMetrics(SM_CXICON);
  const qv::resources::IconEntry* best = nullptr;
  for (const auto& entry : *group) {
    // A stored width of 0 stands for 256, which does not fit the directory's byte. The nearest
    // width wins and a tie keeps the earlier entry: for a wanted 32, the widths 16, 48, 32 select
    // 16, keep it over 48, then take 32.
    const int width = entry.width ? entry.width : 256;
    if (!best || std::abs(width - wanted) < std::abs((best->width ? best->width : 256) - wanted)) best = &entry;
  }
  const auto image = qv::resources::find(instance, RT_ICON, MAKEINTRESOURCE(best->id));
  if (image.empty() || !qv::resources::icon_image_size(image)) {
    qv::resources::report_unusable_resource(instance, RT_ICON, MAKEINTRESOURCE(best->id), image,
                                            image.empty() ? "" : "its image does not parse");
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace qv::user

// Each successful call adds a new table, so loading the same resource twice gives two handles,
// each to be destroyed on its own.
HACCEL WINAPI LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName) {
  const auto bytes = qv::resources::find(hInstance, RT_ACCELERATOR, lpTableName);
  if (bytes.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const auto table = qv::resources::parse_accelerator_table(bytes);
  if (!table) {
    qv::resources::report_unusable_resource(hInstance, RT_ACCELERATOR, lpTableName, bytes, "its entries do not parse");
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  std::vector<ACCEL> entries;
  for (const auto& a : *table) entries.push_back(ACCEL{a.flags, a.key, a.command});
  return qv::user::AcceleratorTables::get().add(std::move(entries));
}

// paccel must point to at least cAccel entries. They are copied, so the caller keeps its array.
HACCEL WINAPI CreateAcceleratorTableA(LPACCEL paccel, int cAccel) {
  if (!paccel || cAccel <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return qv::user::AcceleratorTables::get().add(std::vector<ACCEL>(paccel, paccel + cAccel));
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel) { return qv::user::AcceleratorTables::get().remove(hAccel); }

int WINAPI CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) {
  std::vector<ACCEL> table;
  if (!qv::user::AcceleratorTables::get().copy(hAccelSrc, table)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null destination asks for the number of entries.
  if (!lpAccelDst) return static_cast<int>(table.size());
  // Clamped on both sides: with 5 entries, a request for 3 copies 3, one for 9 copies 5 and one
  // for -1 copies none.
  const int n = std::min(static_cast<int>(table.size()), std::max(cAccelEntries, 0));
  std::copy(table.begin(), table.begin() + n, lpAccelDst);
  return n;
}

// Nonzero means the message was used up and the caller should not dispatch it. The first matching
// entry decides. It works on a copy because the WM_COMMAND handler may destroy the table.
int WINAPI TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
  std::vector<ACCEL> table;
  if (!lpMsg || !IsWindow(hWnd) || !qv::user::AcceleratorTables::get().copy(hAccTable, table)) return 0;
  for (const ACCEL& a : table) {
    if (!qv::user::matches(a, *lpMsg)) continue;
    if (HMENU menu = GetMenu(hWnd)) {
      const UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
      // A state of -1 means the menu lacks the command, which is then sent anyway. A disabled item
      // swallows the key without sending a command.
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    // The 1 in the high word marks the command as coming from an accelerator; a menu pick carries
    // 0.
    SendMessageA(hWnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

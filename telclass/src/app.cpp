// The application object: process-wide services, variable-size structures, registry values,
// the request recipient, the translation-capabilities cache, the line and phone sides and the
// routing of events to line and phone objects.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "internal.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "mfc/wnd.h"
#include "tapi/provider.h"
#include "text/strings.h"

namespace {

// The high word is the major version and the low word the minor, so 0x00010004 asks for TAPI 1.4.
// Both the line and the phone side use it.
constexpr DWORD kApiVersion = 0x00010004;
constexpr char kTapiWindowClass[] = "TapiDllWinClass";
// Longest key path, without its terminator, that the registry functions accept. A longer one is
// refused with FALSE before the registry is touched.
constexpr size_t kMaxKeyPath = 511;

// The library's process-wide state: the application object, and the heap and translation lock
// that live while at least one application object does.
struct ProcessState {
  // The one object that receives events. It is the first constructed while none is set, and its
  // destructor clears the pointer. The count below also includes objects that were refused this
  // role, since they too rely on the heap and the lock.
  CTapiApp* app = nullptr;
  int apps = 0;
  HANDLE heap = nullptr;
  bool private_heap = false;
  // Usable only while the count of application objects is above zero: the first constructor
  // initialises it and the last destructor deletes it.
  CRITICAL_SECTION translate_lock{};
  std::mutex blocks_mutex;
  std::unordered_set<void*> blocks;  // every block handed out and not yet freed
  // Goes up whenever the cached translation capabilities are released and whenever an application
  // object dies. A caller that kept a pointer into the cache can compare values to learn that the
  // pointer is stale.
  unsigned translate_generation = 0;
};

// A function-local static is built on first use, so an application object that is itself a global
// can be constructed before this file's other globals without finding the state uninitialised.
ProcessState& state() {
  static ProcessState s;
  return s;
}

// Falls back to the process heap before the first application object exists and after the last one
// is gone.
HANDLE heap() { return state().heap != nullptr ? state().heap : GetProcessHeap(); }

// Looks the address up without reading through it, so a foreign or already freed pointer can be
// tested before HeapSize or HeapFree sees it.
bool tracked(void* block) {
  std::lock_guard lock(state().blocks_mutex);
  return state().blocks.count(block) != 0;
}
void track(void* block) {
  std::lock_guard lock(state().blocks_mutex);
  state().blocks.insert(block);
}
void untrack(void* block) {
  std::lock_guard lock(state().blocks_mutex);
  state().blocks.erase(block);
}

// On failure the heap's free blocks are merged and the request is tried once more. Null after that
// means the heap really has no room, and callers must handle it.
void* allocate_zeroed(SIZE_T bytes) {
  void* p = HeapAlloc(heap(), HEAP_ZERO_MEMORY, bytes);
  if (p == nullptr) {
    HeapCompact(heap(), 0);
    p = HeapAlloc(heap(), HEAP_ZERO_MEMORY, bytes);
  }
  return p;
}

// Writes the first DWORD, dwTotalSize, from the size the heap reports rather than the size asked
// for. A request for 240 bytes is allocated as 241, so the field reads at least 241. Sizes beyond
// a DWORD are clamped.
void set_total_size(void* block) {
  const SIZE_T actual = HeapSize(heap(), 0, block);
  const DWORD total = actual > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(actual);
  std::memcpy(block, &total, sizeof(total));
}

std::string registry_key(LPCSTR app_name) {
  std::string key = "Software\\Varnex Corporation\\";
  key += app_name != nullptr ? app_name : "";
  key += "\\Telclass";
  return key;
}

// The order of the tests matters: an object already in the list succeeds even if its capabilities
// can no longer be read, while a new one without them is refused. Callers pass false for a null
// object, which keeps null out of the list.
template <class List, class T>
BOOL add_once(List& list, T* object, bool has_caps) {
  if (list.Find(object) != nullptr) return TRUE;
  if (!has_caps) return FALSE;
  list.AddTail(object);
  return TRUE;
}

// Only takes the pointer off the list. The object is not deleted, and FALSE means it was not
// registered.
template <class List, class T>
BOOL remove_from(List& list, T* object) {
  POSITION pos = list.Find(object);
  if (pos == nullptr) return FALSE;
  list.RemoveAt(pos);
  return TRUE;
}

}  // namespace

namespace qv::telclass {

// Returns a string stored inside a variable-size structure, or an empty one if it is absent or
// malformed. The size must cover the terminator. The result points into the block, so it lives no
// longer than the block does.
LPCSTR var_text(const void* block, DWORD size, DWORD offset) {
  if (block == nullptr || size == 0) return "";
  const auto* header = static_cast<const DWORD*>(block);
  const unsigned long long limit = std::min(header[0], header[2]);  // dwTotalSize, dwUsedSize
  // The sum is made in 64 bits so that it cannot wrap. Offset 0xFFFFFFF0 with size 0x20 gives
  // 0x100000010 and is rejected, where a 32-bit sum would give 0x10 and pass.
  if (static_cast<unsigned long long>(offset) + size > limit) return "";
  const char* text = static_cast<const char*>(block) + offset;
  // Without a terminator inside its own field, the text would run on into whatever follows it, so
  // it counts as empty.
  return std::memchr(text, 0, size) != nullptr ? text : "";
}

// Finds one fixed-size record in a list inside a variable-size structure, or null if it does not
// lie wholly within both the list and the used part of the block. Callers can therefore pass an
// index without checking it first.
const void* var_record(const void* block, DWORD list_size, DWORD list_offset, DWORD record_size, DWORD index) {
  if (block == nullptr) return nullptr;
  const auto* header = static_cast<const DWORD*>(block);
  const unsigned long long limit = std::min(header[0], header[2]);
  // End of the wanted record, counted from the start of the list. With 16-byte records, index 2
  // ends at 48 and fits a 48-byte list; index 3 ends at 64 and gives null. The 64-bit arithmetic
  // keeps the largest index from wrapping to 0.
  const unsigned long long end = static_cast<unsigned long long>(index + 1ull) * record_size;
  if (end > list_size || list_offset + end > limit) return nullptr;
  // Records are read as their structures: a list off its DWORD boundary is malformed.
  if (list_offset % alignof(DWORD) != 0) return nullptr;
  return static_cast<const BYTE*>(block) + list_offset + static_cast<unsigned long long>(index) * record_size;
}

HWND hwnd_of(CWnd* owner) { return owner != nullptr ? owner->GetSafeHwnd() : nullptr; }

// Opens a slot that can hold the reply to one request. The same request number may be open more
// than once, so the methods below must agree on which slot they pick: replies fill the oldest
// empty one, and closing removes the newest.
void ReplySlots::begin(LONG request) { slots_.push_back({request, false, 0}); }

void ReplySlots::end(LONG request) {
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) {
    if (it->request == request) {
      // A reverse iterator's base is the element after the one it refers to. Stepping on once
      // first makes the base the matched element itself: for a match at index 1, base() is index 2
      // and next(it).base() is index 1.
      slots_.erase(std::next(it).base());
      return;
    }
  }
}

// Puts a result into the oldest matching slot still empty. With two slots open for request 7, the
// first reply goes to the first and the second to the second. A reply with no empty slot is
// dropped.
void ReplySlots::store(LONG request, LONG result) {
  for (Slot& s : slots_) {
    if (s.request == request && !s.filled) {
      s.filled = true;
      s.result = result;
      return;
    }
  }
}

// Hands out the oldest stored result for the request. False means no reply has come yet, and the
// caller's variable is left alone. The slot stays open but empty, so it can take another reply
// until end() removes it.
bool ReplySlots::take(LONG request, LONG* result) {
  for (Slot& s : slots_) {
    if (s.request == request && s.filled) {
      if (result != nullptr) *result = s.result;
      s.filled = false;
      s.result = 0;
      return true;
    }
  }
  return false;
}

}  // namespace qv::telclass

using qv::telclass::fetch_var_struct_or_null;

// ---- Process-wide functions

CTapiApp* AFXAPI AfxGetTapiApp() { return state().app; }
DWORD AFXAPI AfxGetTapiLineApiVersion() { return kApiVersion; }
// An extension version of 0 means that no device-specific extensions are used.
DWORD AFXAPI AfxGetTapiLineExtVersion() { return 0; }
DWORD AFXAPI AfxGetTapiPhoneApiVersion() { return kApiVersion; }
DWORD AFXAPI AfxGetTapiPhoneExtVersion() { return 0; }
HANDLE AFXAPI AfxGetTapiHeap() { return heap(); }

// TAPI calls a plain function, so the application object is looked up on each event. Events that
// arrive when there is none are dropped.
void CALLBACK TapiLineCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                               DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  if (CTapiApp* app = AfxGetTapiApp()) app->DispatchTapiLineMessage(hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

void CALLBACK TapiPhoneCallback(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  if (CTapiApp* app = AfxGetTapiApp()) app->DispatchTapiPhoneMessage(hDevice, dwMessage, dwInstance, dwParam1, dwParam2, dwParam3);
}

// Called by EnumThreadWindows for each window of the thread, and handles messages only for TAPI's
// own window class. A zero parameter allows one message per matching window; any other value
// drains its queue. It returns TRUE even for other windows, since FALSE would end the enumeration.
BOOL CALLBACK PumpTapiWindowMessages(HWND hwnd, LPARAM lParamAll) {
  // Zero-filled so that a failed GetClassNameA leaves an empty name, which does not match.
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  if (std::strcmp(name, kTapiWindowClass) != 0) return TRUE;
  MSG msg;
  while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (lParamAll == 0) break;
  }
  return TRUE;
}

// ---- Construction

CTapiApp::CTapiApp() : m_lineObjects(10), m_phoneObjects(10) {
  ProcessState& s = state();
  // Only the first object sets up the shared heap and lock. Later ones just raise the count, so
  // that the last to die does the teardown.
  if (s.apps++ == 0) {
    InitializeCriticalSection(&s.translate_lock);
    // Commits 20 KB at first and has a fixed maximum of 2 MB, so an allocation can fail while the
    // process still has memory.
    s.heap = HeapCreate(0, 20480, 0x200000);
    s.private_heap = s.heap != nullptr;
    // The private_heap flag stays false here, which keeps the destructor from wiping and
    // destroying the process heap.
    if (!s.private_heap) s.heap = GetProcessHeap();
  }
  // One application object per process: a second one, while the first lives, is refused. It
  // never becomes the application object and its line and phone sides do not initialise, since
  // every event would go to the first.
  if (s.app == nullptr) s.app = this;
  m_pTranslateCaps = nullptr;
  m_pfnRequestCallback = nullptr;
  LineConstructor();
  PhoneConstructor();
}

CTapiApp::~CTapiApp() {
  ProcessState& s = state();
  // Cleared before the teardown, so events arriving from now on find no application object.
  if (s.app == this) s.app = nullptr;
  ++s.translate_generation;
  if (--s.apps == 0) {
    if (s.private_heap) {
      // The blocks still allocated go with the heap; none leaves its contents behind.
      std::lock_guard lock(s.blocks_mutex);
      // Wiping must come before HeapDestroy, which releases every block at once and makes these
      // addresses invalid.
      for (void* block : s.blocks) qv::tapi::wipe_bytes(block, HeapSize(s.heap, 0, block));
      s.blocks.clear();
      HeapDestroy(s.heap);
    }
    // With the heap reset, heap() falls back to the process heap, and a later application object
    // sets everything up afresh.
    s.heap = nullptr;
    s.private_heap = false;
    DeleteCriticalSection(&s.translate_lock);
  }
}

// Puts the line side into its uninitialised state. Both the constructor and a successful
// lineShutdown use it, so it leaves the object list and the translation cache alone.
void CTapiApp::LineConstructor() {
  m_bLineReinit = FALSE;
  m_hLineApp = 0;
  m_dwNumLines = 0;
}

void CTapiApp::PhoneConstructor() {
  m_bPhoneReinit = FALSE;
  m_hPhoneApp = 0;
  m_dwNumPhones = 0;
}

// ---- Variable-size structures

void* CTapiApp::AllocVarStruct(DWORD dwSize) {
  // The block must hold at least the three leading DWORDs (total, needed and used size), which is
  // 12 bytes. The other functions here read them without checking again.
  if (dwSize < 3 * sizeof(DWORD)) return nullptr;
  // One extra zero byte is added past the requested size. Widening first keeps the addition from
  // wrapping in 32 bits where SIZE_T is wider.
  void* block = allocate_zeroed(static_cast<SIZE_T>(dwSize) + 1);
  if (block == nullptr) return nullptr;
  set_total_size(block);
  track(block);
  return block;
}

// Moves a structure into a block as large as its dwNeededSize field asks for. On success the old
// pointer is dead; on null the old block is untouched and still the caller's to free.
void* CTapiApp::ReAllocVarStruct(void* lpStruct) {
  if (lpStruct == nullptr || !tracked(lpStruct)) return nullptr;
  DWORD needed;
  std::memcpy(&needed, static_cast<BYTE*>(lpStruct) + sizeof(DWORD), sizeof(needed));
  const SIZE_T want = static_cast<SIZE_T>(needed) + 1;
  // A new block rather than an in-place reallocation, so the old bytes are wiped, not left behind.
  void* grown = allocate_zeroed(want);
  if (grown == nullptr) return nullptr;
  const SIZE_T old_size = HeapSize(heap(), 0, lpStruct);
  // The smaller size is used because the needed size may be below the old block's size as well as
  // above it.
  std::memcpy(grown, lpStruct, std::min(old_size, want));
  qv::tapi::wipe_bytes(lpStruct, old_size);
  // Removed from the set before the memory is freed. Afterwards another thread could be given the
  // same address and record it, and a late erase would drop that new record.
  untrack(lpStruct);
  HeapFree(heap(), 0, lpStruct);
  // Must follow the copy, which has just overwritten the first DWORD with the old block's total
  // size.
  set_total_size(grown);
  track(grown);
  return grown;
}

// Returns nonzero on success and 0 for null, for a block this library did not hand out, or for one
// already freed. The size has to be read and the bytes wiped while the block is still allocated.
int CTapiApp::FreeVarStruct(void* lpStruct) {
  if (lpStruct == nullptr || !tracked(lpStruct)) return 0;
  qv::tapi::wipe_bytes(lpStruct, HeapSize(heap(), 0, lpStruct));
  untrack(lpStruct);
  return HeapFree(heap(), 0, lpStruct);
}

// ---- Registry values

BOOL CTapiApp::SetRegistryBinary(HKEY hRoot, LPCSTR lpszAppName, LPCSTR lpszValueName, BYTE* lpData, DWORD dwSize) {
  const std::string key = registry_key(lpszAppName);
  if (key.size() > kMaxKeyPath) return FALSE;
  HKEY hkey = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(hRoot, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &hkey,
                      &disposition) != ERROR_SUCCESS) {
    return FALSE;
  }
  const LONG r = RegSetValueExA(hkey, lpszValueName, 0, REG_BINARY, lpData, dwSize);
  RegCloseKey(hkey);
  return r == ERROR_SUCCESS;
}

// Uses the name stored by the last successful lineInitialize, so what lies in m_strAppName decides
// which key is written.
BOOL CTapiApp::SetRegistryBinary(HKEY hRoot, LPCSTR lpszValueName, BYTE* lpData, DWORD dwSize) {
  return SetRegistryBinary(hRoot, m_strAppName, lpszValueName, lpData, dwSize);
}

// TRUE needs a binary value that fits the buffer; a longer one makes the query fail. The size is a
// local copy, so the caller does not learn how many bytes were stored.
BOOL CTapiApp::GetRegistryBinary(HKEY hRoot, LPCSTR lpszAppName, LPCSTR lpszValueName, BYTE* lpBuffer, DWORD dwSize) {
  const std::string key = registry_key(lpszAppName);
  if (key.size() > kMaxKeyPath) return FALSE;
  HKEY hkey = nullptr;
  DWORD disposition = 0;
  // Opening by creation means that reading from a key that does not exist leaves an empty key
  // behind, and the query then fails.
  if (RegCreateKeyExA(hRoot, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE, nullptr, &hkey,
                      &disposition) != ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD type = 0;
  const LONG r = RegQueryValueExA(hkey, lpszValueName, nullptr, &type, lpBuffer, &dwSize);
  RegCloseKey(hkey);
  return r == ERROR_SUCCESS && type == REG_BINARY;
}

BOOL CTapiApp::GetRegistryBinary(HKEY hRoot, LPCSTR lpszValueName, BYTE* lpBuffer, DWORD dwSize) {
  return GetRegistryBinary(hRoot, m_strAppName, lpszValueName, lpBuffer, dwSize);
}

// ---- Request recipient

LONG CTapiApp::lineRegisterRequestRecipient(DWORD dwRegistrationInstance, DWORD dwRequestMode, DWORD dwEnable,
                                            TAPIREQUESTCALLBACK lpfnCallback) {
  // One callback serves the whole application. Once it is set, a different or null callback is
  // refused, while the same one may register again, for instance with other modes.
  if (m_pfnRequestCallback != nullptr && m_pfnRequestCallback != lpfnCallback) return LINEERR_OPERATIONUNAVAIL;
  const LONG r = ::lineRegisterRequestRecipient(m_hLineApp, dwRegistrationInstance, dwRequestMode, dwEnable);
  // Stored only on success, so a failed registration does not block a later one with another
  // callback.
  if (r == 0) m_pfnRequestCallback = lpfnCallback;
  return r;
}

void CTapiApp::DispatchLineRequest(DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  if (m_pfnRequestCallback != nullptr) m_pfnRequestCallback(dwInstance, dwParam1, dwParam2, dwParam3);
}

// ---- Translation capabilities

LINETRANSLATECAPS* CTapiApp::GetTranslateCaps() {
  // The lock covers both the test and the fetch. Otherwise two threads could each fetch a
  // structure and one would be lost.
  EnterCriticalSection(&state().translate_lock);
  if (m_pTranslateCaps == nullptr) {
    m_pTranslateCaps = fetch_var_struct_or_null<LINETRANSLATECAPS>(44, [this](LINETRANSLATECAPS* caps) {
      return ::lineGetTranslateCaps(m_hLineApp, AfxGetTapiLineApiVersion(), caps);
    });
  }
  // The pointer still belongs to the cache: callers must not free it, and it dies at the next
  // ReleaseTranslateCaps. If the fetch gave null, the cache stays empty and the next call tries
  // again.
  LINETRANSLATECAPS* caps = m_pTranslateCaps;
  LeaveCriticalSection(&state().translate_lock);
  return caps;
}

void CTapiApp::ReleaseTranslateCaps() {
  EnterCriticalSection(&state().translate_lock);
  // Harmless when nothing is cached, since freeing null does nothing. The generation still goes up
  // in that case.
  FreeVarStruct(m_pTranslateCaps);
  m_pTranslateCaps = nullptr;
  ++state().translate_generation;
  LeaveCriticalSection(&state().translate_lock);
}

unsigned CTapiApp::GetTranslateCapsGeneration() { return state().translate_generation; }

// This and the three getters below return 0 when the capabilities cannot be fetched, so 0 does not
// by itself mean that none exist.
DWORD CTapiApp::GetNumLocations() {
  const LINETRANSLATECAPS* caps = GetTranslateCaps();
  return caps != nullptr ? caps->dwNumLocations : 0;
}
DWORD CTapiApp::GetCurrentLocationId() {
  const LINETRANSLATECAPS* caps = GetTranslateCaps();
  return caps != nullptr ? caps->dwCurrentLocationID : 0;
}
DWORD CTapiApp::GetNumCards() {
  const LINETRANSLATECAPS* caps = GetTranslateCaps();
  return caps != nullptr ? caps->dwNumCards : 0;
}
DWORD CTapiApp::GetCurrentPreferredCardId() {
  const LINETRANSLATECAPS* caps = GetTranslateCaps();
  return caps != nullptr ? caps->dwCurrentPreferredCardID : 0;
}

LONG CTapiApp::SetCurrentLocationId(DWORD dwLocationId) {
  const LONG r = ::lineSetCurrentLocation(m_hLineApp, dwLocationId);
  // The cache records the current location, so it is dropped whatever the result, and the next
  // getter fetches it again.
  ReleaseTranslateCaps();
  return r;
}

LONG CTapiApp::SetCurrentPreferredCardId(DWORD) {
  ReleaseTranslateCaps();
  return LINEERR_OPERATIONUNAVAIL;
}

// ---- Pass-through calls

LONG CTapiApp::lineNegotiateAPIVersion(DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                                       DWORD* lpdwAPIVersion, LINEEXTENSIONID* lpExtensionID) {
  // The wrappers in this section supply the stored application handle where the call takes one and
  // return TAPI's result unchanged.
  return ::lineNegotiateAPIVersion(m_hLineApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion,
                                   lpExtensionID);
}
LONG CTapiApp::lineSetAppPriority(LPCSTR lpszAppName, DWORD dwMediaMode, LINEEXTENSIONID* lpExtensionID,
                                  DWORD dwRequestMode, LPCSTR lpszExtensionName, DWORD dwPriority) {
  return ::lineSetAppPriority(lpszAppName, dwMediaMode, lpExtensionID, dwRequestMode, lpszExtensionName, dwPriority);
}
LONG CTapiApp::lineGetAddressCaps(DWORD dwDeviceID, DWORD dwAddressID, DWORD dwAPIVersion, DWORD dwExtVersion,
                                  LINEADDRESSCAPS* lpAddressCaps) {
  return ::lineGetAddressCaps(m_hLineApp, dwDeviceID, dwAddressID, dwAPIVersion, dwExtVersion, lpAddressCaps);
}
LONG CTapiApp::lineOpen(DWORD dwDeviceID, HLINE* lphLine, DWORD dwAPIVersion, DWORD dwExtVersion,
                        DWORD_PTR dwCallbackInstance, DWORD dwPrivileges, DWORD dwMediaModes,
                        LINECALLPARAMS* lpCallParams) {
  return ::lineOpen(m_hLineApp, dwDeviceID, lphLine, dwAPIVersion, dwExtVersion, dwCallbackInstance, dwPrivileges,
                    dwMediaModes, lpCallParams);
}
// The leading :: is essential here and in phoneClose: without it the name would mean this method,
// which would call itself without end.
LONG CTapiApp::lineClose(HLINE hLine) { return ::lineClose(hLine); }
LONG CTapiApp::lineSetCurrentLocation(DWORD dwLocation) { return ::lineSetCurrentLocation(m_hLineApp, dwLocation); }
LONG CTapiApp::lineSetTollList(DWORD dwDeviceID, LPCSTR lpszAddressIn, DWORD dwTollListOption) {
  const LONG r = ::lineSetTollList(m_hLineApp, dwDeviceID, lpszAddressIn, dwTollListOption);
  // Toll lists are part of the cached translation capabilities, so a successful change makes the
  // cache out of date.
  if (r == 0) ReleaseTranslateCaps();
  return r;
}
LONG CTapiApp::lineTranslateAddress(DWORD dwDeviceID, DWORD dwAPIVersion, LPCSTR lpszAddressIn, DWORD dwCard,
                                    DWORD dwTranslateOptions, LINETRANSLATEOUTPUT* lpTranslateOutput) {
  return ::lineTranslateAddress(m_hLineApp, dwDeviceID, dwAPIVersion, lpszAddressIn, dwCard, dwTranslateOptions,
                                lpTranslateOutput);
}
LONG CTapiApp::lineTranslateDialog(DWORD dwDeviceID, DWORD dwAPIVersion, HWND hwndOwner, LPCSTR lpszAddressIn) {
  return ::lineTranslateDialog(m_hLineApp, dwDeviceID, dwAPIVersion, hwndOwner, lpszAddressIn);
}
LONG CTapiApp::lineGetRequest(DWORD dwRequestMode, void* lpRequestBuffer) {
  return ::lineGetRequest(m_hLineApp, dwRequestMode, lpRequestBuffer);
}
LONG CTapiApp::phoneNegotiateAPIVersion(DWORD dwDeviceID, DWORD dwAPILowVersion, DWORD dwAPIHighVersion,
                                        DWORD* lpdwAPIVersion, PHONEEXTENSIONID* lpExtensionID) {
  return ::phoneNegotiateAPIVersion(m_hPhoneApp, dwDeviceID, dwAPILowVersion, dwAPIHighVersion, lpdwAPIVersion,
                                    lpExtensionID);
}
LONG CTapiApp::phoneGetDevCaps(DWORD dwDeviceID, DWORD dwAPIVersion, DWORD dwExtVersion, PHONECAPS* lpPhoneCaps) {
  return ::phoneGetDevCaps(m_hPhoneApp, dwDeviceID, dwAPIVersion, dwExtVersion, lpPhoneCaps);
}
LONG CTapiApp::phoneOpen(DWORD dwDeviceID, HPHONE* lphPhone, DWORD dwAPIVersion, DWORD dwExtVersion,
                         DWORD_PTR dwCallbackInstance, DWORD dwPrivilege) {
  return ::phoneOpen(m_hPhoneApp, dwDeviceID, lphPhone, dwAPIVersion, dwExtVersion, dwCallbackInstance, dwPrivilege);
}
LONG CTapiApp::phoneClose(HPHONE hPhone) { return ::phoneClose(hPhone); }

// ---- Line side

LONG CTapiApp::lineInitialize(LPCSTR lpszAppName) {
  // The callback passes events only to the process's application object, so any other object would
  // initialise and then hear nothing.
  if (AfxGetTapiApp() != this) return LINEERR_OPERATIONUNAVAIL;
  const LONG r = ::lineInitialize(&m_hLineApp, AfxGetInstanceHandle(), TapiLineCallback, lpszAppName, &m_dwNumLines);
  if (r == 0) {
    // Must come before the registry write, which builds its key from this name.
    m_strAppName = lpszAppName != nullptr ? lpszAppName : "";
    // The result is ignored: a process without write access to HKEY_LOCAL_MACHINE still counts as
    // initialised.
    SetRegistryBinary(HKEY_LOCAL_MACHINE, "LineAppHandle", reinterpret_cast<BYTE*>(&m_hLineApp), sizeof(m_hLineApp));
  }
  return r;
}

LONG CTapiApp::lineInitialize() { return lineInitialize(AfxGetAppName()); }

LONG CTapiApp::lineShutdown() {
  ReleaseTranslateCaps();
  const LONG r = ::lineShutdown(m_hLineApp);
  // On failure the handle, the device count and the line objects stay as they were. Only the
  // translation cache is gone, and that is fetched again on demand.
  if (r != 0) return r;
  LineConstructor();
  // The handle has just been reset, so this stores 0. The loop below then deletes the registered
  // lines, which the list owns at this point. Each is taken off the list before its delete, so no
  // event can be routed to it and unregistering it finds nothing.
  SetRegistryBinary(HKEY_LOCAL_MACHINE, "LineAppHandle", reinterpret_cast<BYTE*>(&m_hLineApp), sizeof(m_hLineApp));
  while (!m_lineObjects.IsEmpty()) delete static_cast<CTapiLine*>(m_lineObjects.RemoveHead());
  return 0;
}

// Starts again under the default application name, not one passed to lineInitialize earlier.
// Registered line objects are deleted on the way, so callers must create and register them anew.
LONG CTapiApp::ReinitializeLine() {
  const LONG r = lineShutdown();
  return r != 0 ? r : lineInitialize();
}

// Each call fetches a new structure. The caller gives it back through ReleaseLineDevCaps.
LINEDEVCAPS* CTapiApp::GetLineDevCaps(DWORD dwDeviceIndex) {
  return fetch_var_struct_or_null<LINEDEVCAPS>(240, [this, dwDeviceIndex](LINEDEVCAPS* caps) {
    return ::lineGetDevCaps(m_hLineApp, dwDeviceIndex, AfxGetTapiLineApiVersion(), AfxGetTapiLineExtVersion(), caps);
  });
}

void CTapiApp::ReleaseLineDevCaps(LINEDEVCAPS* lpCaps) {
  if (lpCaps != nullptr) FreeVarStruct(lpCaps);
}

// The null test must come first, because it guards the call through the pointer.
BOOL CTapiApp::RegisterLineObject(CTapiLine* pLine) {
  return add_once(m_lineObjects, pLine, pLine != nullptr && pLine->GetDevCaps() != nullptr);
}

BOOL CTapiApp::UnregisterLineObject(CTapiLine* pLine) { return remove_from(m_lineObjects, pLine); }

CTapiLine* CTapiApp::GetRegisteredLineObject(DWORD dwPermanentLineId) {
  for (POSITION pos = m_lineObjects.GetHeadPosition(); pos != nullptr;) {
    auto* line = static_cast<CTapiLine*>(m_lineObjects.GetNext(pos));
    if (line->GetPermanentLineId() == dwPermanentLineId) return line;
  }
  return nullptr;
}

// ---- Phone side

LONG CTapiApp::phoneInitialize(LPCSTR lpszAppName) {
  if (AfxGetTapiApp() != this) return PHONEERR_OPERATIONUNAVAIL;
  const LONG r =
      ::phoneInitialize(&m_hPhoneApp, AfxGetInstanceHandle(), TapiPhoneCallback, lpszAppName, &m_dwNumPhones);
  if (r == 0) {
    SetRegistryBinary(HKEY_LOCAL_MACHINE, "PhoneAppHandle", reinterpret_cast<BYTE*>(&m_hPhoneApp), sizeof(m_hPhoneApp));
  }
  return r;
}

LONG CTapiApp::phoneInitialize() { return phoneInitialize(AfxGetAppName()); }

// Follows the same order as lineShutdown: a failure leaves the phone side as it was, and success
// resets it, stores a zero handle and deletes the registered phones.
LONG CTapiApp::phoneShutdown() {
  const LONG r = ::phoneShutdown(m_hPhoneApp);
  if (r != 0) return r;
  PhoneConstructor();
  SetRegistryBinary(HKEY_LOCAL_MACHINE, "PhoneAppHandle", reinterpret_cast<BYTE*>(&m_hPhoneApp), sizeof(m_hPhoneApp));
  while (!m_phoneObjects.IsEmpty()) delete static_cast<CTapiPhone*>(m_phoneObjects.RemoveHead());
  return 0;
}

LONG CTapiApp::ReinitializePhone() {
  const LONG r = phoneShutdown();
  return r != 0 ? r : phoneInitialize();
}

PHONECAPS* CTapiApp::GetPhoneDevCaps(DWORD dwDeviceIndex) {
  return fetch_var_struct_or_null<PHONECAPS>(144, [this, dwDeviceIndex](PHONECAPS* caps) {
    return ::phoneGetDevCaps(m_hPhoneApp, dwDeviceIndex, AfxGetTapiPhoneApiVersion(), AfxGetTapiPhoneExtVersion(), caps);
  });
}

void CTapiApp::ReleasePhoneDevCaps(PHONECAPS* lpCaps) {
  if (lpCaps != nullptr) FreeVarStruct(lpCaps);
}

// Follows the same rule as line objects: a null phone, or a new one without capabilities, is
// refused.
BOOL CTapiApp::RegisterPhoneObject(CTapiPhone* pPhone) {
  return add_once(m_phoneObjects, pPhone, pPhone != nullptr && pPhone->GetPhoneCaps() != nullptr);
}

BOOL CTapiApp::UnregisterPhoneObject(CTapiPhone* pPhone) { return remove_from(m_phoneObjects, pPhone); }

// ---- Events

void CTapiApp::DispatchTapiLineMessage(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                       DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  switch (dwMessage) {
    case LINE_LINEDEVSTATE:
      // TAPI also uses the reinit state to wrap newer events for older applications, with the
      // original message in dwParam2 and its first parameter in dwParam3. Only an event that does
      // not wrap a line-state message sets the flag here; a wrapped translation change just drops
      // the cache.
      if (dwParam1 == LINEDEVSTATE_REINIT) {
        if (dwParam2 != LINE_LINEDEVSTATE) {
          m_bLineReinit = TRUE;
        } else if (dwParam3 == LINEDEVSTATE_TRANSLATECHANGE) {
          ReleaseTranslateCaps();
        }
      } else if (dwParam1 == LINEDEVSTATE_TRANSLATECHANGE) {
        ReleaseTranslateCaps();
      }
      break;
    case LINE_REQUEST:
      // Requests concern the application, not one line, so they go to the registered callback and
      // return without the search below.
      if (CTapiApp* app = AfxGetTapiApp()) app->DispatchLineRequest(dwInstance, dwParam1, dwParam2, dwParam3);
      return;
    case LINE_CREATE:
      // A new line device has appeared, which the device count from lineInitialize does not
      // include. The flag records that the line side should be initialised again.
      m_bLineReinit = TRUE;
      break;
    default:
      break;
  }
  for (POSITION pos = m_lineObjects.GetHeadPosition(); pos != nullptr;) {
    auto* line = static_cast<CTapiLine*>(m_lineObjects.GetNext(pos));
    // The instance value is compared with the addresses of registered lines and never used as a
    // pointer itself. An event for a line already deleted or unregistered therefore matches
    // nothing and is dropped.
    if (reinterpret_cast<DWORD_PTR>(line) == dwInstance) {
      line->DispatchMessage(dwMessage, hDevice, dwInstance, dwParam1, dwParam2, dwParam3);
      // Returning at once also means the list position is not used again after the handler, which
      // may have changed the list.
      return;
    }
  }
}

void CTapiApp::DispatchTapiPhoneMessage(DWORD hDevice, DWORD dwMessage, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                        DWORD_PTR dwParam2, DWORD_PTR dwParam3) {
  // Setting the flag does not consume the event; it still goes to the phone object it names.
  if (dwMessage == PHONE_STATE && dwParam1 == PHONESTATE_REINIT) m_bPhoneReinit = TRUE;
  for (POSITION pos = m_phoneObjects.GetHeadPosition(); pos != nullptr;) {
    auto* phone = static_cast<CTapiPhone*>(m_phoneObjects.GetNext(pos));
    if (reinterpret_cast<DWORD_PTR>(phone) == dwInstance) {
      phone->DispatchMessage(dwMessage, hDevice, dwInstance, dwParam1, dwParam2, dwParam3);
      return;
    }
  }
}

void CTapiApp::ProcessTapiLineMessages(BOOL bAll) {
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Wait, nullptr, nullptr, "telephony line messages"});
  // Only windows of the calling thread are enumerated, so messages for another thread's TAPI
  // windows stay queued.
  EnumThreadWindows(GetCurrentThreadId(), PumpTapiWindowMessages, bAll);
}

void CTapiApp::ProcessTapiPhoneMessages(BOOL bAll) {
  qv::user::automation::enter_loop({qv::user::automation::LoopKind::Wait, nullptr, nullptr, "telephony phone messages"});
  EnumThreadWindows(GetCurrentThreadId(), PumpTapiWindowMessages, bAll);
}

// Both passes pump the same window class on the same thread. With bAll zero, one call can
// therefore handle up to two messages per window, one in each pass.
void CTapiApp::ProcessTapiMessages(BOOL bAll) {
  ProcessTapiLineMessages(bAll);
  ProcessTapiPhoneMessages(bAll);
}

// Plain text and Rich Text Format converted through a hidden rich edit control, and the RTF tests.
// The host registers the "RICHEDIT" class; the conversions run on the thread that owns its windows.
#include <cstring>

#include "kernel/files.h"
#include "mfc/app.h"
#include "qvhelp/qvhelp.h"
#include "user/richedit.h"
#include "user/windows.h"

namespace {

// One conversion's side of the stream: the file (INVALID_HANDLE_VALUE to count only) and the
// bytes moved so far.
struct StreamState {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD transferred = 0;
};

DWORD CALLBACK StreamInRTF(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  auto* state = reinterpret_cast<StreamState*>(dwCookie);
  *pcb = 0;
  DWORD read = 0;
  if (SetFilePointer(state->file, static_cast<LONG>(state->transferred), nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !ReadFile(state->file, pbBuff, static_cast<DWORD>(cb), &read, nullptr))
    return 1;
  state->transferred += read;
  *pcb = static_cast<LONG>(read);
  return 0;
}

DWORD CALLBACK StreamOutASCII(DWORD_PTR dwCookie, LPBYTE pbBuff, LONG cb, LONG* pcb) {
  auto* state = reinterpret_cast<StreamState*>(dwCookie);
  *pcb = 0;
  DWORD written = static_cast<DWORD>(cb);
  if (state->file != INVALID_HANDLE_VALUE &&
      (SetFilePointer(state->file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ||
       !WriteFile(state->file, pbBuff, static_cast<DWORD>(cb), &written, nullptr)))
    return 1;
  state->transferred += written;
  *pcb = static_cast<LONG>(written);
  return 0;
}

class File {
 public:
  explicit File(HANDLE handle) : handle_(handle) {}
  ~File() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  HANDLE get() const { return handle_; }
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The hidden rich edit window of one conversion.
class RichEdit {
 public:
  RichEdit()
      : window_(CreateWindowExA(0, RICHEDIT_CLASS10A, "",
                                WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL, 0, 0, 100,
                                100, nullptr, nullptr, AfxGetInstanceHandle(), nullptr)) {}
  ~RichEdit() {
    if (window_) DestroyWindow(window_);
  }
  RichEdit(const RichEdit&) = delete;
  RichEdit& operator=(const RichEdit&) = delete;
  explicit operator bool() const { return window_ != nullptr; }

  // Loads the file; false when it cannot be opened or the control reports an error.
  bool stream_in(LPCSTR path, UINT format) {
    File source(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr));
    if (!source.ok()) return false;
    StreamState state{source.get(), 0};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&state), 0, StreamInRTF};
    SendMessageA(window_, EM_STREAMIN, format, reinterpret_cast<LPARAM>(&stream));
    return stream.dwError == 0;
  }

  // Writes the text to the file (INVALID_HANDLE_VALUE: counts only); the bytes written, or -1.
  long long stream_out(HANDLE target, UINT format) {
    StreamState state{target, 0};
    EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&state), 0, StreamOutASCII};
    SendMessageA(window_, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&stream));
    return stream.dwError == 0 ? static_cast<long long>(state.transferred) : -1;
  }

 private:
  HWND window_;
};

BOOL convert(LPCSTR source, LPCSTR target, UINT in_format, UINT out_format) {
  if (!source || !target) return FALSE;
  RichEdit edit;
  if (!edit || !edit.stream_in(source, in_format)) return FALSE;
  File out(CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!out.ok()) return FALSE;
  return edit.stream_out(out.get(), out_format) >= 0;
}

}  // namespace

BOOL WINAPI qvhelpIsFileRTF(LPCSTR lpszPath) {
  if (!lpszPath) return FALSE;
  File file(CreateFileA(lpszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr));
  char signature[5];
  DWORD read = 0;
  return file.ok() && ReadFile(file.get(), signature, sizeof signature, &read, nullptr) && read == sizeof signature &&
         std::memcmp(signature, "{\\rtf", sizeof signature) == 0;
}

BOOL WINAPI qvhelpConvertASCIItoRTF(LPCSTR lpszTextPath, LPCSTR lpszRtfPath) {
  return convert(lpszTextPath, lpszRtfPath, SF_TEXT, SF_RTF);
}

BOOL WINAPI qvhelpConvertRTFtoASCII(LPCSTR lpszRtfPath, LPCSTR lpszTextPath) {
  if (!qvhelpIsFileRTF(lpszRtfPath)) return FALSE;
  return convert(lpszRtfPath, lpszTextPath, SF_RTF, SF_TEXT);
}

BOOL WINAPI qvhelpIsRtfFileEmpty(LPCSTR lpszPath) {
  if (!qvhelpIsFileRTF(lpszPath)) return FALSE;
  RichEdit edit;
  if (!edit || !edit.stream_in(lpszPath, SF_RTF)) return FALSE;
  return edit.stream_out(INVALID_HANDLE_VALUE, SF_TEXT) == 0;
}

// The named settings of the current configuration (speech engines, tool tips, disk-space warning,
// recording quality) and the machine-wide default directory, prompt files and font records.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "kernel/files.h"
#include "kernel/memory.h"
#include "qvhelp/qvhelp.h"
#include "registry/registry.h"
#include "text/codepage.h"
#include "text/format.h"

using namespace qvhelp::detail;

namespace {

BOOL is_set(LPCSTR name) {
  int value = 0;
  qvhelpGetConfigInt(nullptr, name, 0, &value);
  return value ? 1 : 0;
}

// Free bytes of a drive root; false when they cannot be had.
bool free_bytes(const char* root, ULONGLONG& bytes) {
  ULARGE_INTEGER available{}, total{}, free{};
  if (!GetDiskFreeSpaceExA(root, &available, &total, &free)) return false;
  bytes = free.QuadPart;
  return true;
}

// The logical drive roots ("C:\", ...) as one list, asked again with more room while it needs it.
std::string drive_roots() {
  SIZE_T size = 1024;
  for (;;) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return {};
    char* list = static_cast<char*>(GlobalLock(block));
    const DWORD needed = list ? GetLogicalDriveStringsA(static_cast<DWORD>(size), list) : 0;
    std::string roots;
    if (needed && needed < size) roots.assign(list, needed);
    GlobalUnlock(block);
    GlobalFree(block);
    if (needed < size) return roots;
    size += 1024;
  }
}

}  // namespace

BOOL WINAPI qvhelpEnableSpeechRecognition(int nEnable) { return qvhelpSetConfigInt(nullptr, "EnableSR", nEnable); }
BOOL WINAPI qvhelpLoadSpeechRecognitionNextTime(int nLoad) { return qvhelpSetConfigInt(nullptr, "LoadSR", nLoad); }
BOOL WINAPI qvhelpEnableTextToSpeech(int nEnable) { return qvhelpSetConfigInt(nullptr, "EnableTTS", nEnable); }
BOOL WINAPI qvhelpLoadTextToSpeechNextTime(int nLoad) { return qvhelpSetConfigInt(nullptr, "LoadTTS", nLoad); }
BOOL WINAPI qvhelpIsSpeechRecognitionEnabled() { return is_set("EnableSR"); }
BOOL WINAPI qvhelpIsSpeechRecognitionLoadedNextTime() { return is_set("LoadSR"); }
BOOL WINAPI qvhelpIsTextToSpeechEnabled() { return is_set("EnableTTS"); }
BOOL WINAPI qvhelpIsTextToSpeechLoadedNextTime() { return is_set("LoadTTS"); }

BOOL WINAPI qvhelp32SetSpeechRecognitionEngineName(LPCSTR lpszName) {
  return qvhelpSetConfigString(nullptr, "SRModeName", lpszName);
}

BOOL WINAPI qvhelp32SetTextToSpeechEngineName(LPCSTR lpszName) {
  return qvhelpSetConfigString(nullptr, "TTSModeName", lpszName);
}

BOOL WINAPI qvhelp32GetSpeechRecognitionEngineName(LPSTR lpszBuffer, int nSize) {
  return qvhelpGetConfigString(nullptr, "SRModeName", "", lpszBuffer, nSize);
}

BOOL WINAPI qvhelp32GetTextToSpeechEngineName(LPSTR lpszBuffer, int nSize) {
  return qvhelpGetConfigString(nullptr, "TTSModeName", "", lpszBuffer, nSize);
}

BOOL WINAPI qvhelpAreToolTipsEnabled() {
  int value = 1;
  qvhelpGetConfigInt(nullptr, "ToolTips", 1, &value);
  return value;
}

BOOL WINAPI qvhelpGetDiskSpaceWarningLevel(LPDWORD pdwBytes) {
  if (!pdwBytes) return FALSE;
  int megabytes = 1;
  const BOOL read = qvhelpGetConfigInt(nullptr, "DSWL", 1, &megabytes);
  const ULONGLONG bytes = static_cast<ULONGLONG>(std::max(megabytes, 0)) << 20;
  *pdwBytes = static_cast<DWORD>(std::min<ULONGLONG>(bytes, 0xFFFFFFFFu));
  return read;
}

BOOL WINAPI qvhelpSetDiskSpaceWarningLevel(DWORD dwBytes) {
  return qvhelpSetConfigInt(nullptr, "DSWL", static_cast<int>(dwBytes >> 20)) ? 1 : 0;
}

BOOL WINAPI qvhelpIsDiskFull() {
  // A level that cannot be read counts as a full disk.
  DWORD level = 0;
  if (!qvhelpGetDiskSpaceWarningLevel(&level)) return TRUE;
  char directory[kPathSize];
  if (!qvhelpGetDefaultDirectory(directory, sizeof directory)) return FALSE;
  const std::string roots = drive_roots();
  for (const char* root = roots.c_str(); *root; root += std::strlen(root) + 1) {
    const size_t length = std::strlen(root);
    if (std::strlen(directory) < length ||
        !qv::text::equals_nocase(std::string_view(directory, length), std::string_view(root, length)))
      continue;
    // The free bytes in 64 bits: a 32-bit product of clusters and their size wraps on drives of
    // 4 GiB and more. A drive whose free space cannot be had counts as full.
    ULONGLONG free = 0;
    if (!free_bytes(root, free)) return TRUE;
    return level > free ? TRUE : FALSE;
  }
  return FALSE;
}

BOOL WINAPI qvhelpGetDefaultRecordQuality(LPSTR lpszBuffer, int nSize) {
  std::string quality;
  {
    Library library(qvhelpLoadQuorvaneResources());
    if (library) load_string(library.get(), helper_base() + 2, quality);
  }
  return qvhelpGetConfigString(nullptr, "DefRecordQuality", quality.c_str(), lpszBuffer, nSize) && lpszBuffer[0];
}

BOOL WINAPI qvhelpGetQuorvaneRecordQuality(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  Library library(qvhelpLoadQuorvaneResources());
  if (!library) return FALSE;
  std::string quality;
  if (!load_string(library.get(), helper_base() + 2, quality, nSize)) {
    lpszBuffer[0] = '\0';
    return FALSE;
  }
  copy_if_fits(quality, lpszBuffer, nSize);
  return TRUE;
}

BOOL WINAPI qvhelpGetDefaultDirectory(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return FALSE;
  std::string directory;
  const ReadResult read = read_product_string(HKEY_LOCAL_MACHINE, "", "DefaultDir", directory);
  if (read == ReadResult::failed) return FALSE;
  if (read == ReadResult::absent) {
    // Moved from the INI file on first use; only an absent value is replaced.
    directory = profile_string(kIniSection, "DefaultDir", "");
    qvhelpSetRegistryLocalString("", "DefaultDir", directory.c_str());
  }
  return copy_if_fits(directory, lpszBuffer, nSize) && !directory.empty();
}

BOOL WINAPI qvhelpGetPromptFilename(DWORD dwPrompt, LPSTR lpszBuffer, int nSize) {
  char directory[kPathSize];
  if (!lpszBuffer || !qvhelpGetRegistryLocalString("", "PromptsDir", directory, sizeof directory)) return FALSE;
  const size_t length = std::strlen(directory);
  // The last character, not a trail byte that happens to be a backslash.
  if (length) {
    const char* last = directory;
    while (last + char_size(last) < directory + length) last += char_size(last);
    if (*last == '\\' && last == directory + length - 1) directory[length - 1] = '\0';
  }
  return copy_if_fits(qv::text::format("%s\\P%lu.WAV", directory, dwPrompt), lpszBuffer, nSize);
}

BOOL WINAPI qvhelpGetFont(LPCSTR lpszFontName, LPVOID lpBuffer, DWORD dwSize) {
  return qvhelpGetRegistryUserBinary("\\Fonts", lpszFontName, lpBuffer, dwSize);
}

BOOL WINAPI qvhelpSetFont(LPCSTR lpszFontName, LPCVOID lpData, DWORD dwSize) {
  return qvhelpSetRegistryUserBinary("\\Fonts", lpszFontName, lpData, dwSize);
}

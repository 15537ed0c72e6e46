// The registration data file's name.
#include "regstore/regstore.h"

#include <cstring>
#include <string>

#include "kernel/files.h"

// Builds the whole path locally and copies it out only if it fits, so no failure leaves a
// truncated path.
extern "C" int WINAPI GetRegistrationDataFilename(LPSTR lpszBuffer, int nSize) {
  if (!lpszBuffer || nSize < 1) return 0;
  lpszBuffer[0] = '\0';
  char windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) return 0;
  std::string path(windows, length);
  if (path.back() != '\\') path += '\\';
  path += "QVREG.DAT";
  // Equality fails too, for want of the zero: C:\WINDOWS\QVREG.DAT has 20 characters and needs
  // nSize 21.
  if (path.size() >= static_cast<size_t>(nSize)) return 0;
  std::memcpy(lpszBuffer, path.c_str(), path.size() + 1);
  return 1;
}

// The per-user numbers of the call log's windows.
#include "user_settings.h"

#include "columns.h"
#include "registry/registry.h"

namespace {

// Stores each number as four bytes, lowest first, under one per-user key: SetUserLong splits it
// and GetUserLong joins it again, so both must keep the same byte order.
constexpr char kPhonelogKey[] = "\\Phonelog";

}  // namespace

LONG GetUserLong(CCallLog* pLog, const char* value, LONG fallback) {
  unsigned char bytes[4] = {};
  if (!pLog->GetRegBinary(HKEY_CURRENT_USER, kPhonelogKey, value, bytes, sizeof bytes)) return fallback;
  // The top byte becomes a DWORD first, because as an int its shift by 24 could reach the sign
  // bit.
  return static_cast<LONG>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<DWORD>(bytes[3]) << 24);
}

void SetUserLong(CCallLog* pLog, const char* value, LONG number) {
  const DWORD n = static_cast<DWORD>(number);
  // For example, -2 is stored as FE FF FF FF.
  unsigned char bytes[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                            static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  pLog->SetRegBinary(HKEY_CURRENT_USER, kPhonelogKey, value, bytes, sizeof bytes);
}

CString LineNameOf(CCLogInfo* pCall) { return CLOG_FIELD_TEXT(*pCall->GetInfo(), LineName); }

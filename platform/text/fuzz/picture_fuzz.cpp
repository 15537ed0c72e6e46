// Fuzzes the date and time picture parsers: the first byte picks the flags, the rest is the picture.
#include <cstddef>
#include <cstdint>
#include <string>

#include "text/locale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string picture(reinterpret_cast<const char*>(data + 1), size - 1);
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 2;
  t.wDay = 29;
  t.wHour = 23;
  t.wMinute = 59;
  t.wSecond = 58;
  char buf[256];
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &t, picture.c_str(), buf, sizeof buf);
  GetTimeFormatA(LOCALE_USER_DEFAULT, data[0] & 0x0F, &t, picture.c_str(), buf, sizeof buf);
  return 0;
}

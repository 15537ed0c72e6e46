// Dialability of a record's default connection: an e-mail address when it is not empty, a phone
// number when its parts hold only what a dial string may hold and its local number some digit.
#include "dialability.h"

#include <cstring>

#include "contactbook/queries.h"

namespace {

bool OnlyDialCharacters(const char* text) {
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && !std::strchr(" -().*#+,/", c)) return false;
  }
  return true;
}

}  // namespace

extern "C" BOOL WINAPI CanWeDialThisNumber(tagADDR_RECORD* pRecord) {
  if (pRecord == nullptr || pRecord->Default.lpConnection == nullptr) return FALSE;
  if (pRecord->Default.bEMail) {
    const auto* email = static_cast<const tagEMAIL_ADDRESS*>(pRecord->Default.lpConnection);
    return email->EMAIL_ADR[0] != '\0' ? TRUE : FALSE;
  }
  const auto* number = static_cast<const tagPHONE_CONNECTION*>(pRecord->Default.lpConnection);
  if (!OnlyDialCharacters(number->NUM_CTRY) || !OnlyDialCharacters(number->NUM_AREA) ||
      !OnlyDialCharacters(number->NUM)) {
    return FALSE;
  }
  return MakeDialDigits(number->NUM).IsEmpty() ? FALSE : TRUE;
}

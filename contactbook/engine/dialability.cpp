// Whether a record's default connection can be reached: an e-mail address that is there, or a
// number that the telephony service translates for the configured line.
#include <cstring>

#include "checked_format.h"
#include "contactbook/lookups.h"
#include "qvhelp/qvhelp.h"
#include "service_state.h"
#include "telclass/telclass.h"

namespace {

// An e-mail connection is settled by its address alone. A phone number is composed from its
// country, area and local parts, passed through qvhelpTranslateDialString and then handed to a
// TAPI line, and the answer is TRUE only when that last step succeeds with output and the dial
// string is not empty.
constexpr UINT kNumberWithArea = 9669;
constexpr UINT kNumberWithoutArea = 9670;
constexpr int kTranslatedSize = 81;
constexpr int kLineNameSize = 256;

// strnlen stops at N, so a record field that fills its whole array without a terminating zero is
// still read within bounds.
template <std::size_t N>
CString Member(const char (&text)[N]) {
  return CString(text, static_cast<int>(strnlen(text, N)));
}

}  // namespace

BOOL WINAPI CanWeDialThisNumber(tagADDR_RECORD* pRecord) {
  CONTACTBOOK_MANAGE_STATE();
  if (pRecord == nullptr || pRecord->Default.lpConnection == nullptr) return FALSE;
  if (pRecord->Default.bEMail) {
    const auto* email = static_cast<const tagEMAIL_ADDRESS*>(pRecord->Default.lpConnection);
    return Member(email->EMAIL_ADR).IsEmpty() ? FALSE : TRUE;
  }
  const auto* number = static_cast<const tagPHONE_CONNECTION*>(pRecord->Default.lpConnection);
  const CString country = Member(number->NUM_CTRY), area = Member(number->NUM_AREA), local = Member(number->NUM);
  // The description says nothing about dialling: any number is composed and checked.
  CString composed;
  if (!local.IsEmpty()) {
    // A local number needs a country code; the area is optional and only picks the format.
    if (country.IsEmpty()) return FALSE;
    if (!area.IsEmpty()) qv::contactbook::FormatChecked(composed, kNumberWithArea, country, area, local);
    else qv::contactbook::FormatChecked(composed, kNumberWithoutArea, country, local);
  }
  char translated[kTranslatedSize] = {};
  qvhelpTranslateDialString(composed, translated, kTranslatedSize);
  translated[kTranslatedSize - 1] = '\0';
  char lineName[kLineNameSize] = {};
  qvhelpGetConfigString(nullptr, "TapiLineName", "", lineName, kLineNameSize);
  lineName[kLineNameSize - 1] = '\0';

  CTapiLine line;
  // When no line has the configured name, the line at index 0 is tried instead.
  if (!line.FindLineName(lineName)) line.FindLineIndex(0);
  LINETRANSLATEOUTPUT* output = nullptr;
  const LONG result = line.TranslateAddress(translated, nullptr, 0, &output);
  const BOOL dialable = (result == 0 && output != nullptr && translated[0] != '\0') ? TRUE : FALSE;
  // The output block is released even when the translation reported an error.
  if (output != nullptr) CTapiApp::FreeVarStruct(output);
  return dialable;
}

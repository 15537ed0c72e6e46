// The configuration and helper library's main road: a configuration with typed settings, the
// current skin's dial translation, and texts formatted through the product resource library.
#include <string>

#include "kernel/time.h"
#include "qvhelp/qvhelp.h"
#include "road.h"
#include "text/locale.h"

namespace qvhost {
namespace {

constexpr const char* kConfiguration = "Demo";
// The skin's colour of its panel (a string of the skin's library).
constexpr UINT kPanelColour = 2301;

}  // namespace

bool demo_qvhelp(Road& road) {
  road.section("qvhelp: settings, skins and formatting");
  char text[256];
  road.check(qvhelpGetProductName(text, sizeof text), "product name");
  road.step("product name \"%s\": settings under SOFTWARE\\Varnex Corporation\\%s", text, text);

  road.check(qvhelpAddConfiguration(kConfiguration) && qvhelpSetCurrentConfigurationName(kConfiguration),
             "configuration");
  road.check(qvhelpGetCurrentConfigurationName(text, sizeof text), "current configuration");
  road.step("configuration \"%s\" is current (%d configuration(s))", text, qvhelpGetConfigurationCount());

  road.check(qvhelpSetConfigString(nullptr, "TapiLineName", "Simulator Line 1") &&
                 qvhelpSetConfigLineInt(nullptr, 1, "AnswerRings", 3) &&
                 qvhelpSetDiskSpaceWarningLevel(5u << 20),
             "typed settings");
  int rings = 0;
  DWORD level = 0;
  char line[64];
  road.check(qvhelpGetConfigString(nullptr, "TapiLineName", "", line, sizeof line) &&
                 qvhelpGetConfigLineInt(nullptr, 1, "AnswerRings", 4, &rings) &&
                 qvhelpGetDiskSpaceWarningLevel(&level),
             "settings read back");
  char key[128];
  qvhelpGetConfigLineKey(nullptr, 1, key, sizeof key);
  road.step("TapiLineName \"%s\", AnswerRings %d in %s, disk warning at %u bytes, tool tips %d", line, rings, key,
            level, qvhelpAreToolTipsEnabled());

  road.check(qvhelpGetCurrentCpiName(text, sizeof text), "current skin");
  const char* number = "1-800-FLOWERS";
  char dial[64];
  const int translated = qvhelpTranslateDialString(number, dial, sizeof dial);
  road.check(translated > 0, "dial translation");
  const COLORREF panel = qvhelpGetCpiColorValue(kPanelColour);
  road.step("skin \"%s\": %s dials as %s (%d characters), panel colour #%02X%02X%02X", text, number, dial,
            translated, GetRValue(panel), GetGValue(panel), GetBValue(panel));

  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[128], name[128], span[64], caller[32];
  road.check(qvhelpGetFormattedDateTime(0, &now, DATE_LONGDATE, 0, when, sizeof when) == 0, "date and time");
  road.check(qvhelpGetFormattedName(1, "Ada", "Lovelace", name, sizeof name) == 0, "name");
  road.check(qvhelpGetFormattedTimeSpan(1, 5, 7, span, sizeof span) == 0, "time span");
  road.check(qvhelpTranslateCallerIdNumber("5035550142", caller, sizeof caller), "caller number");
  road.step("now: %s", when);
  road.step("name: %s; call length: %s; caller: %s", name, span, caller);

  road.check(qvhelpGetDefaultDirectory(text, sizeof text), "default directory");
  road.step("default directory %s", text);
  road.check(qvhelpGetDefaultPrinter(text, sizeof text), "default printer");
  road.step("default printer \"%s\"", text);
  return road.ok();
}

}  // namespace qvhost

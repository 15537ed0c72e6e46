// The configuration and helper library's main road: a configuration with typed settings, the
// current skin's dial translation, and texts formatted through the product resource library.
// A value is printed only when the call that gives it succeeded.
#include <string>

#include "kernel/time.h"
#include "qvhelp/qvhelp.h"
#include "resources/module_format.h"
#include "road.h"
#include "text/locale.h"

namespace qvhost {
namespace {

// Exercises the configuration and helper library step by step through the Road it is handed. Each
// step runs one library call or a short chain of them, and the value is printed only inside the
// branch that its success opens. A failed step does not stop the ones after it. The buffer text
// serves several steps in turn, so each value must be used before the next call overwrites it. The
// result is road.ok(), which also counts failures that the same Road recorded earlier.
constexpr const char* kConfiguration = "Demo";
// The skin's colour of its panel (a string of the skin's library).
constexpr UINT kPanelColour = 2301;

// A text the product resource library gives: on failure the reason names the library's file and
// what is wrong with it, when something is.
template <class F>
bool FormatWithResources(Road& road, const std::string& what, F&& call) {
  // Cleared so that a code left by an earlier call cannot pass for the reason of this one.
  SetLastError(ERROR_SUCCESS);
  if (call()) return road.check(true, what);
  // The code is read before the registry lookup and the file check below, since either of them may
  // replace it.
  std::string reason = error_text(GetLastError());
  char module[MAX_PATH] = "";
  if (qvhelpGetRegistryLocalString("", "ResourceDll", module, sizeof module) && module[0]) {
    const std::string file = native(module);
    const std::string problem = qv::resources::module_file_problem(file);
    // The file's problem leads and the call's own error follows in parentheses, so neither is
    // lost. When the file shows no problem, the error stands alone.
    if (!problem.empty()) reason = "the product resource library " + file + ": " + problem + " (" + reason + ")";
  }
  return road.check(false, what, reason);
}

}  // namespace

bool demo_qvhelp(Road& road) {
  road.section("qvhelp: settings, skins and formatting");
  char text[256];
  if (road.attempt("read the product name", [&] { return qvhelpGetProductName(text, sizeof text); }))
    road.step("product name \"%s\": settings under SOFTWARE\\Varnex Corporation\\%s", text, text);

  // The configuration is added before it is made current, and && stops at the first failure. The
  // name is then read back from the library, so the printed text is what the library holds and not
  // the constant.
  if (road.attempt("make the configuration \"" + std::string(kConfiguration) + "\" current", [] {
        return qvhelpAddConfiguration(kConfiguration) && qvhelpSetCurrentConfigurationName(kConfiguration);
      }) &&
      road.attempt("read the current configuration", [&] { return qvhelpGetCurrentConfigurationName(text, sizeof text); }))
    road.step("configuration \"%s\" is current (%d configuration(s))", text, qvhelpGetConfigurationCount());

  // The warning level is given in bytes: 5u << 20 is 5 * 1048576 = 5242880.
  if (road.attempt("write the typed settings", [] {
        return qvhelpSetConfigString(nullptr, "TapiLineName", "Simulator Line 1") &&
               qvhelpSetConfigLineInt(nullptr, 1, "AnswerRings", 3) && qvhelpSetDiskSpaceWarningLevel(5u << 20);
      })) {
    int rings = 0;
    DWORD level = 0;
    char line[64], key[128];
    if (road.attempt("read the typed settings back", [&] {
          return qvhelpGetConfigString(nullptr, "TapiLineName", "", line, sizeof line) &&
                 qvhelpGetConfigLineInt(nullptr, 1, "AnswerRings", 4, &rings) &&
                 qvhelpGetDiskSpaceWarningLevel(&level) && qvhelpGetConfigLineKey(nullptr, 1, key, sizeof key);
        }))
      road.step("TapiLineName \"%s\", AnswerRings %d in %s, disk warning at %u bytes, tool tips %d", line, rings,
                key, level, qvhelpAreToolTipsEnabled());
  }

  if (road.attempt("read the current skin", [&] { return qvhelpGetCurrentCpiName(text, sizeof text); })) {
    const char* number = "1-800-FLOWERS";
    char dial[64];
    int translated = 0;
    char module[MAX_PATH] = "";
    // The result is not tested because the file name only completes the label of the next step;
    // the translation does not use it.
    qvhelpGetRegistryLocalString((std::string("\\CPI\\") + text).c_str(), "Filename", module, sizeof module);
    if (road.attempt("translate " + std::string(number) + " with the skin \"" + text + "\" (" + native(module) + ")", [&] {
          translated = qvhelpTranslateDialString(number, dial, sizeof dial);
          return translated > 0;
        })) {
      // A COLORREF holds red in its lowest byte, so the three parts are taken out one by one to
      // print in the usual order: 0x00336699 gives #996633.
      const COLORREF panel = qvhelpGetCpiColorValue(kPanelColour);
      road.step("skin \"%s\": %s dials as %s (%d characters), panel colour #%02X%02X%02X", text, number, dial,
                translated, GetRValue(panel), GetGValue(panel), GetBValue(panel));
    }
  }

  SYSTEMTIME now;
  GetLocalTime(&now);
  char when[128], name[128], span[64], caller[32];
  // The three formatting calls return 0 for success, unlike the calls around them that return
  // true, hence the comparison inside each lambda.
  if (FormatWithResources(road, "format the date and time",
                          [&] { return qvhelpGetFormattedDateTime(0, &now, DATE_LONGDATE, 0, when, sizeof when) == 0; }))
    road.step("now: %s", when);
  if (FormatWithResources(road, "format a name",
                          [&] { return qvhelpGetFormattedName(1, "Ada", "Lovelace", name, sizeof name) == 0; }))
    road.step("name: %s", name);
  if (FormatWithResources(road, "format a call length",
                          [&] { return qvhelpGetFormattedTimeSpan(1, 5, 7, span, sizeof span) == 0; }))
    road.step("call length: %s", span);
  if (road.attempt("format a caller's number",
                   [&] { return qvhelpTranslateCallerIdNumber("5035550142", caller, sizeof caller); }))
    road.step("caller: %s", caller);

  // From here text no longer holds the skin's name.
  if (road.attempt("read the default directory", [&] { return qvhelpGetDefaultDirectory(text, sizeof text); }))
    road.step("default directory %s", text);
  if (road.attempt("read the default printer", [&] { return qvhelpGetDefaultPrinter(text, sizeof text); }))
    road.step("default printer \"%s\"", text);
  return road.ok();
}

}  // namespace qvhost

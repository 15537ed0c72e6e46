// The telephony main road: the line side initialised under the product's name with the
// simulator's line, lines and addresses listed, a number translated for the current location, a
// call placed that the far end answers and then dropped, and an incoming call answered with the
// caller number the line reports. Setup writes the simulator's devices, locations and card.
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/platform_root.h"
#include "tapi/simulator.h"
#include "telclass/telclass.h"
#include "road.h"
#include "user/automation.h"

namespace qvhost {
namespace {

// A telephony call made synchronously: 0 is success, a negative LINEERR_ code the reason, and a
// request identifier a reply that did not come within the class library's wait.
bool Succeeded(Road& road, LONG result, const char* what) {
  // The reason is built for a result of 0 too, but check ignores it then. A negative result is
  // printed as its unsigned bit pattern, the way the LINEERR_ constants are written: -2147483576
  // gives 0x80000048.
  char reason[64];
  if (result < 0)
    std::snprintf(reason, sizeof reason, "telephony error 0x%08X", static_cast<unsigned>(result));
  else
    std::snprintf(reason, sizeof reason, "no reply to request %d in time", static_cast<int>(result));
  return road.check(result == 0, what, reason);
}

// Gives a fixed string for each state named here and "other" for the rest, so the result can go
// straight to %s without a null test.
const char* StateName(DWORD state) {
  switch (state) {
    case LINECALLSTATE_IDLE: return "idle";
    case LINECALLSTATE_OFFERING: return "offering";
    case LINECALLSTATE_DIALTONE: return "dial tone";
    case LINECALLSTATE_DIALING: return "dialing";
    case LINECALLSTATE_RINGBACK: return "ringback";
    case LINECALLSTATE_BUSY: return "busy";
    case LINECALLSTATE_CONNECTED: return "connected";
    case LINECALLSTATE_ONHOLD: return "on hold";
    case LINECALLSTATE_DISCONNECTED: return "disconnected";
  }
  return "other";
}

// The host's line class: its map shows every call state, offered calls first.
class DemoLine : public CTapiLine {
 public:
  // Only a reference is kept, so the Road must outlive the line.
  explicit DemoLine(Road& road) : road_(road) {}
  CTapiCall* answered() const { return answered_; }

 protected:
  // Answers from inside the message handler. The answer is requested synchronously (TRUE), so its
  // outcome is known before the handler returns, and answered_ is set only when it succeeded. A
  // later offered call that is answered replaces the earlier one.
  void OnOffering(CTapiCall* call, DWORD, DWORD, DWORD) {
    if (call == nullptr) return;
    road_.step("  offered: caller %s \"%s\"; answering", call->GetCallerId(), call->GetCallerIdName());
    if (Succeeded(road_, call->lineAnswer(nullptr, 0, TRUE), "lineAnswer")) answered_ = call;
  }
  void OnCallState(CTapiCall* call, DWORD state, DWORD detail, DWORD privilege) {
    // Printed before the base class sees the state, because the call object may be gone once an
    // idle state has been handled.
    road_.step("  call state: %s", StateName(state));
    CTapiLine::OnLineCallState(call, state, detail, privilege);  // idle calls are deallocated
  }

 private:
  Road& road_;
  // Not owned: the pointer may be used only until its call goes idle, when the base class
  // deallocates it. Null means that no offered call has been answered.
  CTapiCall* answered_ = nullptr;
  DECLARE_TAPILINE_MAP()
};

// TAPI passes the call state as the first parameter of LINE_CALLSTATE, which is what lets the
// narrower entry pick out offered calls.
BEGIN_TAPILINE_MAP(DemoLine, CTapiLine)
  ON_TAPILINE_MESSAGE_PARAM1(LINE_CALLSTATE, LINECALLSTATE_OFFERING, OnOffering)
  ON_TAPILINE_MESSAGE(LINE_CALLSTATE, OnCallState)
END_TAPILINE_MAP()

void ListLines(Road& road, CTapiApp& app) {
  // Lines are numbered from 0, and the count is known only after lineInitialize. Each pass binds a
  // fresh CTapiLine without opening it; a line that cannot be bound counts as a failure and the
  // listing goes on.
  for (DWORD i = 0; i < app.GetNumLines(); ++i) {
    CTapiLine line;
    if (!road.check(line.FindLineIndex(i) != FALSE, "bind line " + std::to_string(i))) continue;
    road.step("line %lu \"%s\" (permanent id %lu), %lu address(es)", static_cast<unsigned long>(i), line.GetLineName(),
              static_cast<unsigned long>(line.GetPermanentLineId()), static_cast<unsigned long>(line.GetNumAddresses()));
    for (DWORD a = 0; a < line.GetNumAddresses(); ++a) road.step("  address %lu: %s", static_cast<unsigned long>(a),
                                                                 line.GetLineAddress(a)->GetAddressName());
  }
}

// A missing current location is recorded as a failure, but the translation is still tried. The
// early return is taken when the translation gave no result to print.
void Translate(Road& road, CTapiLine& line, const char* number) {
  CTapiLocation location;
  if (road.check(location.FindLocationCurrent() != FALSE, "find the current dialing location")) {
    road.step("current location \"%s\": country %lu, area %s", location.GetLocationName(),
              static_cast<unsigned long>(location.GetCountryCode()), location.GetCityCode());
  }
  LINETRANSLATEOUTPUT* out = nullptr;
  if (!Succeeded(road, line.TranslateAddress(number, nullptr, 0, &out), "lineTranslateAddress")) return;
  // The displayable string: it never holds a calling card's number.
  const char* shown = out->dwDisplayableStringSize ? reinterpret_cast<const char*>(out) + out->dwDisplayableStringOffset : "";
  // The results are bit flags that may be set together, so they are masked and not compared, with
  // international tested first. A number with neither flag is shown as local.
  road.step("%s dials as %s (%s)", number, shown,
            out->dwTranslateResults & LINETRANSLATERESULT_INTERNATIONAL ? "international"
            : out->dwTranslateResults & LINETRANSLATERESULT_LONGDISTANCE ? "long distance"
                                                                          : "local");
  // Freed only after the step is printed, since shown points into this block.
  CTapiApp::FreeVarStruct(out);
}

// A settings file that exists but cannot be used is named and kept, never taken for "no devices".
bool SettingsSound(Road& road, const char* what) {
  // Pairs each file name with the function that describes its damage; an empty description means
  // that nothing wrong was found. The loop stops at the first damaged file, so one failure is
  // recorded even if both are damaged.
  const struct {
    const char* name;
    std::string (*damage)();
  } files[] = {{"simulator.ini", qv::tapi::simulator_settings_damage}, {"cardnumbers.ini", qv::tapi::card_numbers_damage}};
  for (const auto& f : files) {
    const std::string damage = f.damage();
    const std::filesystem::path file = qv::kernel::platform_root() / "tapi" / f.name;
    if (!road.check(damage.empty(), what,
                    file.string() + ": " + damage + "; it is kept: \"qvhost setup --repair\" moves it aside for fresh settings"))
      return false;
  }
  return true;
}

}  // namespace

bool setup_telephony(Road& road) {
  // This comes before any saving, so a damaged file is still there for the repair that the message
  // offers.
  if (!SettingsSound(road, "write the telephony simulator's settings")) return false;
  qv::tapi::SimulatorConfig config;
  qv::tapi::LineDevice line;
  line.permanent_id = 1;
  // demo_telclass finds the line by this exact name, so the two must change together.
  line.name = "Simulator Line 1";
  line.provider_info = "Simulator";
  line.addresses = {"555-0100"};
  // demo_telclass opens the line for interactive voice, so that mode has to stay in this set.
  line.media_modes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_AUTOMATEDVOICE | LINEMEDIAMODE_G3FAX;
  config.lines = {line};
  qv::tapi::PhoneDevice phone;
  phone.permanent_id = 1;
  phone.name = "Simulator Handset";
  phone.hook_switch_devs = PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER;
  config.phones = {phone};
  qv::tapi::Location home;
  home.permanent_id = 1;
  home.name = "Home";
  home.country_code = 1;
  home.city_code = "206";
  home.toll_prefixes = "976,900";
  qv::tapi::Location office;
  office.permanent_id = 2;
  office.name = "Office";
  office.country_code = 1;
  office.city_code = "425";
  // A comma in a dialable string is a pause: both access codes dial 9 and wait before the number
  // follows.
  office.local_access = "9,";
  office.long_distance_access = "9,";
  office.preferred_card = 1;
  qv::tapi::CallingCard card;
  card.permanent_id = 1;
  card.name = "Demo Calling Card";
  card.number = qv::tapi::SecretText("40000000000000");
  // In TAPI's dialing rules F stands for the area code, G for the local number, H for the card
  // number and E for the country code. For area 425 and number 5550123 this rule dials
  // 18005550000, pauses twice, dials 4255550123, pauses twice and sends the card number.
  card.long_distance_rule = "18005550000,,FG,,H";
  card.international_rule = "18005550000,,011EFG,,H";
  config.dialing.locations = {home, office};
  config.dialing.cards = {card};
  config.dialing.current_location = 1;
  // The whole configuration is built in memory first and written by this one call.
  if (!road.attempt("write the telephony simulator's settings", [&] { return qv::tapi::save_simulator_settings(config); })) return false;
  road.step("telephony simulator: line \"%s\", phone \"%s\", locations Home and Office, one calling card "
            "(its number in tapi/cardnumbers.ini, readable by its owner only)",
            line.name.c_str(), phone.name.c_str());
  return true;
}

bool demo_telclass(Road& road) {
  road.section("telephony");
  // The host drives the simulator it installs; its devices come from the platform root.
  if (!SettingsSound(road, "read the telephony simulator's settings")) return false;
  // The host keeps its own share of the simulator, because it also plays the far end below:
  // ringing back, connecting, offering a call and hanging up.
  auto sim = std::make_shared<qv::tapi::Simulator>(qv::tapi::load_simulator_settings());
  // The provider must be in place before lineInitialize, which counts the provider's lines.
  qv::tapi::install_provider(sim);

  auto app = std::make_unique<CTapiApp>();
  if (!Succeeded(road, app->lineInitialize(kProductName), "lineInitialize")) return false;
  road.step("line side initialised as \"%s\": %lu line(s); LineAppHandle under "
            "HKLM\\Software\\Varnex Corporation\\%s\\Telclass",
            app->GetAppName(), static_cast<unsigned long>(app->GetNumLines()), kProductName);
  ListLines(road, *app);

  {
    // The inner block ends the line's life before the line side is shut down and the CTapiApp is
    // destroyed.
    DemoLine line(road);
    if (!road.check(line.FindLineName("Simulator Line 1") != FALSE, "find the line \"Simulator Line 1\"",
                    "the simulator's settings have no such line (" +
                        (qv::kernel::platform_root() / "tapi" / "simulator.ini").string() + ")")) return false;
    Translate(road, line, "+1 (425) 555-0123");
    {
      // The dialing properties, as a user opening them from the host would see them; left unchanged.
      qv::user::automation::Script script;
      bool shown = false;
      // Registered before the dialog is opened, since the handler works while the dialog is up. It
      // sets shown only when the picture was saved, so a call that succeeds without a dialog still
      // fails the check after it.
      script.on_any_dialog([&](qv::user::automation::Dialog& d) {
        road.step("the dialing properties dialog \"%s\" is open", d.caption().c_str());
        shown = road.picture(d.hwnd(), "dialing-properties");
      });
      const LONG r = line.TranslateDialog(nullptr, "+1 (425) 555-0123");
      if (Succeeded(road, r, "lineTranslateDialog")) road.check(shown, "show the dialing properties");
    }
    // Owner privilege is what lets the host be offered incoming calls and control them; as a mere
    // monitor it could not answer.
    if (!Succeeded(road, line.lineOpen(LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_INTERACTIVEVOICE), "lineOpen"))
      return false;

    road.step("placing a call to 14255550123");
    CTapiCall* call = nullptr;
    if (Succeeded(road, line.lineMakeCall(&call, "14255550123", 0, nullptr, TRUE), "lineMakeCall")) {
      // Messages are processed after each action on the call, because the state changes reach
      // DemoLine's handlers through them. Without this the states would not be printed between the
      // steps.
      app->ProcessTapiMessages(TRUE);
      sim->ringback(sim->last_call());
      app->ProcessTapiMessages(TRUE);
      road.step("the far end answers");
      sim->connect(sim->last_call());
      app->ProcessTapiMessages(TRUE);
      road.step("connected to %s; dropping the call", call->GetConnectedId());
      Succeeded(road, call->lineDrop(nullptr, 0, TRUE), "lineDrop");
      app->ProcessTapiMessages(TRUE);
    }

    road.step("an incoming call rings");
    // The identifier is kept so that the far end can hang up this very call later.
    const qv::tapi::CallId incoming = sim->offer_call(0, 0, "+1 (206) 555-0199", "Ann Example");
    // OnOffering runs within this call and answers there, so the call has been answered, or the
    // answer has failed, before the caller hangs up.
    app->ProcessTapiMessages(TRUE);
    road.step("the caller hangs up");
    sim->remote_hangup(incoming);
    app->ProcessTapiMessages(TRUE);
    // answered() is null when no call was offered or lineAnswer failed, so this check also guards
    // the use of the pointer. A hang-up by the far end leaves a TAPI call disconnected and not yet
    // idle, which is why the host still drops it.
    if (road.check(line.answered() != nullptr, "the incoming call was answered")) {
      Succeeded(road, line.answered()->lineDrop(nullptr, 0, TRUE), "lineDrop");
    }
    // Lets the idle state arrive, and with it the call's deallocation, before the remaining calls
    // are counted.
    app->ProcessTapiMessages(TRUE);
    road.step("%lu call(s) left on the line", static_cast<unsigned long>(line.GetNumCalls(FALSE)));
    line.lineClose();
  }

  // Taken down in the reverse order of the start: the line is already closed, then the line side,
  // the application object and last the provider it works on.
  if (Succeeded(road, app->lineShutdown(), "lineShutdown")) road.step("line side shut down; LineAppHandle is 0 again");
  app.reset();
  qv::tapi::install_provider(nullptr);
  return road.ok();
}

}  // namespace qvhost

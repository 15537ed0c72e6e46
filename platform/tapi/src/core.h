// The telephony core: application, line, call and phone handles, request identifiers and the
// per-application event queues, between the API functions and the installed provider.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tapi/provider.h"

namespace qv::tapi {

// Wakes an application's thread once for each event queued for it. Made on that thread by
// make_waker (delivery.cpp: a hidden "TapiDllWinClass" window that gets one message per event and
// runs the event when the message is dispatched).
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};
std::unique_ptr<Waker> make_waker(DWORD app);

// One event for an application's callback. When output is set, output_value is written there
// (on the application's thread) right before the callback runs.
struct QueuedEvent {
  DWORD device = 0;
  DWORD message = 0;
  DWORD_PTR instance = 0;
  DWORD_PTR p1 = 0, p2 = 0, p3 = 0;
  LPHCALL output = nullptr;
  HCALL output_value = 0;
  HLINE output_line = 0;  // closing this line forgets the write
};

class Core final : public ProviderEvents {
 public:
  static Core& get();

  void install(std::shared_ptr<Provider> provider);
  // The application's next event, run on its thread: called by its waker's window.
  void run_next_event(DWORD app);
  void forget_output(LPHCALL output);

  // ---- ProviderEvents
  void request_completed(LONG request, LONG result) override;
  void call_state(CallId call, DWORD state, DWORD detail) override;
  void call_info(CallId call, DWORD info_states) override;
  void call_event(CallId call, DWORD message, DWORD p1, DWORD p2, DWORD p3) override;
  void line_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) override;
  void phone_event(DWORD device, DWORD message, DWORD p1, DWORD p2, DWORD p3) override;
  void line_created(DWORD device) override;
  void phone_created(DWORD device) override;
  void reinit() override;

  // ---- Line side
  LONG line_initialize(LPHLINEAPP app, LINECALLBACK callback, LPCSTR name, LPDWORD num_devs);
  LONG line_shutdown(HLINEAPP app);
  LONG line_negotiate(HLINEAPP app, DWORD device, DWORD low, DWORD high, LPDWORD version,
                      LPLINEEXTENSIONID ext);
  LONG set_app_priority(LPCSTR name, DWORD media_mode, DWORD request_mode, DWORD priority);
  LONG line_dev_caps(HLINEAPP app, DWORD device, DWORD version, DWORD ext, LPLINEDEVCAPS caps);
  LONG address_caps(HLINEAPP app, DWORD device, DWORD address, DWORD version, DWORD ext,
                    LPLINEADDRESSCAPS caps);
  LONG line_open(HLINEAPP app, DWORD device, LPHLINE line, DWORD version, DWORD ext, DWORD_PTR instance,
                 DWORD privileges, DWORD media_modes, const LINECALLPARAMS* params);
  LONG line_close(HLINE line);
  LONG line_get_id(HLINE line, DWORD address, HCALL call, DWORD select, LPVARSTRING out, LPCSTR device_class);
  LONG get_num_rings(HLINE line, DWORD address, LPDWORD rings);
  LONG set_num_rings(HLINE line, DWORD address, DWORD rings);
  LONG set_status_messages(HLINE line, DWORD line_states, DWORD address_states);
  LONG config_dialog(DWORD device, HWND owner, LPCSTR device_class);

  LONG translate_caps(HLINEAPP app, DWORD version, LPLINETRANSLATECAPS caps);
  LONG set_current_location(HLINEAPP app, DWORD location);
  LONG set_toll_list(HLINEAPP app, DWORD device, LPCSTR address, DWORD option);
  LONG translate_address(HLINEAPP app, DWORD device, DWORD version, LPCSTR address, DWORD card,
                         DWORD options, LPLINETRANSLATEOUTPUT out);
  LONG translate_dialog(HLINEAPP app, DWORD device, DWORD version, HWND owner, LPCSTR address);

  LONG register_request_recipient(HLINEAPP app, DWORD instance, DWORD mode, DWORD enable);
  LONG get_request(HLINEAPP app, DWORD mode, LPVOID buffer);
  LONG request_make_call(LPCSTR dest, LPCSTR app_name, LPCSTR called_party, LPCSTR comment);

  // ---- Calls
  LONG make_call(HLINE line, LPHCALL call, LPCSTR dest, DWORD country, const LINECALLPARAMS* params);
  LONG get_new_calls(HLINE line, DWORD address, DWORD select, LPLINECALLLIST list);
  LONG call_info(HCALL call, LPLINECALLINFO info);
  LONG deallocate_call(HCALL call);
  enum class CallOp { kAnswer, kDial, kDrop, kHold, kSetCallParams };
  struct CallArgs {
    std::string text;
    DWORD bearer_mode = 0, min_rate = 0, max_rate = 0;
    std::optional<LINEDIALPARAMS> dial_params;
  };
  LONG call_request(HCALL call, CallOp op, const CallArgs& args);
  LONG generate_digits(HCALL call, DWORD mode, LPCSTR digits);
  LONG generate_tone(HCALL call, DWORD mode, DWORD num_tones, const LINEGENERATETONE* tones);
  LONG handoff(HCALL call, LPCSTR target, DWORD media_mode);
  LONG monitor(HCALL call, DWORD message, DWORD modes);  // LINE_MONITORDIGITS or LINE_MONITORMEDIA
  LONG monitor_tones(HCALL call, const LINEMONITORTONE* tones, DWORD count);
  LONG set_media_mode(HCALL call, DWORD modes);

  // ---- Phone side
  LONG phone_initialize(LPHPHONEAPP app, PHONECALLBACK callback, LPCSTR name, LPDWORD num_devs);
  LONG phone_shutdown(HPHONEAPP app);
  LONG phone_negotiate(HPHONEAPP app, DWORD device, DWORD low, DWORD high, LPDWORD version,
                       LPPHONEEXTENSIONID ext);
  LONG phone_dev_caps(HPHONEAPP app, DWORD device, DWORD version, DWORD ext, LPPHONECAPS caps);
  LONG phone_open(HPHONEAPP app, DWORD device, LPHPHONE phone, DWORD version, DWORD ext,
                  DWORD_PTR instance, DWORD privilege);
  LONG phone_close(HPHONE phone);
  LONG phone_get_id(HPHONE phone, LPVARSTRING out, LPCSTR device_class);
  LONG get_hook_switch(HPHONE phone, LPDWORD devs);
  enum class PhoneOp { kHookSwitch, kGain, kVolume };
  LONG phone_request(HPHONE phone, PhoneOp op, DWORD dev, DWORD value);
  LONG phone_status_messages(HPHONE phone, DWORD states, DWORD button_modes, DWORD button_states);
  LONG phone_status(HPHONE phone, LPPHONESTATUS status);

 private:
  struct App {
    DWORD handle = 0;
    bool phone = false;
    LINECALLBACK line_callback = nullptr;
    PHONECALLBACK phone_callback = nullptr;
    std::string name;
    std::deque<QueuedEvent> queue;
    std::unique_ptr<Waker> waker;
    DWORD request_modes = 0;  // assisted telephony registration
    DWORD registration_instance = 0;
    std::deque<LINEREQMAKECALL> requests;
  };
  struct Line {
    HLINE handle = 0;
    DWORD app = 0;
    DWORD device = 0;
    DWORD_PTR instance = 0;
    DWORD privileges = 0;
    DWORD media_modes = 0;
    DWORD line_states = 0;
    DWORD address_states = 0;
    std::map<DWORD, DWORD> rings;  // per address id, as set by lineSetNumRings
  };
  struct Call {
    HCALL handle = 0;
    HLINE line = 0;
    DWORD app = 0;
    CallId call = 0;
    DWORD privilege = 0;
    bool pending = false;                // its lineMakeCall is not answered yet
    std::vector<QueuedEvent> held;       // its events until then
    std::vector<LINEMONITORTONE> monitored_tones;
  };
  struct Phone {
    HPHONE handle = 0;
    DWORD app = 0;
    DWORD device = 0;
    DWORD_PTR instance = 0;
    DWORD privilege = 0;
    DWORD phone_states = 0;
  };
  struct Request {
    DWORD app = 0;
    bool phone = false;
    DWORD_PTR instance = 0;
    HLINE line = 0;
    HCALL new_call = 0;   // lineMakeCall's handle, written to output on success
    LPHCALL output = nullptr;
  };

  Core();
  Provider* provider_locked();  // installs the platform root's simulator when none is there
  DWORD next_handle();
  LONG next_request();
  void enqueue(DWORD app, QueuedEvent event);
  void to_call_handles(CallId call, QueuedEvent event);
  void drop_app_locked(DWORD app);
  void close_line_locked(HLINE line);
  void release_if_unheld(CallId call);
  App* app(DWORD handle, bool phone);
  Line* line(HLINE handle);
  Call* call(HCALL handle);
  Phone* phone(HPHONE handle);
  LONG check_line_device(DWORD device, DWORD version, DWORD ext);
  LONG check_phone_device(DWORD device, DWORD version, DWORD ext);
  void broadcast_line(DWORD message, DWORD p1, DWORD p2, DWORD p3);
  void broadcast_phone(DWORD message, DWORD p1, DWORD p2, DWORD p3);

  std::recursive_mutex mutex_;
  std::shared_ptr<Provider> provider_;
  std::map<DWORD, App> apps_;
  std::vector<DWORD> app_order_;  // line applications in the order they initialised
  std::map<HLINE, Line> lines_;
  std::map<HCALL, Call> calls_;
  std::map<HPHONE, Phone> phones_;
  std::map<LONG, Request> requests_;
  std::map<std::string, DWORD> priorities_;
  DWORD next_handle_ = 0x00010000;
  LONG next_request_ = 0;
};

// Translation of addresses and the toll list (translate.cpp).
struct Translation {
  SecretText dialable;
  std::string displayable;
  DWORD current_country = 0;
  DWORD dest_country = 0;
  DWORD results = 0;
};
LONG translate(const DialingSettings& settings, std::string_view address, DWORD card, DWORD options,
               Translation& out);
LONG edit_toll_list(DialingSettings& settings, std::string_view address, DWORD option);
// A text made only of what a dialable address may hold (see lineTranslateAddress).
bool is_dialable_text(std::string_view text);
// The location in force: the current one, else the first; nullptr without any.
const Location* current_location(const DialingSettings& settings);

// The lines "<card id>=<number>" of the card-number file (simulator_settings.cpp); other lines
// are skipped.
std::map<DWORD, SecretText> parse_card_numbers(std::string_view bytes);

// The modal dialogs (dialogs.cpp): true when the user chose OK. The dialing-properties dialog
// offers the locations with *chosen_location selected and returns the one chosen there.
bool run_config_dialog(HWND owner, const std::string& line_name);
bool run_translate_dialog(HWND owner, const std::vector<Location>& locations, std::string_view address,
                          DWORD* chosen_location);

}  // namespace qv::tapi

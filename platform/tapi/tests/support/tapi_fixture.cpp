/*
 * Builds a simulated telephone setup for each test and records what the API reports to its
 * callback. The constructor installs the simulator, the helpers open handles with record() as
 * callback, pump() dispatches queued messages, and take() hands over the events gathered so far.
 * The event list is static and shared by all tests, so it is cleared at both ends of each one.
 */
#include "tapi_fixture.h"

#include "user/testing.h"
#include "user/windows.h"

namespace qv::tapi::test {

// Static because record() is a plain callback with no fixture object to reach.
std::vector<Event> TapiTest::events_;

SimulatorConfig standard_config() {
  SimulatorConfig c;
  LineDevice line0;
  line0.permanent_id = 100;
  line0.name = "Office Line";
  // Tests count on these lengths: 10 bytes here and 12 for the line name, each with its NUL.
  line0.provider_info = "Simulator";
  line0.addresses = {"555-0100"};
  line0.media_modes = LINEMEDIAMODE_INTERACTIVEVOICE | LINEMEDIAMODE_DATAMODEM;
  line0.max_active_calls = 2;
  // Starts as a copy, so provider text, media modes and call limit match the first line.
  LineDevice line1 = line0;
  line1.permanent_id = 101;
  line1.name = "Fax Line";
  line1.addresses = {"555-0101", "555-0102"};
  c.lines = {line0, line1};
  PhoneDevice phone;
  phone.permanent_id = 200;
  phone.name = "Desk Phone";
  phone.hook_switch_devs = PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER;
  c.phones = {phone};
  Location home;
  home.permanent_id = 1;
  home.name = "Home";
  home.country_code = 1;
  home.city_code = "206";
  home.toll_prefixes = "976,900";
  home.cancel_call_waiting = "*70,";
  Location office;
  office.permanent_id = 2;
  office.name = "Office";
  office.country_code = 44;
  office.city_code = "20";
  office.local_access = "9,";
  office.long_distance_access = "9,";
  office.preferred_card = 7;
  CallingCard card;
  card.permanent_id = 7;
  card.name = "Travel Card";
  card.number = SecretText("12345678");
  card.same_area_rule = "G";
  card.long_distance_rule = "0800123456,,FG,,H";
  card.international_rule = "0800123456,,00EFG,,H";
  c.dialing.locations = {home, office};
  c.dialing.cards = {card};
  // A permanent id, not an index: 1 selects Home.
  c.dialing.current_location = 1;
  return c;
}

TapiTest::TapiTest() : sim_(std::make_shared<Simulator>(standard_config())) {
  install_provider(sim_);
  events_.clear();
}

// Pumping may still record events, so the list is cleared last.
TapiTest::~TapiTest() {
  install_provider(nullptr);
  pump();
  qv::user::testing::reset();
  events_.clear();
}

void TapiTest::pump() {
  MSG msg;
  // Returns once the queue is empty instead of waiting; messages posted during dispatch are
  // handled too.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

HLINEAPP TapiTest::line_app(const char* name) {
  HLINEAPP app = 0;
  DWORD devices = 0;
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(lineInitialize(&app, nullptr, record, name, &devices), 0);
  return app;
}

HLINE TapiTest::open_line(HLINEAPP app, DWORD device, DWORD_PTR instance, DWORD privileges) {
  HLINE line = 0;
  EXPECT_EQ(lineOpen(app, device, &line, TAPI_CURRENT_VERSION, 0, instance, privileges,
                     LINEMEDIAMODE_INTERACTIVEVOICE, nullptr),
            0);
  return line;
}

std::vector<Event> TapiTest::take() {
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

void CALLBACK TapiTest::record(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
                               DWORD_PTR p3) {
  events_.push_back({device, message, instance, p1, p2, p3});
}

}  // namespace qv::tapi::test

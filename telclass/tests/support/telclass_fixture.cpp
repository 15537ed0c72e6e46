/*
 * Gives each test a simulated telephone system and takes it down again. The constructor builds the
 * simulator from the standard devices and installs it as provider before the application object
 * initialises its line side against it. The destructor goes the other way: application first, then
 * provider, leftover messages, clock and window state.
 */
#include "telclass_fixture.h"

#include "kernel/testing.h"
#include "user/testing.h"

namespace qv::telclass::test {

tapi::SimulatorConfig standard_config() {
  tapi::SimulatorConfig c;
  tapi::LineDevice office;
  office.permanent_id = 100;
  office.name = "Office Line";
  office.provider_info = "Simulator";
  office.addresses = {"555-0100"};
  office.max_active_calls = 2;
  // The copy keeps the provider info and the limit of two active calls, so it must come after
  // office is filled in.
  tapi::LineDevice fax = office;
  fax.permanent_id = 101;
  fax.name = "Fax Line";
  fax.addresses = {"555-0101", "555-0102"};
  c.lines = {office, fax};
  tapi::PhoneDevice phone;
  phone.permanent_id = 200;
  phone.name = "Desk Phone";
  phone.hook_switch_devs = PHONEHOOKSWITCHDEV_HANDSET | PHONEHOOKSWITCHDEV_SPEAKER;
  c.phones = {phone};
  tapi::Location home;
  home.permanent_id = 1;
  home.name = "Home";
  home.country_code = 1;
  home.city_code = "206";
  home.toll_prefixes = "976,900";
  tapi::Location office_location;
  office_location.permanent_id = 2;
  office_location.name = "Office";
  office_location.country_code = 44;
  office_location.city_code = "20";
  office_location.long_distance_access = "9,";
  office_location.preferred_card = 7;
  tapi::CallingCard card;
  card.permanent_id = 7;
  card.name = "Travel Card";
  card.number = tapi::SecretText("12345678");
  card.long_distance_rule = "0800123456,,FG,,H";
  c.dialing.locations = {home, office_location};
  c.dialing.cards = {card};
  c.dialing.current_location = 1;
  return c;
}

TelclassTest::TelclassTest() : sim_(std::make_shared<tapi::Simulator>(standard_config())) {
  tapi::install_provider(sim_);
  // Every read moves the clock on 100 ms, so a wait that gets no reply ends after a bounded
  // number of passes. (The clock is read under the window manager's lock: it must do nothing else.)
  kernel::testing::set_tick_source([this] { return ticks_ += 100; });
  app_ = std::make_unique<TestApp>();
  EXPECT_EQ(app_->lineInitialize("Test"), 0);
}

TelclassTest::~TelclassTest() {
  if (app_ != nullptr) {
    app_->lineShutdown();
    app_->phoneShutdown();
    app_.reset();
  }
  tapi::install_provider(nullptr);
  pump();
  // The tick source captured this, so it must be replaced before the fixture's memory goes.
  kernel::testing::set_tick_source({});
  qv::user::testing::reset();
}

void TelclassTest::pump() {
  MSG msg;
  // Messages that handlers post while the loop runs are dispatched too; it ends once the queue is
  // empty.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace qv::telclass::test

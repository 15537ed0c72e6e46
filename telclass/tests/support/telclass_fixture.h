// A platform root with the simulator, an application object with its line side initialised, a
// fake tick clock that advances 100 ms on every read, and a pump.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tapi/simulator.h"
#include "telclass/telclass.h"
#include "temp_root.h"

namespace qv::telclass::test {

// The simulator's standard devices: "Office Line" (permanent id 100, one address) and
// "Fax Line" (101, two addresses), "Desk Phone" (200) with handset and speaker, locations Home
// (1: +1 206, toll prefixes 976,900) and Office (2: +44 20, card 7 preferred), card 7
// "Travel Card".
tapi::SimulatorConfig standard_config();

// The application object with its reinit flags clearable between cases.
class TestApp : public CTapiApp {
 public:
  void clear_reinit() {
    m_bLineReinit = FALSE;
    m_bPhoneReinit = FALSE;
  }
  // Caches caps (a block of the library heap) as the translation capabilities in place of the
  // fetched ones, as if the provider had filled it.
  void use_translate_caps(LINETRANSLATECAPS* caps) {
    ReleaseTranslateCaps();
    m_pTranslateCaps = caps;
  }
};

class TelclassTest : public ::testing::Test {
 protected:
  TelclassTest();
  ~TelclassTest() override;

  // Dispatches every message queued for this thread.
  static void pump();
  DWORD now() const { return ticks_; }

  qv::test::TempRoot root_;
  std::shared_ptr<tapi::Simulator> sim_;
  std::unique_ptr<TestApp> app_;

 private:
  DWORD ticks_ = 1000;
};

}  // namespace qv::telclass::test

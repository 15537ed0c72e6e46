// A platform root with the simulator installed, a recording line and phone callback, and a pump
// that dispatches this thread's queued messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tapi/simulator.h"
#include "temp_root.h"

namespace qv::tapi::test {

struct Event {
  DWORD device;
  DWORD message;
  DWORD_PTR instance;
  DWORD_PTR p1, p2, p3;
};

// Two lines (the second with two addresses), one phone with handset and speaker, two locations
// and a calling card.
SimulatorConfig standard_config();

class TapiTest : public ::testing::Test {
 protected:
  TapiTest();
  ~TapiTest() override;

  // Dispatches every message queued for this thread.
  static void pump();
  // Initialises a line application with the recording callback.
  HLINEAPP line_app(const char* name = "Test App");
  HLINE open_line(HLINEAPP app, DWORD device, DWORD_PTR instance = 0x1234,
                  DWORD privileges = LINECALLPRIVILEGE_OWNER);
  // The events recorded since the last take, and forgets them.
  static std::vector<Event> take();

  qv::test::TempRoot root_;
  std::shared_ptr<Simulator> sim_;
  static std::vector<Event> events_;

 public:
  static void CALLBACK record(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2,
                              DWORD_PTR p3);
};

}  // namespace qv::tapi::test

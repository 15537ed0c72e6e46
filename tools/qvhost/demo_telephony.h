// The telephony a road uses: the simulator from the platform root's settings as the provider and
// the host's CTapiApp with its line side started on it; shut down and removed again at the end.
#pragma once

#include <memory>

#include "road.h"
#include "tapi/simulator.h"
#include "telclass/telclass.h"

namespace qvhost {

class DemoTelephony {
 public:
  explicit DemoTelephony(Road& road)
      : sim(std::make_shared<qv::tapi::Simulator>(qv::tapi::load_simulator_settings())) {
    qv::tapi::install_provider(sim);
    app = std::make_unique<CTapiApp>();
    started = road.check(app->lineInitialize(kProductName) == 0, "lineInitialize");
  }
  ~DemoTelephony() {
    if (started) app->lineShutdown();
    app.reset();
    qv::tapi::install_provider(nullptr);
  }
  DemoTelephony(const DemoTelephony&) = delete;
  DemoTelephony& operator=(const DemoTelephony&) = delete;

  std::shared_ptr<qv::tapi::Simulator> sim;
  std::unique_ptr<CTapiApp> app;
  bool started = false;
};

}  // namespace qvhost

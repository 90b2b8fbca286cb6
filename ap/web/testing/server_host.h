// Test support: the host window of a CHitDoc under test. It forwards the window's timers and the
// page hand-off command to the server, as hubwell's frame does.
#pragma once

#include <cstdint>

#include "ap/web/hit_doc.h"
#include "platform/window_system.h"

namespace ap::web::testing {

class ServerHost final : public platform::WindowHandler {
 public:
  CHitDoc* server = nullptr;
  void OnTimer(uint32_t id) override {
    if (server) server->OnTimer(id);
  }
  void OnCommand(uint32_t id, uint32_t param) override {
    if (server && id == kPageHandOffCommand) server->OnPageCommand(param);
  }
  void OnTrayMouse(platform::TrayMouse) override {}
  void OnDeviceChange() override {}
  void OnPowerBroadcast(uint32_t) override {}
  void OnClose() override {}
};

}  // namespace ap::web::testing

// Test support: holding the profile-list lock from another thread, as the user-interface thread
// or the connect worker does.
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/testing/hold_on_thread.h"
#include "station/connection/configuration.h"

namespace station::testing {

// Holds the profile-list lock on a thread of its own from Hold(), which returns once the lock
// is really held, until Release() or destruction.
class ProfileListHolder : public platform::testing::HoldOnThread {
 public:
  void Hold() {
    Start([](const std::function<void()>& held) {
      auto guard = ProfileListGuard::Try(platform::kInfinite);
      EXPECT_TRUE(static_cast<bool>(guard));
      held();
    });
  }
};

}  // namespace station::testing

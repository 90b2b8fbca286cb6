// Test support: holding the profile-list lock from another thread, as the user-interface thread
// or the connect worker does.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/clock.h"
#include "station/connection/configuration.h"

namespace station::testing {

// Holds the profile-list lock on a thread of its own from Hold(), which returns once the lock
// is really held, until Release() or destruction.
class ProfileListHolder {
 public:
  ProfileListHolder() = default;
  ProfileListHolder(const ProfileListHolder&) = delete;
  ProfileListHolder& operator=(const ProfileListHolder&) = delete;
  ~ProfileListHolder() { Release(); }

  void Hold() {
    Release();
    release_ = std::promise<void>();
    std::promise<void> held;
    std::future<void> heldSeen = held.get_future();
    std::shared_future<void> release = release_.get_future().share();
    thread_ = std::thread([held = std::move(held), release]() mutable {
      auto guard = ProfileListGuard::Try(platform::kInfinite);
      EXPECT_TRUE(static_cast<bool>(guard));
      held.set_value();
      release.wait();
    });
    heldSeen.wait();
  }
  bool Holding() const { return thread_.joinable(); }
  void Release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

}  // namespace station::testing

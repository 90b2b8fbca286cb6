// Test support: something held (a lock) by a thread of its own, as another thread of the
// program would hold it, until the test lets it go.
#pragma once

#include <functional>
#include <future>
#include <thread>

namespace platform::testing {

class HoldOnThread {
 public:
  // What the thread does: take what it holds, call held() (which returns once the test releases
  // it), let go.
  using Hold = std::function<void(const std::function<void()>& held)>;

  HoldOnThread() = default;
  HoldOnThread(const HoldOnThread&) = delete;
  HoldOnThread& operator=(const HoldOnThread&) = delete;
  ~HoldOnThread() { Release(); }

  // Starts `hold` on a new thread (releasing what an earlier Start holds) and returns once it is
  // really holding, so a test never races the thread it waits on.
  void Start(Hold hold) {
    Release();
    release_ = std::promise<void>();
    std::promise<void> holding;
    std::future<void> holdingSeen = holding.get_future();
    std::shared_future<void> release = release_.get_future().share();
    thread_ =
        std::thread([hold = std::move(hold), holding = std::move(holding), release]() mutable {
          hold([&] {
            holding.set_value();
            release.wait();
          });
        });
    holdingSeen.wait();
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

}  // namespace platform::testing

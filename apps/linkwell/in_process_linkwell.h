// The fixture of linkwell's in-process acceptance tests: linkwell's main frame in this process on
// the Qt window system (offscreen, so the tray prints its lines), wired to its dialogs host as
// main() wires them, with wlansimd on a temporary machine root and the Linkwell_Auth the frame
// starts from its install folder. A test prepares the machine (networks, the demo boards ...)
// in PrepareMachine, before the frame is made.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "adapter/platform_code.h"
#include "platform/files.h"
#include "platform/qt/qt_window_system.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"
#include "sim/cli_testing.h"
#include "sim/client.h"
#include "station/shell/main_frame.h"
#include "station/ui/qt/dialogs_host.h"

namespace linkwell_testing {

// The most of the frame's captured standard output a test reads.
inline constexpr size_t kMaxCapturedBytes = 16 * 1024 * 1024;

class InProcessLinkwell : public ::testing::Test {
 protected:
  // What the machine needs before the frame starts (runs with the machine root as the current
  // folder; wlansimd may be started here through Wlansim).
  virtual void PrepareMachine() {}

  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Texts come from the machine's language file (none: the built-in English), not from a res
    // folder beside the place the test runs.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(machine_.Root());
    // The frame starts the authentication service from its install folder.
    ASSERT_TRUE(platform::RegPutString(platform::RegRoot::LocalMachine,
                                       "Software\\Brevant\\Linkwell", "InstallDir",
                                       platform::testing::BinDir().string() + "/"));
    PrepareMachine();
    if (HasFatalFailure()) return;
    sim::UseSimulatorDaemon();
    adapter::ResetPlatformCode();

    platform::qt::PrepareQtEnvironment();
    app_ = std::make_unique<QApplication>(argc_, argv_);
    CaptureStdout();
    platform::qt::QtWindowOptions options;
    options.handleSignals = false;
    ASSERT_EQ(platform::qt::QtWindowSystem::Create(station::shell::kWindowTitle, &window_, nullptr,
                                                   options),
              platform::qt::CreateResult::Ok);
    ASSERT_TRUE(window_->Headless());
    // As linkwell's main() wires them: the host takes the frame as its services.
    frame_ = std::make_unique<station::shell::CMainFrame>(*window_);
    dialogs_ = std::make_unique<station::ui::qt::DialogsHost>(*frame_);
    frame_->SetDialogs(dialogs_.get());
    window_->SetHandler(frame_.get());
    ASSERT_EQ(frame_->OnCreate(), 0);
    frame_->ClearCapabilityCache();
  }

  void TearDown() override {
    // Closing ends the connect worker and tells the authentication service to end.
    if (frame_ && !frame_->Exiting()) frame_->OnClose();
    if (window_) window_->SetHandler(nullptr);
    if (frame_) frame_->SetDialogs(nullptr);
    dialogs_.reset();
    frame_.reset();
    window_.reset();
    app_.reset();
    RestoreStdout();
    sim::SimClient::Instance().Disconnect();
    Wlansim("shutdown");
    std::filesystem::current_path(cwd_);
  }

  int Wlansim(const std::string& args, std::string* out = nullptr) {
    sim::testing::CliResult r = sim::testing::RunCli(machine_.Root(), "wlansim", args);
    if (out) *out = r.out + r.err;
    return r.status;
  }

  // The tray's headless lines go to standard output: they are kept in a file of the machine
  // root while the frame runs, and passed on when the test ends.
  void CaptureStdout() {
    std::fflush(stdout);
    captured_ = machine_.Root() / "linkwell-stdout.txt";
    const int fd = ::open(captured_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    savedStdout_ = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedStdout_, 0);
    ASSERT_GE(::dup2(fd, STDOUT_FILENO), 0);
    ::close(fd);
  }
  void RestoreStdout() {
    if (savedStdout_ < 0) return;
    std::fflush(stdout);
    ::dup2(savedStdout_, STDOUT_FILENO);
    ::close(savedStdout_);
    savedStdout_ = -1;
    std::fputs(platform::ReadFileBounded(captured_, kMaxCapturedBytes).value_or("").c_str(),
               stdout);
    std::fflush(stdout);
  }
  std::string Output() {
    std::fflush(stdout);
    return platform::ReadFileBounded(captured_, kMaxCapturedBytes).value_or("");
  }

  platform::testing::TempMachine machine_;
  std::filesystem::path cwd_;
  int argc_ = 1;
  char arg0_[32] = "linkwell_acceptance_test";
  char* argv_[2] = {arg0_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::filesystem::path captured_;
  int savedStdout_ = -1;
  std::unique_ptr<platform::qt::QtWindowSystem> window_;
  std::unique_ptr<station::shell::CMainFrame> frame_;
  std::unique_ptr<station::ui::qt::DialogsHost> dialogs_;
};

}  // namespace linkwell_testing

// Test support for the dialog windows' smoke tests: the offscreen application, a small
// StationServices over the in-process simulator and the scripted window system, and the
// windows' pictures.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "adapter/capability.h"
#include "adapter/current_adapter.h"
#include "adapter/ndis.h"
#include "common/language_file.h"
#include "platform/clock.h"
#include "platform/qt/testing/offscreen.h"
#include "platform/registry.h"
#include "platform/testing/fake_window_system.h"
#include "sim/testing.h"
#include "station/auth/auth_profile.h"
#include "station/connection/scan_record.h"
#include "station/ui/station_services.h"
#include "station/ui/testing/dialog_testing.h"

namespace station::ui::qt::testing {

using station::ui::testing::FakeServices;

// A machine root with board 0 plugged as the current adapter (WPA-capable, AES as its best
// cipher) in the simulator's default radio environment, one authentication profile, and the
// virtual clock.
class StationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::qt::testing::EnsureOffscreenApplication();
    InstallScanRecordBuilder();
    number_ = machine_.Plug(0);
    ASSERT_GE(number_, 0);
    services_.keyPath = station::ui::testing::UseAsCurrentAdapter(number_);
    adapter::SetCapabilityRecord({0, 1, 0, 0, adapter::kEncAesEnabled});
    ASSERT_TRUE(station::auth::TheAuthProfileList().Assign({station::auth::AuthProfile()}));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
    station::auth::TheAuthProfileList().Clear();
    adapter::SetCurrentAdapter(nullptr);
    adapter::SetScanRecordBuilder(nullptr);
    adapter::ClearCapabilityRecord();
    ClearScanRecords();
    common::Languages() = common::LanguageFile();
  }

  // The stored profiles as saved in the registry, head of the list first (Prof1 holds the last).
  std::vector<WirelessProfile> Saved() const {
    return station::ui::testing::SavedProfiles(services_.keyPath);
  }

  platform::ScopedVirtualClock clock_;
  sim::testing::SimMachine machine_;
  int number_ = -1;
  FakeServices services_;
};

// Saves a picture of `widget` as <name>.png in the pictures folder (TARSEL_SHOTS) and checks
// that it was written whole.
inline void SaveShot(QWidget& widget, const std::string& name) {
  const std::filesystem::path file = platform::qt::testing::SaveShot(widget, name);
  ASSERT_FALSE(file.empty()) << name;
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(file.string()), "PNG")) << file;
  EXPECT_EQ(back.size(), widget.grab().size()) << file;
}

}  // namespace station::ui::qt::testing

// The IP Sharing dialog as hubwell runs it for its controller. On a desktop it is the Qt widget,
// modal; with no desktop (no system tray) it prints one line, as the headless message boxes do,
// and takes the default answer:
//   dialog: <title>: <selected connection's name, or (none)>
// OK when a row is selected (the model saves its record), Cancel otherwise.
#pragma once

#include <cstdio>

#include "ap/controller/main_frame.h"

namespace hubwell {

class QtSharingPrompt final : public ap::controller::SharingPrompt {
 public:
  // `headless`: the window system's Headless(). `out` receives the headless line.
  explicit QtSharingPrompt(bool headless, std::FILE* out = stdout)
      : headless_(headless), out_(out) {}

  bool Run(ap::IpSharingDialog& model) override;

 private:
  bool headless_;
  std::FILE* out_;
};

}  // namespace hubwell

// The Wi-Fi QR code as hubwell shows it for its controller ("Wi-Fi QR code..." in the tray
// menu). On a desktop a window titled "Join <SSID>": the code, the network's name and, for WEP,
// the key's text a person can type, and a Close button; it is not modal, so the tray stays in
// use, and showing it again brings the same window up with the current profile. With no desktop
// it prints one line, as the headless tray does, with the key hidden (or the reason for no code):
//   qr: WIFI:T:WEP;S:TARSEL;P:***;;
#pragma once

#include <QDialog>
#include <QImage>
#include <cstdio>
#include <memory>

#include "ap/controller/join_code.h"

class QLabel;
class QPushButton;

namespace hubwell {

// The symbol black on white: `scale` pixels per module and a quiet zone of `border` modules.
QImage QrImage(const common::QrSymbol& symbol, int scale, int border = 4);

class QrWindow : public QDialog {
 public:
  explicit QrWindow(QWidget* parent = nullptr);

  // Shows `code` in place of what the window showed before.
  void Render(const ap::controller::JoinCode& code);

  QLabel* Picture() const { return picture_; }
  QLabel* NetworkLabel() const { return network_; }
  QLabel* KeyLabel() const { return key_; }
  QLabel* HintLabel() const { return hint_; }
  QPushButton* CloseButton() const { return close_; }

  // Close, Escape or the title bar's close: the key and the code leave the window.
  void done(int result) override;

 private:
  QLabel* picture_ = nullptr;
  QLabel* network_ = nullptr;
  QLabel* key_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* close_ = nullptr;
};

class QtQrPrompt final : public ap::controller::QrPrompt {
 public:
  // `headless`: the window system's Headless(). `out` receives the headless line.
  explicit QtQrPrompt(bool headless, std::FILE* out = stdout);
  ~QtQrPrompt() override;
  QtQrPrompt(const QtQrPrompt&) = delete;
  QtQrPrompt& operator=(const QtQrPrompt&) = delete;

  void Show(const ap::controller::JoinCode& code) override;

  // The window once shown (null before, and always when headless).
  QrWindow* Window() const { return window_.get(); }

 private:
  bool headless_;
  std::FILE* out_;
  std::unique_ptr<QrWindow> window_;
};

}  // namespace hubwell

#include "apps/hubwell/qr_window.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "platform/qt/qt_window_system.h"

namespace hubwell {
namespace {

// About 240 pixels across, and never fewer than 4 per module, so a phone's camera reads it from
// an arm's length.
constexpr int kPictureSide = 240;
constexpr int kMinModulePixels = 4;
constexpr int kQuietZone = 4;

QString Qs(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QImage QrImage(const common::QrSymbol& symbol, int scale, int border) {
  if (symbol.size <= 0 || scale <= 0 || border < 0) return QImage();
  const int side = (symbol.size + 2 * border) * scale;
  QImage image(side, side, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  for (int py = 0; py < symbol.size * scale; ++py) {
    uchar* line = image.scanLine(border * scale + py);
    const int y = py / scale;
    for (int x = 0; x < symbol.size; ++x) {
      if (symbol.Dark(x, y)) std::fill_n(line + (border + x) * scale, scale, uchar{0});
    }
  }
  return image;
}

QrWindow::QrWindow(QWidget* parent) : QDialog(parent) {
  picture_ = new QLabel(this);
  picture_->setAlignment(Qt::AlignCenter);
  network_ = new QLabel(this);
  key_ = new QLabel(this);
  // Characters a person types: a fixed font keeps l, 1 and I apart.
  key_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // The name and the key can be copied, and Tab reaches them so a screen reader reads them out.
  for (QLabel* text : {network_, key_}) {
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFocusPolicy(Qt::StrongFocus);
  }
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(this);
  close_ = buttons->addButton(QDialogButtonBox::Close);
  // Enter closes the window as Escape does, whichever text has the focus.
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &QDialog::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_);
  layout->addWidget(network_);
  layout->addWidget(key_);
  layout->addWidget(hint_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void QrWindow::Render(const ap::controller::JoinCode& code) {
  setWindowTitle(Qs(code.title));
  if (code.symbol) {
    const int scale =
        std::max(kMinModulePixels, kPictureSide / (code.symbol->size + 2 * kQuietZone));
    picture_->setPixmap(QPixmap::fromImage(QrImage(*code.symbol, scale, kQuietZone)));
  } else {
    picture_->clear();
  }
  picture_->setVisible(code.symbol.has_value());
  // The picture says what it is to a screen reader: the window's title names the network.
  picture_->setAccessibleName(Qs(code.title));
  network_->setText(Qs(code.networkLine));
  key_->setText(Qs(code.keyLine.str()));
  hint_->setText(Qs(code.hint));
  close_->setText(Qs(code.closeText));
}

void QrWindow::done(int result) {
  key_->clear();
  picture_->clear();
  QDialog::done(result);
}

QtQrPrompt::QtQrPrompt(bool headless, std::FILE* out) : headless_(headless), out_(out) {}

QtQrPrompt::~QtQrPrompt() = default;

void QtQrPrompt::Show(const ap::controller::JoinCode& code) {
  if (headless_) {
    // The text with the key hidden, or why there is no code.
    const std::string& line = code.symbol ? code.shownText : code.hint;
    std::fprintf(out_, "qr: %s\n", platform::qt::HeadlessLine(line).c_str());
    std::fflush(out_);
    return;
  }
  if (!window_) window_ = std::make_unique<QrWindow>();
  window_->Render(code);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

}  // namespace hubwell

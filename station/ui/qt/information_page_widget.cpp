#include "station/ui/qt/information_page_widget.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>

#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {
namespace {

// The logo is drawn on a 64-unit grid in the tray icons' colours.
constexpr int kLogoSize = 64;
constexpr double kLogoGrid = 64.0;
const QColor kLogoOutline(0x26, 0x32, 0x38);
const QColor kLogoTop(0x1e, 0x88, 0xe5);
const QColor kLogoBottom(0x15, 0x65, 0xc0);
const QColor kLogoWaves(0xff, 0xff, 0xff);
const QColor kLogoSource(0x43, 0xa0, 0x47);

// Our logo: a rounded blue square with a green source at the bottom and three radio waves rising
// from it.
class LogoView final : public QWidget {
 public:
  explicit LogoView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("information-logo"));
    setFixedSize(kLogoSize, kLogoSize);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(width() / kLogoGrid, height() / kLogoGrid);

    QLinearGradient fill(0, 2, 0, 62);
    fill.setColorAt(0, kLogoTop);
    fill.setColorAt(1, kLogoBottom);
    p.setPen(QPen(kLogoOutline, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 13, 13);

    const QPointF source(32, 47);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kLogoWaves, 4.2, Qt::SolidLine, Qt::RoundCap));
    for (const double r : {11.0, 20.0, 29.0}) {
      const QRectF box(source.x() - r, source.y() - r, 2 * r, 2 * r);
      p.drawArc(box, 50 * 16, 80 * 16);  // upwards, 80 degrees wide
    }
    p.setPen(QPen(kLogoOutline, 1.2));
    p.setBrush(kLogoSource);
    p.drawEllipse(source, 4.6, 4.6);
  }
};

// A web address shown as a link: flat, underlined, in the palette's link colour, with the
// pointing hand over it. It takes the focus from Tab, and Enter or Return clicks it (as Space
// does) without making it the sheet's default button.
class LinkButton final : public QPushButton {
 public:
  explicit LinkButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("information-link"));
    setFlat(true);
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral(
        "QPushButton { color: palette(link); background: transparent; text-align: left;"
        " border: 1px solid transparent; padding: 1px 2px; }"
        "QPushButton:focus { border: 1px dotted palette(text); }"
        "QPushButton:pressed { color: palette(link-visited); }"));
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

QLabel* Heading(QWidget* parent) {
  QLabel* label = PlainLabel(parent);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

// A value the user may select and copy (a version to quote to support), never reached by Tab.
QLabel* Value(QWidget* parent) {
  QLabel* label = PlainLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

InformationPageWidget::InformationPageWidget(InformationPage& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  BuildLayout();
  connect(link_, &QPushButton::clicked, this, [this] {
    model_.OpenLink();
    Render();
  });
  Render();
}

void InformationPageWidget::BuildLayout() {
  setObjectName(QStringLiteral("information-page"));
  logo_ = new LogoView(this);
  title_ = Heading(this);
  QFont large = title_->font();
  large.setPointSizeF(large.pointSizeF() * 1.25);
  title_->setFont(large);
  subtitle_ = PlainLabel(this, true);
  // A wrapping label may be given more height than its lines take: they stay under the title.
  subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hardwareHeading_ = Heading(this);
  boardModelLabel_ = PlainLabel(this);
  boardModel_ = Value(this);
  softwareHeading_ = Heading(this);
  driverVersionLabel_ = PlainLabel(this);
  driverVersion_ = Value(this);
  appletVersionLabel_ = PlainLabel(this);
  appletVersion_ = Value(this);
  appletDateLabel_ = PlainLabel(this);
  appletDate_ = Value(this);
  link_ = new LinkButton(this);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addStretch(1);
  titles->addWidget(title_);
  titles->addWidget(subtitle_);
  titles->addStretch(1);
  // Spacing rather than a spacer item, so the titles move to the edge when the logo is hidden.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(logo_);
  header->addLayout(titles, 1);

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);

  // One grid for both sections, so their values line up; column 0 indents the label pairs under
  // their headings.
  auto* grid = new QGridLayout;
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(2, 1);
  grid->setHorizontalSpacing(12);
  grid->addWidget(hardwareHeading_, 0, 0, 1, 3);
  grid->addWidget(boardModelLabel_, 1, 1);
  grid->addWidget(boardModel_, 1, 2);
  grid->setRowMinimumHeight(2, 12);
  grid->addWidget(softwareHeading_, 3, 0, 1, 3);
  grid->addWidget(driverVersionLabel_, 4, 1);
  grid->addWidget(driverVersion_, 4, 2);
  grid->addWidget(appletVersionLabel_, 5, 1);
  grid->addWidget(appletVersion_, 5, 2);
  grid->addWidget(appletDateLabel_, 6, 1);
  grid->addWidget(appletDate_, 6, 2);

  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(link_);
  linkRow->addStretch(1);

  auto* top = new QVBoxLayout(this);
  top->addLayout(header);
  top->addSpacing(6);
  top->addWidget(rule);
  top->addSpacing(6);
  top->addLayout(grid);
  top->addStretch(1);
  top->addLayout(linkRow);
}

void InformationPageWidget::PageShown() {
  model_.Open();  // reads the values the first time only
  Render();
}

void InformationPageWidget::Render() {
  const InformationPage::Controls& c = model_.State();
  ShowText(title_, c.title);
  ShowText(subtitle_, c.subtitle);
  ShowText(hardwareHeading_, c.hardwareHeading);
  ShowText(boardModelLabel_, c.boardModelLabel);
  ShowText(boardModel_, c.boardModel);
  ShowText(softwareHeading_, c.softwareHeading);
  ShowText(driverVersionLabel_, c.driverVersionLabel);
  ShowText(driverVersion_, c.driverVersion);
  ShowText(appletVersionLabel_, c.appletVersionLabel);
  ShowText(appletVersion_, c.appletVersion);
  ShowText(appletDateLabel_, c.appletDateLabel);
  ShowText(appletDate_, c.appletDate);
  ShowState(logo_, c.logo.enabled, c.logo.visible);
  link_->setText(Literal(c.link.text));
  link_->setAccessibleName(Q(c.link.text));
  ShowState(link_, c.link.enabled, c.link.visible);
}

void InformationPageWidget::Relabel() {
  model_.Relabel();
  Render();
}

}  // namespace station::ui::qt

/*
 * Builds the authentication page's controls once, connects each user action to the AuthPage model,
 * and redraws the whole page from the model's state after every action. The constructor order
 * matters: controls must exist before Connect wires them, and the model is initialised before the
 * first Render reads it. Most handlers go through Forward, so the model changes first and Render
 * then shows, hides or fills every control. Select and Properties run a window through the
 * injected dialog runner instead, pass only an accepted result to the model, then render. Render
 * blocks the controls' signals, so its own writes never come back as user changes.
 */
#include "station/ui/qt/auth_page_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>

#include "station/ui/qt/cert_picker_widget.h"
#include "station/ui/qt/eap_properties_widget.h"

namespace station::ui::qt {

namespace {

using station::auth::AuthPage;

}  // namespace

// BuildLayout must run before Connect, because connect needs the widget pointers it creates; Init
// runs before Render so the first render shows an initialised model rather than its default state.
AuthPageWidget::AuthPageWidget(AuthPage& model, DialogRunner runDialog, QWidget* parent)
    : QWidget(parent), model_(model), runDialog_(std::move(runDialog)) {
  BuildLayout();
  Connect();
  model_.Init();
  Render();
}

QLineEdit* AuthPageWidget::NameEdit() const {
  // This edit exists only because BuildLayout made the combo box editable; a non-editable
  // QComboBox has no line edit and returns null here.
  return profiles_->lineEdit();
}

void AuthPageWidget::BuildLayout() {
  setObjectName(QStringLiteral("authentication-page"));
  profileLabel_ = PlainLabel(this);
  profiles_ = new QComboBox(this);
  // The drop-down's edit is the profile's name: typing renames on Save, never adds an entry.
  profiles_->setEditable(true);
  profiles_->setInsertPolicy(QComboBox::NoInsert);
  // With no completer, typing a prefix of another profile's name is not completed into that name,
  // so the edit keeps exactly what was typed.
  profiles_->setCompleter(nullptr);
  // Each buddy lets the label's mnemonic, once Render assigns it, move the focus to its control.
  profileLabel_->setBuddy(profiles_);
  properties_ = new QPushButton(this);
  add_ = new QPushButton(this);
  delete_ = new QPushButton(this);
  save_ = new QPushButton(this);
  typeLabel_ = PlainLabel(this);
  types_ = new QComboBox(this);
  typeLabel_->setBuddy(types_);

  userGroup_ = new QGroupBox(this);
  userLabel_ = PlainLabel(userGroup_);
  user_ = new QLineEdit(userGroup_);
  userLabel_->setBuddy(user_);
  passwordLabel_ = PlainLabel(userGroup_);
  password_ = new QLineEdit(userGroup_);
  password_->setEchoMode(QLineEdit::Password);
  passwordLabel_->setBuddy(password_);
  auto* userForm = new QFormLayout(userGroup_);
  userForm->addRow(userLabel_, user_);
  userForm->addRow(passwordLabel_, password_);

  clientCert_ = new QCheckBox(this);
  select_ = new QPushButton(this);
  certGroup_ = new QGroupBox(this);
  issuedToLabel_ = PlainLabel(certGroup_);
  issuedTo_ = PlainLabel(certGroup_);
  issuedByLabel_ = PlainLabel(certGroup_);
  issuedBy_ = PlainLabel(certGroup_);
  expiryLabel_ = PlainLabel(certGroup_);
  expiry_ = PlainLabel(certGroup_);
  // The certificate values can be selected with the mouse and copied; their captions cannot.
  for (QLabel* text : {issuedTo_, issuedBy_, expiry_}) {
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  auto* certForm = new QFormLayout(certGroup_);
  certForm->addRow(issuedToLabel_, issuedTo_);
  certForm->addRow(issuedByLabel_, issuedBy_);
  certForm->addRow(expiryLabel_, expiry_);
  askSave_ = new QCheckBox(this);
  // The sheet's OK stays the default button whichever page button has the focus.
  for (QPushButton* b : {properties_, add_, delete_, save_, select_}) b->setAutoDefault(false);

  auto* profileRow = new QHBoxLayout;
  profileRow->addWidget(profileLabel_);
  profileRow->addWidget(profiles_, 1);
  profileRow->addWidget(properties_);
  auto* profileButtons = new QHBoxLayout;
  profileButtons->addStretch(1);
  profileButtons->addWidget(add_);
  profileButtons->addWidget(delete_);
  profileButtons->addWidget(save_);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(typeLabel_);
  typeRow->addWidget(types_, 1);
  auto* certRow = new QHBoxLayout;
  certRow->addWidget(clientCert_);
  certRow->addStretch(1);
  certRow->addWidget(select_);
  // Installing the top layout on this widget reparents the nested row layouts and every widget
  // added to them.
  auto* top = new QVBoxLayout(this);
  top->addLayout(profileRow);
  top->addLayout(profileButtons);
  top->addLayout(typeRow);
  top->addWidget(userGroup_);
  top->addLayout(certRow);
  top->addWidget(certGroup_);
  // The stretch takes the spare height, so the ask-to-save box stays at the bottom of the page.
  top->addStretch(1);
  top->addWidget(askSave_);

  // Top to bottom, as the page is read.
  const std::array<QWidget*, 11> order = {profiles_,   properties_, add_,    delete_,
                                          save_,       types_,      user_,   password_,
                                          clientCert_, select_,     askSave_};
  // Each pair links one widget to the next: i = 0 links profiles_ to properties_, and the last
  // step, i = 9, links select_ to askSave_. Labels are left out, so Tab never stops on them.
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void AuthPageWidget::Connect() {
  // Only what the user types: choosing an entry also rewrites the edit, and that is no rename.
  connect(profiles_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    Forward([&] { model_.SetNameText(text.toStdString()); });
  });
  // activated fires only on a user's choice, by mouse or keyboard, never on a programmatic
  // setCurrentIndex.
  connect(profiles_, &QComboBox::activated, this,
          [this](int index) { Forward([&] { model_.SelectProfile(index); }); });
  // currentIndexChanged also fires when Render refills or reselects the list; Render's signal
  // blockers keep those changes from reaching SelectType.
  connect(types_, &QComboBox::currentIndexChanged, this,
          [this](int index) { Forward([&] { model_.SelectType(index); }); });
  // textChanged also fires on programmatic setText, which Render blocks; the name edit uses
  // textEdited instead because choosing a profile rewrites its text.
  connect(user_, &QLineEdit::textChanged, this, [this](const QString& text) {
    Forward([&] { model_.SetUserText(text.toStdString()); });
  });
  connect(password_, &QLineEdit::textChanged, this, [this](const QString& text) {
    Forward([&] {
      WithTypedKey(text, [&](std::string_view typed) { model_.SetPasswordText(typed); });
    });
  });
  connect(askSave_, &QCheckBox::toggled, this,
          [this](bool on) { Forward([&] { model_.SetAskSave(on); }); });
  connect(add_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Add(); }); });
  connect(delete_, &QPushButton::clicked, this, [this] { Forward([&] { model_.Delete(); }); });
  // Save goes through the model's checks; a refused save leaves the edits in place, and Render
  // still runs.
  connect(save_, &QPushButton::clicked, this,
          [this] { Forward([&] { model_.ValidateAndApply(); }); });
  // Select and Properties skip Forward: each runs a window and renders on its own afterwards.
  connect(select_, &QPushButton::clicked, this, [this] { OnSelectCertificate(); });
  connect(properties_, &QPushButton::clicked, this, [this] { OnProperties(); });
}

void AuthPageWidget::OnSelectCertificate() {
  // The picker model is loaded on each click, so it lists the certificates as they are when Select
  // is pressed.
  const station::auth::CertPickerModel picker = station::auth::CertPickerModel::Load();
  CertPickerWidget window(picker, this);
  // Only an accepted window that has a chosen certificate reaches the model; Cancel, or OK with
  // nothing chosen, leaves the profile as it was.
  if (runDialog_(window, {}) == QDialog::Accepted) {
    if (const auto chosen = window.Chosen()) model_.ApplyCertificate(*chosen);
  }
  // Render runs whatever the window's result was.
  Render();
}

void AuthPageWidget::OnProperties() {
  const int kind = model_.PropertiesKind();
  // When the model reports kind 0, the button does nothing: no window opens and nothing renders.
  if (kind == 0) return;
  station::auth::EapPropertiesModel properties =
      station::auth::EapPropertiesModel::Open(model_.EditedProfile(), kind);
  EapPropertiesWidget window(properties, this);
  if (runDialog_(window, {}) == QDialog::Accepted) model_.ApplyProperties(properties);
  Render();
}

void AuthPageWidget::Relabel() {
  // The model takes its new texts first, so Render shows them in the same pass.
  model_.Relabel();
  Render();
}

void AuthPageWidget::Render() {
  // The model's state is shown as it is; nothing rendered here is a user change.
  const QSignalBlocker blockers[] = {
      QSignalBlocker(profiles_),  QSignalBlocker(profiles_->lineEdit()),
      QSignalBlocker(types_),     QSignalBlocker(user_),
      QSignalBlocker(password_),  QSignalBlocker(askSave_),
      QSignalBlocker(clientCert_)};
  const AuthPage::Controls& c = model_.State();
  // One keys object is used for every labelled control in this pass, so each Assign call sees the
  // texts assigned before it.
  Mnemonics keys;

  profileLabel_->setText(keys.Assign(c.profileLabel.text));
  ShowState(profileLabel_, c.profileLabel.enabled, c.profileLabel.visible);
  ShowList(profiles_, c.profiles);
  // The edit shows the typed name, which may differ from the selected entry's.
  SetEditText(profiles_->lineEdit(), c.nameEdit.text);
  // The five buttons share one rendering step, each paired with its own state.
  const std::pair<QAbstractButton*, const ControlState*> buttons[] = {
      {properties_, &c.propertiesButton},
      {add_, &c.addButton},
      {delete_, &c.deleteButton},
      {save_, &c.saveButton},
      {select_, &c.selectButton}};
  for (const auto& [button, state] : buttons) {
    button->setText(keys.Assign(state->text));
    ShowState(button, state->enabled, state->visible);
  }
  typeLabel_->setText(keys.Assign(c.typeLabel.text));
  ShowState(typeLabel_, c.typeLabel.enabled, c.typeLabel.visible);
  ShowList(types_, c.types);

  // Group titles do not go through keys.Assign.
  userGroup_->setTitle(Q(c.userGroup.text));
  ShowState(userGroup_, c.userGroup.enabled, c.userGroup.visible);
  userLabel_->setText(keys.Assign(c.userLabel.text));
  ShowState(userLabel_, c.userLabel.enabled, c.userLabel.visible);
  SetEditText(user_, c.userEdit.text);
  ShowState(user_, c.userEdit.enabled, c.userEdit.visible);
  passwordLabel_->setText(keys.Assign(c.passwordLabel.text));
  ShowState(passwordLabel_, c.passwordLabel.enabled, c.passwordLabel.visible);
  // The password text is read from the model's PasswordText, while its enabled and visible state
  // comes from the control state like the others.
  SetEditText(password_, model_.PasswordText());
  ShowState(password_, c.passwordEdit.enabled, c.passwordEdit.visible);

  clientCert_->setText(keys.Assign(c.clientCertBox.text));
  // setChecked runs under the blocker, so showing the model's value emits no toggled signal.
  clientCert_->setChecked(c.clientCertBox.checked);
  ShowState(clientCert_, c.clientCertBox.enabled, c.clientCertBox.visible);
  certGroup_->setTitle(Q(c.certGroup.text));
  ShowState(certGroup_, c.certGroup.enabled, c.certGroup.visible);
  // Labels without a mnemonic are shown through ShowText.
  ShowText(issuedToLabel_, c.issuedToLabel);
  ShowText(issuedTo_, c.issuedToText);
  ShowText(issuedByLabel_, c.issuedByLabel);
  ShowText(issuedBy_, c.issuedByText);
  ShowText(expiryLabel_, c.expiryLabel);
  ShowText(expiry_, c.expiryText);

  askSave_->setText(keys.Assign(c.askSaveBox.text));
  // The blocker stops setChecked from emitting toggled, which would otherwise call SetAskSave with
  // the value the model already holds.
  askSave_->setChecked(c.askSaveBox.checked);
  ShowState(askSave_, c.askSaveBox.enabled, c.askSaveBox.visible);
}

}  // namespace station::ui::qt

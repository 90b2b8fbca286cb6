// Small helpers the station's dialog widgets share: texts from the models' UTF-8 strings, and
// applying a model's control state to a Qt widget without echoing the change back as a user
// event (the widgets block their signals while they render).
#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "common/dialog_state.h"
#include "common/secret.h"

namespace station::ui::qt {

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A text for a button, a check box or a label with a buddy, where Qt reads '&' as a mnemonic
// marker: every '&' of the language file's text is shown as it is.
inline QString Literal(std::string_view text) {
  return Q(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// A label shown as plain text (never read as rich text), wrapping when `wrap` is set.
inline QLabel* PlainLabel(QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

inline void ShowState(QWidget* widget, bool enabled, bool visible) {
  widget->setEnabled(enabled);
  widget->setVisible(visible);
}

// A label showing a model's text (plain, no mnemonic) with its state.
inline void ShowText(QLabel* label, const common::ControlState& state) {
  label->setText(Q(state.text));
  ShowState(label, state.enabled, state.visible);
}

// Sets an edit's text only when it differs, so the cursor stays where the user left it. The text
// may be a key: the copy made to compare is wiped unless the edit took it.
inline void SetEditText(QLineEdit* edit, std::string_view text) {
  QString wanted = Q(text);
  if (edit->text() != wanted) {
    edit->setText(wanted);
  } else if (!wanted.isEmpty()) {
    common::Wipe(wanted.data(), static_cast<size_t>(wanted.size()) * sizeof(QChar));
  }
}

// Hands a key edit's text to `take` as UTF-8 and wipes the bytes afterwards, so no unwiped copy
// of a typed key outlives the call.
template <class Take>
void WithTypedKey(const QString& text, Take&& take) {
  QByteArray typed = text.toUtf8();
  take(std::string_view(typed.constData(), static_cast<size_t>(typed.size())));
  common::Wipe(typed.data(), static_cast<size_t>(typed.size()));
}

// Replaces a drop-down's entries only when they differ, then selects `selection` (-1: none).
// The choice too is set only when it differs: choosing an editable drop-down's entry again would
// overwrite the text being typed in its edit and move the cursor.
inline void SetComboItems(QComboBox* combo, const std::vector<std::string>& items, int selection) {
  bool same = combo->count() == static_cast<int>(items.size());
  for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == Q(items[i]);
  if (!same) {
    combo->clear();
    for (const std::string& item : items) combo->addItem(Q(item));
  }
  const int wanted = selection < combo->count() ? selection : -1;
  if (combo->currentIndex() != wanted) combo->setCurrentIndex(wanted);
}

// A drop-down showing a model's entries, selection and state.
inline void ShowList(QComboBox* combo, const common::ListState& state) {
  SetComboItems(combo, state.items, state.selection);
  ShowState(combo, state.enabled, state.visible);
}

}  // namespace station::ui::qt

// What the property sheet's windows share: how a page opens its dialogs (modally, through the
// dialogs host, which tracks them so that a window title finds them and closing the sheet closes
// them first), and keyboard mnemonics for the language file's texts.
#pragma once

#include <QAbstractButton>
#include <QChar>
#include <QDialog>
#include <QLabel>
#include <QString>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "station/ui/association_dialog.h"
#include "station/ui/qt/widget_support.h"

namespace station::ui::qt {

// Runs `dialog` modally (its parent widget is the window it was opened from) and returns the
// QDialog result; `relabel` gives it new texts when the language changes while it is open.
using DialogRunner = std::function<int(QDialog& dialog, std::function<void()> relabel)>;

// Gives the controls of one window distinct mnemonics: each text gets the first letter or digit
// that no earlier text of the window took (Alt+letter then reaches it), and keeps every '&' of
// the language file's text as written. A window assigns its texts in the same order on every
// render, so a control keeps its letter while its text stays.
class Mnemonics {
 public:
  QString Assign(std::string_view text) {
    const QString plain = Q(text);
    QString out;
    bool placed = false;
    for (const QChar c : plain) {
      if (c == QLatin1Char('&')) {
        out += QStringLiteral("&&");
        continue;
      }
      if (!placed && c.isLetterOrNumber() && !used_.contains(c.toLower())) {
        used_ += c.toLower();
        out += QLatin1Char('&');
        placed = true;
      }
      out += c;
    }
    return out;
  }

 private:
  QString used_;
};

// Labels and buttons in reading order: each gets its text with the next free mnemonic from
// `keys` and its enabled and visible state.
inline void ShowKeyed(Mnemonics& keys,
                      std::initializer_list<std::pair<QWidget*, const ControlState*>> controls) {
  for (const auto& [widget, state] : controls) {
    const QString text = keys.Assign(state->text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(text);
    }
    ShowState(widget, state->enabled, state->visible);
  }
}

// A control's text as the user reads it: mnemonic markers dropped, "&&" shown as '&'.
inline QString ShownText(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

}  // namespace station::ui::qt

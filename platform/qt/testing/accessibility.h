// Test support for keyboard and screen-reader use of a window: its controls as Qt's accessibility
// interface reports them (role, name, state), the controls Tab reaches from the window's first
// focus, and the buttons and labels that have no Alt+letter.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform::qt::testing {

// One control of a window as a screen reader sees it.
struct AccessibleControl {
  QWidget* widget = nullptr;  // null for a part of a widget (a tab of a tab bar)
  QAccessible::Role role = QAccessible::NoRole;
  QString name;  // text(QAccessible::Name)
  // For a control whose Name this platform's interface reports as its value (a drop-down on
  // Unix): the texts of the labels its Label relation names, as screen readers read them.
  QString labelledBy;
  bool invisible = false;
  bool focusable = false;
};

inline std::string RoleName(QAccessible::Role role) {
  const char* key = QMetaEnum::fromType<QAccessible::Role>().valueToKey(role);
  return key ? key : std::to_string(static_cast<int>(role));
}

// A control named for a failure message: its role, class, object name and what it shows.
inline std::string Describe(const AccessibleControl& c) {
  std::string out = RoleName(c.role);
  if (c.widget) {
    out += std::string(" ") + c.widget->metaObject()->className();
    if (!c.widget->objectName().isEmpty()) out += " #" + c.widget->objectName().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(c.widget)) {
      out += " \"" + button->text().toStdString() + "\"";
    }
    const QRect at = c.widget->geometry();
    out += " at " + std::to_string(at.x()) + "," + std::to_string(at.y());
  }
  if (!c.name.isEmpty()) out += " named \"" + c.name.toStdString() + "\"";
  return out;
}

// Roles a user acts on. A list, table or tree is one control: its rows are its content. A tab
// bar's tabs are controls of their own (each needs a name); the bar itself is reached by Tab.
inline bool Interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Dial:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
      return true;
    default:
      return false;
  }
}

// Roles whose children are the control's own parts (rows, the drop-down's pop-up list, a spin
// box's edit), not controls of the window.
inline bool Composite(QAccessible::Role role) {
  switch (role) {
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::SpinBox:
      return true;
    default:
      return false;
  }
}

namespace detail {

inline QString LabelTexts(QAccessibleInterface* iface) {
  QString out;
  for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
    if (other && !other->text(QAccessible::Name).isEmpty()) {
      if (!out.isEmpty()) out += QLatin1Char(' ');
      out += other->text(QAccessible::Name);
    }
  }
  return out;
}

inline void Collect(QAccessibleInterface* iface, std::vector<AccessibleControl>& out) {
  for (int i = 0; i < iface->childCount(); ++i) {
    QAccessibleInterface* child = iface->child(i);
    if (!child || !child->isValid()) continue;
    AccessibleControl c;
    c.widget = qobject_cast<QWidget*>(child->object());
    // A window of its own (a drop-down's pop-up) is not part of this window.
    if (c.widget && c.widget->isWindow()) continue;
    c.role = child->role();
    c.name = child->text(QAccessible::Name);
    if (c.role == QAccessible::ComboBox) c.labelledBy = LabelTexts(child);
    c.invisible = child->state().invisible;
    // A widget whose focus goes to another (a tab widget's to its tab bar) is that other one.
    c.focusable = c.widget ? (c.widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                                 !c.widget->focusProxy()
                           : child->state().focusable;
    out.push_back(c);
    if (!Composite(c.role)) Collect(child, out);
  }
}

}  // namespace detail

// Every control of `window` (its whole widget tree) as the accessibility interface reports it.
inline std::vector<AccessibleControl> AccessibleControls(QWidget* window) {
  std::vector<AccessibleControl> out;
  if (QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window)) {
    detail::Collect(root, out);
  }
  return out;
}

// Controls a user acts on, or that take the focus from Tab (a graph, a value to copy), whose name
// a screen reader cannot read: text(Name) is empty, and for a drop-down (whose Name on Unix is its
// value) no label names it either.
inline std::vector<std::string> UnnamedControls(QWidget* window) {
  std::vector<std::string> out;
  for (const AccessibleControl& c : AccessibleControls(window)) {
    if (!Interactive(c.role) && !c.focusable) continue;
    // A control is named when it is shown: a hidden page's controls are checked on their page.
    if (c.invisible || (c.widget && !c.widget->isVisible())) continue;
    // A tab bar is named by its tabs; a scroll bar belongs to the list or page it scrolls.
    if (c.role == QAccessible::PageTabList || c.role == QAccessible::ScrollBar) continue;
    const bool named = c.role == QAccessible::ComboBox
                           ? !c.labelledBy.isEmpty() || !c.name.isEmpty()
                           : !c.name.trimmed().isEmpty();
    if (!named) out.push_back(Describe(c));
  }
  return out;
}

// True when `focused` is `control` or stands for it (its focus proxy, or a part of it such as a
// drop-down's edit).
inline bool FocusIsOn(const QWidget* focused, QWidget* control) {
  if (!focused) return false;
  return focused == control || control->isAncestorOf(focused) || focused->focusProxy() == control ||
         control->focusProxy() == focused;
}

// Presses Tab from the window's first focus (the widget that has the focus when it opened, or the
// first of its focus chain) until the focus comes back to where it started, and returns every
// widget that had the focus on the way.
inline std::vector<QWidget*> TabWalk(QWidget* window) {
  std::vector<QWidget*> seen;
  // The window's focus widget, not the application's: offscreen, a window need not be active.
  QWidget* start = window->focusWidget();
  if (!start || !window->isAncestorOf(start)) {
    window->activateWindow();
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
      if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled()) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
    }
    start = window->focusWidget();
  }
  if (!start) return seen;
  seen.push_back(start);
  // A bound so a chain that never comes back cannot loop for ever.
  const int bound = static_cast<int>(window->findChildren<QWidget*>().size()) + 2;
  for (int i = 0; i < bound; ++i) {
    QWidget* focused = window->focusWidget();
    QTest::keyClick(focused ? focused : window, Qt::Key_Tab);
    QWidget* now = window->focusWidget();
    if (!now || now == start) break;
    seen.push_back(now);
  }
  return seen;
}

// Enabled, visible controls a user acts on that Tab never reaches from the window's first focus.
inline std::vector<std::string> UnreachableControls(QWidget* window) {
  const std::vector<QWidget*> walked = TabWalk(window);
  std::vector<std::string> out;
  std::set<QWidget*> checked;
  for (const AccessibleControl& c : AccessibleControls(window)) {
    if (!c.widget || !checked.insert(c.widget).second) continue;
    if (!Interactive(c.role) && !c.focusable && c.role != QAccessible::PageTabList) continue;
    if (c.role == QAccessible::ScrollBar) continue;
    if (!c.widget->isVisible() || !c.widget->isEnabled()) continue;
    bool reached = false;
    for (QWidget* w : walked) reached = reached || FocusIsOn(w, c.widget);
    if (!reached) out.push_back(Describe(c));
  }
  return out;
}

// A text with an Alt+letter: one '&' that is not part of "&&".
inline bool HasMnemonic(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] != QLatin1Char('&')) return true;
    ++i;
  }
  return false;
}

// Buttons, check boxes and labels with a buddy whose text has no Alt+letter (default buttons,
// and the window's Cancel and Close, which Enter and Escape reach, are left out). Reported, not
// a fault: many texts are the system's own and stay as they are; Tab reaches these controls.
inline std::vector<std::string> ControlsWithoutMnemonic(QWidget* window) {
  std::vector<std::string> out;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    if (b->text().isEmpty() || HasMnemonic(b->text()) || !b->isVisible()) continue;
    if (auto* push = qobject_cast<QPushButton*>(b); push && push->isDefault()) continue;
    out.push_back(std::string(b->metaObject()->className()) + " \"" + b->text().toStdString() +
                  "\"");
  }
  for (QLabel* label : window->findChildren<QLabel*>()) {
    if (!label->buddy() || !label->isVisible() || HasMnemonic(label->text())) continue;
    out.push_back("QLabel \"" + label->text().toStdString() + "\"");
  }
  return out;
}

// What keeps `window` from a keyboard or screen-reader user: its unnamed controls and those Tab
// does not reach, as lines naming each control ("" when there are none).
inline std::string KeyboardFaults(QWidget* window) {
  std::string out;
  for (const std::string& c : UnnamedControls(window)) out += "\n  no accessible name: " + c;
  for (const std::string& c : UnreachableControls(window)) out += "\n  not reached by Tab: " + c;
  return out;
}

// The controls without an Alt+letter as lines, for the test's output ("" when there are none).
inline std::string MnemonicReport(QWidget* window) {
  std::string out;
  for (const std::string& c : ControlsWithoutMnemonic(window)) out += "\n  " + c;
  return out;
}

// A test parameter's name from a window's name: its letters and digits.
inline std::string ParamName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

}  // namespace platform::qt::testing

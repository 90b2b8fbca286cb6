// Test support for the property sheet's windows: acting on a modal window once it is open (the
// code under test waits in its exec), choosing tabs and drop-down entries like a user, profiles
// stored as linkwell holds them, and reading texts without their mnemonic markers.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "station/connection/configuration.h"
#include "station/connection/wireless_profile.h"
#include "station/ui/qt/sheet_support.h"

namespace station::ui::qt::testing {

// Runs `step` on the modal window of type Window as soon as the event loop runs (call it just
// before the action that opens the window). When the active modal window is not a Window, the
// test fails and that window is rejected; a Window the step leaves open is rejected after it, so
// the code under test never waits for ever.
template <class Window>
void OnceOpens(std::function<void(Window&)> step) {
  QTimer::singleShot(0, [step = std::move(step)] {
    QWidget* active = QApplication::activeModalWidget();
    auto* window = dynamic_cast<Window*>(active);
    if (!window || !window->isVisible()) {
      ADD_FAILURE() << "the open modal window is not the one expected: "
                    << (active ? active->objectName().toStdString() : std::string("none"));
      if (auto* dialog = qobject_cast<QDialog*>(active)) dialog->reject();
      return;
    }
    step(*window);
    if (window->isVisible()) window->reject();
  });
}

// A runner for windows that no host tracks: exec and nothing more.
inline DialogRunner PlainRunner() {
  return [](QDialog& dialog, const std::function<void()>&) { return dialog.exec(); };
}

// A page's dialogs as the sheet's runner would run them, played by the test: `onDialog` acts on
// the window (never shown) and says how it ended; `runs` counts the windows run.
class ScriptedDialogs {
 protected:
  DialogRunner Runner() {
    return [this](QDialog& dialog, const std::function<void()>&) {
      ++runs;
      return onDialog ? onDialog(dialog) : int{QDialog::Rejected};
    };
  }

  std::function<int(QDialog&)> onDialog;
  int runs = 0;
};

// The text a user reads on a button or label (mnemonic markers dropped).
inline std::string Shown(const QAbstractButton* button) {
  return ShownText(button->text()).toStdString();
}
inline std::string Shown(const QLabel* label) {
  return ShownText(label->text()).toStdString();
}

// Clicks a check box on its box, where a user clicks (its middle may lie right of its text).
inline void ClickBox(QAbstractButton* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Clicks the tab at `index` of the sheet's tab bar.
inline void ClickTab(QTabWidget* tabs, int index) {
  QTabBar* bar = tabs->tabBar();
  ASSERT_GE(index, 0);
  ASSERT_LT(index, bar->count());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Chooses `text` from a drop-down with the arrow keys, as a user of the keyboard does.
inline void Pick(QComboBox* combo, const QString& text) {
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < combo->count() && combo->currentText() != text; ++i) {
    QTest::keyClick(combo, Qt::Key_Down);
  }
  ASSERT_EQ(combo->currentText(), text);
}

// Clicks the row of a list showing `text`.
inline void ClickRow(QListWidget* list, const QString& text) {
  const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(found.front()).center());
  ASSERT_EQ(list->selectedItems(), found);
}

inline std::vector<std::string> Rows(const QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// A stored (preferred) profile of an open network.
inline WirelessProfile Preferred(std::string_view ssid, bool adhoc = false) {
  WirelessProfile p;
  p.SetSsid(ssid);
  p.adhoc = adhoc ? 1 : 0;
  p.stored = 1;
  return p;
}

// Stores `profiles` (head first) in `config` and saves them under `keyPath`, as linkwell holds
// them after loading.
inline void StorePreferred(Configuration& config, const std::string& keyPath,
                           std::vector<WirelessProfile> profiles) {
  for (auto it = profiles.rbegin(); it != profiles.rend(); ++it) config.AddOrReplaceStored(*it);
  ASSERT_TRUE(config.Save(keyPath));
}

inline std::vector<std::string> StoredNames(const Configuration& config) {
  std::vector<std::string> out;
  for (const WirelessProfile& p : config.Profiles()) {
    if (p.stored) out.push_back(p.SsidText());
  }
  return out;
}

}  // namespace station::ui::qt::testing

#include "platform/qt/menus.h"

#include <QAction>
#include <algorithm>

namespace platform::qt {
namespace {

// `choices`: the items are options of which the checked one is chosen (a submenu with a checked
// item, such as the languages), so the unchecked ones are checkable too and a screen reader
// says "not checked" rather than nothing.
void AddItems(QMenu* menu, const std::vector<MenuItem>& items, bool choices) {
  for (const MenuItem& item : items) {
    const QString text = QString::fromStdString(item.text);
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.submenu.empty()) {
      const bool anyChecked = std::any_of(item.submenu.begin(), item.submenu.end(),
                                          [](const MenuItem& m) { return m.checked; });
      AddItems(menu->addMenu(text), item.submenu, anyChecked);
    } else {
      QAction* action = menu->addAction(text);
      action->setData(QVariant::fromValue(item.id));
      // Elsewhere only checked items are checkable: some styles draw an empty box on unchecked
      // ones. A screen reader reads the text without its '&' (Qt's menu item interface).
      if (item.checked || choices) {
        action->setCheckable(true);
        action->setChecked(item.checked);
      }
    }
  }
}

}  // namespace

std::unique_ptr<QMenu> BuildMenu(const std::vector<MenuItem>& items, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  AddItems(menu.get(), items, false);
  return menu;
}

std::string MenuText(const std::vector<MenuItem>& items) {
  std::string text;
  for (const MenuItem& item : items) {
    if (!text.empty()) text += " | ";
    if (item.separator) {
      text += "-";
      continue;
    }
    if (item.checked) text += "*";
    text += item.text;
    if (!item.submenu.empty()) text += " [" + MenuText(item.submenu) + "]";
  }
  return text;
}

}  // namespace platform::qt

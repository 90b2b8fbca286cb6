#include "platform/qt/menus.h"

#include <QAction>

namespace platform::qt {
namespace {

void AddItems(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    const QString text = QString::fromStdString(item.text);
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.submenu.empty()) {
      AddItems(menu->addMenu(text), item.submenu);
    } else {
      QAction* action = menu->addAction(text);
      action->setData(QVariant::fromValue(item.id));
      // Only checked items are checkable: some styles draw an empty box on unchecked ones.
      if (item.checked) {
        action->setCheckable(true);
        action->setChecked(true);
      }
    }
  }
}

}  // namespace

std::unique_ptr<QMenu> BuildMenu(const std::vector<MenuItem>& items, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  AddItems(menu.get(), items);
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

// Pop-up menus from the window system's MenuItems: a QMenu for the desktop and the one-line text
// printed instead when there is no desktop to show it on.
#pragma once

#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_system.h"

namespace platform::qt {

// A QMenu with one action per item (its id in QAction::data as uint), a check mark on checked
// items (in a submenu with a checked item its other items are checkable and unchecked), a submenu
// for items that have one and separators. Ids of 0 are never returned as a
// choice by TrackMenu.
std::unique_ptr<QMenu> BuildMenu(const std::vector<MenuItem>& items, QWidget* parent = nullptr);

// "Language [*English | Deutsch] | Open Network Connections | - | Exit": texts joined with
// " | ", a submenu in brackets after its item's text, "*" before checked items, "-" for a
// separator.
std::string MenuText(const std::vector<MenuItem>& items);

}  // namespace platform::qt

// What a dialog's model tells its window about one control: plain data, no window system. The
// station's dialogs and the authentication page keep their controls in these; the Qt widgets
// render them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace common {

// A label, button, check box, edit or the window title. `checked` only means something for
// check boxes.
struct ControlState {
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
};

// A drop-down or list: its entries and the selected position (-1: none).
struct ListState {
  std::vector<std::string> items;
  int selection = -1;
  bool enabled = true;
  bool visible = true;

  // The selected entry's text, "" when none is selected.
  std::string SelectedText() const {
    return selection >= 0 && static_cast<size_t>(selection) < items.size() ? items[selection] : "";
  }
};

}  // namespace common

#include "apps/hubwell/sharing_prompt.h"

#include <string>

#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/qt/ip_sharing_widget.h"

namespace hubwell {
namespace {

// A text on one line, as the headless window system prints texts: '\n' as '|', no '\r'.
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      line += '|';
    } else if (c != '\r') {
      line += c;
    }
  }
  return line;
}

}  // namespace

bool QtSharingPrompt::Run(ap::IpSharingDialog& model) {
  if (!headless_) return ap::RunIpSharingDialog(model);
  const int selected = model.Selected();
  const bool hasRow = selected >= 0 && static_cast<size_t>(selected) < model.Rows().size();
  const std::string choice = hasRow ? model.Rows()[static_cast<size_t>(selected)].name : "(none)";
  std::fprintf(out_, "dialog: %s: %s\n", OneLine(model.Title()).c_str(), OneLine(choice).c_str());
  std::fflush(out_);
  if (hasRow) return model.Ok();
  model.Cancel();
  return false;
}

}  // namespace hubwell

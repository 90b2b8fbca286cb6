/*
 * Runs the IP Sharing dialog modally on a desktop; headless, it prints one line and answers from
 * the model's current selection.
 */
#include "apps/hubwell/sharing_prompt.h"

#include <string>

#include "ap/sharing/ip_sharing_dialog.h"
#include "ap/sharing/qt/ip_sharing_widget.h"
#include "platform/qt/qt_window_system.h"

namespace hubwell {
bool QtSharingPrompt::Run(ap::IpSharingDialog& model) {
  if (!headless_) return ap::RunIpSharingDialog(model);
  const int selected = model.Selected();
  // A negative selection or one past the last row counts as none: the line says (none) and the
  // model is cancelled.
  const bool hasRow = selected >= 0 && static_cast<size_t>(selected) < model.Rows().size();
  const std::string choice = hasRow ? model.Rows()[static_cast<size_t>(selected)].name : "(none)";
  std::fprintf(out_, "dialog: %s: %s\n", platform::qt::HeadlessLine(model.Title()).c_str(),
               platform::qt::HeadlessLine(choice).c_str());
  std::fflush(out_);
  if (hasRow) return model.Ok();
  model.Cancel();
  return false;
}

}  // namespace hubwell

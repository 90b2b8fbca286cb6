/*
 * Implements the IP Sharing dialog model. The constructor reads the saved ICS record, builds the
 * rows from the listed connections with the board adapters filtered out, and picks the initial
 * selection. Select, Ok and Cancel change selection and closing state; Ok writes a new record from
 * the selected row and keeps that row for the caller.
 */
#include "ap/sharing/ip_sharing_dialog.h"

#include "adapter/supported_products.h"
#include "ap/sharing/connections.h"
#include "common/ics_config.h"
#include "common/language_file.h"
#include "platform/trace.h"

namespace ap {

std::string CutInstanceSuffix(const std::string& deviceName) {
  const size_t hash = deviceName.find('#');
  if (hash == std::string::npos) return deviceName;
  // The character before the "#" (the blank of "Adapter #2") goes too; there is none at 0.
  return deviceName.substr(0, hash == 0 ? 0 : hash - 1);
}

IpSharingDialog::IpSharingDialog() : IpSharingDialog(common::Text) {}

IpSharingDialog::IpSharingDialog(TextLookup text) {
  title_ = text("IP_SHARING_DLGTITLE", "IP Sharing");
  prompt_ = text("IDC_STATIC_IPSHARING1", "Please select which connection your want to share:");
  checkBoxText_ = text("AP_SAVE_CONFIG", "Save configuration and don't ask me next time");

  const std::optional<common::IcsConfig> saved = common::ReadIcsConfig();
  // With no readable record, the box starts unchecked.
  dontAsk_ = saved && saved->dontAsk != 0;
  for (const ConnectionEntry& c : ListConnections()) {
    IpSharingRow row{c.name, CutInstanceSuffix(c.deviceName), c.guid};
    // The six boards' descriptions are the station program's product table.
    if (adapter::FindProductByDescription(row.deviceName)) continue;
    rows_.push_back(std::move(row));
  }
  if (saved) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      // The first row with the saved GUID wins; when none matches or nothing was saved, the
      // fallback below picks row 0, and an empty list keeps -1 so OK stays disabled.
      if (rows_[i].guid == saved->guid) {
        selected_ = static_cast<int>(i);
        break;
      }
    }
  }
  if (selected_ < 0 && !rows_.empty()) selected_ = 0;
}

void IpSharingDialog::Select(int row) {
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

bool IpSharingDialog::Ok() {
  if (!OkEnabled()) return false;
  // OkEnabled guarantees selected_ is at least 0, and Select only ever stores an index inside
  // rows_, so the lookup stays in range.
  const IpSharingRow& row = rows_[static_cast<size_t>(selected_)];
  common::IcsConfig config;
  config.dontAsk = dontAsk_ ? 1 : 0;
  config.gateway = common::kIcsModeGateway;
  config.deviceName = row.deviceName;
  config.guid = row.guid;
  // The row is chosen and the dialog closes even when the write fails; Saved() is the only place
  // that shows the failure.
  saved_ = common::WriteIcsConfig(config);
  if (!saved_) platform::Trace("SAP_ICS_CONFIG could not be saved\n");
  chosen_ = row;
  closed_ = true;
  return true;
}

void IpSharingDialog::Cancel() {
  // This clears any row an earlier OK chose, so Chosen() is empty after a cancel.
  chosen_.reset();
  closed_ = true;
}

}  // namespace ap

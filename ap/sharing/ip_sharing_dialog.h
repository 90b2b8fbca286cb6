// The IP Sharing dialog as a plain model: which connection to share as the public side in gateway
// mode, and whether to ask again next time. The Qt widget (qt/ip_sharing_widget.h) renders it and
// forwards clicks.
//
// On creation the model reads "SAP_ICS_CONFIG" (the check box starts from its "don't ask" word)
// and lists the connections. Each row's device name loses a "#" and everything from the character
// before it ("... Adapter #2" -> "... Adapter"); rows whose device name is then one of the six
// boards' descriptions are left out, so a second board of a kind is left out too. The row whose
// GUID equals the saved public GUID is selected, else the first row.
//
// OK is enabled only while a row is selected; it saves a new record (the check box, gateway word
// 1, the row's device name and GUID) and closes. Cancel saves nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ap {

struct IpSharingRow {
  std::string name;        // the connection's display name (first column)
  std::string deviceName;  // its device name without the instance suffix (second column)
  std::string guid;

  bool operator==(const IpSharingRow&) const = default;
};

// A device name as the dialog shows and compares it: without a "#" and everything from the
// character before it. A "#" at the very start leaves nothing.
std::string CutInstanceSuffix(const std::string& deviceName);

class IpSharingDialog {
 public:
  // Looks a text up by key with a built-in default (common::Text by default).
  using TextLookup = std::function<std::string(const std::string& key, const std::string& def)>;

  IpSharingDialog();
  explicit IpSharingDialog(TextLookup text);

  const std::string& Title() const { return title_; }
  const std::string& Prompt() const { return prompt_; }
  const std::string& CheckBoxText() const { return checkBoxText_; }

  const std::vector<IpSharingRow>& Rows() const { return rows_; }
  // The selected row, -1 when none.
  int Selected() const { return selected_; }
  // Selects a row; an index outside the rows clears the selection.
  void Select(int row);
  bool DontAsk() const { return dontAsk_; }
  void SetDontAsk(bool on) { dontAsk_ = on; }

  bool OkEnabled() const { return selected_ >= 0; }
  // OK: false (and nothing saved) while no row is selected. Otherwise saves the record and
  // closes (Saved() tells whether the store took it) and returns true.
  bool Ok();
  // Cancel: closes, saving nothing.
  void Cancel();

  bool Closed() const { return closed_; }
  // The row OK closed with: the public connection's GUID and device name for the caller.
  const std::optional<IpSharingRow>& Chosen() const { return chosen_; }
  // Whether OK's record reached the store.
  bool Saved() const { return saved_; }

  // Column widths of a list `listWidth` pixels wide: half each, the first 20 pixels narrower.
  static int FirstColumnWidth(int listWidth) { return listWidth / 2 - 20; }
  static int SecondColumnWidth(int listWidth) { return listWidth / 2; }

 private:
  std::string title_, prompt_, checkBoxText_;
  std::vector<IpSharingRow> rows_;
  int selected_ = -1;
  bool dontAsk_ = false;
  bool closed_ = false;
  bool saved_ = false;
  std::optional<IpSharingRow> chosen_;
};

}  // namespace ap

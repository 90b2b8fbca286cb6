// InformationPage: the model of the property sheet's "Information" tab. It shows the board model
// of the current adapter, the driver's file version, the program's version and date, the maker's
// logo and a link to the maker's web site.
//
// The values are read once, when the page is first shown (Open); the labels follow the language
// (Relabel). The link is opened through the window system's URL call, and only when it is a web
// address (http or https with a host): nothing is handed to a shell, so a language file cannot
// make the page start a program. A link that is refused or cannot be opened shows a message box
// with the exclamation icon.
//
// No Qt here. A widget renders State() and forwards a click on the link (or Enter on it) to
// OpenLink.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "station/ui/association_dialog.h"
#include "station/ui/station_services.h"

namespace station::ui {

// The codes of the hyperlink's error texts the page uses: a link refused as not a web address
// reads as access denied, a link the desktop could not open as one without an application.
inline constexpr int kHyperlinkAccessDenied = 5;
inline constexpr int kHyperlinkNoApplication = 31;
// The start of the message shown when a link cannot be opened; the error text follows.
inline constexpr const char* kHyperlinkFailedMessage = "Unable to open hyperlink:\n\n";

// The error text of a shell error code (the texts the hyperlink control shows, as written), or
// "Unknown Error (<code>) occurred." for a code without one.
std::string HyperlinkErrorText(int code);

// True for a link the page opens: "http://" or "https://" (the scheme in any case) followed by a
// host, with no space or control character anywhere.
bool IsWebLink(std::string_view link);

class InformationPage {
 public:
  struct Controls {
    ControlState title;               // INSTATIC1, the program's title
    ControlState subtitle;            // INSTATIC2, the second title line
    ControlState hardwareHeading;     // INSTATIC3 "Hardware Information:"
    ControlState boardModelLabel;     // INSTATIC4 "Board Model:"
    ControlState boardModel;          // the product's model code
    ControlState softwareHeading;     // INSTATIC5 "Software Information:"
    ControlState driverVersionLabel;  // INSTATIC6 "Driver Version:"
    ControlState driverVersion;       // the driver file's version
    ControlState appletVersionLabel;  // INSTATIC7 "Applet Version:"
    ControlState appletVersion;       // the program's version, "%d.%d.%d.%d"
    ControlState appletDateLabel;     // INSTATIC8 "Applet Date:"
    ControlState appletDate;          // the program file's date, "%04d/%02d/%02d"
    ControlState link;                // HTTP_ADDR, the maker's web address
    ControlState logo;                // the logo picture: only `visible` counts (SHOW_LOGO)
  };

  // What opening the link came to.
  enum class LinkResult {
    Opened,   // handed to the window system's URL call, which took it
    Refused,  // not a web address: the message box was shown, nothing opened
    Failed,   // the URL call failed: the message box was shown
  };

  // `programFile`: the program whose version and date are shown; empty: the running program.
  // The labels are taken here; the values stay empty until Open.
  explicit InformationPage(StationServices& services, std::filesystem::path programFile = {});
  InformationPage(const InformationPage&) = delete;
  InformationPage& operator=(const InformationPage&) = delete;

  // The page is shown for the first time: the texts are filled once. Later calls do nothing.
  void Open();
  bool Opened() const { return opened_; }
  // The language changed.
  void Relabel();

  // The link control was clicked (or Enter pressed on it): opens the link it shows.
  LinkResult OpenLink();
  // Opens `link` as the link control does (http and https only).
  LinkResult OpenLink(const std::string& link);

  const Controls& State() const { return controls_; }

 private:
  void ShowLinkError(int code);

  StationServices& services_;
  std::filesystem::path programFile_;
  Controls controls_;
  bool opened_ = false;
};

// The values the page shows, read on their own (empty when unknown).
// The model code of a product index (0..5).
std::string BoardModelText(uint32_t product);
// The fixed file version of `file` (its version resource or ".vinfo" sidecar) as "%d.%d.%d.%d".
std::string ProgramVersionText(const std::filesystem::path& file);
// The last-write date of `file` in local time as "%04d/%02d/%02d".
std::string ProgramDateText(const std::filesystem::path& file);

}  // namespace station::ui

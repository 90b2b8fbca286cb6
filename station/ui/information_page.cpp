/*
 * Builds the text and visibility of the Information tab's controls and opens its web link. The
 * constructor fills the labels from the kLabels table and the language file through Relabel. Open
 * later reads the current adapter's model and driver version and the program file's version and
 * last-write date, and does so only once. OpenLink checks the link with IsWebLink before passing
 * it to the window's URL call. Any refusal or failure goes through ShowLinkError, which joins a
 * fixed message to a HyperlinkErrorText text and shows it under the page's title.
 */
#include "station/ui/information_page.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "adapter/supported_products.h"
#include "common/language_file.h"
#include "platform/fileinfo.h"
#include "platform/process.h"

namespace station::ui {
namespace {

namespace fs = std::filesystem;

// The maker's address when the language file gives none. The .example domain is reserved, so the
// built-in text never leads anywhere real; the shipped language file names the real site.
constexpr const char* kDefaultAddress = "http://www.brevant.example/";

// Ties one control's text to a language-file key and a built-in text. Relabel writes each control
// listed here through its member pointer, so a control left out of kLabels keeps whatever Open put
// in it.
struct Label {
  ControlState InformationPage::Controls::*control;
  const char* key;
  const char* text;
};
constexpr Label kLabels[] = {
    {&InformationPage::Controls::title, "INSTATIC1", "Tarsel Wireless LAN Utility"},
    {&InformationPage::Controls::subtitle, "INSTATIC2", "for 802.11b/g wireless adapters"},
    {&InformationPage::Controls::hardwareHeading, "INSTATIC3", "Hardware Information:"},
    {&InformationPage::Controls::boardModelLabel, "INSTATIC4", "Board Model:"},
    {&InformationPage::Controls::softwareHeading, "INSTATIC5", "Software Information:"},
    {&InformationPage::Controls::driverVersionLabel, "INSTATIC6", "Driver Version:"},
    {&InformationPage::Controls::appletVersionLabel, "INSTATIC7", "Applet Version:"},
    {&InformationPage::Controls::appletDateLabel, "INSTATIC8", "Applet Date:"},
    {&InformationPage::Controls::link, "HTTP_ADDR", kDefaultAddress},
};

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// Known codes come from the switch; any other code falls through to snprintf. The 48-byte buffer
// holds the longest such text, "Unknown Error (-2147483648) occurred.", at 37 characters plus the
// terminator.
std::string HyperlinkErrorText(int code) {
  switch (code) {
    case 0:
      return "The operating system is out\nof memory or resources.";
    case 2:
      return "The specified file was not found.";
    case 3:
      return "The specified path was not found.";
    case 5:
      return "The operating system denied\naccess to the specified file.";
    case 8:
      return "There was not enough memory to complete the operation.";
    case 11:
      return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26:
      return "A sharing violation occurred. ";
    case 27:
      return "The filename association is\nincomplete or invalid.";
    case 28:
      return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29:
      return "The DDE transaction failed.";
    case 30:
      return "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
             "being processed.";
    case 31:
      return "There is no application associated\nwith the given filename extension.";
    case 32:
      return "The specified dynamic-link library was not found.";
    default:
      break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "Unknown Error (%d) occurred.", code);
  return text;
}

bool IsWebLink(std::string_view link) {
  // A space or control character could split the link into arguments or lines wherever it goes
  // next; a backslash counts as a slash in some URL parsers, which would move the host.
  for (const char c : link) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '\\') return false;
  }
  // rest is the length of the matched scheme prefix, so the substring below starts right after the
  // two slashes.
  size_t rest = 0;
  if (StartsNoCase(link, "http://")) {
    rest = 7;
  } else if (StartsNoCase(link, "https://")) {
    rest = 8;
  } else {
    return false;
  }
  std::string_view authority = link.substr(rest);
  // The authority ends at the first path, query or fragment mark. When there is none,
  // find_first_of gives npos and the whole rest is kept.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User info is dropped up to the last '@'. "user@host:8443" leaves "host:8443", and "user@"
  // leaves nothing, which is refused below.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host;
  // A bracketed host ends at ']', so the colons inside an IPv6 literal are not taken as the port
  // mark. "[::1]:8080" gives host "::1", "[]" gives an empty host, and a missing ']' is refused.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(1, close - 1);
  } else {
    // Without brackets the host ends at the first colon, so ":80" leaves an empty host.
    host = authority.substr(0, authority.find(':'));
  }
  return !host.empty();
}

std::string BoardModelText(uint32_t product) {
  // A null row, for an index SupportedProducts has no entry for, shows the model as an empty text.
  const adapter::SupportedProduct* row = adapter::SupportedProducts(static_cast<int>(product));
  return row ? row->model : "";
}

std::string ProgramVersionText(const fs::path& file) {
  if (file.empty()) return {};
  const std::optional<platform::VersionInfo> info = platform::GetFileVersionInfo(file);
  return info ? info->fileVersion.ToString() : std::string();
}

std::string ProgramDateText(const fs::path& file) {
  if (file.empty()) return {};
  std::error_code ec;
  const fs::file_time_type written = fs::last_write_time(file, ec);
  if (ec) return {};
  // The file clock is converted to the system clock and cut to whole seconds so it fits time_t.
  // localtime_r then gives the date in the process's current time zone.
  const auto seconds =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
  const time_t t = static_cast<time_t>(seconds.time_since_epoch().count());
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets. A file written on 9 March 2024
  // local time prints as "2024/03/09".
  std::snprintf(text, sizeof text, "%04d/%02d/%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  return text;
}

InformationPage::InformationPage(StationServices& services, fs::path programFile)
    : services_(services), programFile_(std::move(programFile)) {
  // Labels are set at construction so the page can be drawn before Open; the values stay empty
  // until then.
  Relabel();
}

void InformationPage::Open() {
  if (opened_) return;
  // The flag is set before anything is read. An Open made while no adapter exists therefore still
  // counts, and later calls cannot fill the fields.
  opened_ = true;
  // With no current adapter both board fields stay empty. The driver version is written only when
  // DriverFileVersion succeeds, otherwise it keeps its empty text.
  if (const std::unique_ptr<adapter::ZAdapterRef> ref = services_.CopyCurrentAdapter()) {
    controls_.boardModel.text = BoardModelText(ref->ProductIndex());
    std::string version;
    if (ref->Adapter().DriverFileVersion(&version)) controls_.driverVersion.text = version;
  }
  // An empty programFile_ stands for the running program, found through OwnProgramFile.
  const fs::path program = programFile_.empty() ? platform::OwnProgramFile() : programFile_;
  controls_.appletVersion.text = ProgramVersionText(program);
  controls_.appletDate.text = ProgramDateText(program);
}

void InformationPage::Relabel() {
  // Relabel writes only the labels, the link and the logo, so the values filled by Open survive a
  // language change.
  for (const Label& l : kLabels) (controls_.*l.control).text = common::Text(l.key, l.text);
  // "YES" shows the logo and "NO" hides it; any other value leaves it as laid out (shown).
  const std::string showLogo = common::Text("SHOW_LOGO", "YES");
  controls_.logo.visible = showLogo != "NO";
}

InformationPage::LinkResult InformationPage::OpenLink() {
  return OpenLink(controls_.link.text);
}

InformationPage::LinkResult InformationPage::OpenLink(const std::string& link) {
  // A link that is not a web address is never passed on. It is reported with the access-denied
  // text, code 5.
  if (!IsWebLink(link)) {
    ShowLinkError(kHyperlinkAccessDenied);
    return LinkResult::Refused;
  }
  if (!services_.Window().OpenUrl(link)) {
    ShowLinkError(kHyperlinkNoApplication);
    return LinkResult::Failed;
  }
  return LinkResult::Opened;
}

void InformationPage::ShowLinkError(int code) {
  // The box title is the title control's text, so it follows the language file's INSTATIC1.
  services_.Window().MessageBox(kHyperlinkFailedMessage + HyperlinkErrorText(code),
                                controls_.title.text, platform::MessageBoxKind::Ok,
                                platform::MessageBoxIcon::Exclamation);
}

}  // namespace station::ui

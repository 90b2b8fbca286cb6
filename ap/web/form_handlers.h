// The administration site's forms: the page hand-off's handler (page_handler.h). For the ten
// form URLs it reads the form's fields, changes the access-point profile, the administrator
// password or the adapter's IP configuration through a copy of the current holder (so the
// driver requests of each change really go out), and picks the answer page; then it copies the
// answer page into the request's output file. Every other page is copied as it is.
//
//   /w_ss.asp         SSID, Channel                                  -> w_ss.asp
//   /w_rs.asp         Preamble, RTSThreshold, FRAGThreshold, wl_rate, wl_rateset, wl_gmode
//                                                                    -> w_rsb.asp or w_rs.asp
//   /w_e.asp          wl_wep, wl_auth, wl_key, wl_key1..wl_key4      -> w_e.asp
//   /w_a.asp          tab_entry, tab_op, wl_macmode                  -> w_a.asp
//   /wizard.asp       next_page, SSID, Channel, wl_auth, wl_wep, wl_key1 -> next_page
//   /ip.asp           IPAddr1..4, Subnet1..4, Gateway1..4, DHCP      -> l_ips.asp
//   /password.asp     oPwd, nPwd     -> s_papply.asp, s_p_wrong.asp (wrong old password) or
//                                       s_p.asp with the refusal (a new one over 259 bytes)
//   /resetdefault.asp                                                -> resetdefault.asp
//   /sta_drop.asp     mac (drops that associated station)            -> w_sta.asp
//   /sta_block.asp    mac (keeps it out through the access-control list, drops it)
//                                                                    -> w_sta.asp
//
// The two station forms have no page file of their own (Claims: Form); /qr.png is generated
// for each request (Claims: Generated): the QR code for joining the running network
// (site_qr.h), "503 Service Unavailable" when there is none.
//
// Fields come from the query string, or from a form-encoded POST body when there is none, and
// are handled from the last to the first. Every value is percent-decoded ('+' is a space) and
// checked before anything changes; refused input changes nothing of its form's step and the
// answer page says what was refused in place of its "<!--form-message-->" comment (a saved
// form says so there too).
//
// A form URL whose Origin or Referer names another origin than the request's own (its Host) is
// answered "403 Forbidden" and changes nothing: cached Basic credentials must not let another
// site change the access point.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ap/sharing/ip_config.h"
#include "ap/web/page_handler.h"

namespace ap::web {

struct FormEnvironment {
  // The server's own authority ("127.0.0.1:8080") for requests without a usable Host header.
  std::function<std::string()> ownAuthority;
  // Runs the IP configuration command (platform::RunCommand by default).
  ap::CommandRunner runCommand;
};

class FormPageHandler final : public PageHandler {
 public:
  explicit FormPageHandler(FormEnvironment env);
  bool HandlePage(const CRequest& request, platform::ScratchFile& output) override;
  Claim Claims(std::string_view url) const override;
  GeneratedAnswer Generate(const CRequest& request) override;

 private:
  FormEnvironment env_;
};

}  // namespace ap::web

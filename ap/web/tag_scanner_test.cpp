// The tag scanner over fixed snapshots: every tag's text, the matching rules (exact names without
// case, contained names with case, the digit 1 to 4), values outside a row, the scanner's rules
// (long and unfinished tags, the SSID's quote, escaping, restricted answers, one snapshot per
// answer) and that any split of a text, the shipped pages included, expands like the whole.
#include "ap/web/tag_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace ap::web {
namespace {

using Bytes = std::vector<uint8_t>;

// Every field different, and texts that need escaping.
AdminSnapshot Full() {
  // Every field gets a value that differs from the others, so each expected text in the tables
  // below can be traced to one field. For example, the mask's third part is 254 and the address's
  // is 1, so Subnet3 and IPAddr3 cannot be mixed up.
  AdminSnapshot s;
  s.haveAdapter = true;
  // Holds all five characters the expansions escape (double quote, less-than, ampersand,
  // greater-than, apostrophe); kSsidHtml is the same text after escaping.
  s.ssid = "Quay \"7\" <&>'s";
  s.channel = 6;
  s.driverVersion = "2.1.0.40";
  s.ipAddress = "192.168.1.10";
  s.netMask = "255.255.254.0";
  s.gateway = "192.168.7.254";
  // false makes DHCP_STATUS "OFF" and DHCP_CHECK empty; the "DHCP" rows set it true for "ON" and
  // "checked".
  s.dhcp = false;
  s.macAddress = std::array<uint8_t, 6>{0x00, 0x0E, 0x2E, 0x5A, 0x01, 0xF3};
  s.authMode = 1;
  s.wepStatus = 0;
  // Index 3 is the fifth entry of the list that runs from -1 (Auto) to 9 (54Mbps), so LINK_SPEED
  // gives "11Mbps" and the select marks value 3. Index 10 marks none and gives an empty
  // LINK_SPEED.
  s.rateIndex = 3;
  s.stations = std::vector<std::string>{"02:5A:00:00:00:21", "02:5A:00:00:00:22"};
  // One station the access point knows everything of, one it knows only the address of.
  s.stationDetails = std::vector<ap::StationDetail>{
      {"02:5A:00:00:00:21", -52, 725, "192.168.0.21"},
      {"02:5A:00:00:00:22", std::nullopt, std::nullopt, ""},
  };
  // 0 selects the long preamble and 1 selects Auto; any other value, such as 4 in a later row,
  // expands to an empty text.
  s.preamble = 0;
  s.rtsThreshold = 2000;
  s.fragThreshold = 1500;
  s.rateSet = 3;
  // Zero-based, while the tag's digit is one-based: 2 makes WL_KEY_SELECT_3 "checked", and the
  // "key 1 in use" row sets 0 to check WL_KEY_SELECT_1.
  s.keyInUse = 2;
  // Ten characters count as a 64-bit key (64BIT_1 selected) and thirteen as a 128-bit key
  // (128BIT_2 selected). Later rows add 5 characters for 64-bit, 26 for 128-bit, and show that 7
  // characters select neither size.
  s.wepKeys[0] = common::SecretString("0A1b2C3d4E");
  s.wepKeys[1] = common::SecretString("Quay<Key>&\"05");
  // An empty slot gives an empty value and no size selected. The fourth slot is never set, so its
  // value and size tags are absent (kGone) rather than empty.
  s.wepKeys[2] = common::SecretString("");
  s.macList = std::vector<std::string>{"02:5A:00:00:00:0C", "02:5A:00:00:00:0D"};
  // 2 is "allow", 1 "deny" and 0 "disabled"; any other value, such as 5, gives an empty text.
  s.macMode = 2;
  s.applicationVersion = "3.1.0.12";
  return s;
}

// The escape table as the expectations use it: " to &quot;, < to &lt;, & to &amp;, > to &gt;, ' to
// &#39;.
constexpr const char* kSsidHtml = "Quay &quot;7&quot; &lt;&amp;&gt;&#39;s";
// Channels run from 1 to 13, and only the snapshot's channel carries "selected". Channel 14 is
// outside the list, so it yields the same options with none marked.
constexpr const char* kChannel6Options =
    "<option>1</option><option>2</option><option>3</option><option>4</option>"
    "<option>5</option><option selected>6</option><option>7</option><option>8</option>"
    "<option>9</option><option>10</option><option>11</option><option>12</option>"
    "<option>13</option>";
// An option that is not selected keeps a space before its closing '>'; the selected one has
// "selected" in that place instead.
constexpr const char* kRate3Options =
    "<option value=\"-1\" >Auto</option><option value=\"0\" >1Mbps</option>"
    "<option value=\"1\" >2Mbps</option><option value=\"2\" >5.5Mbps</option>"
    "<option value=\"3\" selected>11Mbps</option><option value=\"4\" >12Mbps</option>"
    "<option value=\"5\" >18Mbps</option><option value=\"6\" >24Mbps</option>"
    "<option value=\"7\" >36Mbps</option><option value=\"8\" >48Mbps</option>"
    "<option value=\"9\" >54Mbps</option>";
constexpr const char* kRateAutoOptions =
    "<option value=\"-1\" selected>Auto</option><option value=\"0\" >1Mbps</option>"
    "<option value=\"1\" >2Mbps</option><option value=\"2\" >5.5Mbps</option>"
    "<option value=\"3\" >11Mbps</option><option value=\"4\" >12Mbps</option>"
    "<option value=\"5\" >18Mbps</option><option value=\"6\" >24Mbps</option>"
    "<option value=\"7\" >36Mbps</option><option value=\"8\" >48Mbps</option>"
    "<option value=\"9\" >54Mbps</option>";
// Identical to the other rate lists except that no option is selected; this is what an index
// outside -1 to 9 produces.
constexpr const char* kRateNoneOptions =
    "<option value=\"-1\" >Auto</option><option value=\"0\" >1Mbps</option>"
    "<option value=\"1\" >2Mbps</option><option value=\"2\" >5.5Mbps</option>"
    "<option value=\"3\" >11Mbps</option><option value=\"4\" >12Mbps</option>"
    "<option value=\"5\" >18Mbps</option><option value=\"6\" >24Mbps</option>"
    "<option value=\"7\" >36Mbps</option><option value=\"8\" >48Mbps</option>"
    "<option value=\"9\" >54Mbps</option>";
// In the preamble and authentication lists, "selected" sits in a different place in the option tag
// than it does in the rate list, so each list is spelled out byte for byte.
constexpr const char* kPreambleLong =
    "<option selected value = \"0\"><font class=\"sbd\">Long Preamble</font></option>"
    "<option value = \"1\"><font class=\"sbd\">Auto</font></option>";
constexpr const char* kPreambleAuto =
    "<option value = \"0\"><font class=\"sbd\">Long Preamble</font></option>"
    "<option selected value = \"1\"><font class=\"sbd\">Auto</font></option>";
// WEP status 0 checks Enable and 1 checks Disable; any other status, such as 7, checks neither and
// the radio tag expands to an empty text.
constexpr const char* kRadioOn =
    "<input type=\"radio\" name=\"wl_wep\" checked value=\"1\"> Enable "
    "<input type=\"radio\" name=\"wl_wep\" value=\"0\"> Disable";
constexpr const char* kRadioOff =
    "<input type=\"radio\" name=\"wl_wep\" value=\"1\"> Enable "
    "<input type=\"radio\" name=\"wl_wep\" checked value=\"0\"> Disable";
constexpr const char* kAuthOpen =
    "<option value=\"0\" name=\"auth_mode\" selected><font class=\"sbd\">Open</font></option>"
    "<option value=\"1\" name=\"auth_mode\"><font class=\"sbd\">Shared</font></option>";
constexpr const char* kAuthShared =
    "<option value=\"0\" name=\"auth_mode\"><font class=\"sbd\">Open</font></option>"
    "<option value=\"1\" name=\"auth_mode\" selected><font class=\"sbd\">Shared</font></option>";

// A row of the station page as the page's table and forms expect it.
std::string StationRow(const std::string& mac, const std::string& address,
                       const std::string& signal, const std::string& connected) {
  // Each row carries two forms, one posting to sta_drop.asp and one to sta_block.asp. The address
  // appears five times: in the header cell, in both hidden inputs and in both aria-labels. The
  // escaping test therefore shows that every one of those places is escaped.
  const std::string form = "<form method=\"post\" action=\"";
  const std::string hidden = "\"><input type=\"hidden\" name=\"mac\" value=\"" + mac;
  return "<tr><th scope=\"row\" class=\"mono\">" + mac + "</th><td class=\"mono\">" + address +
         "</td><td>" + signal + "</td><td>" + connected + "</td><td class=\"row-actions\">" + form +
         "sta_drop.asp" + hidden +
         "\"><button type=\"submit\" class=\"small secondary\" aria-label=\"Disconnect " + mac +
         "\">Disconnect</button></form>" + form + "sta_block.asp" + hidden +
         "\"><button type=\"submit\" class=\"small danger\" aria-label=\"Block " + mac +
         "\">Block</button></form></td></tr>";
}
// What a row shows for a value the access point does not know.
const std::string kUnknown = "<span title=\"not known\">\u2014</span>";

using Text = std::optional<std::string>;
// Stands for a tag that expands to no value: ExpandTag returns nullopt, and in a scanned text the
// whole tag disappears.
constexpr std::nullopt_t kGone = std::nullopt;

// Copies the bytes into a string, so a failed comparison prints readable text instead of a list of
// numbers.
std::string Str(const Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Names are matched in two ways. Whole names are compared without case and without trimming, so a
// leading or trailing space makes the name unknown. Names that end in a digit are found anywhere
// inside the tag name, compared with case, and accept only the digits 1 to 4.
TEST(TagCatalogue, EveryTagFromTheFullSnapshot) {
  struct Row {
    const char* name;
    Text text;
  };
  // ExpandTag puts an apostrophe after the escaped SSID. When the page is scanned, the byte
  // written just before the tag is also replaced by an apostrophe, so the value ends up quoted on
  // both sides.
  const std::string ssid = std::string(kSsidHtml) + "'";
  // In the "first row wins" group, a name holding two patterns picks the one checked first. For
  // example, IPAddrSubnet2 and SubnetIPAddr2 both give 168, the second part of the address,
  // whichever order the patterns appear in.
  const Row rows[] = {
      // Exact names, compared without case and never trimmed.
      {"SSID", ssid},
      {"ssid", ssid},
      {" SSID", kGone},
      {"SSID ", kGone},
      {"CHANNEL", "6"},
      {"channel", "6"},
      {"Channel", "6"},
      {"CHANNEL_SELECT", kChannel6Options},
      {"DRIVER_VERSION", "2.1.0.40"},
      {"IP_ADDRESS", "192.168.1.10"},
      {"IP_ADDRESS_WITH_PORT", "192.168.1.10:8080"},
      {"GW_AP_HOME", "index.asp"},
      {"GW_AP_LOGOUT", "logout.asp"},
      {"GW_COMMENT_HEAD", ""},
      {"GW_COMMENT_END", ""},
      {"W_MENU_HTM", "w_menu.asp"},
      {"NET_MASK", "255.255.254.0"},
      {"DHCP_STATUS", "OFF"},
      {"MAC_ADDRESS", "00:0E:2E:5A:01:F3"},
      {"AUTHENTICATION_TYPE", "Shared Authentication"},
      {"WEP_STATUS", "ON"},
      {"LINK_SPEED", "11Mbps"},
      {"ASSC_CLIENT_COUNT", "2"},
      {"ASSC_LIST",
       "<tr><td align=\"center\">0</td><td align=\"center\">02:5A:00:00:00:21</td>"
       "<td align=\"center\">Associated</td></tr>"
       "<tr><td align=\"center\">1</td><td align=\"center\">02:5A:00:00:00:22</td>"
       "<td align=\"center\">Associated</td></tr>"},
      {"ASSC_DETAILS", StationRow("02:5A:00:00:00:21", "192.168.0.21", "-52 dBm", "12 min 5 s") +
                           StationRow("02:5A:00:00:00:22", kUnknown, kUnknown, kUnknown)},
      {"assc_details", StationRow("02:5A:00:00:00:21", "192.168.0.21", "-52 dBm", "12 min 5 s") +
                           StationRow("02:5A:00:00:00:22", kUnknown, kUnknown, kUnknown)},
      {"PREAMBLE_TYPE", kPreambleLong},
      {"RTS_THRESHOLD", "2000"},
      {"FRAG_THRESHOLD", "1500"},
      {"LINK_SPEED_SELECT", kRate3Options},
      {"54G_MODE_SELECT", kGone},
      {"WEP_STATUS_RADIO", kRadioOn},
      {"AUTHENTICATION_SELECT", kAuthShared},
      {"wl_maclist",
       "var wl_mac = new Array();wl_mac[0] = \"02:5A:00:00:00:0C\";"
       "wl_mac[1] = \"02:5A:00:00:00:0D\";"},
      {"WL_MACLIST",
       "var wl_mac = new Array();wl_mac[0] = \"02:5A:00:00:00:0C\";"
       "wl_mac[1] = \"02:5A:00:00:00:0D\";"},
      {"MAC_MODE", "allow"},
      {"WEP_ENABLE_SELECT", "selected"},
      {"WEP_DISABLE_SELECT", ""},
      {"OPEN_SYSTEM_SELECT", ""},
      {"SHARED_SYSTEM_SELECT", "selected"},
      {"DHCP_CHECK", ""},
      {"PASSWORD", ""},  // never the password
      {"password", ""},
      {"APPLICATION_VERSION", "3.1.0.12"},
      {"SSID_TEXT", kSsidHtml},  // no quotes around it, and the byte before it stays
      {"Ssid_Text", kSsidHtml},
      // Contained names, with case, and the digit 1 to 4 as the name's last character.
      {"RATE_SET_SELECT_3", "selected"},
      {"RATE_SET_SELECT_1", ""},
      {"xRATE_SET_SELECT_3", "selected"},
      {"rate_set_select_3", kGone},
      {"RATE_SET_SELECT_0", kGone},
      {"RATE_SET_SELECT_5", kGone},
      {"RATE_SET_SELECT_", kGone},
      {"WL_KEY_SELECT_3", "checked"},
      {"WL_KEY_SELECT_1", ""},
      {"WL_KEY_SELECT_9", kGone},
      {"WL_KEY_VALUE1", "0A1b2C3d4E"},
      {"WL_KEY_VALUE2", "Quay&lt;Key&gt;&amp;&quot;05"},
      {"WL_KEY_VALUE3", ""},     // a slot without a kind
      {"WL_KEY_VALUE4", kGone},  // no key stored
      {"WL_KEY_VALUE", kGone},
      {"WL_KEY_VALUE0", kGone},
      {"WL_KEY_LENTH_SELECT_64BIT_1", "selected"},
      {"WL_KEY_LENTH_SELECT_64BIT_2", ""},
      {"WL_KEY_LENTH_SELECT_64BIT_3", ""},
      {"WL_KEY_LENTH_SELECT_64BIT_4", kGone},
      {"WL_KEY_LENTH_SELECT_128BIT_1", ""},
      {"WL_KEY_LENTH_SELECT_128BIT_2", "selected"},
      {"IPAddr1", "192"},
      {"IPAddr2", "168"},
      {"IPAddr3", "1"},
      {"IPAddr4", "10"},
      {"the_IPAddr_3", "1"},
      {"ipaddr3", kGone},
      {"IPAddr0", kGone},
      {"IPAddr5", kGone},
      {"IPAddr", kGone},
      {"IPAddr3x", kGone},
      {"Subnet3", "254"},
      {"Subnet4", "0"},
      {"Gateway3", "7"},
      {"Gateway4", "254"},
      // The first row that matches wins.
      {"IPAddrSubnet2", "168"},
      {"SubnetIPAddr2", "168"},
      {"Gateway_Subnet1", "255"},
      {"WL_KEY_SELECT_WL_KEY_VALUE2", ""},
      {"WL_KEY_VALUE_RATE_SET_SELECT_3", "selected"},
      // Unknown names.
      {"", kGone},
      {"NOPE", kGone},
      {"SSID%", kGone},
  };
  // One snapshot serves every row; each row only reads it, with gateway mode off and port 8080.
  const AdminSnapshot s = Full();
  for (const Row& row : rows) {
    // Streaming the name labels the failing row, since all rows run inside one test.
    EXPECT_EQ(ExpandTag(row.name, s, false, 8080), row.text) << row.name;
  }
}

// Each row changes one field of a fresh Full() snapshot and may switch gateway mode or the port.
// This covers values outside the ranges the first table uses, as well as fields that could not be
// read.
TEST(TagCatalogue, ValuesOutsideARowAndMissingValues) {
  struct Row {
    const char* what;
    std::function<void(AdminSnapshot&)> change;
    bool gatewayMode;
    uint16_t port;
    const char* name;
    Text text;
  };
  // Builds n addresses whose last part is 10 plus i modulo 90, so any list longer than 90 repeats
  // entries. That does not matter here, because only the count and the index numbers are checked.
  auto stations = [](size_t n) {
    std::vector<std::string> list;
    for (size_t i = 0; i < n; ++i) list.push_back("02:5A:00:00:01:" + std::to_string(10 + i % 90));
    return list;
  };
  const auto none = [](AdminSnapshot&) {};
  // A port of 0 drops IP_ADDRESS_WITH_PORT entirely, while 80 is still written out. With no
  // adapter, settings tags vanish, but GW_AP_HOME still expands because it depends only on the
  // mode.
  const Row rows[] = {
      {"gateway mode", none, true, 8080, "GW_AP_HOME", "indexG.asp"},
      {"gateway mode", none, true, 8080, "GW_AP_LOGOUT", "logoutG.asp"},
      {"gateway mode", none, true, 8080, "GW_COMMENT_HEAD", "<!--"},
      {"gateway mode", none, true, 8080, "GW_COMMENT_END", "-->"},
      {"port 80 is written", none, false, 80, "IP_ADDRESS_WITH_PORT", "192.168.1.10:80"},
      {"no port", none, false, 0, "IP_ADDRESS_WITH_PORT", kGone},
      {"automatic authentication", [](AdminSnapshot& s) { s.authMode = 2; }, false, 80,
       "AUTHENTICATION_TYPE", "Auto"},
      {"stored mode 8", [](AdminSnapshot& s) { s.authMode = 8; }, false, 80, "AUTHENTICATION_TYPE",
       "Auto"},
      {"automatic authentication", [](AdminSnapshot& s) { s.authMode = 2; }, false, 80,
       "AUTHENTICATION_SELECT", ""},
      {"automatic authentication", [](AdminSnapshot& s) { s.authMode = 2; }, false, 80,
       "OPEN_SYSTEM_SELECT", ""},
      {"open system", [](AdminSnapshot& s) { s.authMode = 0; }, false, 80, "AUTHENTICATION_TYPE",
       "Open System"},
      {"open system", [](AdminSnapshot& s) { s.authMode = 0; }, false, 80, "AUTHENTICATION_SELECT",
       kAuthOpen},
      {"open system", [](AdminSnapshot& s) { s.authMode = 0; }, false, 80, "OPEN_SYSTEM_SELECT",
       "selected"},
      {"WEP off", [](AdminSnapshot& s) { s.wepStatus = 1; }, false, 80, "WEP_STATUS", "OFF"},
      {"WEP off", [](AdminSnapshot& s) { s.wepStatus = 1; }, false, 80, "WEP_STATUS_RADIO",
       kRadioOff},
      {"WEP off", [](AdminSnapshot& s) { s.wepStatus = 1; }, false, 80, "WEP_DISABLE_SELECT",
       "selected"},
      {"WEP status 7", [](AdminSnapshot& s) { s.wepStatus = 7; }, false, 80, "WEP_STATUS", kGone},
      {"WEP status 7", [](AdminSnapshot& s) { s.wepStatus = 7; }, false, 80, "WEP_STATUS_RADIO",
       ""},
      {"WEP status 7", [](AdminSnapshot& s) { s.wepStatus = 7; }, false, 80, "WEP_ENABLE_SELECT",
       ""},
      {"automatic rate", [](AdminSnapshot& s) { s.rateIndex = -1; }, false, 80, "LINK_SPEED",
       "Auto"},
      {"automatic rate", [](AdminSnapshot& s) { s.rateIndex = -1; }, false, 80, "LINK_SPEED_SELECT",
       kRateAutoOptions},
      {"54 Mbps", [](AdminSnapshot& s) { s.rateIndex = 9; }, false, 80, "LINK_SPEED", "54Mbps"},
      {"rate 10", [](AdminSnapshot& s) { s.rateIndex = 10; }, false, 80, "LINK_SPEED", ""},
      {"rate 10", [](AdminSnapshot& s) { s.rateIndex = 10; }, false, 80, "LINK_SPEED_SELECT",
       kRateNoneOptions},
      {"automatic preamble", [](AdminSnapshot& s) { s.preamble = 1; }, false, 80, "PREAMBLE_TYPE",
       kPreambleAuto},
      {"preamble 4", [](AdminSnapshot& s) { s.preamble = 4; }, false, 80, "PREAMBLE_TYPE", ""},
      {"MAC mode disabled", [](AdminSnapshot& s) { s.macMode = 0; }, false, 80, "MAC_MODE",
       "disabled"},
      {"MAC mode deny", [](AdminSnapshot& s) { s.macMode = 1; }, false, 80, "MAC_MODE", "deny"},
      {"MAC mode 5", [](AdminSnapshot& s) { s.macMode = 5; }, false, 80, "MAC_MODE", ""},
      {"DHCP", [](AdminSnapshot& s) { s.dhcp = true; }, false, 80, "DHCP_STATUS", "ON"},
      {"DHCP", [](AdminSnapshot& s) { s.dhcp = true; }, false, 80, "DHCP_CHECK", "checked"},
      {"channel 14", [](AdminSnapshot& s) { s.channel = 14; }, false, 80, "CHANNEL_SELECT",
       "<option>1</option><option>2</option><option>3</option><option>4</option>"
       "<option>5</option><option>6</option><option>7</option><option>8</option>"
       "<option>9</option><option>10</option><option>11</option><option>12</option>"
       "<option>13</option>"},
      {"no gateway", [](AdminSnapshot& s) { s.gateway = ""; }, false, 80, "Gateway1", ""},
      {"a short dotted text", [](AdminSnapshot& s) { s.ipAddress = "10.1"; }, false, 80, "IPAddr2",
       "1"},
      {"a short dotted text", [](AdminSnapshot& s) { s.ipAddress = "10.1"; }, false, 80, "IPAddr3",
       ""},
      {"component 4 is the rest", [](AdminSnapshot& s) { s.ipAddress = "1.2.3.4.5"; }, false, 80,
       "IPAddr4", "4.5"},
      {"no stations", [](AdminSnapshot& s) { s.stations = std::vector<std::string>{}; }, false, 80,
       "ASSC_CLIENT_COUNT", "0"},
      {"no stations", [](AdminSnapshot& s) { s.stations = std::vector<std::string>{}; }, false, 80,
       "ASSC_LIST", ""},
      {"no stations", [](AdminSnapshot& s) { s.stationDetails = std::vector<ap::StationDetail>{}; },
       false, 80, "ASSC_DETAILS", ""},
      {"an empty list", [](AdminSnapshot& s) { s.macList = std::vector<std::string>{}; }, false, 80,
       "wl_maclist", "var wl_mac = new Array();"},
      {"an entry that would end the script",
       [](AdminSnapshot& s) { s.macList = std::vector<std::string>{"\"</script>"}; }, false, 80,
       "wl_maclist", "var wl_mac = new Array();wl_mac[0] = \"\\x22\\x3c\\x2fscript\\x3e\";"},
      {"a key of 26 digits",
       [](AdminSnapshot& s) { s.wepKeys[0] = common::SecretString(std::string(26, 'a')); }, false,
       80, "WL_KEY_LENTH_SELECT_128BIT_1", "selected"},
      {"a key of 5 characters",
       [](AdminSnapshot& s) { s.wepKeys[0] = common::SecretString("abcde"); }, false, 80,
       "WL_KEY_LENTH_SELECT_64BIT_1", "selected"},
      {"a key of 7 characters",
       [](AdminSnapshot& s) { s.wepKeys[0] = common::SecretString("abcdefg"); }, false, 80,
       "WL_KEY_LENTH_SELECT_64BIT_1", ""},
      {"rate set 2", [](AdminSnapshot& s) { s.rateSet = 2; }, false, 80, "RATE_SET_SELECT_2",
       "selected"},
      {"key 1 in use", [](AdminSnapshot& s) { s.keyInUse = 0; }, false, 80, "WL_KEY_SELECT_1",
       "checked"},
      // Values that could not be read.
      {"no SSID", [](AdminSnapshot& s) { s.ssid.reset(); }, false, 80, "SSID", kGone},
      {"no channel", [](AdminSnapshot& s) { s.channel.reset(); }, false, 80, "CHANNEL_SELECT",
       kGone},
      {"no key in use", [](AdminSnapshot& s) { s.keyInUse.reset(); }, false, 80, "WL_KEY_SELECT_3",
       kGone},
      {"no addresses", [](AdminSnapshot& s) { s.ipAddress.reset(); }, false, 80, "IPAddr1", kGone},
      {"no station list", [](AdminSnapshot& s) { s.stations.reset(); }, false, 80,
       "ASSC_CLIENT_COUNT", kGone},
      {"no station details", [](AdminSnapshot& s) { s.stationDetails.reset(); }, false, 80,
       "ASSC_DETAILS", kGone},
      {"no SSID", [](AdminSnapshot& s) { s.ssid.reset(); }, false, 80, "SSID_TEXT", kGone},
      {"no adapter", [](AdminSnapshot& s) { s.haveAdapter = false; }, false, 80, "ASSC_DETAILS",
       kGone},
      {"no version", [](AdminSnapshot& s) { s.applicationVersion.reset(); }, false, 80,
       "APPLICATION_VERSION", kGone},
      {"no adapter", [](AdminSnapshot& s) { s.haveAdapter = false; }, false, 80, "CHANNEL", kGone},
      {"no adapter", [](AdminSnapshot& s) { s.haveAdapter = false; }, false, 80, "PASSWORD", kGone},
      {"no adapter", [](AdminSnapshot& s) { s.haveAdapter = false; }, true, 80, "GW_AP_HOME",
       "indexG.asp"},
  };
  // A fresh snapshot for each row, so one row's change never leaks into the next.
  for (const Row& row : rows) {
    AdminSnapshot s = Full();
    row.change(s);
    // Both the description and the name are streamed, because several rows test the same tag under
    // different changes.
    EXPECT_EQ(ExpandTag(row.name, s, row.gatewayMode, row.port), row.text)
        << row.what << ": " << row.name;
  }

  // Lists are cut at 128 entries.
  AdminSnapshot s = Full();
  // 200 entries, more than the 128-entry limit.
  s.stations = stations(200);
  s.macList = stations(200);
  // The count reports every station (200), even though the lists below stop after index 127.
  EXPECT_EQ(ExpandTag("ASSC_CLIENT_COUNT", s, false, 80), "200");
  const std::string list = ExpandTag("ASSC_LIST", s, false, 80).value_or("");
  const std::string macs = ExpandTag("wl_maclist", s, false, 80).value_or("");
  // Searching for ">127</td>" finds only the index cell, because the addresses end in "10" to "99"
  // and so never contain that text.
  EXPECT_NE(list.find(">127</td>"), std::string::npos);
  EXPECT_EQ(list.find(">128</td>"), std::string::npos);
  EXPECT_NE(macs.find("wl_mac[127]"), std::string::npos);
  EXPECT_EQ(macs.find("wl_mac[128]"), std::string::npos);
}

// The station rows: the time connected in its largest two units, each value escaped wherever
// the row writes it, and at most 128 rows.
TEST(TagCatalogue, StationRowsShowTimesAndEscapeEveryValue) {
  // Only the two largest units are shown, and the smaller ones are dropped. For example, 725 s is
  // 12 min and 5 s, and 11220 s is 3 h, 7 min and 0 s, shown as "3 h 7 min". The largest 32-bit
  // value, 4294967295 s, is 49710 d (4294944000 s) plus 23295 s, which gives "49710 d 6 h".
  const std::pair<uint32_t, const char*> times[] = {
      {0, "0 s"},
      {59, "59 s"},
      {60, "1 min 0 s"},
      {725, "12 min 5 s"},
      {3599, "59 min 59 s"},
      {3600, "1 h 0 min"},
      {11220, "3 h 7 min"},
      {86399, "23 h 59 min"},
      {86400, "1 d 0 h"},
      {190800, "2 d 5 h"},
      {4294967295u, "49710 d 6 h"},
  };
  for (const auto& [seconds, text] : times) {
    AdminSnapshot s = Full();
    // An empty address text shows as kUnknown, and a known signal shows with " dBm".
    s.stationDetails = std::vector<ap::StationDetail>{{"02:5A:00:00:00:21", -90, seconds, ""}};
    EXPECT_EQ(ExpandTag("ASSC_DETAILS", s, false, 80),
              StationRow("02:5A:00:00:00:21", kUnknown, "-90 dBm", text))
        << seconds;
  }

  AdminSnapshot s = Full();
  // Markup in both the address and the IP text must come out escaped in every place the row writes
  // it. Signal 0 and 1 second are the lowest values that are still shown.
  s.stationDetails = std::vector<ap::StationDetail>{{"<b>&\"'", 0, 1, "10.0.0.1\"><i>"}};
  EXPECT_EQ(ExpandTag("ASSC_DETAILS", s, false, 80),
            StationRow("&lt;b&gt;&amp;&quot;&#39;", "10.0.0.1&quot;&gt;&lt;i&gt;", "0 dBm", "1 s"));

  std::vector<ap::StationDetail> many;
  // Here the addresses end in the index itself, so ">…127</th>" and ">…128</th>" each match
  // exactly one row; the '<' after the number keeps 12 from matching 127.
  for (int i = 0; i < 200; ++i) many.push_back({"02:5A:00:00:01:" + std::to_string(i), -40, 5, ""});
  s.stationDetails = many;
  const std::string rows = ExpandTag("ASSC_DETAILS", s, false, 80).value_or("");
  EXPECT_NE(rows.find(">02:5A:00:00:01:127</th>"), std::string::npos);
  EXPECT_EQ(rows.find(">02:5A:00:00:01:128</th>"), std::string::npos);
}

// The five mode and page tags are matched without case but only as whole names: xGW_AP_HOME is not
// public. Every settings tag, unknown tag and the empty name is not public.
TEST(TagCatalogue, OnlyTheModeAndPageTagsArePublic) {
  for (const char* name :
       {"GW_AP_HOME", "gw_ap_logout", "GW_COMMENT_HEAD", "GW_COMMENT_END", "W_MENU_HTM"}) {
    EXPECT_TRUE(IsPublicTag(name)) << name;
  }
  for (const char* name :
       {"SSID", "PASSWORD", "WL_KEY_VALUE1", "CHANNEL", "IP_ADDRESS", "APPLICATION_VERSION",
        "wl_maclist", "NOPE", "", "xGW_AP_HOME", "ASSC_DETAILS", "SSID_TEXT"}) {
    EXPECT_FALSE(IsPublicTag(name)) << name;
  }
}

// A scanner over fixed values that counts the snapshots it takes.
struct Scanning {
  // The tests may change these fields after construction; the callbacks read them at the moment
  // they are called.
  AdminSnapshot snapshot = Full();
  bool gatewayMode = false;
  // Counts calls to the snapshot callback, so the tests can tell when and how often an answer
  // takes a snapshot.
  int snapshots = 0;
  // The callbacks capture this. A copied Scanning would still point at the original's fields, so
  // each test builds the Scanning where it uses it.
  TagScanner scanner{TagEnvironment{
      [this] { return gatewayMode; },
      [] { return uint16_t{8080}; },
      [this](bool) {
        ++snapshots;
        return snapshot;
      },
  }};

  // Expands the text in a single Scan with a fresh state.
  std::string Whole(std::string_view text, bool restricted = false) {
    return Str(ExpandWhole(scanner, common::AsBytes(text), restricted));
  }
  // The text in chunks ending at each of `cuts` (ascending), then Finish.
  Bytes Chunks(std::string_view text, const std::vector<size_t>& cuts, bool restricted = false) {
    // A single state is kept for all chunks, so a tag cut across a chunk boundary is still
    // recognised. Finish writes out any tag left unfinished at the end.
    ScanState state;
    state.restricted = restricted;
    Bytes out;
    const std::span<const uint8_t> bytes = common::AsBytes(text);
    // The cuts must be ascending and no greater than the text's size, as subspan requires.
    size_t from = 0;
    for (size_t end : cuts) {
      scanner.Scan(state, bytes.subspan(from, end - from), &out);
      from = end;
    }
    scanner.Scan(state, bytes.subspan(from), &out);
    scanner.Finish(state, &out);
    return out;
  }
  std::string Chunked(std::string_view text, const std::vector<size_t>& cuts) {
    return Str(Chunks(text, cuts));
  }
};

// Each row runs the full scanner with the Full() snapshot, not ExpandTag, so the rules for finding
// tags in the text are exercised along with the expansions.
TEST(TagScanner, ScannerRules) {
  // A 63-byte name is still read as a tag, while a 64-byte one is written back unchanged, '<%'
  // included. Scanning then resumes right after the name, which is why a tag following it still
  // expands.
  const std::string name63(63, 'B');
  const std::string name64(64, 'A');
  const std::string ssid = kSsidHtml;
  struct Row {
    const char* what;
    std::string in;
    std::string out;
  };
  // Inside a name, a '%' not followed by '>' and a '<%' do not end the name. They become part of
  // it, so "CH<%CHANNEL" is an unknown name and the whole tag vanishes.
  const Row rows[] = {
      {"text without tags", "plain <b>100%</b> text\r\n", "plain <b>100%</b> text\r\n"},
      {"a tag", "ch <%CHANNEL%>.", "ch 6."},
      {"tags side by side", "<%CHANNEL%><%RTS_THRESHOLD%>", "62000"},
      {"an unknown tag disappears", "a<%NOPE%>b", "ab"},
      {"an empty name", "a<%%>b", "ab"},
      {"a '%' inside the name", "a<%CHANNEL%%>b", "ab"},
      {"'<%' inside a name", "a<%CH<%CHANNEL%>b", "ab"},
      {"'<' before a tag", "<<%CHANNEL%>", "<6"},
      {"'%>' outside a tag", "50%> <% 5", "50%> <% 5"},
      {"a 63-byte name is a tag", "x<%" + name63 + "%>y", "xy"},
      {"a longer name is sent as written", "x<%" + name64 + "%>y", "x<%" + name64 + "%>y"},
      {"a long name ending in '%'", "x<%" + name63 + "%A%>y", "x<%" + name63 + "%A%>y"},
      {"scanning goes on after a long name", "<%" + name64 + "<%CHANNEL%>", "<%" + name64 + "6"},
      {"an unfinished tag at the end", "abc<%CHANNEL", "abc<%CHANNEL"},
      {"an unfinished tag ending in '%'", "abc<%CHANNEL%", "abc<%CHANNEL%"},
      {"'<%' at the end", "abc<%", "abc<%"},
      {"'<' at the end", "abc<", "abc<"},
      {"the quote rule", "<input value=\"<%SSID%> size=32>",
       "<input value='" + ssid + "' size=32>"},
      {"SSID in lower case", "v=\"<%ssid%>!", "v='" + ssid + "'!"},
      {"SSID first in the text", "<%SSID%>x", ssid + "'x"},
      {"the byte before is another tag's", "<%CHANNEL%><%SSID%>", "'" + ssid + "'"},
      {"a vanished tag writes nothing", "\"<%NOPE%><%SSID%>", "'" + ssid + "'"},
      {"a vanished SSID changes nothing", "\"<%SSIDX%>\"", "\"\""},
      {"the SSID as text has no quote rule", "alt=\"join <%SSID_TEXT%>\"",
       "alt=\"join " + ssid + "\""},
      {"a key", "<%WL_KEY_VALUE2%>", "Quay&lt;Key&gt;&amp;&quot;05"},
      {"the password", "[<%PASSWORD%>]", "[]"},
      {"a digit outside 1 to 4", "[<%WL_KEY_VALUE0%><%IPAddr7%><%Subnet%>]", "[]"},
  };
  // A fresh Scanning for each row, so neither the snapshot count nor any state carries over
  // between rows.
  for (const Row& row : rows) {
    Scanning s;
    EXPECT_EQ(s.Whole(row.in), row.out) << row.what;
  }
}

// Public tags only, without a snapshot, when the answer was given without a password.
TEST(TagScanner, RestrictedAnswersShowNoSetting) {
  // A restricted answer expands only the public tags. Every other tag vanishes, and the SSID quote
  // rule is not applied, so the text v="" keeps its double quotes.
  struct Row {
    bool gatewayMode;
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {false,
       "<a href=\"<%GW_AP_HOME%>\">home</a><a href=\"<%gw_ap_logout%>\"></a>"
       "<%GW_COMMENT_HEAD%>x<%GW_COMMENT_END%><%W_MENU_HTM%>",
       "<a href=\"index.asp\">home</a><a href=\"logout.asp\"></a>xw_menu.asp"},
      {true, "<%GW_AP_HOME%> <%GW_AP_LOGOUT%> <%GW_COMMENT_HEAD%>x<%GW_COMMENT_END%>",
       "indexG.asp logoutG.asp <!--x-->"},
      {false,
       "v=\"<%SSID%>\"<%CHANNEL%><%PASSWORD%><%WL_KEY_VALUE1%><%IP_ADDRESS%><%MAC_ADDRESS%>"
       "<%wl_maclist%><%APPLICATION_VERSION%><%ASSC_DETAILS%><%SSID_TEXT%><%NOPE%>.",
       "v=\"\"."},
  };
  // A fresh scanner for each row, with the gateway mode set before the answer starts.
  for (const Row& row : rows) {
    Scanning s;
    s.gatewayMode = row.gatewayMode;
    EXPECT_EQ(s.Whole(row.in, true), row.out) << row.in;
    // Zero calls show that a restricted answer never takes a snapshot, not even for the settings
    // tags that vanish from it.
    EXPECT_EQ(s.snapshots, 0);
  }
}

// A snapshot is taken only when a settings tag is expanded. Public, unknown and unfinished tags
// take none. PASSWORD takes one even though it always expands to an empty text, because it needs
// the adapter.
TEST(TagScanner, OneSnapshotPerAnswerTakenAtItsFirstSettingTag) {
  struct Row {
    const char* in;
    int snapshots;
  };
  const Row rows[] = {
      {"no tags at all", 0},
      {"<%GW_AP_HOME%><%W_MENU_HTM%><%NOPE%><%SSID", 0},
      {"<%GW_AP_HOME%><%CHANNEL%>", 1},
      {"<%SSID%><%CHANNEL%><%WL_KEY_VALUE1%><%IPAddr1%>", 1},
      {"<%PASSWORD%>", 1},
  };
  for (const Row& row : rows) {
    Scanning s;
    // The cuts at 1, 5 and 9 fall inside tags, yet the count stays the same as for the whole text.
    s.Chunked(row.in, {1, 5, 9});
    EXPECT_EQ(s.snapshots, row.snapshots) << row.in;
    s.Whole(row.in);
    // Whole starts a new state, so it takes its own snapshot and the total doubles.
    EXPECT_EQ(s.snapshots, 2 * row.snapshots) << row.in << ": a new answer takes its own";
  }
  // The mode is the answer's, read once.
  Scanning s;
  // One state across two Scan calls, with the mode switched in between. Both expansions still give
  // "index.asp", because a state keeps the mode it first read.
  ScanState state;
  Bytes out;
  const auto first = common::AsBytes("<%GW_AP_HOME%> ");
  s.scanner.Scan(state, first, &out);
  s.gatewayMode = true;
  const auto second = common::AsBytes("<%GW_AP_HOME%>");
  s.scanner.Scan(state, second, &out);
  s.scanner.Finish(state, &out);
  EXPECT_EQ(Str(out), "index.asp index.asp");
}

// A text full of tags and edge cases.
const char kFixture[] =
    "<html><head><title><%SSID%></title></head>\n"
    "<body><form action=\"w_ss.asp\"><input name=\"SSID\" value=\"<%SSID%> size=32>\n"
    "<select name=\"Channel\"><%CHANNEL_SELECT%></select> <%ssid%><%SSID%>\n"
    "<%WL_KEY_VALUE1%>|<%WL_KEY_VALUE2%>|<%WL_KEY_SELECT_3%>|<%WL_KEY_VALUE9%>|<%PASSWORD%>\n"
    "<%IPAddr1%>.<%IPAddr2%>.<%IPAddr3%>.<%IPAddr4%>/<%Subnet3%> gw <%Gateway4%>\n"
    "<script><%wl_maclist%> if (a<b && c%d>e) x = 100%;</script>\n"
    "<%ASSC_LIST%><%LINK_SPEED_SELECT%><%PREAMBLE_TYPE%><%AUTHENTICATION_SELECT%>\n"
    "<%NOPE%> << %> %% <%%> <%"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP"
    "<%GW_AP_HOME%>'<%SSID%>'<%CHANNEL%>\n"
    "end <%MAC_ADDRESS%> <%IP_ADDRESS_WITH_PORT%> <%APPLICATION_VERSION%> <%CHANNEL%";

// Every split in two, every byte alone and a few uneven chunkings give the whole text's bytes.
void ExpectSplitsAgree(std::string_view text, bool restricted) {
  // The whole text's bytes are the reference that every split below must match exactly.
  Scanning s;
  const Bytes whole = ExpandWhole(s.scanner, common::AsBytes(text), restricted);
  // The cut runs from 0 to the size inclusive, so an empty first or last chunk is tested too.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    // Compared as bytes first: a mismatch is then shown as text.
    const Bytes split = s.Chunks(text, {cut}, restricted);
    // Converting to text only on a mismatch keeps the loop over every cut cheap.
    if (split != whole) {
      ASSERT_EQ(Str(split), Str(whole)) << "cut at " << cut;
    }
  }
  std::vector<size_t> everyByte, uneven;
  for (size_t i = 1; i < text.size(); ++i) everyByte.push_back(i);
  // The chunk lengths cycle through 1 to 7: the cuts fall at 1, 2, 4, 7, 11, 16, 22, 29, 30 and so
  // on.
  for (size_t i = 1, step = 1; i < text.size(); i += step, step = step % 7 + 1) uneven.push_back(i);
  EXPECT_EQ(Str(s.Chunks(text, everyByte, restricted)), Str(whole)) << "one byte at a time";
  EXPECT_EQ(Str(s.Chunks(text, uneven, restricted)), Str(whole)) << "uneven chunks";
}

// The fixture mixes every edge case in one text, so each split position lands somewhere inside or
// between them.
TEST(TagScanner, AnySplitOfTheFixtureExpandsLikeTheWhole) {
  Scanning s;
  const std::string whole = s.Whole(kFixture);
  // The fixture does what it is meant to: quotes, escapes and the long name.
  EXPECT_NE(whole.find("value='" + std::string(kSsidHtml) + "' size=32>"), std::string::npos);
  // The 68-letter name is longer than the limit, so it is written back as is, followed by the
  // expansion of the GW_AP_HOME tag after it.
  EXPECT_NE(
      whole.find("<%ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPindex.asp"),
      std::string::npos);
  // The apostrophe written before the SSID tag is replaced by an apostrophe. Then come the SSID's
  // own trailing apostrophe, the literal apostrophe in the text, and the channel.
  EXPECT_NE(whole.find("index.asp'" + std::string(kSsidHtml) + "''6\n"), std::string::npos);
  // The unfinished tag at the very end comes out unchanged.
  EXPECT_TRUE(whole.ends_with(" 3.1.0.12 <%CHANNEL%")) << whole;
  ExpectSplitsAgree(kFixture, false);
  // The restricted run must also agree across every split, even though nearly every tag in it
  // vanishes.
  ExpectSplitsAgree(kFixture, true);
}

// The shipped pages: every text file of res/html (binary files are never scanned).
std::vector<std::filesystem::path> TextPages() {
  // The overload that takes an error_code ends the loop on an error instead of throwing.
  std::vector<std::filesystem::path> pages;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(TARSEL_HTML_DIR, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file()) pages.push_back(it->path());
  }
  // Sorted, so the pages are always checked and reported in the same order.
  std::sort(pages.begin(), pages.end());
  return pages;
}

// Read as binary so that every byte is kept; a file containing a NUL byte is treated as binary and
// skipped.
std::optional<std::string> TextOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

TEST(TagScanner, EveryShippedPageExpandsLikeItsSplits) {
  // The fourth key is filled in (26 characters), so tags that name slot 4 expand instead of
  // counting as unknown.
  AdminSnapshot allKeys = Full();
  allKeys.wepKeys[3] = common::SecretString("0123456789abcdef0123456789");
  for (const auto& page : TextPages()) {
    SCOPED_TRACE(page.string());
    const std::optional<std::string> text = TextOf(page);
    if (!text) continue;  // an image
    // Every tag the page writes is one of the catalogue's, and none is left in the answer.
    for (size_t at = text->find("<%"); at != std::string::npos; at = text->find("<%", at + 2)) {
      const size_t end = text->find("%>", at + 2);
      // An ASSERT, because without a closing '%>' the name below could not be cut out.
      ASSERT_NE(end, std::string::npos) << "an unfinished tag at " << at;
      const std::string name = text->substr(at + 2, end - at - 2);
      // The catalogue gives no value for this name (see the first test), so it would otherwise be
      // reported as unknown.
      if (name == "54G_MODE_SELECT") continue;  // the access point has no 54g mode
      // The optional converts to true only when the tag has a value.
      EXPECT_TRUE(ExpandTag(name, allKeys, false, 8080)) << "unknown tag " << name;
    }
    Scanning s;
    // Nothing is left that looks like a tag: every tag expanded or vanished, and none was too long
    // or unfinished.
    EXPECT_EQ(s.Whole(*text).find("<%"), std::string::npos);
    // Only the unrestricted answer is split here; the fixture test covers the restricted one.
    ExpectSplitsAgree(*text, false);
  }
}

}  // namespace
}  // namespace ap::web

#include "ap/web/tag_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ap/web/resolve.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "common/text.h"

namespace ap::web {
namespace {

// The longest tag name; a "<%" whose name runs longer without its "%>" is no tag.
constexpr size_t kMaxTagName = 63;
static_assert(kMaxTagName <= std::tuple_size_v<decltype(ScanState::tag)>);
// The most entries a list tag writes (stations, access-list entries).
constexpr size_t kMaxListEntries = 128;

constexpr const char* kRateLabels[] = {"Auto",   "1Mbps",  "2Mbps",  "5.5Mbps", "11Mbps", "12Mbps",
                                       "18Mbps", "24Mbps", "36Mbps", "48Mbps",  "54Mbps"};

// What one expansion reads: the answer's snapshot, the controller's mode, the server's port (0
// when unknown) and the tag's digit (1 to 4) for the rows that take one.
struct TagInput {
  const AdminSnapshot& s;
  bool gatewayMode;
  uint16_t port;
  int digit;
};

using Expansion = std::optional<std::string>;
using Expander = Expansion (*)(const TagInput&);

enum class Match { Exact, Contains };

struct Row {
  std::string_view text;
  Match match;
  bool digit;    // the name's last character picks 1 to 4
  bool reveals;  // shows a setting: needs the snapshot, and a password-checked answer
  Expander expand;
};

std::string Number(long long v) {
  return std::to_string(v);
}

std::string Selected(bool on) {
  return on ? "selected" : "";
}

std::string Checked(bool on) {
  return on ? "checked" : "";
}

// The label of a rate index -1 to 9; nullptr outside.
const char* RateLabel(int32_t index) {
  if (index < -1 || index > 9) return nullptr;
  return kRateLabels[index + 1];
}

// Component d (1 to 4) of a dotted text: the text before the first '.', taken and removed d
// times, except that component 4 is all that is left.
std::string Component(std::string_view dotted, int d) {
  std::string_view part;
  for (int k = 1; k <= d; ++k) {
    if (k == 4) {
      part = dotted;
      break;
    }
    const size_t dot = dotted.find('.');
    part = dotted.substr(0, dot);
    dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
  }
  return HtmlEscape(part);
}

// A list entry inside a script's double-quoted string: letters, digits, ':' and '-' stay, every
// other byte becomes "\xHH", so no entry can end the string or the script.
std::string ScriptString(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    const char lower = common::LowerAscii(c);
    if ((c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z') || c == ':' || c == '-') {
      out += c;
    } else {
      out += "\\x" + common::HexEncode(std::span<const uint8_t>(&b, 1));
    }
  }
  return out;
}

// "45 s", "12 min 5 s", "3 h 7 min", "2 d 5 h": the time a station has been connected.
std::string Duration(uint32_t seconds) {
  const uint32_t m = seconds / 60, h = m / 60, d = h / 24;
  if (d > 0) return Number(d) + " d " + Number(h % 24) + " h";
  if (h > 0) return Number(h) + " h " + Number(m % 60) + " min";
  if (m > 0) return Number(m) + " min " + Number(seconds % 60) + " s";
  return Number(seconds) + " s";
}

// What a station row shows for a value the access point does not know.
constexpr std::string_view kUnknown = "<span title=\"not known\">\u2014</span>";

// The form of one station action: a small POST form naming the station by its MAC address.
std::string StationActionForm(std::string_view action, std::string_view label,
                              std::string_view buttonClass, const std::string& mac) {
  return "<form method=\"post\" action=\"" + std::string(action) +
         "\"><input type=\"hidden\" name=\"mac\" value=\"" + mac +
         "\"><button type=\"submit\" class=\"" + std::string(buttonClass) + "\" aria-label=\"" +
         std::string(label) + " " + mac + "\">" + std::string(label) + "</button></form>";
}

// One row of the station page: MAC, address, signal, time connected and the two actions.
std::string StationRow(const ap::StationDetail& d) {
  const std::string mac = HtmlEscape(d.mac);
  std::string row = "<tr><th scope=\"row\" class=\"mono\">" + mac + "</th><td class=\"mono\">";
  row += d.address.empty() ? std::string(kUnknown) : HtmlEscape(d.address);
  row += "</td><td>";
  row += d.rssi ? Number(*d.rssi) + " dBm" : std::string(kUnknown);
  row += "</td><td>";
  row += d.connectedSeconds ? Duration(*d.connectedSeconds) : std::string(kUnknown);
  row += "</td><td class=\"row-actions\">";
  row += StationActionForm("sta_drop.asp", "Disconnect", "small secondary", mac);
  row += StationActionForm("sta_block.asp", "Block", "small danger", mac);
  return row + "</td></tr>";
}

template <typename T>
Expansion Map(const std::optional<T>& v, std::string (*f)(const T&)) {
  if (!v) return std::nullopt;
  return f(*v);
}

const common::SecretString* Key(const TagInput& in) {
  const auto& key = in.s.wepKeys[static_cast<size_t>(in.digit - 1)];
  return key ? &*key : nullptr;
}

Expansion KeyLengthSelect(const TagInput& in, size_t ascii, size_t hex) {
  const common::SecretString* key = Key(in);
  if (!key) return std::nullopt;
  return Selected(key->size() == ascii || key->size() == hex);
}

// The catalogue, in matching order: the first row that matches wins.
const Row kRows[] = {
    {"SSID", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.ssid) return std::nullopt;
       return HtmlEscape(*in.s.ssid) + "'";
     }},
    {"CHANNEL", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<int>(in.s.channel, [](const int& c) { return Number(c); });
     }},
    {"CHANNEL_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.channel) return std::nullopt;
       std::string out;
       for (int c = 1; c <= 13; ++c) {
         out += (c == *in.s.channel ? "<option selected>" : "<option>") + Number(c) + "</option>";
       }
       return out;
     }},
    {"DRIVER_VERSION", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::string>(in.s.driverVersion,
                               [](const std::string& v) { return HtmlEscape(v); });
     }},
    {"IP_ADDRESS", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::string>(in.s.ipAddress, [](const std::string& v) { return HtmlEscape(v); });
     }},
    {"IP_ADDRESS_WITH_PORT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.ipAddress || in.port == 0) return std::nullopt;
       return HtmlEscape(*in.s.ipAddress) + ":" + Number(in.port);
     }},
    {"GW_AP_HOME", Match::Exact, false, false,
     [](const TagInput& in) -> Expansion { return in.gatewayMode ? "indexG.asp" : "index.asp"; }},
    {"GW_AP_LOGOUT", Match::Exact, false, false,
     [](const TagInput& in) -> Expansion { return in.gatewayMode ? "logoutG.asp" : "logout.asp"; }},
    {"GW_COMMENT_HEAD", Match::Exact, false, false,
     [](const TagInput& in) -> Expansion { return in.gatewayMode ? "<!--" : ""; }},
    {"GW_COMMENT_END", Match::Exact, false, false,
     [](const TagInput& in) -> Expansion { return in.gatewayMode ? "-->" : ""; }},
    // The access-point device always lists its associated stations.
    {"W_MENU_HTM", Match::Exact, false, false,
     [](const TagInput&) -> Expansion { return "w_menu.asp"; }},
    {"NET_MASK", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::string>(in.s.netMask, [](const std::string& v) { return HtmlEscape(v); });
     }},
    {"DHCP_STATUS", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<bool>(in.s.dhcp, [](const bool& on) -> std::string { return on ? "ON" : "OFF"; });
     }},
    {"MAC_ADDRESS", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::array<uint8_t, 6>>(
           in.s.macAddress, [](const std::array<uint8_t, 6>& m) { return common::FormatMac(m); });
     }},
    {"AUTHENTICATION_TYPE", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<uint32_t>(in.s.authMode, [](const uint32_t& m) -> std::string {
         return m == 0 ? "Open System" : m == 1 ? "Shared Authentication" : "Auto";
       });
     }},
    {"WEP_STATUS", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (in.s.wepStatus == 0u) return "ON";
       if (in.s.wepStatus == 1u) return "OFF";
       return std::nullopt;
     }},
    {"LINK_SPEED", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<int32_t>(in.s.rateIndex, [](const int32_t& r) -> std::string {
         const char* label = RateLabel(r);
         return label ? label : "";
       });
     }},
    {"ASSC_CLIENT_COUNT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.stations) return std::nullopt;
       return Number(static_cast<long long>(in.s.stations->size()));
     }},
    {"ASSC_LIST", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.stations) return std::nullopt;
       std::string out;
       const size_t n = std::min(in.s.stations->size(), kMaxListEntries);
       for (size_t i = 0; i < n; ++i) {
         out += "<tr><td align=\"center\">" + Number(static_cast<long long>(i)) +
                "</td><td align=\"center\">" + HtmlEscape((*in.s.stations)[i]) +
                "</td><td align=\"center\">Associated</td></tr>";
       }
       return out;
     }},
    // Our own: the station page's table, one StationRow per associated station.
    {"ASSC_DETAILS", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.stationDetails) return std::nullopt;
       std::string out;
       const size_t n = std::min(in.s.stationDetails->size(), kMaxListEntries);
       for (size_t i = 0; i < n; ++i) out += StationRow((*in.s.stationDetails)[i]);
       return out;
     }},
    {"PREAMBLE_TYPE", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<uint32_t>(in.s.preamble, [](const uint32_t& p) -> std::string {
         if (p == 0) {
           return "<option selected value = \"0\"><font class=\"sbd\">Long Preamble</font>"
                  "</option><option value = \"1\"><font class=\"sbd\">Auto</font></option>";
         }
         if (p == 1) {
           return "<option value = \"0\"><font class=\"sbd\">Long Preamble</font></option>"
                  "<option selected value = \"1\"><font class=\"sbd\">Auto</font></option>";
         }
         return "";
       });
     }},
    {"RTS_THRESHOLD", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<uint32_t>(in.s.rtsThreshold, [](const uint32_t& v) { return Number(v); });
     }},
    {"FRAG_THRESHOLD", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<uint32_t>(in.s.fragThreshold, [](const uint32_t& v) { return Number(v); });
     }},
    {"LINK_SPEED_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.rateIndex) return std::nullopt;
       std::string out;
       for (int32_t r = -1; r <= 9; ++r) {
         out += "<option value=\"" + Number(r) + "\" " + (r == *in.s.rateIndex ? "selected" : "") +
                ">" + RateLabel(r) + "</option>";
       }
       return out;
     }},
    {"RATE_SET_SELECT_", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.rateSet) return std::nullopt;
       return Selected(*in.s.rateSet == static_cast<uint32_t>(in.digit));
     }},
    // The access-point device reports no 54g mode.
    {"54G_MODE_SELECT", Match::Exact, false, true,
     [](const TagInput&) -> Expansion { return std::nullopt; }},
    {"WEP_STATUS_RADIO", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.wepStatus) return std::nullopt;
       if (*in.s.wepStatus == 0) {
         return "<input type=\"radio\" name=\"wl_wep\" checked value=\"1\"> Enable "
                "<input type=\"radio\" name=\"wl_wep\" value=\"0\"> Disable";
       }
       if (*in.s.wepStatus == 1) {
         return "<input type=\"radio\" name=\"wl_wep\" value=\"1\"> Enable "
                "<input type=\"radio\" name=\"wl_wep\" checked value=\"0\"> Disable";
       }
       return "";
     }},
    {"AUTHENTICATION_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.authMode) return std::nullopt;
       if (*in.s.authMode == 0) {
         return "<option value=\"0\" name=\"auth_mode\" selected><font class=\"sbd\">Open</font>"
                "</option><option value=\"1\" name=\"auth_mode\"><font class=\"sbd\">Shared"
                "</font></option>";
       }
       if (*in.s.authMode == 1) {
         return "<option value=\"0\" name=\"auth_mode\"><font class=\"sbd\">Open</font>"
                "</option><option value=\"1\" name=\"auth_mode\" selected><font class=\"sbd\">"
                "Shared</font></option>";
       }
       return "";
     }},
    {"WL_KEY_SELECT_", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.keyInUse) return std::nullopt;
       return Checked(*in.s.keyInUse == in.digit - 1);
     }},
    {"WL_KEY_VALUE", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       const common::SecretString* key = Key(in);
       if (!key) return std::nullopt;
       return HtmlEscape(key->view());
     }},
    {"WL_KEY_LENTH_SELECT_64BIT_", Match::Contains, true, true,
     [](const TagInput& in) { return KeyLengthSelect(in, 5, 10); }},
    {"WL_KEY_LENTH_SELECT_128BIT_", Match::Contains, true, true,
     [](const TagInput& in) { return KeyLengthSelect(in, 13, 26); }},
    {"wl_maclist", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.macList) return std::nullopt;
       std::string out = "var wl_mac = new Array();";
       const size_t n = std::min(in.s.macList->size(), kMaxListEntries);
       for (size_t i = 0; i < n; ++i) {
         out += "wl_mac[" + Number(static_cast<long long>(i)) + "] = \"" +
                ScriptString((*in.s.macList)[i]) + "\";";
       }
       return out;
     }},
    {"MAC_MODE", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<uint32_t>(in.s.macMode, [](const uint32_t& m) -> std::string {
         return m == 0 ? "disabled" : m == 1 ? "deny" : m == 2 ? "allow" : "";
       });
     }},
    {"WEP_ENABLE_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.wepStatus) return std::nullopt;
       return Selected(*in.s.wepStatus == 0);
     }},
    {"WEP_DISABLE_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.wepStatus) return std::nullopt;
       return Selected(*in.s.wepStatus == 1);
     }},
    {"OPEN_SYSTEM_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.authMode) return std::nullopt;
       return Selected(*in.s.authMode == 0);
     }},
    {"SHARED_SYSTEM_SELECT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.authMode) return std::nullopt;
       return Selected(*in.s.authMode == 1);
     }},
    {"DHCP_CHECK", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<bool>(in.s.dhcp, [](const bool& on) { return Checked(on); });
     }},
    {"IPAddr", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.ipAddress) return std::nullopt;
       return Component(*in.s.ipAddress, in.digit);
     }},
    {"Subnet", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.netMask) return std::nullopt;
       return Component(*in.s.netMask, in.digit);
     }},
    {"Gateway", Match::Contains, true, true,
     [](const TagInput& in) -> Expansion {
       if (!in.s.gateway) return std::nullopt;
       return Component(*in.s.gateway, in.digit);
     }},
    // The password is never written into a page.
    {"PASSWORD", Match::Exact, false, true, [](const TagInput&) -> Expansion { return ""; }},
    {"APPLICATION_VERSION", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::string>(in.s.applicationVersion,
                               [](const std::string& v) { return HtmlEscape(v); });
     }},
    // Our own: the SSID as plain text (an image's alternative text, a caption), without the
    // SSID tag's quotes.
    {"SSID_TEXT", Match::Exact, false, true,
     [](const TagInput& in) -> Expansion {
       return Map<std::string>(in.s.ssid, [](const std::string& v) { return HtmlEscape(v); });
     }},
};

const Row* FindRow(std::string_view name) {
  for (const Row& row : kRows) {
    const bool hit = row.match == Match::Exact ? common::EqualNoCase(name, row.text)
                                               : name.find(row.text) != std::string_view::npos;
    if (hit) return &row;
  }
  return nullptr;
}

bool IsSsidRow(const Row* row) {
  return row == &kRows[0];
}

// The digit of a name (its last character), or 0 when that is not one of 1 to 4.
int DigitOf(std::string_view name) {
  const char last = name.empty() ? '\0' : name.back();
  return last >= '1' && last <= '4' ? last - '0' : 0;
}

Expansion ExpandRow(const Row& row, std::string_view name, const AdminSnapshot& snapshot,
                    bool gatewayMode, uint16_t port) {
  if (row.reveals && !snapshot.haveAdapter) return std::nullopt;
  const int digit = row.digit ? DigitOf(name) : 0;
  if (row.digit && digit == 0) return std::nullopt;
  return row.expand(TagInput{snapshot, gatewayMode, port, digit});
}

// What one answer keeps: the controller's mode and the server's port read at its first tag, and
// the snapshot taken at its first tag that shows a setting.
struct AnswerContext final : ScanContext {
  bool gatewayMode = false;
  uint16_t port = 0;
  std::optional<AdminSnapshot> snapshot;
};

// The scanner's output for one chunk. The last byte is held back in the state until the next
// byte comes or the text ends, so that the SSID's quote rule can still replace it.
class Output {
 public:
  Output(ScanState& state, std::vector<uint8_t>* out) : state_(state), out_(*out) {}

  void Put(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    if (state_.held) out_.push_back(*state_.held);
    out_.insert(out_.end(), bytes.data(), bytes.data() + bytes.size() - 1);
    state_.held = bytes.back();
  }
  void Put(uint8_t b) { Put(std::span<const uint8_t>(&b, 1)); }
  void Put(std::string_view text) { Put(common::AsBytes(text)); }
  // Replaces the last byte written, if there is one.
  void ReplaceLast(uint8_t b) {
    if (state_.held) state_.held = b;
  }
  void Flush() {
    if (state_.held) out_.push_back(*state_.held);
    state_.held.reset();
  }

 private:
  ScanState& state_;
  std::vector<uint8_t>& out_;
};

}  // namespace

std::optional<std::string> ExpandTag(std::string_view name, const AdminSnapshot& snapshot,
                                     bool gatewayMode, uint16_t serverPort) {
  const Row* row = FindRow(name);
  if (!row) return std::nullopt;
  return ExpandRow(*row, name, snapshot, gatewayMode, serverPort);
}

bool IsPublicTag(std::string_view name) {
  const Row* row = FindRow(name);
  return row && !row->reveals;
}

TagScanner::TagScanner(TagEnvironment env) : env_(std::move(env)) {}

namespace {

// The bytes of `in` from `from` before the first `c` (all of them when there is none).
size_t Until(std::span<const uint8_t> in, size_t from, uint8_t c) {
  const void* at = std::memchr(in.data() + from, c, in.size() - from);
  return at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - (in.data() + from))
            : in.size() - from;
}

// One answer's walk over its bytes; the state carries everything between chunks.
class Walk {
 public:
  Walk(const TagEnvironment& env, ScanState& state, std::vector<uint8_t>* out)
      : env_(env), st_(state), out_(state, out) {}

  // Runs of text outside a tag and of a tag's name are taken whole; Step decides at each '<'
  // that may open a tag, each '%' inside one, and whatever follows a chunk's last such byte.
  void Scan(std::span<const uint8_t> in) {
    size_t i = 0;
    while (i < in.size()) {
      if (st_.pendingOpen || st_.pendingClose) {
        Step(in[i++]);
      } else if (st_.inTag) {
        const size_t run = std::min(Until(in, i, '%'), kMaxTagName - st_.tagLength);
        std::memcpy(st_.tag.data() + st_.tagLength, in.data() + i, run);
        st_.tagLength += run;
        i += run;
        if (i < in.size()) Step(in[i++]);  // a '%', or a byte the name has no room for
      } else {
        size_t end = i + Until(in, i, '<');
        // A '<' followed by anything but '%' in this chunk is text.
        while (end + 1 < in.size() && in[end + 1] != '%') end += 1 + Until(in, end + 1, '<');
        out_.Put(in.subspan(i, end - i));
        i = end;
        if (i < in.size()) Step(in[i++]);  // the '<'
      }
    }
  }

  void Finish() {
    if (st_.pendingOpen) out_.Put('<');
    if (st_.inTag) {
      PutTagAsWritten();
      if (st_.pendingClose) out_.Put('%');
    }
    out_.Flush();
    st_.pendingOpen = st_.pendingClose = st_.inTag = false;
    st_.tagLength = 0;
    st_.context.reset();
  }

 private:
  void Step(uint8_t b) {
    if (!st_.inTag) {
      if (st_.pendingOpen) {
        st_.pendingOpen = false;
        if (b == '%') {
          st_.inTag = true;
          st_.tagLength = 0;
          return;
        }
        out_.Put('<');
      }
      if (b == '<') {
        st_.pendingOpen = true;
      } else {
        out_.Put(b);
      }
      return;
    }
    if (st_.pendingClose) {
      st_.pendingClose = false;
      if (b == '>') {
        Close();
        return;
      }
      // The '%' was part of the name.
      if (st_.tagLength == kMaxTagName) {
        Abandon();
        out_.Put('%');
        Step(b);
        return;
      }
      st_.tag[st_.tagLength++] = '%';
    }
    if (b == '%') {
      st_.pendingClose = true;
      return;
    }
    if (st_.tagLength == kMaxTagName) {
      Abandon();
      Step(b);  // outside a tag now: it may open the next one
      return;
    }
    st_.tag[st_.tagLength++] = static_cast<char>(b);
  }

  void PutTagAsWritten() {
    out_.Put(std::string_view("<%"));
    out_.Put(std::string_view(st_.tag.data(), st_.tagLength));
  }

  // A name too long for a tag: "<%" and the name go out as written.
  void Abandon() {
    PutTagAsWritten();
    st_.inTag = false;
    st_.tagLength = 0;
  }

  void Close() {
    const std::string_view name(st_.tag.data(), st_.tagLength);
    st_.inTag = false;
    st_.tagLength = 0;
    const Row* row = FindRow(name);
    if (!row || (st_.restricted && row->reveals)) return;
    AnswerContext& ctx = Context();
    if (row->reveals && !ctx.snapshot) {
      ctx.snapshot =
          env_.snapshot ? env_.snapshot(ctx.gatewayMode) : TakeAdminSnapshot(ctx.gatewayMode);
    }
    static const AdminSnapshot kNone;
    Expansion text =
        ExpandRow(*row, name, ctx.snapshot ? *ctx.snapshot : kNone, ctx.gatewayMode, ctx.port);
    if (!text) return;
    // value="<%SSID%>: the page's quote before the tag becomes a single quote, and the SSID
    // ends in one.
    if (IsSsidRow(row)) out_.ReplaceLast('\'');
    out_.Put(*text);
    common::Wipe(&*text);  // key texts pass through here
  }

  AnswerContext& Context() {
    if (auto* ctx = dynamic_cast<AnswerContext*>(st_.context.get())) return *ctx;
    auto ctx = std::make_unique<AnswerContext>();
    ctx->gatewayMode = env_.gatewayMode && env_.gatewayMode();
    ctx->port = env_.serverPort ? env_.serverPort() : 0;
    AnswerContext& ref = *ctx;
    st_.context = std::move(ctx);
    return ref;
  }

  const TagEnvironment& env_;
  ScanState& st_;
  Output out_;
};

}  // namespace

void TagScanner::Scan(ScanState& state, std::span<const uint8_t> in, std::vector<uint8_t>* out) {
  Walk(env_, state, out).Scan(in);
}

void TagScanner::Finish(ScanState& state, std::vector<uint8_t>* out) {
  Walk(env_, state, out).Finish();
}

}  // namespace ap::web

#include "ap/web/form_handlers.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adapter/ndis.h"
#include "ap/config/access_control.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/station_control.h"
#include "ap/config/wep_keys.h"
#include "ap/web/admin_snapshot.h"
#include "ap/web/form_fields.h"
#include "ap/web/resolve.h"
#include "ap/web/site_qr.h"
#include "common/bytes.h"
#include "common/secret.h"
#include "common/text.h"
#include "platform/trace.h"

namespace ap::web {
namespace {

namespace fs = std::filesystem;

// Where an answer page takes the form's message.
constexpr std::string_view kMessageMarker = "<!--form-message-->";
constexpr size_t kCopyChunk = 1024;
// A MAC entry is echoed in a message at most this long.
constexpr size_t kMaxEchoed = 40;

constexpr std::string_view kForbiddenPage =
    "Status: 403 Forbidden\r\n\r\n"
    "<!DOCTYPE html>\n<html><head><title>Forbidden</title></head><body>\n"
    "<p>This form may only be sent from the administration site's own pages.</p>\n"
    "</body></html>\n";

// The generated picture of the QR code for joining the access point.
constexpr std::string_view kQrUrl = "/qr.png";

enum class Form {
  None,
  Basics,
  Rates,
  Wep,
  Access,
  Wizard,
  Address,
  Password,
  Reset,
  DropStation,
  BlockStation
};

Form FormOf(std::string_view url) {
  static constexpr std::pair<std::string_view, Form> kForms[] = {
      {"/w_ss.asp", Form::Basics},
      {"/w_rs.asp", Form::Rates},
      {"/w_e.asp", Form::Wep},
      {"/w_a.asp", Form::Access},
      {"/wizard.asp", Form::Wizard},
      {"/ip.asp", Form::Address},
      {"/password.asp", Form::Password},
      {"/resetdefault.asp", Form::Reset},
      {"/sta_drop.asp", Form::DropStation},
      {"/sta_block.asp", Form::BlockStation},
  };
  for (const auto& [name, form] : kForms) {
    if (url == name) return form;
  }
  return Form::None;
}

std::string_view HeaderOf(const CRequest& request, const char* name) {
  auto it = request.headers.find(name);
  return it == request.headers.end() ? std::string_view() : std::string_view(it->second);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The form's fields: the query string, or a form-encoded POST body when there is none (the
// pages post their forms, so keys and passwords stay out of URLs and histories).
std::string_view ArgsOf(const CRequest& request) {
  if (!request.args.empty() || !common::EqualNoCase(request.method, "POST")) return request.args;
  std::string_view type = HeaderOf(request, "content-type");
  type = Trimmed(type.substr(0, std::min(type.find(';'), type.size())));
  return common::EqualNoCase(type, "application/x-www-form-urlencoded")
             ? std::string_view(request.body)
             : request.args;
}

// False when the request's Origin header (or, without one, its Referer) names another origin
// than the server's own: the request's Host, or the server's authority when the Host is
// missing or unusable. A request with neither header (a script, curl) passes.
bool FromOwnOrigin(const CRequest& request, const FormEnvironment& env) {
  std::string_view named;
  if (request.headers.count("origin")) {
    named = HeaderOf(request, "origin");
  } else if (request.headers.count("referer")) {
    named = HeaderOf(request, "referer");
  } else {
    return true;
  }
  const std::optional<WebOrigin> theirs = ParseOriginOf(Trimmed(named));
  if (!theirs) return false;  // "null", or nothing an origin can be read from
  std::optional<WebOrigin> own = ParseAuthority(Trimmed(HeaderOf(request, "host")), "http");
  if (!own && env.ownAuthority) own = ParseAuthority(env.ownAuthority(), "http");
  return own && *theirs == *own;
}

bool Put(platform::ScratchFile& output, std::string_view bytes) {
  return bytes.empty() || output.Write(common::AsBytes(bytes));
}

// Copies `page` into `output` in pieces, its first message marker replaced by `message` (when
// there is one). A page that cannot be opened writes nothing, one that fails to read stops
// there; false only when the output cannot be written.
bool CopyPage(const fs::path& page, std::string_view message, platform::ScratchFile& output) {
  std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::Open(page);
  if (!file) return true;
  bool placed = message.empty();
  std::string pending;  // read but not written: it may hold the start of a marker
  std::array<uint8_t, kCopyChunk> chunk;
  for (;;) {
    const std::optional<size_t> got = file->Read(chunk);
    if (!got || *got == 0) break;
    pending.append(reinterpret_cast<const char*>(chunk.data()), *got);
    if (!placed) {
      const size_t at = pending.find(kMessageMarker);
      if (at != std::string::npos) {
        if (!Put(output, std::string_view(pending).substr(0, at)) || !Put(output, message)) {
          return false;
        }
        pending.erase(0, at + kMessageMarker.size());
        placed = true;
      } else {
        // Everything but a tail too short to hold the whole marker can go.
        const size_t keep = std::min(pending.size(), kMessageMarker.size() - 1);
        if (!Put(output, std::string_view(pending).substr(0, pending.size() - keep))) return false;
        pending.erase(0, pending.size() - keep);
        continue;
      }
    }
    if (!Put(output, pending)) return false;
    pending.clear();
  }
  return Put(output, pending);
}

std::string Echo(std::string_view text) {
  return std::string(text.substr(0, kMaxEchoed)) + (text.size() > kMaxEchoed ? "..." : "");
}

// "AA:BB:CC:DD:EE:FF" of a stored 12-digit entry.
std::string MacText(std::string_view digits) {
  common::Mac mac{};
  const auto bytes = common::HexDecode(digits);
  if (bytes && bytes->size() == mac.size()) std::copy(bytes->begin(), bytes->end(), mac.begin());
  return common::FormatMac(mac);
}

// One run of a form: the holder copy it works on, the answer page it picks and what it tells.
class FormRun {
 public:
  FormRun(const CRequest& request, std::unique_ptr<ApAdapter> holder)
      : request_(request), holder_(std::move(holder)) {}

  ApConfig* Config() { return holder_ ? &holder_->Config() : nullptr; }
  void ReleaseHolder() { holder_.reset(); }

  // The answer page: a file of the requested page's folder, or the requested file itself.
  void AnswerWith(std::string name) { page_ = std::move(name); }
  fs::path AnswerPage() const {
    return page_.empty() ? request_.localPath : request_.localPath.parent_path() / page_;
  }
  fs::path Folder() const { return request_.localPath.parent_path(); }

  void Refuse(std::string text) { refusals_.push_back(std::move(text)); }
  // A change went through (`ok`) or was not taken (reported with `notTaken`).
  void Took(bool ok, std::string notTaken) {
    if (ok) {
      changed_ = true;
    } else {
      Refuse(std::move(notTaken));
    }
  }
  void Saved(std::string text) { savedText_ = std::move(text); }
  size_t Refusals() const { return refusals_.size(); }

  // The message that replaces the page's marker: what was refused, or that the form was saved;
  // nothing when the form neither changed nor refused anything.
  std::string Message() const {
    if (!refusals_.empty()) {
      std::string text;
      for (const std::string& r : refusals_) text += (text.empty() ? "" : " ") + r;
      return "<p class=\"msg err\" role=\"alert\">" + HtmlEscape(text) + "</p>";
    }
    if (!changed_) return {};
    return "<p class=\"msg ok\" role=\"status\">" + HtmlEscape(savedText_) + "</p>";
  }

 private:
  const CRequest& request_;
  std::unique_ptr<ApAdapter> holder_;
  std::string page_;
  std::vector<std::string> refusals_;
  bool changed_ = false;
  std::string savedText_ = "Settings saved.";
};

// The fields a form remembers until all are read: the one handled last wins, as in the pairs'
// handling order.
struct Remembered {
  const FormField* field = nullptr;
  std::string_view Value() const { return field ? field->value.view() : std::string_view(); }
  bool Present() const { return field != nullptr; }
};

// ---- steps shared by several forms ----

void StoreSsid(FormRun& run, ApConfig& config, const FormField& f) {
  // A longer name is cut to what a network name holds.
  std::string_view ssid = f.value.view().substr(0, kMaxSsidLength);
  run.Took(config.SetSSID(ssid), "The access point did not take the network name.");
}

void StoreChannel(FormRun& run, ApConfig& config, const FormField& f) {
  const std::optional<int32_t> channel = ParseWholeNumber(f.value.view());
  if (!channel || *channel < 1 || *channel > 14) {
    run.Refuse("The channel must be 1 to 14.");
    return;
  }
  const ChannelRange& range = config.Region().range;
  if (!range.Contains(*channel)) {
    run.Refuse("The channel must be 1 to 14 and allowed in this country region: channel " +
               std::to_string(*channel) + " is not; choose one from " +
               std::to_string(range.first) + " to " + std::to_string(range.last) + ".");
    return;
  }
  run.Took(config.SetChannel(*channel), "The access point did not take the channel.");
}

void StoreEncryption(FormRun& run, ApConfig& config, const FormField& f) {
  const std::string_view v = f.value.view();
  if (v != "0" && v != "1") {
    run.Refuse("WEP must be switched on or off.");
    return;
  }
  run.Took(config.SetEncryption(v == "1" ? adapter::kEncWepEnabled : adapter::kEncDisabled),
           "The access point did not take the WEP setting.");
}

void StoreAuthentication(FormRun& run, ApConfig& config, const FormField& f) {
  const std::string_view v = f.value.view();
  if (v != "0" && v != "1") {
    run.Refuse("The authentication must be Open or Shared.");
    return;
  }
  run.Took(config.SetAuthenticationMode(v == "1" ? adapter::kAuthShared : adapter::kAuthOpen),
           "The access point did not take the authentication setting.");
}

bool ValidKeyText(const FormField& f) {
  return !f.cut && KindOfKeyText(f.value.view()).has_value();
}

std::string KeyRule(int number) {
  return "Key " + std::to_string(number) +
         " must be 5 or 13 characters, or 10 or 26 hexadecimal digits.";
}

// The driver takes new keys when the SSID is sent again.
void RestoreSsid(FormRun& run, ApConfig& config) {
  std::string ssid;
  if (!config.GetSSID(&ssid) || !config.SetSSID(ssid)) {
    run.Refuse("The access point did not restart with the new keys.");
  }
}

// ---- the forms ----

void WirelessBasics(FormRun& run, ApConfig& config, const std::vector<FormField>& fields) {
  for (const FormField& f : fields) {
    if (f.name == "SSID") StoreSsid(run, config, f);
    if (f.name == "Channel") StoreChannel(run, config, f);
  }
}

void Rates(FormRun& run, ApConfig& config, const std::vector<FormField>& fields) {
  for (const FormField& f : fields) {
    const std::string_view v = f.value.view();
    if (f.name == "Preamble") {
      // The page offers Long ("0") and Auto ("1"); the profile's automatic preamble is 2.
      if (v != "0" && v != "1") {
        run.Refuse("The preamble must be Long or Auto.");
        continue;
      }
      run.Took(config.SetPreamble(v == "1" ? 2 : 0), "The access point did not take the preamble.");
    } else if (f.name == "RTSThreshold") {
      const std::optional<int32_t> n = ParseWholeNumber(v);
      if (!n || *n > static_cast<int32_t>(kMaxRtsThreshold)) {
        run.Refuse("The RTS threshold must be a whole number from 0 to 2347.");
        continue;
      }
      run.Took(config.SetRtsThreshold(static_cast<uint32_t>(*n)),
               "The access point did not take the RTS threshold.");
    } else if (f.name == "FRAGThreshold") {
      const std::optional<int32_t> n = ParseWholeNumber(v);
      if (!n || *n < static_cast<int32_t>(kMinFragThreshold) ||
          *n > static_cast<int32_t>(kMaxFragThreshold)) {
        run.Refuse("The fragmentation threshold must be a whole number from 256 to 2346.");
        continue;
      }
      run.Took(config.SetFragThreshold(static_cast<uint32_t>(*n)),
               "The access point did not take the fragmentation threshold.");
    } else if (f.name == "wl_rate") {
      const std::optional<int32_t> n = ParseWholeNumber(v, true);
      if (!n || *n < kAutomaticRate || *n > kLastFixedRate) {
        run.Refuse("The rate must be Auto or one of the listed rates.");
        continue;
      }
      run.Took(config.SetFixedRate(*n), "The access point did not take the rate.");
    } else if (f.name == "wl_rateset") {
      const std::optional<int32_t> n = ParseWholeNumber(v);
      if (!n || *n < 1 || *n > static_cast<int32_t>(kRateSet54g)) {
        run.Refuse("The basic rate set must be 1, 2 or 3.");
        continue;
      }
      run.Took(config.SetRateSet(static_cast<uint32_t>(*n)),
               "The access point did not take the basic rate set.");
    }
    // wl_gmode would go to the 54g-mode operation, which the access-point device does not
    // have: it is read and changes nothing.
  }
}

void Wep(FormRun& run, ApConfig& config, const std::vector<FormField>& fields) {
  Remembered chosenField;
  std::array<Remembered, kWepSlots> keys;
  for (const FormField& f : fields) {
    if (f.name == "wl_wep") StoreEncryption(run, config, f);
    if (f.name == "wl_auth") StoreAuthentication(run, config, f);
    if (f.name == "wl_key") chosenField.field = &f;
    for (int k = 0; k < kWepSlots; ++k) {
      if (f.name == "wl_key" + std::to_string(k + 1)) keys[static_cast<size_t>(k)].field = &f;
    }
  }
  const size_t refusedBefore = run.Refusals();

  // The key step is checked whole before a key is stored: a refused key changes none of it.
  std::optional<int> chosen;
  if (chosenField.Present()) {
    const std::optional<int32_t> n = ParseWholeNumber(chosenField.Value());
    if (n && *n >= 1 && *n <= kWepSlots) {
      chosen = *n - 1;
    } else {
      run.Refuse("The key in use must be key 1, 2, 3 or 4.");
    }
  }
  for (int k = 0; k < kWepSlots; ++k) {
    const Remembered& key = keys[static_cast<size_t>(k)];
    if (!key.Value().empty() && !ValidKeyText(*key.field)) run.Refuse(KeyRule(k + 1));
  }
  // An empty text for the chosen key keeps that slot's stored key and makes it the key in use.
  common::SecretString chosenText;
  if (chosen) {
    const Remembered& key = keys[static_cast<size_t>(*chosen)];
    if (!key.Value().empty()) {
      chosenText = common::SecretString(key.Value());
    } else if ((!config.GetWepKey(*chosen, &chosenText) || chosenText.empty()) &&
               config.Fields().wepOn) {
      run.Refuse("Key " + std::to_string(*chosen + 1) +
                 " is empty, so it cannot be the key in use.");
    }
  }
  if (run.Refusals() != refusedBefore) return;

  bool stored = false;
  for (int k = 0; k < kWepSlots; ++k) {
    const Remembered& key = keys[static_cast<size_t>(k)];
    if (chosen == k || key.Value().empty()) continue;
    const bool ok = config.SetWepKey(k, key.Value());
    run.Took(ok, "The access point did not take key " + std::to_string(k + 1) + ".");
    stored = stored || ok;
  }
  // The chosen key goes last: storing a key makes it the key in use.
  if (chosen && !chosenText.empty()) {
    const bool ok = config.SetWepKey(*chosen, chosenText.view());
    run.Took(ok, "The access point did not take key " + std::to_string(*chosen + 1) + ".");
    stored = stored || ok;
  }
  // The SSID is sent again only when a key changed: nothing else needs the restart.
  if (stored) RestoreSsid(run, config);
}

// A station address the list may hold: 12 hex digits, or six pairs separated by ':' or '-', of
// one station (not a group address, not all zeros).
std::optional<std::string> StationEntry(std::string_view text) {
  std::optional<std::string> digits = NormalizeStationAddress(text);
  if (!digits) return std::nullopt;
  const int first = common::HexDigitValue((*digits)[1]);
  if ((first & 1) != 0 || *digits == "000000000000") return std::nullopt;
  return digits;
}

// The refusal of an entry StationEntry does not take.
std::string NotAStation(std::string_view text) {
  return "\"" + Echo(text) +
         "\" is not a station's MAC address; write it as six pairs of hexadecimal digits, such "
         "as 00:11:22:33:44:55.";
}

void AccessList(FormRun& run, ApConfig& config, const std::vector<FormField>& fields) {
  Remembered entry, op;
  AccessControl acl = config.Acl();
  for (const FormField& f : fields) {
    if (f.name == "tab_entry") entry.field = &f;
    if (f.name == "tab_op") op.field = &f;
    if (f.name == "wl_macmode") {
      const std::string_view v = f.value.view();
      const std::optional<uint32_t> policy = v == "disabled" ? std::optional(kPolicyDisabled)
                                             : v == "deny"   ? std::optional(kPolicyDeny)
                                             : v == "allow"  ? std::optional(kPolicyAllow)
                                                             : std::nullopt;
      if (!policy) {
        run.Refuse("The access-control mode must be disabled, deny or allow.");
        continue;
      }
      run.Took(acl.SetPolicy(*policy), "The access point did not take the access-control mode.");
    }
  }
  if (!op.Present()) return;
  const std::string_view opText = op.Value();
  if (opText != "0" && opText != "1") {
    run.Refuse("The list operation must be add or remove.");
    return;
  }
  const bool add = opText == "1";
  if (entry.Value().empty()) {
    run.Refuse(add ? "Enter the MAC address of the station to add."
                   : "Choose the MAC address to remove.");
    return;
  }
  const std::optional<std::string> digits = StationEntry(entry.Value());
  if (!digits) {
    run.Refuse(NotAStation(entry.Value()));
    return;
  }
  std::vector<std::string> listed;
  if (!acl.GetList(&listed)) {
    run.Refuse("The access-control list could not be read.");
    return;
  }
  bool present = false;
  for (const std::string& item : listed)
    present = present || NormalizeStationAddress(item) == digits;
  const std::string mac = MacText(*digits);
  if (add) {
    if (present) {
      run.Refuse(mac + " is already in the list.");
    } else if (listed.size() >= kMaxAccessEntries) {
      run.Refuse("The list is full: it holds at most " + std::to_string(kMaxAccessEntries) +
                 " stations.");
    } else {
      run.Took(acl.Add(*digits), "The access point did not take " + mac + ".");
    }
  } else if (!present) {
    run.Refuse(mac + " is not in the list.");
  } else {
    run.Took(acl.Delete(*digits), "The access point did not remove " + mac + ".");
  }
}

// The station forms of the station page: "mac" names an associated station, which is dropped
// (it may join again) or blocked through the access-control functions and then dropped.
void Station(FormRun& run, ApConfig* config, const std::vector<FormField>& fields, bool block) {
  run.AnswerWith("w_sta.asp");
  const std::string_view verb = block ? "block" : "disconnect";
  Remembered entry;
  for (const FormField& f : fields) {
    if (f.name == "mac") entry.field = &f;
  }
  if (entry.Value().empty()) {
    run.Refuse("Choose the station to " + std::string(verb) + ": the form named none.");
    return;
  }
  const std::optional<std::string> digits = StationEntry(entry.Value());
  if (!digits) {
    run.Refuse(NotAStation(entry.Value()));
    return;
  }
  if (!config) return;  // no access point: already said
  const std::string mac = MacText(*digits);
  // The message follows the mode the block left (BlockStation may switch it to deny).
  uint32_t before = kPolicyDeny;
  if (block) config->Acl().GetPolicy(&before);
  const StationAction result = block ? BlockStation(*config, mac) : DropStation(*config, mac);
  switch (result) {
    case StationAction::Done: {
      uint32_t after = kPolicyDeny;
      if (!block) {
        run.Saved(mac + " was disconnected.");
      } else if (config->Acl().GetPolicy(&after) && after == kPolicyAllow) {
        run.Saved(mac + " is blocked: it is no longer on the list of admitted stations.");
      } else {
        run.Saved(
            mac + " is blocked: it is now on the access-control list." +
            (before != kPolicyDeny ? " Access control now refuses the listed stations." : ""));
      }
      run.Took(true, {});
      break;
    }
    case StationAction::Malformed:
      run.Refuse(mac + " is not a station's MAC address.");
      break;
    case StationAction::NotThere:
      run.Refuse(mac + " is not associated, so there was nothing to " + std::string(verb) + ".");
      break;
    case StationAction::ListFull:
      run.Refuse(mac + " was not blocked: the access-control list is full (it holds at most " +
                 std::to_string(kMaxAccessEntries) +
                 " stations); remove one on the access-control page first.");
      break;
    case StationAction::Failed:
      run.Refuse("The access point did not " + std::string(verb) + " " + mac + ".");
      break;
  }
}

void Wizard(FormRun& run, ApConfig* config, const std::vector<FormField>& fields) {
  for (const FormField& f : fields) {
    if (f.name == "next_page") {
      // Only a plain file of the page's own folder: never a path, never something else there.
      const std::string_view name = f.value.view();
      std::error_code ec;
      if (!f.cut && IsPlainPageName(name) &&
          fs::symlink_status(run.Folder() / std::string(name), ec).type() ==
              fs::file_type::regular) {
        run.AnswerWith(std::string(name));
      }
      continue;
    }
    if (!config) continue;
    if (f.name == "SSID") StoreSsid(run, *config, f);
    if (f.name == "Channel") StoreChannel(run, *config, f);
    if (f.name == "wl_auth") StoreAuthentication(run, *config, f);
    if (f.name == "wl_wep") StoreEncryption(run, *config, f);
    if (f.name == "wl_key1" && !f.value.empty()) {
      if (!ValidKeyText(f)) {
        run.Refuse(KeyRule(1));
        continue;
      }
      const bool ok = config->SetWepKey(0, f.value.view());
      run.Took(ok, "The access point did not take key 1.");
      if (ok) RestoreSsid(run, *config);
    }
  }
}

// The four octet fields NAME1..NAME4 as a dotted address; nullopt when one is missing or not a
// whole number from 0 to 255.
std::optional<std::string> Dotted(const std::array<Remembered, 4>& octets) {
  std::string text;
  for (const Remembered& o : octets) {
    const std::optional<int32_t> n = ParseWholeNumber(o.Value());
    if (!n || *n > 255) return std::nullopt;
    text += (text.empty() ? "" : ".") + std::to_string(*n);
  }
  return text;
}

void Address(FormRun& run, const FormEnvironment& env, const std::vector<FormField>& fields) {
  std::array<Remembered, 4> address, mask, gateway;
  Remembered dhcp;
  for (const FormField& f : fields) {
    for (size_t i = 0; i < 4; ++i) {
      const std::string digit = std::to_string(i + 1);
      if (f.name == "IPAddr" + digit) address[i].field = &f;
      if (f.name == "Subnet" + digit) mask[i].field = &f;
      if (f.name == "Gateway" + digit) gateway[i].field = &f;
    }
    if (f.name == "DHCP") dhcp.field = &f;
  }
  IpSettings settings;
  settings.dhcp = !dhcp.Present() || dhcp.Value() != "0";
  if (!settings.dhcp) {
    // Every part is checked before anything runs.
    const std::optional<std::string> a = Dotted(address);
    const std::optional<std::string> m = Dotted(mask);
    if (!a || !ValidAddress(*a)) {
      run.Refuse("The IP address must be four numbers from 0 to 255.");
    }
    if (!m) {
      run.Refuse("The subnet mask must be four numbers from 0 to 255.");
    } else if (!ValidMask(*m)) {
      run.Refuse("The subnet mask must be ones followed by zeros, such as 255.255.255.0.");
    }
    if (!gateway[0].Value().empty()) {
      const std::optional<std::string> g = Dotted(gateway);
      if (!g) {
        run.Refuse("The gateway must be empty or four numbers from 0 to 255.");
      } else {
        settings.gateway = *g;
      }
    }
    if (run.Refusals() > 0) return;
    settings.address = *a;
    settings.mask = *m;
  }
  const IpSetResult r =
      SetBridgeIpAddress(settings, env.runCommand ? env.runCommand : platform::RunCommand);
  switch (r.status) {
    case IpSetStatus::Done:
      run.Took(true, {});
      break;
    case IpSetStatus::Refused:
      run.Refuse("The address settings were refused.");
      break;
    case IpSetStatus::NoBridgeConnection:
      run.Refuse("There is no network bridge whose address could be set.");
      break;
    case IpSetStatus::NotStarted:
      run.Refuse("The address could not be set: netsh could not be started.");
      break;
    case IpSetStatus::TimedOut:
      run.Refuse("The address could not be set: netsh did not finish in time.");
      break;
    case IpSetStatus::Failed:
      run.Refuse("The address could not be set: netsh ended with status " +
                 std::to_string(r.exitCode) + ".");
      break;
  }
}

void Password(FormRun& run, ApConfig& config, const std::vector<FormField>& fields) {
  Remembered oldField, newField;
  for (const FormField& f : fields) {
    if (f.name == "oPwd") oldField.field = &f;
    if (f.name == "nPwd") newField.field = &f;
  }
  common::SecretString stored;
  if (!config.GetPassword(&stored)) {
    run.Refuse("The password could not be read, so it was not changed.");
    return;
  }
  // A cut old password cannot be the stored one (which fits 259 bytes).
  if (!common::ConstantTimeEqual(oldField.Value(), stored.view())) {
    run.AnswerWith("s_p_wrong.asp");
    return;
  }
  if ((newField.field && newField.field->cut) || newField.Value().size() > kMaxPasswordLength) {
    run.Refuse("The new password must be at most " + std::to_string(kMaxPasswordLength) +
               " characters.");
    return;
  }
  // The setter hands the password to the server only once it is stored.
  if (!config.SetPassword(newField.Value())) {
    run.Refuse("The new password could not be stored; the old one still holds.");
    return;
  }
  run.Saved("Password changed.");
  run.Took(true, {});
  run.AnswerWith("s_papply.asp");
}

// Rates answer with the page of the board's kind, chosen before the fields are read. The
// product index is read from the current holder itself: no copy is needed to pick a page.
bool RatesHaveBPage() {
  int product = -1;
  WithCurrentHolder([&](const ApAdapter& holder) { product = holder.Config().Product(); });
  return product == 0 || product == 1 || product == 2 || product == 5;
}

}  // namespace

FormPageHandler::FormPageHandler(FormEnvironment env) : env_(std::move(env)) {}

bool FormPageHandler::HandlePage(const CRequest& request, platform::ScratchFile& output) {
  const Form form = FormOf(request.url);
  if (form == Form::None) return CopyPage(request.localPath, {}, output);
  if (!FromOwnOrigin(request, env_)) {
    platform::TraceF("form %s refused: sent from another origin\n", request.url.c_str());
    return Put(output, kForbiddenPage);
  }

  const std::vector<FormField> fields = DecodeFormFields(ArgsOf(request));
  // The address form works on the bridge connection alone; every other form on the profile.
  // A form page shown without fields changes nothing, so it builds no holder copy (whose
  // construction sets the country region and rewrites registry values).
  const bool acts = !fields.empty() || form == Form::Password || form == Form::Reset;
  const bool onProfile = acts && form != Form::Address;
  FormRun run(request, onProfile ? CopyCurrentHolder() : nullptr);
  ApConfig* config = run.Config();
  if (!config && onProfile) {
    run.Refuse("No access point is running, so nothing was changed.");
  }
  switch (form) {
    case Form::None:
      break;
    case Form::Basics:
      if (config) WirelessBasics(run, *config, fields);
      break;
    case Form::Rates:
      if (RatesHaveBPage()) run.AnswerWith("w_rsb.asp");
      if (config) Rates(run, *config, fields);
      break;
    case Form::Wep:
      if (config) Wep(run, *config, fields);
      break;
    case Form::Access:
      if (config) AccessList(run, *config, fields);
      break;
    case Form::Wizard:
      Wizard(run, config, fields);
      break;
    case Form::Address:
      run.AnswerWith("l_ips.asp");
      Address(run, env_, fields);
      break;
    case Form::Password:
      run.AnswerWith("s_p.asp");
      if (config) Password(run, *config, fields);
      break;
    case Form::Reset:
      if (config) {
        run.Saved("Defaults restored.");
        run.Took(config->Reset(), "The defaults could not be restored completely.");
      }
      break;
    case Form::DropStation:
      Station(run, config, fields, false);
      break;
    case Form::BlockStation:
      Station(run, config, fields, true);
      break;
  }
  run.ReleaseHolder();
  platform::TraceF("form %s: %zu fields, %zu refused\n", request.url.c_str(), fields.size(),
                   run.Refusals());
  return CopyPage(run.AnswerPage(), run.Message(), output);
}

PageHandler::Claim FormPageHandler::Claims(std::string_view url) const {
  if (url == kQrUrl) return Claim::Generated;
  // The station forms answer with w_sta.asp: no file of their own stands behind them.
  const Form form = FormOf(url);
  return form == Form::DropStation || form == Form::BlockStation ? Claim::Form : Claim::None;
}

GeneratedAnswer FormPageHandler::Generate(const CRequest& request) {
  if (request.url != kQrUrl) return {404, {}, {}};
  // Made from the profile for each request, so it always shows the network as it is now.
  std::optional<std::vector<uint8_t>> png = SiteQrPng(TakeProfileSnapshot());
  if (!png) return {503, {}, {}};
  return {200, "image/png", std::move(*png)};
}

}  // namespace ap::web

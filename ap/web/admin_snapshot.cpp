#include "ap/web/admin_snapshot.h"

#include <filesystem>
#include <system_error>

#include "adapter/ndis.h"
#include "adapter/oids.h"
#include "ap/config/access_control.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/ap_config.h"
#include "ap/config/driver_facts.h"
#include "ap/config/station_control.h"
#include "ap/config/wep_keys.h"
#include "ap/sharing/ip_config.h"
#include "platform/fileinfo.h"
#include "platform/process.h"

namespace ap::web {
namespace {

void ReadProfile(const ApConfig& config, AdminSnapshot* s) {
  std::string ssid;
  if (config.GetSSID(&ssid)) s->ssid = std::move(ssid);
  int channel = 0;
  if (config.GetChannel(&channel)) s->channel = channel;

  // A stored text other than "0" or "1" leaves the sentinel: WEP status unknown.
  constexpr uint32_t kUnknown = 0xFFFFFFFF;
  uint32_t wep = kUnknown;
  if (config.GetEncryption(&wep) && wep != kUnknown) s->wepStatus = wep;
  // A stored mode other than "0" or "1" (the driver's 2 and 8) shows as automatic.
  uint32_t auth = adapter::kAuthAuto;
  if (config.GetAuthenticationMode(&auth)) s->authMode = auth;

  // "0" long; "1" short and "2" automatic both read as 1, as GetPreamble reads them.
  if (auto p = config.StoredPreamble()) s->preamble = *p == 0 ? 0u : 1u;
  uint32_t bytes = 0;
  if (config.GetRtsThreshold(&bytes)) s->rtsThreshold = bytes;
  if (config.GetFragThreshold(&bytes)) s->fragThreshold = bytes;
  s->rateSet = config.StoredRateSet();
  int32_t rate = 0;
  if (config.GetFixedRate(&rate)) s->rateIndex = rate;
  s->keyInUse = config.StoredTransmitKey();
  for (int slot = 0; slot < kWepSlots; ++slot) {
    common::SecretString key;
    if (config.GetWepKey(slot, &key)) s->wepKeys[static_cast<size_t>(slot)] = std::move(key);
  }
}

void ReadDriver(const ApConfig& config, AdminSnapshot* s) {
  const AccessControl acl = config.Acl();
  uint32_t policy = 0;
  if (acl.GetPolicy(&policy)) s->macMode = policy;
  std::vector<std::string> entries;
  if (acl.GetList(&entries)) s->macList = std::move(entries);

  std::vector<std::string> stations;
  if (config.GetAssociatedStations(&stations)) s->stations = std::move(stations);
  // The addresses are added after the mutex is released (TakeAdminSnapshot).
  s->stationDetails = ReadStationDetails(config, s->stations ? &*s->stations : nullptr);
  std::array<uint8_t, 6> mac{};
  uint32_t returned = 0;
  if (config.Channel().Query(adapter::OID_802_3_CURRENT_ADDRESS, mac, &returned) &&
      returned >= mac.size()) {
    s->macAddress = mac;
  }
}

// The running program's version resource (its ".vinfo" sidecar, as the installer writes it).
std::optional<std::string> ApplicationVersion() {
  const std::filesystem::path self = platform::OwnProgramFile();
  if (self.empty()) return std::nullopt;
  auto info = platform::GetFileVersionInfo(self);
  if (!info) return std::nullopt;
  return info->fileVersion.ToString();
}

}  // namespace

AdminSnapshot TakeAdminSnapshot(bool gatewayMode) {
  AdminSnapshot s;
  int product = 0;
  // The holder's values are read under the mutex from the holder itself: a copy would build an
  // ApConfig, which sets the country region, rewrites registry values and may stop a service.
  s.haveAdapter = WithCurrentHolder([&](const ApAdapter& holder) {
    ReadProfile(holder.Config(), &s);
    ReadDriver(holder.Config(), &s);
    product = holder.Config().Product();
  });
  if (!s.haveAdapter) return s;
  // What does not need the holder is read after the mutex is released: the connection list, the
  // adapters' addresses, two file versions and the stations' addresses, which other threads need
  // not wait for.
  s.driverVersion = ServiceDriverFileVersion(product);
  if (auto a = ReadAddressSettings(gatewayMode)) {
    s.ipAddress = a->address;
    s.netMask = a->mask;
    s.gateway = a->gateway;
    s.dhcp = a->dhcp;
  }
  s.applicationVersion = ApplicationVersion();
  if (s.stationDetails) AddStationAddresses(&*s.stationDetails);
  return s;
}

AdminSnapshot TakeProfileSnapshot() {
  AdminSnapshot s;
  s.haveAdapter =
      WithCurrentHolder([&](const ApAdapter& holder) { ReadProfile(holder.Config(), &s); });
  return s;
}

}  // namespace ap::web

/*
 * Runs a site survey on a copy of the current adapter, then rebuilds the configuration's temporary
 * profiles from the BSSID list. It pairs each list entry with the scan record at the same index,
 * which the survey's record builder rewrote. A busy profile lock skips the rebuild but still hands
 * the list to the caller.
 */
#include "station/connection/site_survey.h"

#include <algorithm>
#include <cstring>

#include "adapter/adapter_list.h"
#include "adapter/current_adapter.h"
#include "station/connection/scan_record.h"

namespace station {

bool RebuildTemporaryProfiles(Configuration& config, std::span<const uint8_t> list) {
  auto guard = ProfileListGuard::Try(kProfileLockMs);
  if (!guard) return false;
  config.RemoveTempProfiles();
  config.ClearSeen();
  const auto entries = adapter::DecodeBssidList(list);
  const auto records = ScanRecords();
  // Entry i takes authMode and cipher from record i; entries past the end of the table keep the
  // profile defaults.
  for (size_t i = 0; i < entries.size(); ++i) {
    const adapter::BssidEntry& e = entries[i];
    WirelessProfile p;
    p.SetSsid(e.ssid.Text());
    p.adhoc = e.infrastructureMode == adapter::kModeAdhoc;
    if (!p.adhoc) p.bssid = e.mac;
    p.privacy = e.privacy;
    p.keyFlag1 = 1;
    p.keyFlag2 = 0;
    p.defaultKeyIndex = 0;
    p.seen = 1;
    if (i < records.size()) {
      p.authMode = records[i].authMode;
      p.cipher = records[i].summary;
    }
    // A profile that matches one already present only marks it seen, so a stored profile is not
    // duplicated.
    if (!config.MarkSeen(p, 1)) config.AddTemporary(p);
  }
  return true;
}

bool DoSiteSurvey(Configuration& config, bool doScan, uint32_t waitMs,
                  std::span<uint8_t> callerList, bool /*extended*/) {
  // Both lists are zeroed first, so every early return leaves them empty.
  config.bssidList.fill(0);
  std::fill(callerList.begin(), callerList.end(), uint8_t{0});
  std::unique_ptr<adapter::ZAdapterRef> copy = adapter::CopyCurrentAdapter();
  if (!copy) return false;
  if (adapter::ListRefreshFlag()) return false;
  if (!(*copy)->SiteSurvey(doScan, waitMs)) return true;
  auto list = (*copy)->BssidList();
  std::copy(list.begin(), list.end(), config.bssidList.begin());
  // Its result is ignored: a busy lock leaves the profiles unchanged but the survey still reports
  // true.
  RebuildTemporaryProfiles(config, config.bssidList);
  const size_t n = std::min(callerList.size(), config.bssidList.size());
  std::copy_n(config.bssidList.begin(), n, callerList.begin());
  return true;
}

}  // namespace station

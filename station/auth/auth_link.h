// The link to the authentication service (Linkwell_Auth): it creates a named mapping and three
// named events; linkwell only opens them, fills the shared block before each WPA or 802.1X
// association and drives the service with event pulses. Every sleep is on the platform clock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "station/auth/auth_service_block.h"
#include "station/connection/wireless_profile.h"

namespace adapter {
class ZAdapter;
}

namespace station::auth {

inline constexpr const char* kAuthMappingName = "TARSEL_WLAN_AUTHENTICATION_SERVICES_MAPPING_FILE";
inline constexpr const char* kAuthStartEventName = "TARSEL_WLAN_AUTHENTICATION_START_EVENT";
inline constexpr const char* kAuthStopEventName = "TARSEL_WLAN_AUTHENTICATION_STOP_EVENT";
inline constexpr const char* kAuthExitEventName = "TARSEL_WLAN_AUTHENTICATION_EXIT_EVENT";
inline constexpr const char* kAuthServiceProgram = "Linkwell_Auth.exe";
// The window the service posts its status commands to.
inline constexpr const char* kTrayWindowTitle = "Wireless LAN Monitor Utility";

// AuthInProgress: the external service is running an authentication for the current link
// (1) or not (0).
std::atomic<uint32_t>& AuthInProgress();

// Status commands the service posts to the tray window: command ids kAuthCommandFirst to
// kAuthCommandLast, whose id minus kAuthCommandBase is the status code linkwell keeps. Three
// of them mean the authentication is in progress, one that it is done.
inline constexpr uint32_t kAuthCommandBase = 3000;
inline constexpr uint32_t kAuthCommandFirst = 3010;
inline constexpr uint32_t kAuthCommandLast = 3100;
inline constexpr uint32_t kAuthCommandStarted = 3010;     // in progress
inline constexpr uint32_t kAuthCommandInProgress = 3011;  // in progress
inline constexpr uint32_t kAuthCommandDone = 3020;        // done
inline constexpr uint32_t kAuthCommandRestarted = 3021;   // in progress
// The exchange failed; the block says why (ReadAuthFailure).
inline constexpr uint32_t kAuthCommandFailed = 3030;
// For a status command: sets AuthInProgress for the in-progress ones, clears it for
// kAuthCommandDone, leaves it for the others, and gives the status code. Nothing (and no change)
// for any other command id.
std::optional<uint32_t> ApplyAuthStatusCommand(uint32_t id);

// Starts the service hidden from linkwell's install folder (HKLM "Software\Brevant\Linkwell"
// "InstallDir" followed directly by "Linkwell_Auth.exe"). A failure is ignored (false).
bool StartAuthService();

// Makes sure the service runs: when its mapping is gone (never started, or it died) it is
// started again and its objects are awaited for up to `waitMs` (platform clock, 50 ms steps).
// True when the mapping exists afterwards. After a start that did not bring the objects up, no
// new start is tried for kAuthRestartSpacingMs, so a service that cannot run is not respawned on
// every call. Safe from any thread.
inline constexpr uint32_t kAuthServiceWaitMs = 3000;
inline constexpr uint32_t kAuthRestartSpacingMs = 10000;
bool EnsureAuthService(uint32_t waitMs = kAuthServiceWaitMs);

// Whether a network profile needs the service: WPA, WPA-PSK, WPA2, or its 802.1X flag.
bool NeedsHandOver(const WirelessProfile& profile);

// Fills the shared block for `profile` on `adapter` (see the block's layout); for WPA-PSK it then
// pulses STOP and START. Sets AuthInProgress as the profile needs. False when the mapping or an
// event is missing, the profile's authentication profile is unknown, or the trusted-authority
// file cannot be written; the connect worker then moves on to the next profile.
bool HandOverNetwork(const WirelessProfile& profile, adapter::ZAdapter& adapter);
// The restart pulse after an 802.1X association: STOP, 200 ms, reset STOP, START.
bool RestartAfterAssociation();
// Link lost: sets STOP.
void StopAuthentication();
// Roaming with TKIP or AES: new BSSID and status 0 in the block, then STOP/START (500 ms).
void ResendEapolStart(const std::array<uint8_t, 6>& bssid);
// Closing: STOP (300 ms), then EXIT (100 ms), each only when it opens.
void ShutdownAuthService();

enum class AuthStatusRead { Ok, NoMapping, NoView };
// The service's status byte (kAuthStatusInProgress, kAuthStatusSuccess, kAuthStatusFailed).
AuthStatusRead ReadAuthStatus(uint8_t* status);
// The service's account of the last failed exchange, from the whole block; nothing when the
// mapping is gone or records none.
std::optional<AuthFailure> ReadAuthFailure();

}  // namespace station::auth

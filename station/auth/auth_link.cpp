/*
 * Drives an external authentication service through a named file mapping and named start, stop and
 * exit events. HandOverNetwork writes the network and its key or EAP profile into the mapped
 * block, then, for WPA-PSK only, pulses stop and then start. RestartAfterAssociation and
 * ResendEapolStart repeat that pulse later, the latter after rewriting only the roaming fields.
 * EnsureAuthService treats an openable mapping as a running service and otherwise launches the
 * program, spacing failed starts. AuthInProgress is one process-wide flag set by hand-overs and
 * status commands.
 */
#include "station/auth/auth_link.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/zadapter.h"
#include "common/install_dir.h"
#include "common/secret.h"
#include "platform/clock.h"
#include "platform/kernel_objects.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/trace.h"
#include "station/auth/auth_store.h"
#include "station/auth/trusted_authority.h"

namespace station::auth {
namespace {

using platform::KernelResult;

// The waits of the event pulses the service relies on.
constexpr uint32_t kPulseMs = 200;         // STOP set before it is reset and START set
constexpr uint32_t kRoamingPulseMs = 500;  // the same on roaming
constexpr uint32_t kShutdownStopMs = 300;  // after STOP when closing
constexpr uint32_t kShutdownExitMs = 100;  // after EXIT

// Start is opened first, and if it fails stop is not tried.
bool OpenEvents(platform::NamedEvent* start, platform::NamedEvent* stop) {
  return platform::OpenEvent(kAuthStartEventName, start) == KernelResult::Ok &&
         platform::OpenEvent(kAuthStopEventName, stop) == KernelResult::Ok;
}

// The block's adapterKey: the driver key plus "\Linkage" on the newer platform, else the
// adapter number text.
std::string AdapterKey(adapter::ZAdapter& adapter) {
  // D64A55 is used only for PlatformTest here.
  if (adapter::D64A55().PlatformTest()) return adapter.DriverKeyPath() + "\\Linkage";
  const auto* info = adapter.RegistryInfo();
  // Keeps the first four characters of the number text. Without registry info the key is empty.
  return info ? info->NumberText().substr(0, 4) : std::string();
}

uint8_t AuthKindOf(const WirelessProfile& p) {
  // Every mode other than the three WPA ones maps to the 802.1X kind, and HandOverNetwork sets no
  // cipher for that kind.
  switch (p.authMode) {
    case adapter::kAuthWpa:
      return kAuthKindWpaEap;
    case adapter::kAuthWpaPsk:
      return kAuthKindWpaPsk;
    case adapter::kAuthWpa2:
      return kAuthKindWpa2Eap;
    default:
      return kAuthKindDot1x;
  }
}

// The WPA-PSK part of the block: the pass phrase, or the master key when 64 digits were stored.
void PutPreSharedKey(const WirelessProfile& profile, AuthServiceBlock* block) {
  block->cipher = static_cast<uint8_t>(profile.cipher);
  // A stored master key is copied whole and keeps the marker length. A pass phrase is clipped to
  // kPassPhraseMaxLength bytes.
  if (profile.passphraseLength == kPskIsMasterKey) {
    block->pskLength = kPskIsMasterKey;
    block->psk.assign(profile.psk.begin(), profile.psk.end());
  } else {
    const std::string_view phrase = profile.PassphraseText();
    block->pskLength = static_cast<uint8_t>(std::min(phrase.size(), kPassPhraseMaxLength));
    block->psk.assign(phrase.begin(), phrase.begin() + block->pskLength);
  }
}

}  // namespace

// A function-local static, so every caller shares one flag. 1 means authentication is under way
// and 0 means it is not.
std::atomic<uint32_t>& AuthInProgress() {
  static std::atomic<uint32_t> flag{0};
  return flag;
}

std::optional<uint32_t> ApplyAuthStatusCommand(uint32_t id) {
  // Ids outside the command range give nullopt. In range, started, in-progress and restarted set
  // the flag, done clears it, and others leave it. The result is the id less kAuthCommandBase.
  if (id < kAuthCommandFirst || id > kAuthCommandLast) return std::nullopt;
  switch (id) {
    case kAuthCommandStarted:
    case kAuthCommandInProgress:
    case kAuthCommandRestarted:
      AuthInProgress().store(1);
      break;
    case kAuthCommandDone:
      AuthInProgress().store(0);
      break;
    default:
      break;
  }
  return id - kAuthCommandBase;
}

bool StartAuthService() {
  auto dir = common::InstallDir("Linkwell");
  if (!dir) return false;
  // Fails when the install directory is unknown. Success means the process started, not that the
  // service is up.
  return platform::StartProcess(*dir + kAuthServiceProgram, platform::ShowWindow::Hidden).started;
}

bool EnsureAuthService(uint32_t waitMs) {
  // The last start that brought nothing up, per machine root.
  struct FailedStart {
    unsigned machine = 0;
    uint64_t atMs = 0;
  };
  static std::mutex mutex;
  static std::optional<FailedStart> failed;
  std::lock_guard lock(mutex);
  uint8_t status = 0;
  // The service counts as running once the mapping opens, even if its view or status cannot be
  // read.
  auto running = [&] { return ReadAuthStatus(&status) != AuthStatusRead::NoMapping; };
  if (running()) return true;
  const unsigned machine = platform::MachineGeneration();
  const uint64_t now = platform::NowMs();
  // A failed start on the same machine generation blocks retries for kAuthRestartSpacingMs. A new
  // generation, or a clock earlier than atMs, lifts the block.
  if (failed && failed->machine == machine && now >= failed->atMs &&
      now - failed->atMs < kAuthRestartSpacingMs) {
    return false;
  }
  if (StartAuthService()) {
    platform::Trace("authentication service started\n");
    // Polls every 50 ms up to waitMs. With waitMs 0, only the check after the loop runs.
    for (uint32_t waited = 0; !running() && waited < waitMs; waited += 50) platform::Sleep(50);
    if (running()) {
      failed.reset();
      return true;
    }
    platform::Trace("the authentication service did not come up\n");
  }
  // Both a launch that failed and one that never came up are remembered with the current time.
  failed = FailedStart{machine, platform::NowMs()};
  return false;
}

bool NeedsHandOver(const WirelessProfile& p) {
  return p.authMode == adapter::kAuthWpa || p.authMode == adapter::kAuthWpaPsk ||
         p.authMode == adapter::kAuthWpa2 || p.dot1x != 0;
}

bool HandOverNetwork(const WirelessProfile& profile, adapter::ZAdapter& adapter) {
  // Profiles without WPA or 802.1X clear the flag and succeed without touching the mapping.
  if (!NeedsHandOver(profile)) {
    AuthInProgress().store(0);
    return true;
  }
  // The flag is set before any step that can fail, so a failed hand-over leaves it at 1.
  AuthInProgress().store(1);
  platform::FileMapping mapping;
  if (platform::OpenFileMapping(platform::MappingAccess::Write, kAuthMappingName, &mapping) !=
      KernelResult::Ok) {
    return false;
  }
  platform::MappedView view = platform::MapViewOfFile(mapping, kAuthBlockSize);
  if (view.WritableBytes().size() < kAuthBlockSize) return false;

  AuthServiceBlock block;
  block.status = kAuthStatusInProgress;
  block.adapterKey = AdapterKey(adapter);
  block.bssid = profile.bssid;
  // Exactly block.ssid.size() bytes are copied, so profile.ssid must be at least that long.
  std::copy_n(profile.ssid.begin(), block.ssid.size(), block.ssid.begin());
  block.authKind = AuthKindOf(profile);
  // The block is zeroed and carries the network before anything else can fail.
  if (!block.Encode(view.WritableBytes())) return false;

  // For WPA-PSK the block is encoded a second time with the key, the key copy is wiped straight
  // after, and the service is restarted with stop and then start.
  if (profile.authMode == adapter::kAuthWpaPsk) {
    PutPreSharedKey(profile, &block);
    const bool written = block.Encode(view.WritableBytes());
    common::Wipe(&block.psk);
    if (!written) return false;
    platform::NamedEvent start, stop;
    if (!OpenEvents(&start, &stop)) return false;
    stop.Set();
    platform::Sleep(kPulseMs);
    stop.Reset();
    start.Set();
    platform::Sleep(kPulseMs);
    return true;
  }

  if (block.authKind != kAuthKindDot1x) block.cipher = static_cast<uint8_t>(profile.cipher);
  std::optional<AuthProfile> auth = FindAuthProfile(profile.AuthProfileNameText());
  if (!auth) {
    platform::Trace("ERROR: No authentication profile.");
    return false;
  }
  // Server validation applies only to EAP-TLS and PEAP, and needs the CA file written first, with
  // its path stored in the block.
  if (auth->bValidateSrvCert && (auth->nAuthenType == kEapTls || auth->nAuthenType == kEapPeap)) {
    block.validateServer = 1;
    if (!WriteTrustedAuthorityFile(*auth, &block.caFilePath)) return false;
  }
  block.eapType = auth->nAuthenType;
  if (auth->pUserName) block.userName = *auth->pUserName;
  if (auth->pUserPW) block.password = *auth->pUserPW;
  // A serial is taken only together with an issued-to name. No event is pulsed on this path.
  if (auth->pIssuedTo) {
    block.issuedTo = *auth->pIssuedTo;
    if (auth->pSN) block.serial = *auth->pSN;
  }
  // The block and the profile copy wipe the password and key when they go.
  return block.Encode(view.WritableBytes());
}

// Gives the same stop-then-start pulse as the PSK hand-over, but returns right after setting
// start, with no trailing wait.
bool RestartAfterAssociation() {
  platform::NamedEvent start, stop;
  if (!OpenEvents(&start, &stop)) return false;
  stop.Set();
  platform::Sleep(kPulseMs);
  stop.Reset();
  start.Set();
  return true;
}

void StopAuthentication() {
  // Sets stop only and leaves start as it is. A missing event is ignored.
  platform::NamedEvent stop;
  if (platform::OpenEvent(kAuthStopEventName, &stop) == KernelResult::Ok) stop.Set();
}

void ResendEapolStart(const std::array<uint8_t, 6>& bssid) {
  platform::Trace("Resend EAPOL-START\n");
  {
    // This inner scope ends the mapping and view objects before the events are opened.
    platform::FileMapping mapping;
    if (platform::OpenFileMapping(platform::MappingAccess::Write, kAuthMappingName, &mapping) !=
        KernelResult::Ok) {
      platform::Trace("ERROR: can not open file mapping.\n");
      return;
    }
    platform::MappedView view = platform::MapViewOfFile(mapping, kAuthBlockSize);
    auto bytes = view.WritableBytes();
    if (bytes.size() < kAuthBlockSize) {
      platform::Trace("can not map view\n");
      return;
    }
    // Only the status and the BSSID change; the rest is the last hand-over's.
    WriteRoamingFields(bytes, bssid);
  }
  platform::NamedEvent start, stop;
  if (platform::OpenEvent(kAuthStartEventName, &start) != KernelResult::Ok) {
    platform::Trace("can not open event TARSEL_WLAN_AUTHENTICATION_START_EVENT \n");
    return;
  }
  if (platform::OpenEvent(kAuthStopEventName, &stop) != KernelResult::Ok) {
    platform::Trace("can not open event TARSEL_WLAN_AUTHENTICATION_STOP_EVENT \n");
    return;
  }
  platform::Trace("Restart Wlan Service.\n");
  // Start is reset before stop is set, and the wait is the longer roaming one.
  start.Reset();
  stop.Set();
  platform::Sleep(kRoamingPulseMs);
  stop.Reset();
  start.Set();
}

void ShutdownAuthService() {
  platform::NamedEvent stop;
  // Stop gets kShutdownStopMs before exit is set. Each event is skipped if it cannot be opened.
  if (platform::OpenEvent(kAuthStopEventName, &stop) == KernelResult::Ok) {
    stop.Set();
    platform::Sleep(kShutdownStopMs);
  }
  platform::NamedEvent exitEvent;
  if (platform::OpenEvent(kAuthExitEventName, &exitEvent) == KernelResult::Ok) {
    exitEvent.Set();
    platform::Sleep(kShutdownExitMs);
  }
}

AuthStatusRead ReadAuthStatus(uint8_t* status) {
  platform::FileMapping mapping;
  if (platform::OpenFileMapping(platform::MappingAccess::Read, kAuthMappingName, &mapping) !=
      KernelResult::Ok) {
    // EnsureAuthService reads NoMapping as the service not running. A short view or unreadable
    // byte gives NoView, and status is left unchanged.
    return AuthStatusRead::NoMapping;
  }
  platform::MappedView view = platform::MapViewOfFile(mapping, kAuthStatusViewSize);
  if (view.Bytes().size() < kAuthStatusViewSize) return AuthStatusRead::NoView;
  std::optional<uint8_t> byte = ReadStatusByte(view.Bytes());
  if (!byte) return AuthStatusRead::NoView;
  *status = *byte;
  return AuthStatusRead::Ok;
}

std::optional<AuthFailure> ReadAuthFailure() {
  platform::FileMapping mapping;
  if (platform::OpenFileMapping(platform::MappingAccess::Read, kAuthMappingName, &mapping) !=
      KernelResult::Ok) {
    return std::nullopt;
  }
  platform::MappedView view = platform::MapViewOfFile(mapping, kAuthBlockSize);
  // The view size is not checked here, so ReadFailure gets whatever bytes were mapped.
  return ReadFailure(view.Bytes());
}

}  // namespace station::auth

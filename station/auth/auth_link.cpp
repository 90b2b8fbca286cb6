#include "station/auth/auth_link.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "adapter/driver_library.h"
#include "adapter/zadapter.h"
#include "common/install_dir.h"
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

bool OpenEvents(platform::NamedEvent* start, platform::NamedEvent* stop) {
  return platform::OpenEvent(kAuthStartEventName, start) == KernelResult::Ok &&
         platform::OpenEvent(kAuthStopEventName, stop) == KernelResult::Ok;
}

// The block's adapterKey: the driver key plus "\Linkage" on the newer platform, else the
// adapter number text.
std::string AdapterKey(adapter::ZAdapter& adapter) {
  if (adapter::D64A55().PlatformTest()) return adapter.DriverKeyPath() + "\\Linkage";
  const auto* info = adapter.RegistryInfo();
  return info ? info->NumberText().substr(0, 4) : std::string();
}

uint8_t AuthKindOf(const WirelessProfile& p) {
  switch (p.authMode) {
    case 3:
      return kAuthKindWpaEap;
    case 4:
      return kAuthKindWpaPsk;
    case 6:
      return kAuthKindWpa2Eap;
    default:
      return kAuthKindDot1x;
  }
}

}  // namespace

std::atomic<uint32_t>& AuthInProgress() {
  static std::atomic<uint32_t> flag{0};
  return flag;
}

bool StartAuthService() {
  auto dir = common::InstallDir("Linkwell");
  if (!dir) return false;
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
  auto running = [&] { return ReadAuthStatus(&status) != AuthStatusRead::NoMapping; };
  if (running()) return true;
  const unsigned machine = platform::MachineGeneration();
  const uint64_t now = platform::NowMs();
  if (failed && failed->machine == machine && now >= failed->atMs &&
      now - failed->atMs < kAuthRestartSpacingMs) {
    return false;
  }
  if (StartAuthService()) {
    platform::Trace("authentication service started\n");
    for (uint32_t waited = 0; !running() && waited < waitMs; waited += 50) platform::Sleep(50);
    if (running()) {
      failed.reset();
      return true;
    }
    platform::Trace("the authentication service did not come up\n");
  }
  failed = FailedStart{machine, platform::NowMs()};
  return false;
}

bool NeedsHandOver(const WirelessProfile& p) {
  return p.authMode == 3 || p.authMode == 4 || p.authMode == 6 || p.dot1x != 0;
}

bool HandOverNetwork(const WirelessProfile& profile, adapter::ZAdapter& adapter) {
  if (!NeedsHandOver(profile)) {
    AuthInProgress().store(0);
    return true;
  }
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
  std::memcpy(block.ssid.data(), profile.ssid.data(), block.ssid.size());
  block.authKind = AuthKindOf(profile);
  // The block is zeroed and carries the network before anything else can fail.
  if (!block.Encode(view.WritableBytes())) return false;

  if (profile.authMode == 4) {
    block.cipher = static_cast<uint8_t>(profile.cipher);
    if (profile.passphraseLength == kPskIsMasterKey) {
      block.pskLength = kPskIsMasterKey;
      block.psk.assign(profile.psk.begin(), profile.psk.end());
    } else {
      const std::string phrase = profile.PassphraseText();
      block.pskLength = static_cast<uint8_t>(std::min<size_t>(phrase.size(), 63));
      block.psk.assign(phrase.begin(), phrase.begin() + block.pskLength);
    }
    bool written = block.Encode(view.WritableBytes());
    std::fill(block.psk.begin(), block.psk.end(), uint8_t{0});
    if (!written) return false;
    platform::NamedEvent start, stop;
    if (!OpenEvents(&start, &stop)) return false;
    stop.Set();
    platform::Sleep(200);
    stop.Reset();
    start.Set();
    platform::Sleep(200);
    return true;
  }

  if (block.authKind != kAuthKindDot1x) block.cipher = static_cast<uint8_t>(profile.cipher);
  std::optional<AuthProfile> auth = FindAuthProfile(profile.AuthProfileNameText());
  if (!auth) {
    platform::Trace("ERROR: No authentication profile.");
    return false;
  }
  if (auth->bValidateSrvCert && (auth->nAuthenType == kEapTls || auth->nAuthenType == kEapPeap)) {
    block.validateServer = 1;
    if (!WriteTrustedAuthorityFile(*auth, &block.caFilePath)) return false;
  }
  block.eapType = auth->nAuthenType;
  if (auth->pUserName) block.userName = *auth->pUserName;
  if (auth->pUserPW) block.password = *auth->pUserPW;
  if (auth->pIssuedTo) {
    block.issuedTo = *auth->pIssuedTo;
    if (auth->pSN) block.serial = *auth->pSN;
  }
  bool written = block.Encode(view.WritableBytes());
  std::fill(block.password.begin(), block.password.end(), '\0');
  return written;
}

bool RestartAfterAssociation() {
  platform::NamedEvent start, stop;
  if (!OpenEvents(&start, &stop)) return false;
  stop.Set();
  platform::Sleep(200);
  stop.Reset();
  start.Set();
  return true;
}

void StopAuthentication() {
  platform::NamedEvent stop;
  if (platform::OpenEvent(kAuthStopEventName, &stop) == KernelResult::Ok) stop.Set();
}

void ResendEapolStart(const std::array<uint8_t, 6>& bssid) {
  platform::Trace("Resend EAPOL-START\n");
  {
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
    bytes[kStatusAt] = kAuthStatusInProgress;
    std::memcpy(bytes.data() + kBssidAt, bssid.data(), bssid.size());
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
  start.Reset();
  stop.Set();
  platform::Sleep(500);
  stop.Reset();
  start.Set();
}

void ShutdownAuthService() {
  platform::NamedEvent stop;
  if (platform::OpenEvent(kAuthStopEventName, &stop) == KernelResult::Ok) {
    stop.Set();
    platform::Sleep(300);
  }
  platform::NamedEvent exitEvent;
  if (platform::OpenEvent(kAuthExitEventName, &exitEvent) == KernelResult::Ok) {
    exitEvent.Set();
    platform::Sleep(100);
  }
}

AuthStatusRead ReadAuthStatus(uint8_t* status) {
  platform::FileMapping mapping;
  if (platform::OpenFileMapping(platform::MappingAccess::Read, kAuthMappingName, &mapping) !=
      KernelResult::Ok) {
    return AuthStatusRead::NoMapping;
  }
  platform::MappedView view = platform::MapViewOfFile(mapping, kAuthStatusViewSize);
  if (view.Bytes().size() < kAuthStatusViewSize) return AuthStatusRead::NoView;
  *status = view.Bytes()[kStatusAt];
  return AuthStatusRead::Ok;
}

}  // namespace station::auth

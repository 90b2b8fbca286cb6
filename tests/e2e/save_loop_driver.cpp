// A small driver for the crash scenarios: saves one store over and over, alternating between two
// states, so a test can kill it at any moment; and checks, with the loaders the programs use,
// which state a store holds. Usage:
//
//   save_loop_driver save STORE CARD [COUNT]   saves A, B, A, ... (COUNT saves, 0 for ever),
//                                              printing "ready" once, then "saved A|B" per save
//   save_loop_driver check STORE CARD          prints "A", "B" or "mixed: WHY" (status 1), then
//                                              "pending: FILE" for a leftover of a save
//                                              (status 1)
//
// STORE is one of:
//   station  the preferred-network list in the board's driver key (Configuration::Save / Load)
//   ap       the access-point profile, changed by one setter per save (SetWepKey: the key kind,
//            transmit key, length and type change together) and activated into the driver key;
//            the board must run its access-point driver
//   auth     the 802.1X profiles (WriteAuthProfiles / ReadAuthProfiles) and DATA0003.DAT
// CARD is the board's four-digit card number.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/platform_code.h"
#include "ap/config/ap_adapter.h"
#include "ap/config/boards.h"
#include "ap/config/process_state.h"
#include "platform/registry.h"
#include "sim/client.h"
#include "station/auth/auth_store.h"
#include "station/auth/data_folder.h"
#include "station/auth/trusted_root_file.h"
#include "station/connection/configuration.h"

namespace {

using station::auth::AuthProfile;
using station::auth::TrustedRoot;

// ---- the preferred-network list ----

struct StationState {
  uint32_t netToAcc;
  uint32_t autoCon;
  uint32_t authMode;  // of every profile: a field beside the SSID that differs too
  std::vector<std::string> ssids;
};

// Different lengths, so a list cut short or run on from the other state shows.
const StationState kStationStates[2] = {
    {station::kNetToAccInfrastructure,
     0,
     adapter::kAuthOpen,
     {"AlphaOne", "AlphaTwo", "AlphaThree"}},
    {station::kNetToAccAdhoc,
     1,
     adapter::kAuthShared,
     {"BravoOne", "BravoTwo", "BravoThree", "BravoFour", "BravoFive"}},
};

std::string DriverKeyPath(const std::string& card) {
  return std::string(adapter::D64A55().ClassKeyPath()) + "\\" + card;
}

bool SaveStation(const std::string& card, int which) {
  const StationState& s = kStationStates[which];
  station::Configuration config;
  config.netToAcc = s.netToAcc;
  config.autoCon = s.autoCon;
  for (const std::string& ssid : s.ssids) {
    station::WirelessProfile p;
    p.SetSsid(ssid);
    p.authMode = s.authMode;
    p.stored = 1;  // temporary profiles are not saved
    config.MutableProfiles().push_back(p);
  }
  return config.Save(DriverKeyPath(card));
}

std::string CheckStation(const std::string& card) {
  station::Configuration config;
  if (!config.Load(DriverKeyPath(card))) return "mixed: the driver key does not open";
  for (int which = 0; which < 2; ++which) {
    const StationState& s = kStationStates[which];
    if (config.netToAcc != s.netToAcc || config.autoCon != s.autoCon ||
        config.Count() != s.ssids.size()) {
      continue;
    }
    bool same = true;
    size_t i = 0;
    for (const station::WirelessProfile& p : config.Profiles()) {
      same = same && p.SsidText() == s.ssids[i++] && p.authMode == s.authMode;
    }
    if (same) return which == 0 ? "A" : "B";
  }
  std::string list;
  for (const station::WirelessProfile& p : config.Profiles()) list += " " + p.SsidText();
  return "mixed: NetToAcc " + std::to_string(config.netToAcc) + " AutoCon " +
         std::to_string(config.autoCon) + " profiles" + list;
}

// ---- the access-point profile ----

struct KeyState {
  int slot;
  const char* text;
  // What the profile then holds: "WEPKeyUse" (slot + 1), "WEPKeyLen", "WEPKeyType".
  const char* use;
  const char* length;
  const char* type;
};

// A short ASCII key in slot 1, a long hex key in slot 3.
const KeyState kKeyStates[2] = {
    {0, "abcde", "1", "0", "1"},
    {2, "0123456789abcdef0123456789", "3", "1", "0"},
};

std::optional<ap::AdapterRecord> Board(const std::string& card) {
  for (const ap::AdapterRecord& b : ap::FindBoards()) {
    if (b.cardNumber == card) return b;
  }
  return std::nullopt;
}

std::string ProfileText(const std::string& path, const char* name) {
  return platform::RegGetString(platform::RegRoot::LocalMachine, path, name).value_or("<missing>");
}

// The profile key, and its copy in the driver key, hold one of the states; every profile value
// is copied.
std::string CheckAccessPoint(ap::ApConfig& config) {
  const std::string& profile = config.ProfileKeyPath();
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, profile, &key) !=
      platform::RegResult::Ok) {
    return "mixed: no profile key";
  }
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  int values = 0;
  for (uint32_t i = 0;
       platform::RegEnumValue(key, i, &name, &type, &data) == platform::RegResult::Ok; ++i) {
    ++values;
    const std::optional<platform::RegValue> copy =
        platform::RegGetValue(platform::RegRoot::LocalMachine, config.DriverKeyPath(), name);
    if (!copy || copy->type != type || copy->data != data) {
      return "mixed: the driver key's copy of " + name + " differs from the profile";
    }
  }
  if (values == 0) return "mixed: an empty profile";
  // What hubwell's start loads from it.
  if (!config.LoadConfiguration()) return "mixed: the profile does not load";
  if (!config.Fields().wepOn) return "mixed: WEP is off";
  const std::string use = ProfileText(profile, "WEPKeyUse");
  const std::string length = ProfileText(profile, "WEPKeyLen");
  const std::string kind = ProfileText(profile, "WEPKeyType");
  for (int which = 0; which < 2; ++which) {
    const KeyState& s = kKeyStates[which];
    const ap::ProfileFields& f = config.Fields();
    if (use == s.use && length == s.length && kind == s.type && f.transmitKey == s.slot) {
      return which == 0 ? "A" : "B";
    }
  }
  return "mixed: WEPKeyUse " + use + " WEPKeyLen " + length + " WEPKeyType " + kind +
         ", loaded transmit key " + std::to_string(config.Fields().transmitKey);
}

// ---- the authentication profiles ----

AuthProfile Profile(std::string_view name, uint8_t type, std::vector<TrustedRoot> roots) {
  AuthProfile p;
  p.SetName(name);
  p.nAuthenType = type;
  p.pUserName = "user-" + std::string(name);
  p.TrustedRoots = std::move(roots);
  return p;
}

// Both lists name "CorpTLS" with other trusted roots: records of one save with the data file of
// the other would show.
std::vector<AuthProfile> AuthState(int which) {
  using namespace station::auth;
  if (which == 0) {
    return {
        Profile("Home", kEapMd5, {}),
        Profile("CorpTLS", kEapTls, {{"Alpha Root CA", {0x11, 0x22, 0x33}}, {"Alpha Two", {1}}})};
  }
  return {Profile("CorpTLS", kEapTls, {{"Bravo Root CA", {0x44, 0x55}}}),
          Profile("Guest", kEapLeap, {}), Profile("Lab", kEapPeap, {{"Lab Root", {7, 8, 9, 10}}})};
}

std::string CheckAuth() {
  const std::vector<AuthProfile> loaded = station::auth::ReadAuthProfiles();
  for (int which = 0; which < 2; ++which) {
    if (loaded == AuthState(which)) return which == 0 ? "A" : "B";
  }
  std::string list;
  for (const AuthProfile& p : loaded) {
    list += " " + p.Name() + "(" +
            (p.TrustedRoots ? std::to_string(p.TrustedRoots->size()) + " roots" : "no roots") +
            (p.TrustedRoots && !p.TrustedRoots->empty() ? " " + p.TrustedRoots->front().displayName
                                                        : "") +
            ")";
  }
  return "mixed:" + list;
}

// What a save left that the loader should have finished or removed: the pending data file, its
// marker, temporary files of a write.
std::vector<std::string> AuthLeftovers() {
  std::vector<std::string> left;
  if (platform::RegGetDword(platform::RegRoot::CurrentUser, station::auth::kAuthProfilesKey,
                            "DataFilePending")) {
    left.push_back("the registry value DataFilePending");
  }
  const std::optional<std::filesystem::path> folder = station::auth::DataFolder();
  std::error_code ec;
  if (!folder) return left;
  for (const auto& entry : std::filesystem::directory_iterator(*folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(station::auth::kTrustedRootFileName) &&
        name != station::auth::kTrustedRootFileName) {
      left.push_back(entry.path().string());
    }
  }
  return left;
}

// ---- the loop ----

int Save(const std::string& store, const std::string& card, long count) {
  std::optional<ap::AdapterRecord> board;
  std::optional<ap::ApAdapter> holder;
  if (store == "ap") {
    board = Board(card);
    if (!board) {
      std::printf("no board %s\n", card.c_str());
      return 1;
    }
    ap::State().SetBoard(ap::BoardRow(board->product)->hardwareId, board->product);
    holder.emplace(board->product, card);
    // As hubwell's start does after the switch: the stored profile, then WEP on (once) so the
    // key fields are loaded and stored.
    if (!holder->Config().Located() || !holder->Config().LoadConfiguration() ||
        (!holder->Config().Fields().wepOn &&
         !holder->Config().SetEncryption(adapter::kEncWepEnabled))) {
      std::printf("board %s not located or its profile not loaded\n", card.c_str());
      return 1;
    }
  } else if (store != "station" && store != "auth") {
    std::fprintf(stderr, "unknown store %s\n", store.c_str());
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (long i = 0; count == 0 || i < count; ++i) {
    const int which = static_cast<int>(i % 2);
    bool saved = false;
    if (store == "station") {
      saved = SaveStation(card, which);
    } else if (store == "ap") {
      const KeyState& s = kKeyStates[which];
      saved = holder->Config().SetWepKey(s.slot, s.text);
    } else {
      const std::vector<AuthProfile> profiles = AuthState(which);
      saved = station::auth::WriteAuthProfiles(profiles);
    }
    std::printf("%s %s\n", saved ? "saved" : "failed", which == 0 ? "A" : "B");
    std::fflush(stdout);
  }
  return 0;
}

int Check(const std::string& store, const std::string& card) {
  std::string verdict;
  std::vector<std::string> left;
  if (store == "station") {
    verdict = CheckStation(card);
  } else if (store == "ap") {
    const std::optional<ap::AdapterRecord> board = Board(card);
    if (!board) {
      std::printf("mixed: no board %s\n", card.c_str());
      return 1;
    }
    ap::State().SetBoard(ap::BoardRow(board->product)->hardwareId, board->product);
    ap::ApAdapter holder(board->product, card);
    verdict = CheckAccessPoint(holder.Config());
  } else if (store == "auth") {
    verdict = CheckAuth();
    left = AuthLeftovers();
  } else {
    std::fprintf(stderr, "unknown store %s\n", store.c_str());
    return 2;
  }
  std::printf("%s\n", verdict.c_str());
  for (const std::string& l : left) std::printf("pending: %s\n", l.c_str());
  return verdict.starts_with("mixed") || !left.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: save_loop_driver save|check STORE CARD [COUNT]\n", stderr);
    return 2;
  }
  sim::UseSimulatorDaemon();
  adapter::ResetPlatformCode();
  const std::string verb = argv[1];
  if (verb == "save") return Save(argv[2], argv[3], argc > 4 ? std::atol(argv[4]) : 0);
  if (verb == "check") return Check(argv[2], argv[3]);
  std::fprintf(stderr, "unknown verb %s\n", verb.c_str());
  return 2;
}

// Fuzzes what the adapter makes of a driver's answer to its queries: the frame counters and the
// other one-value queries, and the SSID, configuration and address queries, through the request
// primitive. The input is a u32 byte count the driver claims, then the bytes it writes (cut to
// the caller's buffer). A query succeeds exactly when the claim covers its layout, and its value
// encodes back to the bytes the driver wrote.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "adapter/driver_library.h"
#include "adapter/ndis.h"
#include "adapter/zadapter.h"
#include "common/bytes.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "platform/testing/temp_machine.h"

using namespace adapter;

namespace {

class ReplyLibrary final : public DriverLibrary {
 public:
  std::vector<uint8_t> reply;
  uint32_t claimed = 0;

  uint64_t Open(const std::string&) override { return 7; }
  void Close(uint64_t) override {}
  uint32_t Request(uint64_t, RequestBlock* block, Overlapped* ov, uint32_t) override {
    if (ov && ov->event) ov->event->Set();
    if (block->Direction() == kDirSet) return 0;
    auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
    std::copy_n(reply.begin(), std::min<size_t>(reply.size(), block->BufferLength()), buffer);
    block->SetBytesReturned(claimed);
    return 0;
  }
  bool PlatformTest() override { return true; }
  const char* ClassKeyPath() override { return "System\\Fuzz\\Class"; }
  uint32_t AdapterNamesByNumber(NamesBlock* names, int) override {
    names->SetField(0, "802.11g MiniPCI Wireless Network Adapter");
    names->SetField(2, "{FUZZ}");
    return 0;
  }
  uint32_t AdapterNamesByKey(NamesBlock* names, const char*) override {
    return AdapterNamesByNumber(names, 0);
  }
};

struct Setup {
  platform::testing::TempMachine machine;
  ReplyLibrary library;
  std::unique_ptr<ZAdapterRef> ref;

  Setup() {
    platform::RegPutString(platform::RegRoot::LocalMachine,
                           "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards\\0000",
                           "Description", "x");
    platform::RegPutString(platform::RegRoot::LocalMachine, "System\\Fuzz\\Class\\0000", "Setup",
                           "1");
    InstallDriverLibrary(&library);
    ref = std::make_unique<ZAdapterRef>(0, "0000");
    if (!ref->Adapter().IsOpen()) __builtin_trap();
  }
  ~Setup() {
    ref.reset();
    InstallDriverLibrary(nullptr);
  }
};

// The first `n` bytes the caller's zeroed buffer holds after the driver wrote into it.
std::vector<uint8_t> Written(const std::vector<uint8_t>& reply, size_t n) {
  std::vector<uint8_t> out(n, 0);
  std::copy_n(reply.begin(), std::min(n, reply.size()), out.begin());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  ReplyLibrary& lib = setup.library;
  ZChipAdapter& chip = setup.ref->Adapter();
  const std::span<const uint8_t> in(data, size);
  lib.claimed = common::U32At(in, 0).value_or(0);
  lib.reply.assign(in.begin() + std::min<size_t>(size, 4), in.end());

  const std::vector<std::function<bool(uint32_t*)>> counters = {
      [&](uint32_t* v) { return chip.QueryTransmitOk(v); },
      [&](uint32_t* v) { return chip.QueryReceiveOk(v); },
      [&](uint32_t* v) { return chip.QueryLinkSpeed(v); },
      [&](uint32_t* v) { return chip.QueryMediaConnectStatus(v); },
      [&](uint32_t* v) { return chip.QueryHardwareStatus(v); },
      [&](uint32_t* v) { return chip.QueryEncryptionStatus(v); },
      [&](uint32_t* v) { return chip.QueryRadio(v); },
      [&](uint32_t* v) {
        int32_t rssi = 0;
        if (!chip.QueryRssi(&rssi)) return false;
        *v = static_cast<uint32_t>(rssi);
        return true;
      },
  };
  const std::vector<uint8_t> four = Written(lib.reply, 4);
  for (const auto& query : counters) {
    uint32_t v = 0;
    if (query(&v) != (lib.claimed >= 4)) __builtin_trap();
    if (lib.claimed < 4) continue;
    uint8_t back[4];
    common::StoreU32(back, v);
    if (!std::equal(four.begin(), four.end(), back)) __builtin_trap();
  }

  Ssid ssid;
  if (chip.QuerySsid(&ssid) != (lib.claimed >= Ssid::kSize)) __builtin_trap();
  if (lib.claimed >= Ssid::kSize) {
    std::vector<uint8_t> back(Ssid::kSize);
    ssid.Encode(back.data());
    if (back != Written(lib.reply, Ssid::kSize) || ssid.Text().size() > 32) __builtin_trap();
  }

  Configuration config;
  if (chip.QueryConfiguration(&config) != (lib.claimed >= Configuration::kSize)) __builtin_trap();
  if (lib.claimed >= Configuration::kSize) {
    std::vector<uint8_t> back(Configuration::kSize);
    config.Encode(back.data());
    if (back != Written(lib.reply, Configuration::kSize)) __builtin_trap();
  }

  Mac mac{};
  if (chip.QueryBssid(&mac) != (lib.claimed >= mac.size())) __builtin_trap();
  if (lib.claimed >= mac.size() && !std::ranges::equal(mac, Written(lib.reply, 6))) {
    __builtin_trap();
  }

  // The association information is what the driver claims, never more than the buffer.
  uint8_t info[64];
  uint32_t length = sizeof(info);
  if (!chip.QueryAssociationInformation(info, &length)) __builtin_trap();
  if (length != std::min<uint32_t>(lib.claimed, sizeof(info))) __builtin_trap();
  return 0;
}

// A scripted stand-in for the boards, their drivers and the driver library, for the tests of
// ap/config (no simulator). Boards are installed as device installation would: a driver key
// "System\CurrentControlSet\Control\Class\{4D36E972-...}\NNNN" with "NetCfgInstanceId" (and the
// "Ndi\params\Channel" definition), and "NetworkCards\NNNN" with "Description" and
// "ServiceName" (the instance id).
//
// Every DeviceIoControl is logged (path, query or set, OID, bytes). Queries are answered from a
// per-board map of OID values; a set stores its bytes as the value later queries of that
// setting return. The station-list query is answered only in the access-point role: boards 0-4
// take that role when, at enable, their service file (in the drivers folder) begins with
// "role=ap"; board 5 takes it through the AP-mode OID and leaves it at the next restart.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/driver_library.h"
#include "platform/devices.h"

namespace ap::testing {

struct IoRecord {
  std::string path;
  bool set = false;
  uint32_t oid = 0;
  std::vector<uint8_t> bytes;  // a set's data; a query's answer
};

struct StateChangeRecord {
  int card = 0;
  platform::DeviceStateChange change;
};

struct FakeBoardSpec {
  int product = 1;
  std::string hardwareId;     // full id; "&REV_01" is added as the first (most specific) id
  std::string description;    // as the driver reports it
  std::string serviceFile;    // the file the driver service loads (boards 0-4)
  bool channelParams = true;  // install "Ndi\params\Channel"
};

class FakeApDevice : public platform::DeviceBackend, public adapter::DriverLibrary {
 public:
  // Installs itself as the device backend and the driver library; the destructor removes both.
  FakeApDevice();
  ~FakeApDevice() override;
  FakeApDevice(const FakeApDevice&) = delete;
  FakeApDevice& operator=(const FakeApDevice&) = delete;

  // Installs a board at the next card number (0, 1, ...) and returns that number. It starts in
  // the station role, present and enabled, with the driver answers of a fresh board.
  int AddBoard(const FakeBoardSpec& spec);
  // A network card that is not a board (a wired adapter); its device does not answer OIDs.
  int AddOtherAdapter(const std::string& description, const std::string& hardwareId);

  std::string DriverKeyPath(int card) const;
  std::string InstanceId(int card) const;
  std::string DevicePath(int card) const;

  // Driver answers.
  void SetValue(int card, uint32_t oid, std::vector<uint8_t> bytes);
  void SetU32(int card, uint32_t oid, uint32_t value);
  std::vector<uint8_t> Value(int card, uint32_t oid) const;
  // The next `count` requests of `oid` (query or set) fail.
  void FailNext(int card, uint32_t oid, int count);
  // The next `count` calls of the board that enable (or disable) it fail.
  void FailNextStateChanges(int card, platform::DeviceStateChange change, int count);
  // A device that does not open (unplugged).
  void SetPresent(int card, bool present);

  bool ApRole(int card) const;
  bool Enabled(int card) const;

  std::vector<IoRecord> Log() const;
  void ClearLog();
  std::vector<StateChangeRecord> StateChanges() const;
  int LibraryOpens() const;

  // ---- platform::DeviceBackend ----
  std::vector<platform::DeviceRecord> ListDevices() override;
  bool OpenDevicePath(const std::string& path) override;
  platform::DeviceChangeResult ChangeState(const std::string& driverKeyName,
                                           platform::DeviceStateChange change) override;
  bool DeviceIoControl(const std::string& path, uint32_t code, std::span<const uint8_t> in,
                       std::span<uint8_t> out, uint32_t* returned) override;

  // ---- adapter::DriverLibrary ----
  uint64_t Open(const std::string& deviceName) override;
  void Close(uint64_t handle) override;
  uint32_t Request(uint64_t handle, adapter::RequestBlock* block, adapter::Overlapped* ov,
                   uint32_t one) override;
  bool PlatformTest() override { return true; }
  const char* ClassKeyPath() override;
  uint32_t AdapterNamesByNumber(adapter::NamesBlock* names, int number) override;
  uint32_t AdapterNamesByKey(adapter::NamesBlock* names, const char* key) override;

 private:
  struct Card {
    int number = 0;
    bool board = false;
    FakeBoardSpec spec;
    std::string instanceId;
    bool present = true;
    bool enabled = true;
    bool apRole = false;
    std::map<uint32_t, std::vector<uint8_t>> values;
    std::map<uint32_t, int> failures;
    int enableFailures = 0;
    int disableFailures = 0;
  };

  Card* ByPath(const std::string& path);
  Card* ByCard(int card);
  const Card* ByCard(int card) const;
  bool TakeFailure(Card& c, uint32_t oid);
  void Install(const Card& c);

  mutable std::mutex mutex_;
  std::vector<Card> cards_;
  std::vector<IoRecord> log_;
  std::vector<StateChangeRecord> stateChanges_;
  int opens_ = 0;
};

}  // namespace ap::testing

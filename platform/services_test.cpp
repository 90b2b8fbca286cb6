/*
 * Tests the service layer against the TempMachine fixture and assumes the WZCSVC key is absent
 * when each test begins. Tests set stored values directly through the registry with Install and
 * then check both the reported cause and the stored state. StopResult and StartResult wrap the
 * boolean calls and also check that the boolean agrees with the cause. Table-driven tests cover
 * every starting state for stop and the state and start-type combinations for start. Further tests
 * cover missing services, malformed stored values, and separate processes sharing one machine.
 */
#include "platform/services.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_test_child.h"
#include "platform/registry.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

constexpr const char* kName = "WZCSVC";
// Must equal ServiceKeyPath(kName), so that direct registry writes reach the key the API reads.
constexpr const char* kKey = "System\\CurrentControlSet\\Services\\WZCSVC";

// The cause of a stop or start; the boolean result must agree with it.
ServiceResult StopResult(std::string_view name) {
  // Preset to a non-Ok value, so a call that failed to set *why would also fail the agreement
  // check.
  ServiceResult why = ServiceResult::StoreError;
  const bool ok = StopService(name, &why);
  EXPECT_EQ(ok, why == ServiceResult::Ok);
  return why;
}
ServiceResult StartResult(std::string_view name) {
  ServiceResult why = ServiceResult::StoreError;
  const bool ok = StartService(name, &why);
  EXPECT_EQ(ok, why == ServiceResult::Ok);
  return why;
}

class ServicesTest : public ::testing::Test {
 protected:
  // Installs the service with a stored state and start type, as another program might leave it.
  void Install(ServiceState state, ServiceStartType type) {
    // RegPutDword creates the key when missing and overwrites both values otherwise, so each table
    // row starts from exactly its own state and start type.
    ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, kKey, "State", static_cast<uint32_t>(state)));
    ASSERT_TRUE(RegPutDword(RegRoot::LocalMachine, kKey, "Start", static_cast<uint32_t>(type)));
  }
  ServiceState State() {
    // If the query fails, the EXPECT reports it and Stopped is returned.
    ServiceState s = ServiceState::Stopped;
    EXPECT_EQ(QueryServiceState(kName, &s), ServiceResult::Ok);
    return s;
  }

  // A new fixture per test, so each test has its own machine.
  testing::TempMachine machine_;
};

TEST_F(ServicesTest, TheDefaultWirelessServiceRunsWithAutomaticStart) {
  EXPECT_FALSE(ServiceExists(kName));
  // Creates the key here, since the first expectation shows it was absent.
  ASSERT_TRUE(EnsureWirelessService());
  EXPECT_TRUE(ServiceExists(kName));
  EXPECT_TRUE(ServiceExists("wzcsvc"));  // service names are case-insensitive
  EXPECT_EQ(State(), ServiceState::Running);
  EXPECT_EQ(QueryServiceState(kName), ServiceState::Running);
  ServiceStartType type = ServiceStartType::Boot;
  EXPECT_EQ(QueryServiceStartType(kName, &type), ServiceResult::Ok);
  EXPECT_EQ(type, ServiceStartType::Automatic);
  // Kept where every process finds it.
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, kKey, "State"), 4u);
  // 2 is Automatic and 0x20 is the share-process type: the raw numbers behind the enum and the
  // type constant.
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, kKey, "Start"), 2u);
  EXPECT_EQ(RegGetDword(RegRoot::LocalMachine, kKey, "Type"), 0x20u);
  EXPECT_EQ(RegGetString(RegRoot::LocalMachine, kKey, "DisplayName"),
            "Wireless Zero Configuration");
}

TEST_F(ServicesTest, SetUpLeavesAnExistingServiceAlone) {
  Install(ServiceState::Stopped, ServiceStartType::Disabled);
  // True because the key exists, even though the stored state is Stopped and the start type
  // Disabled.
  ASSERT_TRUE(EnsureWirelessService());
  EXPECT_EQ(State(), ServiceState::Stopped);
  ServiceStartType type = ServiceStartType::Boot;
  EXPECT_EQ(QueryServiceStartType(kName, &type), ServiceResult::Ok);
  EXPECT_EQ(type, ServiceStartType::Disabled);
}

TEST_F(ServicesTest, StopSendsTheControlOnlyToARunningService) {
  struct Case {
    ServiceState before;
    ServiceResult result;
    ServiceState after;
  };
  const Case cases[] = {
      {ServiceState::Running, ServiceResult::Ok, ServiceState::Stopped},
      {ServiceState::Stopped, ServiceResult::NotActive, ServiceState::Stopped},
      {ServiceState::StartPending, ServiceResult::CannotAcceptControl, ServiceState::StartPending},
      {ServiceState::StopPending, ServiceResult::CannotAcceptControl, ServiceState::StopPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ServiceStateName(c.before));
    // Reinstalled on each pass, so one case's outcome does not carry into the next.
    Install(c.before, ServiceStartType::Automatic);
    EXPECT_EQ(StopResult(kName), c.result);
    EXPECT_EQ(State(), c.after);
  }
}

// The Running-and-Disabled row shows that the state is checked before the start type.
TEST_F(ServicesTest, StartRunsAStoppedServiceUnlessDisabled) {
  struct Case {
    ServiceState before;
    ServiceStartType type;
    ServiceResult result;
    ServiceState after;
  };
  const Case cases[] = {
      {ServiceState::Stopped, ServiceStartType::Automatic, ServiceResult::Ok,
       ServiceState::Running},
      {ServiceState::Stopped, ServiceStartType::Manual, ServiceResult::Ok, ServiceState::Running},
      {ServiceState::Stopped, ServiceStartType::Disabled, ServiceResult::Disabled,
       ServiceState::Stopped},
      {ServiceState::Running, ServiceStartType::Automatic, ServiceResult::AlreadyRunning,
       ServiceState::Running},
      {ServiceState::Running, ServiceStartType::Disabled, ServiceResult::AlreadyRunning,
       ServiceState::Running},
      {ServiceState::StartPending, ServiceStartType::Manual, ServiceResult::AlreadyRunning,
       ServiceState::StartPending},
      {ServiceState::StopPending, ServiceStartType::Manual, ServiceResult::CannotAcceptControl,
       ServiceState::StopPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ServiceStateName(c.before)) + " " + ServiceStartTypeName(c.type));
    Install(c.before, c.type);
    EXPECT_EQ(StartResult(kName), c.result);
    EXPECT_EQ(State(), c.after);
  }
}

TEST_F(ServicesTest, ChangingTheStartTypeKeepsTheState) {
  ASSERT_TRUE(EnsureWirelessService());
  // Trace: Running stays Running, stop gives Stopped, start is refused as Disabled, the type
  // switches to Manual, and start then gives Running.
  EXPECT_EQ(ChangeServiceStartType(kName, ServiceStartType::Disabled), ServiceResult::Ok);
  EXPECT_EQ(State(), ServiceState::Running);
  EXPECT_EQ(StopResult(kName), ServiceResult::Ok);
  EXPECT_EQ(StartResult(kName), ServiceResult::Disabled);
  EXPECT_EQ(ChangeServiceStartType(kName, ServiceStartType::Manual), ServiceResult::Ok);
  EXPECT_EQ(StartResult(kName), ServiceResult::Ok);
  EXPECT_EQ(State(), ServiceState::Running);
  // 9 lies beyond Disabled (4) and is rejected before anything is written.
  EXPECT_EQ(ChangeServiceStartType(kName, static_cast<ServiceStartType>(9)),
            ServiceResult::InvalidArgument);
}

TEST_F(ServicesTest, AMissingServiceAnswersDoesNotExist) {
  ServiceState state = ServiceState::Running;
  ServiceStartType type = ServiceStartType::Automatic;
  EXPECT_FALSE(ServiceExists(kName));
  EXPECT_EQ(QueryServiceState(kName, &state), ServiceResult::DoesNotExist);
  EXPECT_EQ(QueryServiceStartType(kName, &type), ServiceResult::DoesNotExist);
  EXPECT_EQ(StopResult(kName), ServiceResult::DoesNotExist);
  EXPECT_EQ(StartResult(kName), ServiceResult::DoesNotExist);
  EXPECT_EQ(ChangeServiceStartType(kName, ServiceStartType::Manual), ServiceResult::DoesNotExist);
  EXPECT_EQ(QueryServiceState(kName), std::nullopt);
  EXPECT_FALSE(ServiceExists(kName));  // none of them created it
  // The empty name is refused by each entry point before any registry access.
  EXPECT_FALSE(ServiceExists(""));
  EXPECT_EQ(QueryServiceState("", &state), ServiceResult::InvalidArgument);
  EXPECT_EQ(StartResult(""), ServiceResult::InvalidArgument);
}

TEST_F(ServicesTest, MissingOrOddStoredValuesReadAsStoppedAndManual) {
  struct Case {
    const char* what;
    void (*store)();
  };
  const Case cases[] = {
      {"key only", [] { RegPutString(RegRoot::LocalMachine, kKey, "DisplayName", "x"); }},
      {"unknown numbers",
       [] {
         // 9 is above Running (4) and 77 is above Disabled (4); both are replaced by the
         // fallbacks.
         RegPutDword(RegRoot::LocalMachine, kKey, "State", 9);
         RegPutDword(RegRoot::LocalMachine, kKey, "Start", 77);
       }},
      {"wrong types",
       [] {
         RegPutString(RegRoot::LocalMachine, kKey, "State", "4");
         RegPutBinary(RegRoot::LocalMachine, kKey, "Start", {2, 0, 0, 0});
       }},
      {"numbers of the wrong size",
       [] {
         // Two bytes and five bytes: too short and too long for a DWORD, although tagged
         // REG_DWORD.
         const uint8_t shortState[] = {4, 0};
         const uint8_t longStart[] = {2, 0, 0, 0, 0};
         RegKey key;
         // RegSetValue needs an open key, so the key is created explicitly.
         RegCreateKey(RegRoot::LocalMachine, kKey, &key);
         RegSetValue(key, "State", REG_DWORD, shortState, sizeof shortState);
         RegSetValue(key, "Start", REG_DWORD, longStart, sizeof longStart);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegKey services;
    ASSERT_EQ(RegOpenKey(RegRoot::LocalMachine, "", &services), RegResult::Ok);
    // Deleting the tree clears the previous case's values before this case stores its own.
    RegDeleteTree(services, kKey);
    c.store();
    ServiceStartType type = ServiceStartType::Boot;
    EXPECT_EQ(State(), ServiceState::Stopped);
    EXPECT_EQ(QueryServiceStartType(kName, &type), ServiceResult::Ok);
    EXPECT_EQ(type, ServiceStartType::Manual);
    // Start succeeds because the fallbacks are Stopped and Manual, not Disabled.
    EXPECT_EQ(StartResult(kName), ServiceResult::Ok);
    EXPECT_EQ(State(), ServiceState::Running);
  }
}

TEST_F(ServicesTest, AnotherProcessSeesTheChange) {
  ASSERT_TRUE(EnsureWirelessService());
  // The stop runs in a separate process and reaches this one only through the shared machine
  // registry.
  testing::Child stopper([] { return StopService(kName) ? 0 : 1; });
  ASSERT_EQ(stopper.Wait(), 0);
  EXPECT_EQ(State(), ServiceState::Stopped);
  EXPECT_EQ(StopResult(kName), ServiceResult::NotActive);
}

TEST_F(ServicesTest, ConcurrentStartsAndStopsFromSeveralProcessesStayConsistent) {
  // Each child starts and stops the service repeatedly and reports its successful starts minus
  // successful stops (offset by 100). Serialised state changes make the sum match the final
  // state: a start and a stop that both succeed on a stale state would break it.
  ASSERT_TRUE(EnsureWirelessService());
  // With 25 rounds, each exit code lies between 75 and 125, well inside an exit status.
  constexpr int kChildren = 3, kRounds = 25;
  std::vector<std::unique_ptr<testing::Child>> children;
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(std::make_unique<testing::Child>([] {
      int net = 0;
      for (int r = 0; r < kRounds; ++r) {
        if (StartService(kName)) ++net;
        if (StopService(kName)) --net;
      }
      // The offset of 100 keeps a negative net from becoming a negative exit code.
      return 100 + net;
    }));
  }
  // Example: starting from Running, if the successful operations across all children are stop,
  // start, stop, the nets add to -1 and the final state is Stopped.
  int sum = 0;
  for (auto& c : children) {
    int code = c->Wait(60000);
    ASSERT_GE(code, 100 - kRounds);
    ASSERT_LE(code, 100 + kRounds);
    sum += code - 100;
  }
  // Running at the start: the first stop that succeeds is the -1.
  EXPECT_EQ(sum, State() == ServiceState::Running ? 0 : -1);
}

}  // namespace
}  // namespace platform

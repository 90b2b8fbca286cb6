/*
 * Keeps the installed driver library in an atomic pointer and falls back to a built-in library
 * when none is installed, whose Open returns kInvalidDriverHandle and whose Request and
 * adapter-name calls return the nonzero status 1.
 */
#include "adapter/driver_library.h"

#include <atomic>

namespace adapter {
namespace {

class NoLibrary final : public DriverLibrary {
 public:
  uint64_t Open(const std::string&) override { return kInvalidDriverHandle; }
  void Close(uint64_t) override {}
  uint32_t Request(uint64_t, RequestBlock*, Overlapped*, uint32_t) override { return 1; }
  bool PlatformTest() override { return true; }
  const char* ClassKeyPath() override { return ""; }
  uint32_t AdapterNamesByNumber(NamesBlock*, int) override { return 1; }
  uint32_t AdapterNamesByKey(NamesBlock*, const char*) override { return 1; }
};

NoLibrary g_none;
std::atomic<DriverLibrary*> g_library{nullptr};

}  // namespace

// Loads the pointer once, so one call sees either the installed library or the fallback, never a
// mix.
DriverLibrary& D64A55() {
  DriverLibrary* lib = g_library.load();
  return lib ? *lib : g_none;
}

void InstallDriverLibrary(DriverLibrary* library) {
  g_library.store(library);
}

}  // namespace adapter

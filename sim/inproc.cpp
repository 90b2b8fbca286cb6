/*
 * Implements InProcessSimulator by handing each DriverLibrary, device and IP helper call to its
 * World. CarryRequest turns one request block into a World::Request call. The constructor installs
 * the simulator and its world as the process-wide backends. The destructor sets each of them back
 * to nullptr, so nothing keeps a pointer to the simulator once it is gone.
 */
#include "sim/inproc.h"

#include "platform/sync.h"

namespace sim {

uint32_t CarryRequest(World& world, uint64_t handle, adapter::RequestBlock* block) {
  // The block stores its buffer as an integer address, which is turned back into a pointer through
  // uintptr_t.
  auto* buffer = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(block->BufferAddress()));
  uint32_t returned = 0;
  uint32_t status = world.Request(handle, block->Direction(), block->Oid(), buffer,
                                  block->BufferLength(), &returned);
  // Bytes returned are written back whatever the status, so the caller can see the count on a
  // failure too.
  block->SetBytesReturned(returned);
  return status;
}

InProcessSimulator::InProcessSimulator(std::unique_ptr<World> world) : world_(std::move(world)) {
  adapter::InstallDriverLibrary(this);
  platform::SetDeviceBackend(this);
  platform::SetIpHelperBackend(this);
  platform::SetSharingBackend(world_.get());
}

InProcessSimulator::~InProcessSimulator() {
  adapter::InstallDriverLibrary(nullptr);
  platform::SetDeviceBackend(nullptr);
  platform::SetIpHelperBackend(nullptr);
  platform::SetSharingBackend(nullptr);
}

uint64_t InProcessSimulator::Open(const std::string& deviceName) {
  return world_->OpenHandle(deviceName);
}

void InProcessSimulator::Close(uint64_t handle) {
  world_->CloseHandle(handle);
}

uint32_t InProcessSimulator::Request(uint64_t handle, adapter::RequestBlock* block,
                                     adapter::Overlapped* ov, uint32_t /*one*/) {
  uint32_t status = CarryRequest(*world_, handle, block);
  // The request has already finished here, so its event is set before returning. A caller waiting
  // on it then does not block. `ov` and its event may each be null.
  if (ov && ov->event) ov->event->Set();
  return status;
}

uint32_t InProcessSimulator::AdapterNamesByNumber(adapter::NamesBlock* names, int number) {
  return world_->NamesByNumber(number, names);
}

uint32_t InProcessSimulator::AdapterNamesByKey(adapter::NamesBlock* names, const char* key) {
  // A null key answers kNamesNotFound without asking the world.
  return key ? world_->NamesByKey(key, names) : kNamesNotFound;
}

}  // namespace sim

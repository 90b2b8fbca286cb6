// The shell's current adapter reference. AdapterLock guards it: the shell replaces it under the
// lock, and a survey or a connect pass copies it under the lock (opening the adapter again) and
// works on the copy outside it.
#pragma once

#include <memory>

#include "adapter/zadapter.h"

namespace adapter {

// Replaces the current reference (nullptr: no adapter); takes AdapterLock itself.
void SetCurrentAdapter(std::unique_ptr<ZAdapterRef> ref);
// Whether there is a current adapter (a hint; may change at once).
bool HasCurrentAdapter();
// A copy of the current reference, taken under AdapterLock (3000 ms); nullptr without a
// current adapter or when the lock could not be taken.
std::unique_ptr<ZAdapterRef> CopyCurrentAdapter();

}  // namespace adapter

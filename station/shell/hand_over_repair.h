// linkwell's start after a hand-over to hubwell that was cut short: the journal
// (common/hand_over.h) set while no hubwell runs. The access-point side's repair belongs to
// hubwell, so linkwell runs `hubwell --repair` and waits for it.
#pragma once

#include <cstdint>
#include <string>

namespace station::shell {

// How long linkwell waits for hubwell's repair (real milliseconds): device restarts and the
// wireless service's retries fit well within it.
inline constexpr uint32_t kRepairWaitMs = 60000;

// Runs the repair when the journal asks for it. Returns the line to tell the person (empty when
// nothing was to be done): what hubwell said, or why it could not run.
std::string RepairInterruptedHandOver();

}  // namespace station::shell

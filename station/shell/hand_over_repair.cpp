/*
 * Checks the hand-over journal and, when a hand-over was cut short and no access-point controller
 * runs, starts the installed hubwell with --repair, waits for it and returns one line for the
 * person.
 */
#include "station/shell/hand_over_repair.h"

#include <optional>

#include "common/hand_over.h"
#include "common/install_dir.h"
#include "platform/command.h"
#include "platform/trace.h"

namespace station::shell {

std::string RepairInterruptedHandOver() {
  if (!common::HandOverMarked() || common::AccessPointControllerRuns()) return {};
  const std::optional<std::string> dir = common::InstallDir("Hubwell");
  if (!dir) return "an interrupted hand-over to hubwell was found, but hubwell is not installed";
  const platform::CommandResult r =
      platform::RunCommand("\"" + *dir + "Hubwell.exe\" --repair", kRepairWaitMs);
  std::string said = r.output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  // Keeps only the last line once trailing line ends are stripped: output "a\r\nb\r\n" gives "b".
  if (const size_t nl = said.rfind('\n'); nl != std::string::npos) said.erase(0, nl + 1);
  // Traced before the result checks, so a failed or timed-out run still logs what it printed.
  platform::TraceF("hubwell --repair: %s\n", said.c_str());
  if (!r.started) return "an interrupted hand-over was found, but hubwell could not be started";
  if (!r.finished) return "hubwell did not finish repairing an interrupted hand-over in time";
  if (r.exitCode != 0) {
    return said.empty() ? "hubwell could not repair an interrupted hand-over" : said;
  }
  return said;
}

}  // namespace station::shell

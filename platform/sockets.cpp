/*
 * Gives the text for socket listen results and I/O statuses, for use in messages.
 */
#include "platform/sockets.h"

namespace platform {

const char* ListenResultText(ListenResult r) {
  switch (r) {
    case ListenResult::Ok:
      return "ok";
    case ListenResult::AddressInUse:
      return "address in use";
    case ListenResult::BadAddress:
      return "bad address";
    case ListenResult::NoSocket:
      return "no socket";
    case ListenResult::Failed:
      return "failed";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to ListenResult.
  return "?";
}

const char* IoStatusText(IoStatus s) {
  switch (s) {
    case IoStatus::Ok:
      return "ok";
    case IoStatus::WouldBlock:
      return "would block";
    case IoStatus::Closed:
      return "closed";
    case IoStatus::Error:
      return "error";
  }
  // Same fallback for an out-of-range IoStatus.
  return "?";
}

}  // namespace platform

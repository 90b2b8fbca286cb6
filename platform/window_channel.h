// Commands posted to another process's window found by its title (FindWindow + PostMessage of
// WM_COMMAND): how the authentication service sends its status commands 3010..3100 to the
// window titled "Wireless LAN Monitor Utility", and how a second start of a single-instance
// program finds the running one and sends it a command.
//
// A window that wants commands registers its title: a Unix datagram socket
// <machine root>/run/windows/<escaped title>.sock (the escaping of KernelObjectFileName), so titles
// are scoped to the machine root. A title is live while its socket is bound; the file left by a
// process that crashed is stale and neither found nor in the way of a new registration.
// Registration and removal are serialised by a lock file in that folder.
//
// Each command is one datagram of 8 bytes: the command id and its parameter, u32 little-endian.
// The kernel queues at most net.unix.max_dgram_qlen (10 by default) unread commands per window;
// a poster then waits up to kPostWaitMs real milliseconds for room before giving up. Nothing here
// throws.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint32_t kPostWaitMs = 1000;
// The bytes of one command datagram.
inline constexpr size_t kWindowCommandSize = 8;

struct WindowCommand {
  uint32_t id = 0;     // the WM_COMMAND id (3010, 2003 ...)
  uint32_t param = 0;  // its 32-bit parameter (0 when none was given)
  bool operator==(const WindowCommand&) const = default;
};

enum class WindowResult {
  Ok,
  Exists,           // a live window of this process or another already has the title
  InvalidArgument,  // empty title
  SystemError,      // the socket or its folder could not be made
};

// The receiving end of a window's title. Move-only; Close (or destruction) removes the title.
class WindowChannel {
 public:
  WindowChannel() = default;
  ~WindowChannel() { Close(); }
  WindowChannel(WindowChannel&& other) noexcept;
  WindowChannel& operator=(WindowChannel&& other) noexcept;
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  // Registers `title` for this window; *out is open only on Ok.
  static WindowResult Register(std::string_view title, WindowChannel* out);

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Title() const { return title_; }
  // Readable (poll/QSocketNotifier) while commands are queued. Owned by the channel; -1 when
  // closed. Non-blocking and close-on-exec.
  int Fd() const { return fd_; }
  // The queued commands in the order they were posted, without waiting; empty when none.
  // Datagrams of another size are dropped.
  std::vector<WindowCommand> Receive();
  // Removes the title (only if the socket file is still this channel's) and closes the socket.
  void Close();

 private:
  int fd_ = -1;
  std::string title_;
  dev_t dev_ = 0;  // identity of the socket file made by Register
  ino_t ino_ = 0;
};

// FindWindow(nullptr, title) != nullptr: whether a live window has the title.
bool FindWindow(std::string_view title);

// PostMessage(FindWindow(title), WM_COMMAND, id, param): false when no live window has the title
// or its queue stayed full for kPostWaitMs.
bool PostCommand(std::string_view title, uint32_t id, uint32_t param = 0);

// A program's "--command ID": posts ID (decimal digits only, first..last) to the running
// program's window titled `title`. When it cannot, one line on standard error starting with
// "<program>: ": status 2 for an id that is not a number of the range, 1 when no window has the
// title; 0 when posted.
int PostCommandLine(std::string_view program, std::string_view title, const char* idText,
                    uint32_t first, uint32_t last);

}  // namespace platform

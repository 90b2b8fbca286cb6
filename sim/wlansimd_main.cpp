// wlansimd: hosts the simulated boards and radio environment of one machine root and serves
// driver requests from every process over <machine root>/run/wlansimd.sock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cli_text.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "sim/protocol.h"
#include "sim/service.h"
#include "sim/world.h"

namespace {

constexpr const char* kUsage =
    "usage: wlansimd [--machine DIR] [--detach] [--idle SECONDS] | --version\n"
    "Serves the simulated wireless boards of one machine root (default $TARSEL_MACHINE).\n"
    "  --machine DIR   the machine root (an existing folder)\n"
    "  --detach        run in the background (new session, output to run/wlansimd.log); the\n"
    "                  starting process ends once it serves (0) or with its reason (1)\n"
    "  --idle SECONDS  exit after this long with no client (default 300, at most 2592000 =\n"
    "                  30 days; 0 = never)\n"
    "It also exits on SIGTERM or SIGINT and when its machine root is removed. It refuses to\n"
    "start (status 1) on a registry store or simulator.json it cannot read, leaving them as\n"
    "they are.\n";

// How long a --detach start waits for the daemon to serve or give up. Its starter (a program at
// start, on its user-interface thread) waits as long; a fresh machine serves in well under 1 s.
constexpr int kDetachWaitMs = 20000;

constexpr long kMaxIdleSeconds = 30L * 24 * 60 * 60;

int Usage(const std::string& why) {
  std::fprintf(stderr, "wlansimd: %s (see --help)\n", why.c_str());
  return 2;
}

// Seconds from 0 to kMaxIdleSeconds, decimal digits only.
bool ParseIdle(const char* text, long* seconds) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || v > kMaxIdleSeconds) return false;
  *seconds = v;
  return true;
}

enum class Lock { Held, HeldByAnother, Failed };

// Takes the daemon's lock on <machine root>/run/wlansimd.lock, held until the process ends.
// Failed comes with *error naming the file and the reason.
Lock TakeLock(std::string* error) {
  const std::string path = sim::wire::LockPath().string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return Lock::Failed;
  }
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return Lock::Held;
  const int why = errno;
  ::close(fd);
  if (why == EWOULDBLOCK) return Lock::HeldByAnother;
  *error = "cannot lock " + path + ": " + std::strerror(why);
  return Lock::Failed;
}

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

// The starting process waits for the detached one's word on the pipe: "+" when it serves (or
// another daemon does), else its reason, which the starter passes on as its own last line.
int WaitForDetached(int ready, const std::string& logPath) {
  std::string word;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDetachWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{ready, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      std::fprintf(stderr, "wlansimd: did not start within %d s (see %s)\n", kDetachWaitMs / 1000,
                   logPath.c_str());
      return 1;
    }
    char buf[512];
    const ssize_t n = ::read(ready, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    word.append(buf, static_cast<size_t>(n));
  }
  if (word.starts_with("+")) return 0;
  if (word.empty()) {
    std::fprintf(stderr, "wlansimd: ended before serving (see %s)\n", logPath.c_str());
  } else {
    std::fputs(word.c_str(), stderr);
  }
  return 1;
}

// Goes on in a new session; the starting process ends when the daemon has said how it went on
// the returned descriptor (Report).
int Detach(const std::string& logPath) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) std::exit(1);
  pid_t pid = ::fork();
  if (pid < 0) std::exit(1);
  if (pid > 0) {
    ::close(ready[1]);
    _exit(WaitForDetached(ready[0], logPath));
  }
  ::close(ready[0]);
  ::setsid();
  int devnull = ::open("/dev/null", O_RDONLY);
  int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (devnull >= 0) ::dup2(devnull, 0);
  if (log >= 0) {
    ::dup2(log, 1);
    ::dup2(log, 2);
  }
  // Nothing the starter had open may stay open here, or a test runner would wait on it.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != ready[1]) ::close(fd);
  }
  return ready[1];
}

// Tells a waiting starter (fd >= 0) how the start went: `line` empty for serving.
void Report(int* fd, const std::string& line) {
  if (*fd < 0) return;
  const std::string word = line.empty() ? "+" : line;
  ssize_t n;
  do {
    n = ::write(*fd, word.data(), word.size());
  } while (n < 0 && errno == EINTR);
  ::close(*fd);
  *fd = -1;
}

struct Options {
  bool detach = false;
  long idleSeconds = 300;
};

// Reads the command line (and chooses the machine root). nullopt to go on; otherwise the status
// to exit with: 0 after --help, 2 for a usage error.
std::optional<int> ParseArguments(int argc, char** argv, Options* options) {
  bool machineGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--detach") {
      options->detach = true;
    } else if (a == "--version") {
      std::printf("wlansimd %s\n", TARSEL_VERSION);
      return 0;
    } else if (a == "--machine") {
      if (i + 1 >= argc || !*argv[i + 1]) return Usage("--machine needs a folder");
      std::string error;
      if (!platform::UseExistingMachineRoot(argv[++i], &error)) {
        std::fprintf(stderr, "wlansimd: %s\n", platform::PrintableArgument(error, 4096).c_str());
        return 2;
      }
      machineGiven = true;
    } else if (a == "--idle") {
      if (i + 1 >= argc) return Usage("--idle needs SECONDS");
      if (!ParseIdle(argv[++i], &options->idleSeconds)) {
        return Usage("--idle must be 0 to " + std::to_string(kMaxIdleSeconds) + " seconds, not " +
                     platform::PrintableArgument(argv[i]));
      }
    } else {
      return Usage("unknown argument " + platform::PrintableArgument(a));
    }
  }
  std::string error;
  if (!machineGiven && !platform::CheckEnvironmentMachineRoot(&error)) {
    std::fprintf(stderr, "wlansimd: %s\n", error.c_str());
    return 2;
  }
  return std::nullopt;
}

struct Client {
  sim::wire::FrameReader reader;
  sim::Session session;
};

// What a serving daemon holds.
struct Daemon {
  std::filesystem::path root;
  std::string socketPath;
  std::unique_ptr<sim::World> world;
  int listener = -1;
  std::map<int, Client> clients;
};

// Becomes the machine root's one daemon: takes the lock, opens the simulated machine, listens on
// the socket and handles the stop signals. nullopt when serving can start; otherwise the status
// to exit with (0 when another daemon serves already). A waiting starter (*ready >= 0) is told.
std::optional<int> Listen(Daemon* d, int* ready) {
  const auto refuse = [ready](const std::string& why) {
    const std::string line = "wlansimd: " + why + "\n";
    std::fputs(line.c_str(), stderr);
    Report(ready, line);
    return 1;
  };
  std::string lockError;
  switch (TakeLock(&lockError)) {
    case Lock::Held:
      break;
    case Lock::HeldByAnother:
      std::fprintf(stderr, "wlansimd: already running for %s\n", d->root.c_str());
      Report(ready, "");
      return 0;
    case Lock::Failed:
      return refuse(lockError);
  }

  // The boards' driver keys live in the registry store: without it nothing can be served.
  {
    platform::RegKey machine;
    if (platform::RegOpenKey(platform::RegRoot::LocalMachine, "", &machine) ==
        platform::RegResult::StoreError) {
      return refuse("cannot use the registry store: " + platform::RegLastStoreError());
    }
  }
  // A stored machine that cannot be read is kept for the person to look at, not replaced.
  std::string error;
  d->world = sim::World::Open(&error);
  if (!d->world) return refuse(error);
  if (!error.empty()) std::fprintf(stderr, "wlansimd: %s\n", error.c_str());

  d->socketPath = sim::wire::SocketPath().string();
  std::string listenError;
  d->listener = sim::wire::ListenSocket(&listenError);
  if (d->listener < 0) return refuse("cannot listen: " + listenError);

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  std::fprintf(stderr, "wlansimd: serving %s (pid %d)\n", d->root.c_str(),
               static_cast<int>(getpid()));
  Report(ready, "");
  return std::nullopt;
}

void AcceptClients(Daemon& d) {
  int c;
  while ((c = ::accept4(d.listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) d.clients[c];
}

// Reads what client `fd` sent and answers every whole request in it. False when the client is
// to be dropped: it went, a reply could not be written, or it sent a malformed frame.
bool ServeClient(Daemon& d, int fd, bool* shutdown) {
  Client& client = d.clients[fd];
  char buf[16384];
  ssize_t r = ::read(fd, buf, sizeof(buf));
  bool drop = r <= 0 && !(r < 0 && errno == EINTR);
  if (r > 0) client.reader.Feed(buf, static_cast<size_t>(r));
  bool bad = false;
  while (!drop) {
    auto frame = client.reader.Next(&bad);
    if (!frame) break;
    auto request = nlohmann::json::parse(*frame, nullptr, false);
    auto reply = sim::Serve(*d.world, request, client.session, shutdown);
    if (!sim::wire::WriteFrame(fd, sim::wire::Dump(reply))) drop = true;
  }
  return !drop && !bad;
}

void DropClient(Daemon& d, int fd) {
  sim::EndSession(*d.world, d.clients[fd].session);
  ::close(fd);
  d.clients.erase(fd);
}

// Serves until a stop signal, a shutdown request, the machine root's removal or `idleSeconds`
// (0: never) without a client.
void ServeLoop(Daemon& d, long idleSeconds) {
  auto lastActivity = std::chrono::steady_clock::now();
  bool shutdown = false;
  while (!g_stop && !shutdown) {
    std::vector<pollfd> fds{{d.listener, POLLIN, 0}};
    for (auto& [fd, c] : d.clients) fds.push_back({fd, POLLIN, 0});
    int n = ::poll(fds.data(), fds.size(), 1000);
    if (n < 0 && errno != EINTR) break;

    if (!platform::MachineRootPresent()) break;  // machine root removed: nothing left to serve
    auto now = std::chrono::steady_clock::now();
    if (!d.clients.empty()) lastActivity = now;
    if (idleSeconds > 0 && now - lastActivity > std::chrono::seconds(idleSeconds)) break;
    if (n <= 0) continue;

    if (fds[0].revents & POLLIN) AcceptClients(d);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (!ServeClient(d, fds[i].fd, &shutdown)) DropClient(d, fds[i].fd);
    }
  }
}

// Ends every client's session, closes and removes the socket.
void Shutdown(Daemon& d) {
  for (auto& [fd, c] : d.clients) {
    sim::EndSession(*d.world, c.session);
    ::close(fd);
  }
  d.clients.clear();
  ::close(d.listener);
  ::unlink(d.socketPath.c_str());
  std::fprintf(stderr, "wlansimd: stopped\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto status = ParseArguments(argc, argv, &options)) return *status;
  Daemon daemon;
  daemon.root = platform::MachineRoot();
  int ready = options.detach ? Detach(sim::wire::LogPath().string()) : -1;
  // One daemon per machine root: whoever holds the lock serves.
  if (auto status = Listen(&daemon, &ready)) return *status;
  ServeLoop(daemon, options.idleSeconds);
  Shutdown(daemon);
  return 0;
}

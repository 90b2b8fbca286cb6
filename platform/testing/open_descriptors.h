// What a test helper program reports about its own descriptors (the programs that
// process_test.cpp and command_test.cpp start).
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::testing {

// The open descriptors, ascending, as "0,1,2".
inline std::string OpenDescriptors() {
  std::string list;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return list;
  std::vector<int> fds;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != dirfd(d)) fds.push_back(fd);
  }
  closedir(d);
  std::sort(fds.begin(), fds.end());
  for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
  return list;
}

// What descriptor `fd` refers to ("/dev/null", "/tmp/wlAbc (deleted)"); "" when it is closed.
inline std::string DescriptorTarget(int fd) {
  char target[512] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

}  // namespace platform::testing

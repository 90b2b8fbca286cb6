// The values of a registry key (HKEY_LOCAL_MACHINE) in enumeration order, each as its text up to
// the first NUL: what the access-point tests compare stored profiles with.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "platform/registry.h"

namespace ap::testing {

// Empty when the key does not exist.
inline std::vector<std::pair<std::string, std::string>> ValueTexts(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> out;
  platform::RegKey key;
  if (platform::RegOpenKey(platform::RegRoot::LocalMachine, path, &key) !=
      platform::RegResult::Ok) {
    return out;
  }
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  for (uint32_t i = 0;
       platform::RegEnumValue(key, i, &name, &type, &data) == platform::RegResult::Ok; ++i) {
    out.emplace_back(name, common::CText(data));
  }
  return out;
}

}  // namespace ap::testing

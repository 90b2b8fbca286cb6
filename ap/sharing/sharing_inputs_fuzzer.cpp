// Fuzz target of the outside bytes ap/sharing reads: the INF files, the stored SAP_ICS_CONFIG
// record and resource texts. The first byte picks the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "ap/sharing/connections.h"
#include "common/ics_config.h"
#include "platform/inf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::span<const uint8_t> rest(data + 1, size - 1);
  switch (pick % 3) {
    case 0: {
      const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
      const platform::InfFile inf = platform::InfFile::Parse(text);
      (void)platform::InfComponentId(inf);
      (void)inf.FirstLineFields("Strings");
      (void)inf.Value("Version", "ClassGUID");
      for (const platform::InfLine& line : inf.Lines("Manufacturer")) {
        if (!line.fields.empty()) (void)inf.Lines(line.fields.front());
      }
      break;
    }
    case 1: {
      // Any stored bytes, zero-padded or cut as the reader does.
      common::IcsConfigBytes bytes{};
      std::copy_n(rest.begin(), std::min(rest.size(), bytes.size()), bytes.begin());
      const common::IcsConfig c = common::DecodeIcsConfig(bytes);
      if (c.deviceName.size() > common::kIcsMaxText || c.guid.size() > common::kIcsMaxText)
        std::abort();
      // What was read is written back the same.
      if (common::DecodeIcsConfig(common::EncodeIcsConfig(c)) != c) std::abort();
      break;
    }
    case 2: {
      const std::string text = ap::ResourceText(rest, pick / 3 % 20);
      if (text.size() > ap::kMaxResourceText) std::abort();
      break;
    }
  }
  return 0;
}

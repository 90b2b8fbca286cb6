// The debug-trace sink (the system's OutputDebugString). Texts are written as given (they carry
// their own "\n"). The sink discards everything unless TARSEL_TRACE names a file (appended to)
// or "-" (standard error). Secrets never go here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

void Trace(std::string_view text);
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every trace text of this process while it lives (tests). Captures nest.
class TraceCapture {
 public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> Texts() const;
  bool Contains(std::string_view text) const;  // some text equals `text`
  void Clear();
};

}  // namespace platform

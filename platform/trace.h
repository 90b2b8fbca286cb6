// The debug-trace sink (the system's OutputDebugString). The sink discards everything unless
// TARSEL_TRACE names a file (appended to) or "-" (standard error). It writes each text's lines
// without the empty ones and ends the last one with a newline; a text that only repeats the one
// written last is counted instead, and "(the last trace repeated N more times)" is written when
// another one comes. Captures (tests) see every text exactly as given. Secrets never go here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxTraceText = 64 * 1024;  // longer formatted texts are cut

void Trace(std::string_view text);
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The sink follows TARSEL_TRACE as read at the first trace; this reads it again (tests, tools
// that change it).
void ReloadTraceSink();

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

 private:
  std::vector<std::string> texts_;  // guarded by the trace lock
};

}  // namespace platform

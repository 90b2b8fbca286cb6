#include "platform/trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

struct TraceState {
  std::mutex mutex;
  bool loaded = false;
  int fd = -1;  // -1 discards
  bool ownsFd = false;
  std::vector<std::vector<std::string>*> captures;
  // The sink's output: the last text written and how often it came again since.
  std::string last;
  uint64_t repeats = 0;
};

// Never destroyed: threads may still trace while the process exits.
TraceState& State() {
  static TraceState* state = new TraceState;
  return *state;
}

void LoadSink(TraceState& s) {
  s.loaded = true;
  s.fd = -1;
  s.ownsFd = false;
  const char* target = std::getenv("TARSEL_TRACE");
  if (!target || !*target) return;
  if (target[0] == '-' && target[1] == '\0') {
    s.fd = STDERR_FILENO;
    return;
  }
  // O_APPEND keeps each text whole when several processes share one trace file.
  int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  s.fd = fd;
  s.ownsFd = true;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The text as the sink writes it: whole lines without the empty ones (the texts carry blank
// lines of their own around their message), ending in a newline.
std::string SinkLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.find_first_not_of(" \t\r") != std::string_view::npos) {
      out.append(line);
      out.push_back('\n');
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

void Trace(std::string_view text) {
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  for (auto* texts : s.captures) texts->emplace_back(text);
  if (!s.loaded) LoadSink(s);
  if (s.fd < 0) return;
  std::string lines = SinkLines(text);
  if (lines.empty()) return;
  // A text that only repeats the last one (a state traced on every tick) is counted, and the
  // count written once something else comes.
  if (lines == s.last) {
    ++s.repeats;
    return;
  }
  if (s.repeats > 0) {
    char note[64];
    std::snprintf(note, sizeof note, "(the last trace repeated %llu more times)\n",
                  static_cast<unsigned long long>(s.repeats));
    WriteAll(s.fd, note);
    s.repeats = 0;
  }
  WriteAll(s.fd, lines);
  s.last = std::move(lines);
}

void TraceF(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    Trace(std::string_view(small, static_cast<size_t>(n)));
  } else if (n >= 0) {
    size_t len = std::min(static_cast<size_t>(n), kMaxTraceText);
    std::vector<char> big(len + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    Trace(std::string_view(big.data(), len));
  }
  va_end(again);
}

void ReloadTraceSink() {
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.ownsFd) close(s.fd);
  s.fd = -1;
  s.ownsFd = false;
  s.loaded = false;
  s.last.clear();
  s.repeats = 0;
}

TraceCapture::TraceCapture() {
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  s.captures.push_back(&texts_);
}

TraceCapture::~TraceCapture() {
  TraceState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase(s.captures, &texts_);
}

std::vector<std::string> TraceCapture::Texts() const {
  std::lock_guard lock(State().mutex);
  return texts_;
}

bool TraceCapture::Contains(std::string_view text) const {
  std::lock_guard lock(State().mutex);
  return std::find(texts_.begin(), texts_.end(), text) != texts_.end();
}

void TraceCapture::Clear() {
  std::lock_guard lock(State().mutex);
  texts_.clear();
}

}  // namespace platform

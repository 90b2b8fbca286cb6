/*
 * Tests the trace sink and captures: captures see each text exactly as passed, from nested scopes
 * and many threads, and formatted texts are cut only at kMaxTraceText. The fixture tests point
 * TARSEL_TRACE at a file, at nothing, at a folder or at "-", calling ReloadTraceSink after every
 * change because the sink reads the variable only at its first trace, and TearDown puts the
 * earlier value back.
 */
#include "platform/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/machine.h"
#include "platform/testing/temp_machine.h"

namespace platform {
namespace {

using ::testing::ElementsAre;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the sink somewhere for one test and puts the old choice back afterwards.
class TraceSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TARSEL_TRACE")) saved_ = old;
    // machine_ is constructed with the fixture, before SetUp runs, so the test's own machine root
    // is already in place here.
    file_ = TempDirectory() / "trace.log";
  }
  void TearDown() override {
    if (saved_) {
      setenv("TARSEL_TRACE", saved_->c_str(), 1);
    } else {
      unsetenv("TARSEL_TRACE");
    }
    // Reloading after restoring closes the test's file and clears the repeat count, so the next
    // test starts with a fresh sink.
    ReloadTraceSink();
  }
  static void Choose(const char* target) {
    if (target) {
      setenv("TARSEL_TRACE", target, 1);
    } else {
      unsetenv("TARSEL_TRACE");
    }
    ReloadTraceSink();
  }

  testing::TempMachine machine_;
  std::optional<std::string> saved_;
  std::filesystem::path file_;
};

TEST(TraceCapture, CollectsPlainAndFormattedTexts) {
  TraceCapture capture;
  Trace("plain\n");
  TraceF("n=%d s=%s x=%04X\n", -5, "ssid", 0xBEEFu);
  EXPECT_THAT(capture.Texts(), ElementsAre("plain\n", "n=-5 s=ssid x=BEEF\n"));
  EXPECT_TRUE(capture.Contains("plain\n"));
  // Contains compares whole texts, so a text without its newline does not match.
  EXPECT_FALSE(capture.Contains("plain"));
  capture.Clear();
  EXPECT_TRUE(capture.Texts().empty());
}

TEST(TraceCapture, NestedCapturesSeeTextsWhileTheyLive) {
  TraceCapture outer;
  Trace("before\n");
  {
    TraceCapture inner;
    Trace("during\n");
    EXPECT_THAT(inner.Texts(), ElementsAre("during\n"));
  }
  Trace("after\n");
  EXPECT_THAT(outer.Texts(), ElementsAre("before\n", "during\n", "after\n"));
}

TEST(TraceCapture, CollectsFromManyThreads) {
  TraceCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) TraceF("thread %d line %d\n", t, i);
    });
  }
  for (auto& th : threads) th.join();
  const auto texts = capture.Texts();
  EXPECT_EQ(texts.size(), 800u);
  // The set size shows that no two captured texts were merged or lost under concurrent tracing.
  EXPECT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), 800u);
}

TEST(TraceCapture, FormattedTextsAreWholeUpToTheBound) {
  struct Case {
    size_t length;
    size_t kept;
  };
  // 511 and 512 straddle TraceF's 512-byte stack buffer: a 512-character result needs 513 bytes
  // with its terminator and takes the heap path; the last case checks the cut at kMaxTraceText.
  const Case cases[] = {
      {0, 0},
      {511, 511},
      {512, 512},
      {5000, 5000},
      {kMaxTraceText, kMaxTraceText},
      {kMaxTraceText + 1000, kMaxTraceText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'a');
    // Digits every seven characters make a shifted or wrongly cut copy differ from the expected
    // prefix, not just a shorter one.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('0' + i % 10);
    TraceCapture capture;
    TraceF("%s", text.c_str());
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0], text.substr(0, c.kept));
  }
}

TEST_F(TraceSinkTest, AppendsToTheNamedFile) {
  // The file already holds a line, so the result shows the sink appends rather than truncates.
  std::ofstream(file_) << "earlier run\n";
  Choose(file_.c_str());
  Trace("first\n");
  TraceF("second %d\n", 2);
  EXPECT_EQ(ReadFile(file_), "earlier run\nfirst\nsecond 2\n");
}

// The sink writes lines a reader can follow: no blank ones, no runs of the same text, every
// text on a line of its own. Captures still see the texts as given.
TEST_F(TraceSinkTest, WritesNoBlankLinesAndCountsRepeats) {
  Choose(file_.c_str());
  TraceCapture capture;
  const char* texts[] = {
      "\nFrom Disconnected to Connected.\n",
      "\n 00,0E,2E,00,00,01 \n",
      "\n 00,0E,2E,00,00,01 \n",
      "\n 00,0E,2E,00,00,01 \n",
      "\n\n",
      "ERROR: No authentication profile.",
      "ERROR: No authentication profile.",
      "\n 00,0E,2E,00,00,01 \n",
  };
  for (const char* t : texts) Trace(t);
  // Traced: the three equal hex texts give one line and two repeats; "\n\n" has no lines, writes
  // nothing and leaves the count alone; the error text gains a newline, and its second copy is
  // counted once, written when the hex text returns.
  EXPECT_EQ(ReadFile(file_),
            "From Disconnected to Connected.\n"
            " 00,0E,2E,00,00,01 \n"
            "(the last trace repeated 2 more times)\n"
            "ERROR: No authentication profile.\n"
            "(the last trace repeated 1 more times)\n"
            " 00,0E,2E,00,00,01 \n");
  // Captures keep all eight texts, blank and repeated alike, unchanged.
  EXPECT_EQ(capture.Texts().size(), std::size(texts));
  EXPECT_EQ(capture.Texts()[0], texts[0]);
}

TEST_F(TraceSinkTest, DiscardsWhenUnsetOrEmptyButCapturesStillSee) {
  for (const char* off : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(off ? "empty" : "unset");
    std::filesystem::remove(file_);
    // Writing "kept" first proves the file was open, so the missing "dropped" comes from switching
    // the sink off.
    Choose(file_.c_str());
    Trace("kept\n");
    Choose(off);
    TraceCapture capture;
    Trace("dropped\n");
    EXPECT_TRUE(capture.Contains("dropped\n"));
    EXPECT_EQ(ReadFile(file_), "kept\n");
  }
}

TEST_F(TraceSinkTest, UnopenableFileDiscards) {
  // Opening a directory for writing fails, so the sink discards; the capture still records the
  // text.
  Choose(TempDirectory().c_str());  // a folder cannot be appended to
  TraceCapture capture;
  Trace("nowhere\n");
  EXPECT_TRUE(capture.Contains("nowhere\n"));
}

TEST_F(TraceSinkTest, DashWritesToStandardError) {
  Choose("-");
  ::testing::internal::CaptureStderr();
  Trace("to stderr\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
}

TEST_F(TraceSinkTest, ConcurrentWritersKeepTextsWhole) {
  Choose(file_.c_str());
  const std::string filler(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) TraceF("%d:%d:%s\n", t, i, filler.c_str());
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream lines(ReadFile(file_));
  std::set<std::string> seen;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.ends_with(":" + filler)) << line.substr(0, 20);
    seen.insert(line);
  }
  // 400 distinct lines, each ending in the whole filler, show that no two texts were interleaved
  // inside a line; each text is written under the trace mutex to a file opened with O_APPEND.
  EXPECT_EQ(seen.size(), 400u);
}

}  // namespace
}  // namespace platform

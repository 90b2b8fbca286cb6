// Pass phrase to PSK: our PasswordHash on each SHA-1 path against OpenSSL's PBKDF2, in one run
// so that the ratios compare like with like on a noisy machine.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "station/connection/wpa_crypto.h"

namespace {

using station::crypto::Sha1Path;

// Both benchmarks hash this same pass phrase and SSID, so their times compare the same work.
constexpr std::string_view kPassPhrase = "ThisIsAPassword";
constexpr std::string_view kSsid = "ThisIsASSID";

station::crypto::Bytes SsidBytes() {
  return {reinterpret_cast<const uint8_t*>(kSsid.data()), kSsid.size()};
}

void OurPasswordHash(benchmark::State& state, Sha1Path path) {
  // When SelectSha1Path refuses the path, the run is marked as an error; MinimumReporter skips
  // errored runs, so Best returns NaN for it.
  if (!station::crypto::SelectSha1Path(path)) {
    state.SkipWithError("SHA extensions not available");
    return;
  }
  for (auto _ : state) {
    auto out = station::crypto::PasswordHash(kPassPhrase, SsidBytes());
    benchmark::DoNotOptimize(out);
  }
}

void OpenSslPbkdf2(benchmark::State& state) {
  uint8_t out[32];
  for (auto _ : state) {
    // The iteration count (4096) and key length (32 bytes) are given explicitly here.
    PKCS5_PBKDF2_HMAC_SHA1(kPassPhrase.data(), static_cast<int>(kPassPhrase.size()),
                           SsidBytes().data(), static_cast<int>(kSsid.size()), 4096, sizeof out,
                           out);
    benchmark::DoNotOptimize(out);
  }
}

// Prints as usual and keeps the fastest repetition of each benchmark (CPU time per key).
class MinimumReporter : public benchmark::ConsoleReporter {
 public:
  // With Repetitions(7) each benchmark reports seven iteration runs plus aggregate rows; the
  // run_type check drops the aggregates and keeps only the smallest per-key CPU time among the
  // seven.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const double perKey = run.GetAdjustedCPUTime();
      // The first run of a name inserts its time; each later run lowers it with std::min.
      auto [it, fresh] = best_.try_emplace(run.run_name.function_name, perKey);
      if (!fresh) it->second = std::min(it->second, perKey);
    }
  }
  double Best(const std::string& name) const {
    auto it = best_.find(name);
    // A name that never reported a successful run yields NaN, which then carries into the printed
    // ratios.
    return it == best_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

// All three benchmarks register in one binary, so they run in the same process one after another.
BENCHMARK(OpenSslPbkdf2)->Unit(benchmark::kMillisecond)->Repetitions(7);
BENCHMARK_CAPTURE(OurPasswordHash, portable, Sha1Path::kPortable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7);
BENCHMARK_CAPTURE(OurPasswordHash, sha_ni, Sha1Path::kShaExtensions)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MinimumReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // These strings must match run_name.function_name; BENCHMARK_CAPTURE names the captured ones as
  // function/label.
  const double openssl = reporter.Best("OpenSslPbkdf2");
  const double portable = reporter.Best("OurPasswordHash/portable");
  const double shaNi = reporter.Best("OurPasswordHash/sha_ni");
  std::printf("\nfastest repetition (ms per key): openssl %.3f, portable %.3f, sha-ni %.3f\n",
              openssl, portable, shaNi);
  // A ratio below 1.00 means that path derives a key faster than OpenSSL.
  std::printf("ratio portable/openssl = %.2f, ratio sha-ni/openssl = %.2f\n", portable / openssl,
              shaNi / openssl);
  return 0;
}

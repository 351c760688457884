// Parse throughput on realistic URLs, next to a baseline that only copies each input and scans
// it once for the URL delimiters. The closing line prints parse time over baseline time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

const std::vector<std::string>& absolute_urls() {
  static const std::vector<std::string> urls = {
      "https://office.quellon.com/",
      "https://office.quellon.com/documents/2024/report.docx?view=edit&lang=fa#section-3",
      "https://www.example.com/search?q=desktop+shell&hl=en&start=10",
      "http://localhost:3002/notifications?filter=unread",
      "https://cdn.quellon.com/c763722/desktop/office/stable/latest.json",
      "https://user:secret@api.example.org:8443/v2/items/42/comments?limit=50",
      "https://EXAMPLE.COM/Path/With/Mixed/Case/../index.html",
      "https://B\xC3\xBC"
      "cher.example/katalog/neu",
      "https://\xD9\x85\xD8\xAB\xD8\xA7\xD9\x84.\xD8\xA7\xDB\x8C\xD8\xB1\xD8\xA7\xD9\x86/"
      "\xD8\xB5\xD9\x81\xD8\xAD\xD9\x87",
      "http://192.168.1.20:8080/status",
      "http://[2001:db8::1]/index.html",
      "mailto:support@quellon.com?subject=Hello%20there",
      "tel:+982112345678",
      "geo:35.6892,51.3890?z=12",
      "file:///home/user/Documents/report%20final.pdf",
      "https://maps.example.com/@35.7,51.4,12z/data=!3m1!4b1",
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=42s",
      "https://github.com/org/repo/blob/main/src/url/parser.cpp#L120-L180",
      "wss://realtime.quellon.com/socket?token=abc.def.ghi",
      "https://a.b.c.d.example.co.uk/very/long/path/with/many/segments/and/a/file.tar.gz",
  };
  return urls;
}

const std::vector<std::string>& relative_refs() {
  static const std::vector<std::string> refs = {
      "../images/logo.png", "/api/v1/users?page=2",     "?tab=settings",
      "#comments",          "//cdn.example.com/lib.js", "subdir/./page.html",
  };
  return refs;
}

size_t total_bytes(const std::vector<std::string>& inputs) {
  size_t bytes = 0;
  for (const auto& s : inputs) bytes += s.size();
  return bytes;
}

// The cheapest work any parser must do: look at every byte and produce a new string.
void BM_Baseline_CopyAndScan(benchmark::State& state) {
  const auto& urls = absolute_urls();
  for (auto _ : state) {
    for (const auto& url : urls) {
      std::string copy = url;
      size_t delimiters = 0;
      for (char c : copy) delimiters += (c == ':' || c == '/' || c == '?' || c == '#');
      benchmark::DoNotOptimize(copy.data());
      benchmark::DoNotOptimize(delimiters);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total_bytes(urls)));
}
BENCHMARK(BM_Baseline_CopyAndScan);

void BM_ParseAbsolute(benchmark::State& state) {
  const auto& urls = absolute_urls();
  for (auto _ : state) {
    for (const auto& url : urls) {
      auto parsed = quellon::url::parse(url);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total_bytes(urls)));
}
BENCHMARK(BM_ParseAbsolute);

void BM_ParseAbsoluteAndSerialize(benchmark::State& state) {
  const auto& urls = absolute_urls();
  for (auto _ : state) {
    for (const auto& url : urls) {
      auto parsed = quellon::url::parse(url);
      std::string href = parsed->href();
      benchmark::DoNotOptimize(href.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total_bytes(urls)));
}
BENCHMARK(BM_ParseAbsoluteAndSerialize);

void BM_ParseRelative(benchmark::State& state) {
  const auto base = quellon::url::parse("https://office.quellon.com/documents/2024/index.html");
  const auto& refs = relative_refs();
  for (auto _ : state) {
    for (const auto& ref : refs) {
      auto parsed = quellon::url::parse(ref, &*base);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total_bytes(refs)));
}
BENCHMARK(BM_ParseRelative);

// Prints the usual table, then each benchmark's time per processed byte relative to the
// baseline's, so the figure survives a noisy machine better than the raw times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const auto bytes = run.counters.find("bytes_per_second");
      if (bytes == run.counters.end()) continue;
      bytes_per_second_[run.benchmark_name()] = bytes->second.value;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto baseline = bytes_per_second_.find("BM_Baseline_CopyAndScan");
    if (baseline == bytes_per_second_.end()) return;
    for (const auto& [name, rate] : bytes_per_second_) {
      if (name == baseline->first || rate <= 0) continue;
      std::printf("%-32s %6.1fx the baseline's time per byte\n", name.c_str(),
                  baseline->second / rate);
    }
  }

 private:
  std::map<std::string, double> bytes_per_second_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

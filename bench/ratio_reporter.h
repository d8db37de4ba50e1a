// A console reporter that also prints, for each pair of benchmarks that do the
// same work (BM_OursX and BM_<Peer>X), the peer's time over ours: the figure
// that holds on a shared, noisy machine. With repetitions the median stands
// for each side: a neighbour's burst of work moves a mean, not a median.

#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// A console reporter that also keeps each benchmark's time by its name: the
// median, where there are repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
      times_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
  }

 protected:
  std::map<std::string, double> times_;
};

class RatioReporter : public MedianReporter {
 public:
  // peer: the peer's part of the name ("Giflib"); label: the line's heading;
  // ours: our part of the name, when it is not "Ours". Several peers may be
  // set against the same benchmark of ours.
  RatioReporter(std::string peer, std::string label, std::string ours = "Ours")
      : RatioReporter(std::vector<std::string>{std::move(peer)}, std::move(label), std::move(ours)) {}
  RatioReporter(std::vector<std::string> peers, std::string label, std::string ours)
      : peers_(std::move(peers)), label_(std::move(label)), ours_(std::move(ours)) {}

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times_) {
      const size_t at = name.find(ours_);
      if (at == std::string::npos) continue;
      for (const std::string& peer : peers_) {
        std::string theirs = name;
        theirs.replace(at, ours_.size(), peer);
        auto it = times_.find(theirs);
        if (it == times_.end()) continue;
        std::printf("%s  %-28s %.2f\n", label_.c_str(),
                    (peers_.size() > 1 ? theirs.c_str() + at : name.c_str() + at + ours_.size()),
                    it->second / ours);
      }
    }
  }

 private:
  std::vector<std::string> peers_;
  std::string label_, ours_;
};

// Run bare, the pairs are measured as short repetitions in random order, so
// that a burst of work elsewhere on the machine falls on both sides alike.
inline int run_paired_benchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=15";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char min_time[] = "--benchmark_min_time=0.05";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {repetitions, interleave, min_time, aggregates});
  argc = int(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

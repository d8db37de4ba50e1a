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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // peer: the peer's part of the name ("Giflib"); label: the line's heading.
  RatioReporter(std::string peer, std::string label) : peer_(std::move(peer)), label_(std::move(label)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")) continue;
      times_[r.run_name.str()] = r.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [name, ours] : times_) {
      const size_t at = name.find("Ours");
      if (at == std::string::npos) continue;
      std::string theirs = name;
      theirs.replace(at, 4, peer_);
      auto it = times_.find(theirs);
      if (it == times_.end()) continue;
      std::printf("%s  %-28s %.2f\n", label_.c_str(), name.c_str() + at + 4, it->second / ours);
    }
  }

 private:
  std::string peer_, label_;
  std::map<std::string, double> times_;
};

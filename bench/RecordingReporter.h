// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A console reporter that also keeps each benchmark's time, so a benchmark
// program can print ratios of two benchmarks measured in the same run.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace zorvane {

// Keeps each benchmark's time per iteration, in nanoseconds: the median when
// repetitions are asked for, otherwise the single run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the tables go to logs as often as to a terminal.
  RecordingReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0)
        continue;
      const double ns = run.GetAdjustedRealTime() * ToNanoseconds(run.time_unit);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        nanoseconds[run.run_name.str()] = ns;
      else if (run.run_type == Run::RT_Iteration)
        nanoseconds.try_emplace(run.run_name.str(), ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;

 private:
  static double ToNanoseconds(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond:
        return 1e9;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kNanosecond:
        return 1.0;
    }
    return 1.0;
  }
};

}  // namespace zorvane

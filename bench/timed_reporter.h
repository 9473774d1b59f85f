// bench/timed_reporter.h: the console report that also keeps each benchmark's real time, so a
// program can print ratios between benchmarks of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimedReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The real time of the named benchmark (the median of its repetitions when it repeated),
    // or 0 when it did not run.
    double time_of(const std::string& name) const
    {
        auto found = times_.find(name + "_median");
        if (found == times_.end())
            found = times_.find(name);
        return found == times_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> times_;
};

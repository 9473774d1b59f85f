// bench/timed_reporter.h: the console report that also keeps each benchmark's real and CPU time,
// so a program can print ratios between benchmarks of the same run.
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
            {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu_times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // The real time of the named benchmark (the median of its repetitions when it repeated),
    // or 0 when it did not run.
    double time_of(const std::string& name) const { return look_up(times_, name); }
    // The same for the calling thread's CPU time: on one thread, what the work took however
    // busy the machine was.
    double cpu_time_of(const std::string& name) const { return look_up(cpu_times_, name); }

private:
    static double look_up(const std::map<std::string, double>& times, const std::string& name)
    {
        auto found = times.find(name + "_median");
        if (found == times.end())
            found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    }
    std::map<std::string, double> times_, cpu_times_;
};

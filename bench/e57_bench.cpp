// bench/e57_bench.cpp: figures for reading E57: a large two-scan file written by the tests' E57
// writer (scaled-integer coordinates, intensity, colour, invalid states, poses), read once, and
// converted as korvan-cloud convert --centre does it (two reads and a write), with the peak
// memory of the reading process.
//
//   e57_bench [--points N] [benchmark options]   (N defaults to 5000000)
//
// The file is left as e57_bench_scan.e57 in the current folder, so that the command itself can
// be timed too: korvan-cloud convert --centre e57_bench_scan.e57 out.bin
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cloudio/convert/cloud_convert.h"
#include "cloudio/cloud_import.h"
#include "tests/e57_fixtures.h"

namespace {

const char* scan_path = "e57_bench_scan.e57";
uint64_t point_count = 5000000;

// One scan of a terrestrial scanner's kind: millimetre coordinates within 100 m, a float
// intensity, 8-bit colour, and one point in 64 without a position.
E57FixtureScan scanner_scan(const std::string& name, uint64_t count, double turn, double shift)
{
    E57FixtureScan scan;
    scan.name = name;
    scan.pose = true;
    scan.rotation[0] = std::cos(turn / 2);
    scan.rotation[3] = std::sin(turn / 2);
    scan.translation[0] = shift;
    scan.translation[2] = 1.5;
    const int64_t reach = 100000;   // 100 m in millimetres
    scan.fields = {{"cartesianX", E57Kind::scaled_integer, -reach, reach, 0.001, 0},
                   {"cartesianY", E57Kind::scaled_integer, -reach, reach, 0.001, 0},
                   {"cartesianZ", E57Kind::scaled_integer, -reach, reach, 0.001, 0},
                   {"cartesianInvalidState", E57Kind::integer, 0, 2},
                   {"intensity", E57Kind::float32},
                   {"colorRed", E57Kind::integer, 0, 255},
                   {"colorGreen", E57Kind::integer, 0, 255},
                   {"colorBlue", E57Kind::integer, 0, 255}};
    scan.values.reserve(count * scan.fields.size());
    uint64_t state = 12345;
    for (uint64_t i = 0; i < count; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        double t = double(i) / double(count) * 6.283185307179586 * 40;
        double r = 5000 + double(state >> 44) * 0.05;
        scan.values.insert(scan.values.end(),
                           {std::round(r * std::cos(t)), std::round(r * std::sin(t)),
                            double(int64_t(state >> 40) % 30000), i % 64 == 0 ? 2.0 : 0.0,
                            double(state >> 52) / 4096.0, double((state >> 8) & 255),
                            double((state >> 16) & 255), double((state >> 24) & 255)});
    }
    return scan;
}

// Written in a child process, so that the writer's memory does not count as the reader's.
bool write_scan_file()
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        uint64_t first = point_count / 2;
        std::string bytes = make_e57({scanner_scan("north", first, 0.3, 0),
                                      scanner_scan("south", point_count - first, 2.1, 40)},
                                     {});
        std::FILE* file = std::fopen(scan_path, "wb");
        bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file)
            std::fclose(file);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("wrote %s: %llu points in %.1f s\n", scan_path, (unsigned long long)point_count,
                seconds);
    return true;
}

void count_point(const ImportedPoint&, void* context)
{
    ++*static_cast<uint64_t*>(context);
}

void BM_E57ReadOnce(benchmark::State& state)
{
    uint64_t points = 0;
    for (auto _ : state) {
        points = 0;
        ImportSummary summary;
        std::string error;
        if (!import_file(scan_path, {count_point, nullptr, &points}, summary, error))
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * points));
    state.counters["points"] = double(points);
}

void BM_E57ConvertCentred(benchmark::State& state)
{
    ConvertOptions options;
    options.centre = true;
    ConvertReport report;
    for (auto _ : state) {
        std::string error;
        if (!convert_cloud({scan_path}, "e57_bench_out.bin", options, report, error))
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(int64_t(state.iterations() * report.points_written));
    std::remove("e57_bench_out.bin");
}

BENCHMARK(BM_E57ReadOnce)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_E57ConvertCentred)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
        if (!std::strcmp(argv[i], "--points") && i + 1 < argc)
            point_count = std::strtoull(argv[++i], nullptr, 10);
        else
            rest.push_back(argv[i]);
    int count = int(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (!write_scan_file()) {
        std::fprintf(stderr, "e57_bench: could not write %s\n", scan_path);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory of the reading process: %.1f MiB\n",
                double(usage.ru_maxrss) / 1024.0);
    benchmark::Shutdown();
    return 0;
}

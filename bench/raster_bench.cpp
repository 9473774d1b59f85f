// bench/raster_bench.cpp: the CPU renderer against the GL path on the default content, the same
// moments with the clouds four times denser beside the time it takes to read their bytes once,
// and its cost per point as clouds grow. Prints figures, checks nothing.
#include <GL/gl.h>
#include <immintrin.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/offscreen/offscreen_gl.h"
#include "assets/asset_setup.h"
#include "assets/cloud_writer.h"
#include "bench/timed_reporter.h"
#include "content/city_cloud.h"
#include "content/dense_cloud.h"
#include "content/tower_cloud.h"
#include "raster/cloud_culling.h"
#include "raster/cpu_renderer.h"
#include "show/scenes.h"
#include "show/schedule.h"
#include "system/threads/worker_pool.h"

namespace {

constexpr uint32_t tower_moment_ms = 9000;
constexpr uint32_t city_moment_ms = 28000;

// The default tower and city, or both four times denser, made once and bound as the show binds
// them; no logo.
void use_content(bool dense)
{
    static ByteBuffer city = encode_cloud(make_city_cloud());
    static ByteBuffer tower = encode_cloud(make_tower_cloud());
    static ByteBuffer dense_city, dense_tower;
    if (dense && dense_city.empty()) {
        dense_city = encode_cloud(densify_cloud(make_city_cloud(), dense_neighbours, dense_radius));
        dense_tower =
            encode_cloud(densify_cloud(make_tower_cloud(), dense_neighbours, dense_radius));
    }
    city_cloud = bind_cloud(dense ? dense_city : city);
    tower_cloud = bind_cloud(dense ? dense_tower : tower);
}

void use_default_content()
{
    use_content(false);
}

// The share of the scene's cloud that lies in blocks left out at elapsed ms.
double share_left_out(uint32_t elapsed)
{
    const SceneMoment moment = scene_at(elapsed);
    if (moment.scene < 0)
        return 0.0;
    const PointCloud& cloud = scene_cloud(moment.scene);
    const CloudBounds* bounds = bounds_of(cloud);
    if (!bounds)
        return 0.0;
    const PointTransform t =
        point_transform(show_projection_matrix(frame_width, frame_height),
                        look_at_matrix(scene_view(moment)));
    return double(points_left_out(t, *bounds)) / double(cloud.count);
}

// For each scene, the share of its cloud's points that frames every 100 ms leave out unread.
void print_shares_left_out(bool dense)
{
    use_content(dense);
    const uint32_t starts[] = {0, 18000, 38000, 58000};
    for (int scene = 0; scene < 3; ++scene) {
        double sum = 0.0, least = 1.0, most = 0.0;
        int frames = 0;
        for (uint32_t ms = starts[scene] + 100; ms <= starts[scene + 1]; ms += 100, ++frames) {
            const double share = share_left_out(ms);
            sum += share;
            least = std::min(least, share);
            most = std::max(most, share);
        }
        std::printf("%s clouds, scene %d: %.1f%% of the points left out on average (%.1f%% to "
                    "%.1f%%)\n",
                    dense ? "dense" : "default", scene, 100.0 * sum / frames, 100.0 * least,
                    100.0 * most);
    }
    use_default_content();
}

void BM_cpu_frame(benchmark::State& state)
{
    use_default_content();
    set_cpu_renderer_single_thread(state.range(1) == 1);
    static CpuFrame frame;
    const uint32_t elapsed = uint32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(cpu_draw_show_at(frame, elapsed));
    set_cpu_renderer_single_thread(false);
    state.counters["threads"] = state.range(1) == 1 ? 1 : pool_threads();
    state.SetItemsProcessed(state.iterations() *
                            int64_t(elapsed > 18000 ? city_cloud.count : tower_cloud.count));
}

// The same moments with the dense clouds, on one thread or on all.
void BM_cpu_dense_frame(benchmark::State& state)
{
    use_content(true);
    set_cpu_renderer_single_thread(state.range(1) == 1);
    static CpuFrame frame;
    const uint32_t elapsed = uint32_t(state.range(0));
    cpu_draw_show_at(frame, elapsed);  // the splat lists grow once: untimed
    for (auto _ : state)
        benchmark::DoNotOptimize(cpu_draw_show_at(frame, elapsed));
    state.SetItemsProcessed(state.iterations() *
                            int64_t(elapsed > 18000 ? city_cloud.count : tower_cloud.count));
    set_cpu_renderer_single_thread(false);
    state.counters["left_out"] = share_left_out(elapsed);
    // What the renderer keeps beyond the clouds (its lists serve one cloud at a time, so they
    // are sized for the city), per point of the city.
    state.counters["kept_per_point"] =
        double(cpu_renderer_kept_bytes()) / double(city_cloud.count);
    use_default_content();
}

// The dense cloud of the moment, bound.
const PointCloud& dense_cloud_at(uint32_t elapsed)
{
    use_content(true);
    return elapsed > 18000 ? city_cloud : tower_cloud;
}

// The two halves of a dense frame apart, on one thread or on all: the projection alone (per
// point of the cloud), and the band pass alone from lists projected once (per splat drawn, with
// the share of splats that failed the depth test on all four pixels).
void BM_dense_projection(benchmark::State& state)
{
    const uint32_t elapsed = uint32_t(state.range(0));
    const PointCloud& cloud = dense_cloud_at(elapsed);
    set_cpu_renderer_single_thread(state.range(1) == 1);
    cpu_project_show_at(elapsed);
    for (auto _ : state)
        cpu_project_show_at(elapsed);
    set_cpu_renderer_single_thread(false);
    state.counters["per_point"] = benchmark::Counter(
        double(cloud.count), benchmark::Counter::kIsIterationInvariantRate |
                                 benchmark::Counter::kInvert);
    use_default_content();
}

void BM_dense_bands(benchmark::State& state)
{
    const uint32_t elapsed = uint32_t(state.range(0));
    dense_cloud_at(elapsed);
    set_cpu_renderer_single_thread(state.range(1) == 1);
    static CpuFrame frame;
    cpu_project_show_at(elapsed);
    SplatCounts counts = cpu_draw_bands_at(frame, elapsed);
    for (auto _ : state)
        counts = cpu_draw_bands_at(frame, elapsed);
    set_cpu_renderer_single_thread(false);
    state.counters["per_splat"] = benchmark::Counter(
        double(counts.drawn), benchmark::Counter::kIsIterationInvariantRate |
                                  benchmark::Counter::kInvert);
    state.counters["splats_per_point"] = double(counts.drawn) / double(dense_cloud_at(elapsed).count);
    state.counters["hidden"] = double(counts.hidden) / double(counts.drawn);
    use_default_content();
}

// The city moment's two halves on one thread, on each instruction set this CPU has for them
// (range 0: the projection's, range 1: the band pass's), per point and per splat.
void BM_dense_city_lanes(benchmark::State& state)
{
    const PointCloud& cloud = dense_cloud_at(city_moment_ms);
    const auto projection = ProjectionLanes(state.range(0));
    const auto bands = BandLanes(state.range(1));
    if (!use_projection_lanes(projection) || !use_band_lanes(bands)) {
        state.SkipWithError("not on this CPU");
        use_default_content();
        return;
    }
    set_cpu_renderer_single_thread(true);
    static CpuFrame frame;
    cpu_draw_show_at(frame, city_moment_ms);
    for (auto _ : state)
        cpu_draw_show_at(frame, city_moment_ms);
    set_cpu_renderer_single_thread(false);
    use_projection_lanes(widest_projection_lanes());
    use_band_lanes(widest_band_lanes());
    state.counters["per_point"] = benchmark::Counter(
        double(cloud.count), benchmark::Counter::kIsIterationInvariantRate |
                                 benchmark::Counter::kInvert);
    use_default_content();
}

// Sums the bytes from begin to end (a whole number of 128-byte steps) in four independent AVX2
// accumulators, so that the loads, not the additions, set the pace.
__attribute__((target("avx2"))) uint64_t sum_bytes_avx2(const unsigned char* begin,
                                                       const unsigned char* end)
{
    __m256i sum[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                      _mm256_setzero_si256()};
    for (const unsigned char* at = begin; at + 128 <= end; at += 128)
        for (int k = 0; k < 4; ++k)
            sum[k] = _mm256_add_epi64(sum[k], _mm256_loadu_si256((const __m256i*)(at + 32 * k)));
    const __m256i all = _mm256_add_epi64(_mm256_add_epi64(sum[0], sum[1]),
                                         _mm256_add_epi64(sum[2], sum[3]));
    uint64_t lanes[4];
    _mm256_storeu_si256((__m256i*)lanes, all);
    return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

struct ReadShare {
    const PointCloud* cloud;
    int parts;
    uint64_t sums[64];
};

void read_share_job(int part, void* context)
{
    ReadShare& share = *static_cast<ReadShare*>(context);
    const size_t bytes = size_t(share.cloud->count) * cloud_point_size;
    const size_t step = (bytes / 128 / size_t(share.parts)) * 128;
    const unsigned char* begin = share.cloud->points + step * size_t(part);
    share.sums[part] = sum_bytes_avx2(begin, part + 1 == share.parts
                                                 ? share.cloud->points + bytes
                                                 : begin + step);
}

// The floor under any frame that reads every point: the cloud's bytes read once, by the AVX2
// loop with four accumulators, on one thread or split over all.
void BM_read_dense_cloud(benchmark::State& state)
{
    const PointCloud& cloud = dense_cloud_at(uint32_t(state.range(0)));
    ReadShare share{&cloud, state.range(1) == 1 ? 1 : std::min(pool_threads(), 64), {}};
    for (auto _ : state) {
        run_jobs(share.parts, read_share_job, &share);
        benchmark::DoNotOptimize(share.sums);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(cloud.count) * cloud_point_size);
    use_default_content();
}

void BM_gl_frame(benchmark::State& state)
{
    use_default_content();
    const uint32_t elapsed = uint32_t(state.range(0));
    draw_show_at(elapsed);  // the rasterizer compiles its code on first use: untimed
    glFinish();
    for (auto _ : state) {
        draw_show_at(elapsed);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() *
                            int64_t(elapsed > 18000 ? city_cloud.count : tower_cloud.count));
}

// count random points in a 12-unit box in front of the city camera; most land on screen.
ByteBuffer& random_points(uint32_t count)
{
    static std::map<uint32_t, ByteBuffer> made;
    ByteBuffer& bytes = made[count];
    if (bytes.empty()) {
        std::mt19937 random(count);
        std::uniform_real_distribution<float> coordinate(-6.0f, 6.0f);
        std::vector<CloudPoint> points(count);
        for (CloudPoint& point : points) {
            point = CloudPoint{coordinate(random), coordinate(random), coordinate(random),
                               (unsigned char)random(), (unsigned char)random(),
                               (unsigned char)random(), 0};
        }
        bytes = encode_cloud(points);
    }
    return bytes;
}

void BM_cpu_points(benchmark::State& state)
{
    PointCloud cloud = bind_cloud(random_points(uint32_t(state.range(0))));
    SceneView view{{0.0, 0.0, -14.0}, {0.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, 0.5f};
    PointTransform transform =
        point_transform(show_projection_matrix(frame_width, frame_height), look_at_matrix(view));
    static CpuFrame frame;
    // One untimed draw first: the splat lists grow to this cloud's size once.
    clear_cpu_frame(frame, 0.0f);
    cpu_draw_cloud(frame, transform, cloud, view.cloud_alpha);
    for (auto _ : state) {
        clear_cpu_frame(frame, 0.0f);
        cpu_draw_cloud(frame, transform, cloud, view.cloud_alpha);
    }
    // Seconds per point, printed with its prefix (n for nanoseconds).
    state.counters["per_point"] = benchmark::Counter(
        double(cloud.count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// How many times faster the CPU renderer (all threads) is than the GL path, in this run.
void print_ratios(const TimedReporter& reporter)
{
    for (uint32_t moment : {tower_moment_ms, city_moment_ms}) {
        std::string m = std::to_string(moment);
        double gl = reporter.time_of("BM_gl_frame/" + m + "/real_time");
        double cpu = reporter.time_of("BM_cpu_frame/ms:" + m + "/one_thread:0/real_time");
        if (gl > 0 && cpu > 0)
            std::printf("GL path / CPU renderer (all threads) at %u ms: %.1f x\n", moment,
                        gl / cpu);
        // One thread's figures in CPU time, which a busy machine does not stretch; all
        // threads' in real time.
        for (const bool one : {true, false}) {
            const std::string args = m + "/one_thread:" + (one ? "1" : "0") + "/real_time";
            const auto time_of = [&](const std::string& name) {
                return one ? reporter.cpu_time_of(name) : reporter.time_of(name);
            };
            double dense = time_of("BM_cpu_dense_frame/ms:" + args);
            double floor = time_of("BM_read_dense_cloud/ms:" + args);
            if (dense > 0 && floor > 0)
                std::printf("dense clouds at %u ms, %s: %.2f ms a frame, %.2f ms to read the "
                            "cloud once (AVX2, four accumulators): %.1f x the floor\n",
                            moment, one ? "one thread (CPU time)" : "all threads (real time)",
                            dense, floor, dense / floor);
        }
    }
}

// The tower and the city moment, each on one thread and on all.
void both_moments_both_ways(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ms", "one_thread"});
    for (uint32_t moment : {tower_moment_ms, city_moment_ms})
        b->Args({moment, 1})->Args({moment, 0});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_cpu_frame)->Apply(both_moments_both_ways);
BENCHMARK(BM_cpu_dense_frame)->Apply(both_moments_both_ways);
BENCHMARK(BM_dense_projection)->Apply(both_moments_both_ways);
BENCHMARK(BM_dense_bands)->Apply(both_moments_both_ways);
BENCHMARK(BM_read_dense_cloud)->Apply(both_moments_both_ways);
// Each projection width with the widest band lanes, then the widest projection with each band
// layer.
BENCHMARK(BM_dense_city_lanes)
    ->ArgNames({"projection", "bands"})
    ->Args({int(ProjectionLanes::avx), int(BandLanes::avx2)})
    ->Args({int(ProjectionLanes::avx2), int(BandLanes::avx2)})
    ->Args({int(ProjectionLanes::avx512), int(BandLanes::avx2)})
    ->Args({int(ProjectionLanes::avx512), int(BandLanes::scalar)})
    ->Args({int(ProjectionLanes::avx512), int(BandLanes::sse41)})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_gl_frame)
    ->Arg(tower_moment_ms)
    ->Arg(city_moment_ms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_cpu_points)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    std::string why;
    if (!create_offscreen_gl(frame_width, frame_height, why)) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        return 1;
    }
    std::printf("worker threads: %d\n", pool_threads());
    benchmark::Initialize(&argc, argv);
    TimedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    print_shares_left_out(false);
    print_shares_left_out(true);
    benchmark::Shutdown();
    return 0;
}

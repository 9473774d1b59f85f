// bench/raster_bench.cpp: the CPU renderer against the GL path on the default content, and its
// cost per point as clouds grow. Prints figures, checks nothing.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/offscreen_gl.h"
#include "bench/timed_reporter.h"
#include "assets/asset_setup.h"
#include "content/city_cloud.h"
#include "content/cloud_writer.h"
#include "content/tower_cloud.h"
#include "raster/cpu_renderer.h"
#include "raster/worker_pool.h"
#include "show/schedule.h"

namespace {

constexpr uint32_t tower_moment_ms = 9000;
constexpr uint32_t city_moment_ms = 28000;

// The default tower and city, made once and bound as the show binds them; no logo.
void use_default_content()
{
    static ByteBuffer city = encode_cloud(make_city_cloud());
    static ByteBuffer tower = encode_cloud(make_tower_cloud());
    city_cloud = bind_cloud(city);
    tower_cloud = bind_cloud(tower);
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
    }
}

}  // namespace

BENCHMARK(BM_cpu_frame)
    ->ArgNames({"ms", "one_thread"})
    ->Args({tower_moment_ms, 1})
    ->Args({tower_moment_ms, 0})
    ->Args({city_moment_ms, 1})
    ->Args({city_moment_ms, 0})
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
    benchmark::Shutdown();
    return 0;
}

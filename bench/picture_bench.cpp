// bench/picture_bench.cpp: figures for loading clouds, drawing them, and whole frames of the show.
//
// Runs with the show's heap settings unless started with --default-heap, so the two can be compared.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "app/offscreen/offscreen_gl.h"
#include "assets/asset_setup.h"
#include "assets/cloud_file.h"
#include "assets/cloud_writer.h"
#include "bench/timed_reporter.h"
#include "show/cloud_renderer.h"
#include "show/schedule.h"
#include "system/heap_settings.h"

namespace {

// Size in pixels of the offscreen GL context that main creates.
constexpr int width = 1280;
constexpr int height = 720;

// A cloud of count points spread over a 4-unit cube around the origin, colours at random.
ByteBuffer random_cloud(uint32_t count, uint32_t seed)
{
    // The fixed seed gives the same points each time the function is called with the same count
    // and seed, so repeated runs measure the same work.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    std::vector<CloudPoint> points(count);
    for (CloudPoint& point : points) {
        point.x = coordinate(random);
        point.y = coordinate(random);
        point.z = coordinate(random);
        // One 32-bit draw supplies all three colour bytes; its top 8 bits go unused.
        uint32_t colour = uint32_t(random());
        point.red = (unsigned char)(colour & 0xFF);
        point.green = (unsigned char)(colour >> 8 & 0xFF);
        point.blue = (unsigned char)(colour >> 16 & 0xFF);
        point.spare = 0;
    }
    return encode_cloud(points);
}

// Makes the file on the first call for a count and remembers its path, so later calls cost only a
// map lookup. The count also serves as the seed, and the process id in the name keeps two benches
// running at once from sharing a file.
std::string cloud_file_of(uint32_t count)
{
    static std::map<uint32_t, std::string> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    std::string path = "/tmp/korvan-bench-" + std::to_string(getpid()) + "-" +
                       std::to_string(count) + ".bin";
    std::string why;
    if (!write_file_atomically(path, random_cloud(count, count), why))
        std::fprintf(stderr, "picture_bench: %s\n", why.c_str());
    made[count] = path;
    return path;
}

// Builds the names again instead of reading the map in cloud_file_of, so both the path pattern and
// these counts must stay in step with that function and with the Arg values of the two file
// benchmarks. A file that a filtered run never made is simply not there to remove.
void remove_cloud_files()
{
    for (uint32_t count : {1000000u, 10000000u})
        std::remove(("/tmp/korvan-bench-" + std::to_string(getpid()) + "-" +
                     std::to_string(count) + ".bin").c_str());
}

// The load report goes to standard error; keep it out of the figures.
struct QuietDebug {
    // Member initialisers run before the constructor's body, so this duplicates the real standard
    // error before dup2 replaces it.
    int saved = dup(STDERR_FILENO);
    QuietDebug()
    {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        // Descriptor 2 is its own copy of /dev/null by now, so the extra one can go.
        close(null);
    }
    ~QuietDebug()
    {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

// Page faults served without disk reads, counted since the process started; a caller must subtract
// two readings.
long minor_faults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void BM_load_file_and_bind(benchmark::State& state)
{
    std::string path = cloud_file_of(uint32_t(state.range(0)));
    // Comes after cloud_file_of, so that a failure to write the file is still reported.
    QuietDebug quiet;
    for (auto _ : state) {
        // Declared inside the loop, so each pass pays for allocating and freeing the buffer as
        // well as for the read.
        ByteBuffer buffer;
        load_file(path.c_str(), buffer);
        PointCloud cloud = bind_cloud(buffer);
        benchmark::DoNotOptimize(cloud);
    }
    // 16 bytes ahead of the points and 16 for each point: 1,000,000 points make 16,000,016 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(16 + state.range(0) * 16));
}
BENCHMARK(BM_load_file_and_bind)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The same file into fresh memory that is not zeroed first, one read call.
void BM_plain_read(benchmark::State& state)
{
    std::string path = cloud_file_of(uint32_t(state.range(0)));
    size_t size = 16 + size_t(state.range(0)) * 16;
    for (auto _ : state) {
        // A plain new[] leaves the bytes uninitialised, where std::make_unique would zero them and
        // add a second pass over the memory.
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        size_t read = std::fread(bytes.get(), 1, size, file);
        std::fclose(file);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(bytes.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_plain_read)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Puts the eye 6 units from the centre on the negative z side, so the cube's faces at z = -2 and z
// = 2 lie 4 and 8 units away. Only the modelview matrix is set; the projection stays as it was.
void look_at_the_cube()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, -6.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0);
}

// Built on first use and shared by both drawing benchmarks, so that their ratio compares identical
// points.
ByteBuffer& million_points()
{
    static ByteBuffer bytes = random_cloud(1000000, 7);
    return bytes;
}

void BM_draw_cloud_immediate(benchmark::State& state)
{
    PointCloud cloud = bind_cloud(million_points());
    look_at_the_cube();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_cloud(cloud, 0.5f);
        // Waits until the drawing is done; without it the loop could time little more than
        // queueing the commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cloud.count));
}
BENCHMARK(BM_draw_cloud_immediate)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The same points and state from a vertex buffer: positions as floats, colour bytes with the alpha.
void BM_draw_arrays_vertex_buffer(benchmark::State& state)
{
    PointCloud cloud = bind_cloud(million_points());
    std::vector<unsigned char> vertices(size_t(cloud.count) * 16);
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint point = cloud_point(cloud, i);
        float xyz[3] = {point.x, point.y, point.z};
        // 128 of 255 is about 0.502, the nearest byte to the 0.5 alpha given to draw_cloud.
        unsigned char rgba[4] = {point.red, point.green, point.blue, 128};
        std::memcpy(&vertices[size_t(i) * 16], xyz, 12);
        std::memcpy(&vertices[size_t(i) * 16 + 12], rgba, 4);
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size()), vertices.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // With a buffer bound, the pointer arguments are byte offsets into it: positions at 0, colours
    // at 12, and 16 bytes from one vertex to the next.
    glVertexPointer(3, GL_FLOAT, 16, nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, 16, reinterpret_cast<const void*>(12));
    look_at_the_cube();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPointSize(2.0f);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_BLEND);
        glDrawArrays(GL_POINTS, 0, GLsizei(cloud.count));
        glFinish();
    }
    // Client state outlives the benchmark, so the arrays are switched off before their buffer is
    // deleted; later drawing must not read from it.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    state.SetItemsProcessed(state.iterations() * int64_t(cloud.count));
}
BENCHMARK(BM_draw_arrays_vertex_buffer)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A steady run of the show's drawing: frames spread evenly over the 58 s, each finished as a swap
// would finish it. Arguments: city points, tower points; the logo is 256 x 256, all visible.
void BM_show_frames(benchmark::State& state)
{
    // Static, because the show's global clouds and logo are set from this storage. The buffers are
    // refilled for each pair of arguments and must be filled before they are bound.
    static ByteBuffer city, tower;
    static std::vector<unsigned char> logo(256 * 256 * 4, 255);
    city = random_cloud(uint32_t(state.range(0)), 1);
    tower = random_cloud(uint32_t(state.range(1)), 2);
    city_cloud = bind_cloud(city);
    tower_cloud = bind_cloud(tower);
    logo_image = LogoImage{256, 256, logo.data()};
    glEnable(GL_DEPTH_TEST);
    const int frames = 58;
    // The rasteriser compiles its code for each new state on first use: once per scene, untimed.
    for (uint32_t elapsed : {9000u, 28000u, 48000u}) {
        draw_show_at(elapsed);
        glFinish();
    }
    std::vector<double> times;
    long faults = 0;
    for (auto _ : state) {
        times.clear();
        // Starts at minus the earlier reading, so adding the later one leaves the difference:
        // -5000 + 5120 gives 120 faults.
        faults = -minor_faults();
        for (int frame = 1; frame <= frames; ++frame) {
            auto start = std::chrono::steady_clock::now();
            // Counting from 1 skips the moment 0 and ends at the show's end: with a length of
            // 58,000 ms the frames fall at 1000, 2000 and so on up to 58,000.
            draw_show_at(uint32_t(frame) * (show_length_ms() / frames));
            glFinish();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        faults += minor_faults();
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // With 58 times this is index 29, the upper of the two middle values.
    state.counters["median_ms"] = sorted[sorted.size() / 2];
    state.counters["slowest_ms"] = sorted.back();
    state.counters["fastest_ms"] = sorted.front();
    state.counters["faults_per_frame"] = double(faults) / frames;
    city_cloud = tower_cloud = PointCloud{};
    logo_image = LogoImage{};
}
// One iteration is a whole run of 58 frames, so the reported time covers the run; the counters
// hold the figures for single frames.
BENCHMARK(BM_show_frames)
    ->Args({100000, 100000})
    ->Args({1000000, 250000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Prints the ratio of the two ways of drawing the same million points, from this run.
void print_ratio(const TimedReporter& reporter)
{
    // The library builds these names from the MinTime and UseRealTime settings, so a change to
    // either registration needs the same change here.
    double immediate = reporter.time_of("BM_draw_cloud_immediate/min_time:3.000/real_time");
    double arrays = reporter.time_of("BM_draw_arrays_vertex_buffer/min_time:3.000/real_time");
    if (immediate > 0 && arrays > 0)
        std::printf("draw_cloud / glDrawArrays from a vertex buffer, 1M points: %.3f\n",
                    immediate / arrays);
}

}  // namespace

int main(int argc, char** argv)
{
    bool default_heap = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Kept out of args, so the benchmark library sees only the remaining options.
        if (std::strcmp(argv[i], "--default-heap") == 0)
            default_heap = true;
        else
            args.push_back(argv[i]);
    }
    // Must come before the GL context and the clouds, so that their allocations already fall under
    // these settings.
    if (!default_heap)
        use_steady_heap();
    std::printf("heap: %s\n", default_heap ? "glibc defaults" : "steady (trim 1 GiB, mmap 32 MiB)");
    std::string why;
    // The drawing benchmarks call GL directly and need a current context before they run.
    if (!create_offscreen_gl(width, height, why)) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        return 1;
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    TimedReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratio(reporter);
    benchmark::Shutdown();
    // Only after the run, since both file benchmarks reuse the files across their iterations.
    remove_cloud_files();
    return 0;
}

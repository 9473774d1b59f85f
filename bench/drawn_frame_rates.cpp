// bench/drawn_frame_rates.cpp: the desktop's side of the page's benchmark: the show's frames drawn
// back to back by the CPU renderer from the tokyo.bin and tower.bin in the working folder, over
// the same moments as tests/web/frame_rate_bench.mjs draws them, with all the usable cores and
// on one thread. Prints figures and checks nothing.
// Usage: drawn_frame_rates [--one-thread]
#include <chrono>
#include <cstdio>
#include <cstring>

#include "assets/asset_setup.h"
#include "raster/cpu_renderer.h"
#include "system/threads/worker_pool.h"

int main(int argc, char** argv)
{
    const bool one_thread = argc > 1 && std::strcmp(argv[1], "--one-thread") == 0;
    set_pool_threads(one_thread ? 1 : 0);
    load_show_files();
    prepare_scene_clouds();
    // Seconds into the show, as the page's benchmark has them: the tower scene, the city flight.
    const struct { const char* name; double from, to; } scenes[] = {{"tower scene", 1, 17},
                                                                    {"city flight", 19, 37}};
    static CpuFrame frame;
    cpu_draw_show_at(frame, 0);
    for (const auto& scene : scenes) {
        // Once untimed, as the page's benchmark draws them (the first frames grow the splat lists).
        const auto draw = [&] {
            for (int i = 0; i < 60; ++i)
                cpu_draw_show_at(frame, uint32_t((scene.from + (scene.to - scene.from) * i / 60) * 1000 + 0.5));
        };
        draw();
        const auto began = std::chrono::steady_clock::now();
        draw();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::printf("desktop %-10s %-11s: %.1f frames/s drawn back to back (worker threads: %d)\n",
                    one_thread ? "one thread" : "threads", scene.name, 60 / seconds, pool_threads());
    }
    return 0;
}

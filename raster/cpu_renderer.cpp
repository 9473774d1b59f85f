// raster/cpu_renderer.cpp: clouds and the logo drawn into a CpuFrame: each cloud in two passes
// spread over the cores (splat_projection, splat_bands), the logo's few points after it.
#include "raster/cpu_renderer.h"

#include <cstddef>

#include "raster/splat_bins.h"
#include "show/plan/show_clouds.h"
#include "show/scenes.h"
#include "show/schedule.h"
#include "system/threads/worker_pool.h"

namespace {

bool single_thread = false;

void run(int jobs, PoolJob job, void* context)
{
    if (single_thread) {
        for (int i = 0; i < jobs; ++i)
            job(i, context);
    } else {
        run_jobs(jobs, job, context);
    }
}

void size_frame(CpuFrame& frame)
{
    if (frame.colour.empty())
        clear_cpu_frame(frame, 0.0f);
}

// Which halves of a cloud's drawing to run: both, or one alone for measuring it.
enum class Halves { both, projection, bands };

// Draws cloud at opacity over the frame, or over a fresh clear to clear_colour when clear is set.
SplatCounts draw_cloud_pass(CpuFrame& frame, const PointTransform& transform,
                            const PointCloud& cloud, float opacity, bool clear,
                            uint32_t clear_colour, Halves halves)
{
    const bool drawn = opacity > 0.0f && cloud.points;
    const uint32_t count = drawn ? cloud.count : 0;
    // Each point's opacity byte is that of a level within a few units in the last place of
    // opacity; a level a little lower than all of them gives the lowest byte.
    const uint32_t lowest_alpha = level_byte(opacity * (1.0f - 0x1p-20f));
    CloudPass pass{&frame, &transform, &cloud, drawn ? bounds_of(cloud) : nullptr, opacity,
                   lowest_alpha,
                   uint32_t((uint64_t(count) + points_per_chunk - 1) / points_per_chunk), clear,
                   clear_colour};
    if (chunk_bins.size() < pass.chunks)
        chunk_bins.resize(pass.chunks);
    if (halves != Halves::bands)
        run(int(pass.chunks), project_job, &pass);
    if (halves == Halves::projection)
        return {};
    const int workers = single_thread ? 1 : pool_threads();
    prepare_band_tiles(workers);
    run(workers, draw_bands_job, &pass);
    return {pass.splats_drawn.load(), pass.splats_hidden.load()};
}

template <bool fused>
RASTER_INLINE void splat_logo(CpuFrame& frame, const PointTransform& t, const LogoImage& logo, float s)
{
    const uint32_t width = uint32_t(logo.width), height = uint32_t(logo.height);
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t column = 0; column < width; ++column) {
            if (logo.pixels[(size_t(row) * width + column) * 4 + 3] == 0)
                continue;
            float x = float(2.0 * column * s / height - 1.0);
            float y = float(2.0 * row * s / width);
            WindowVertex v;
            if (!project_vertex<fused>(t, x, y, s, v))
                continue;
            int px, py;
            one_pixel_at(v, px, py);
            if (px < 0 || px >= frame_width || py < 0 || py >= frame_height)
                continue;
            size_t at = size_t(py) * frame_width + px;
            uint32_t depth = depth_bits(v.z);
            if (depth < frame.depth[at]) {
                frame.depth[at] = depth;
                uint32_t grey = level_byte(level_at_fragment(s, v.inverse_w));
                frame.colour[at] = 0xff000000u | grey * 0x010101u;
            }
        }
    }
}

__attribute__((target("avx,fma"))) void splat_logo_fma(CpuFrame& frame, const PointTransform& t,
                                                   const LogoImage& logo, float s)
{
    splat_logo<true>(frame, t, logo, s);
}

// The moment's scene, its cloud and logo, over a clear to clear_colour when clear is set.
SplatCounts draw_scene_pass(CpuFrame& frame, SceneMoment moment, bool clear, uint32_t clear_colour,
                            Halves halves)
{
    static const Matrix4 projection = show_projection_matrix(frame_width, frame_height);
    SceneView view = scene_view(moment);
    PointTransform transform = point_transform(projection, look_at_matrix(view));
    const SplatCounts counts = draw_cloud_pass(frame, transform, scene_cloud(moment.scene),
                                               view.cloud_alpha, clear, clear_colour, halves);
    if (scene_draws_logo(moment.scene) && halves != Halves::projection)
        cpu_draw_logo(frame, transform, logo_image, moment.progress);
    return counts;
}

// The show at elapsed ms, or one half of its drawing; nothing at the first moment, black in no
// scene.
SplatCounts draw_show_pass(CpuFrame& frame, uint32_t elapsed, Halves halves)
{
    size_frame(frame);
    SceneMoment moment = scene_at(elapsed);
    if (!moment_is_drawn(moment))
        return {};
    if (moment.scene < 0) {
        if (halves != Halves::projection)
            clear_cpu_frame(frame, 0.0f);
        return {};
    }
    uint32_t grey = clear_level_byte(background_level(moment));
    return draw_scene_pass(frame, moment, true, 0xff000000u | grey * 0x010101u, halves);
}

}  // namespace

void set_cpu_renderer_single_thread(bool on)
{
    single_thread = on;
}

void cpu_draw_cloud(CpuFrame& frame, const PointTransform& transform, const PointCloud& cloud,
                    float alpha)
{
    size_frame(frame);
    draw_cloud_pass(frame, transform, cloud, alpha, false, 0, Halves::both);
}

void cpu_draw_logo(CpuFrame& frame, const PointTransform& transform, const LogoImage& logo, float s)
{
    size_frame(frame);
    if (!logo.pixels || logo.width <= 0 || logo.height <= 0)
        return;
    if (cpu_has_fma())
        splat_logo_fma(frame, transform, logo, s);
    else
        splat_logo<false>(frame, transform, logo, s);
}

void cpu_draw_scene(CpuFrame& frame, SceneMoment moment)
{
    size_frame(frame);
    draw_scene_pass(frame, moment, false, 0, Halves::both);
}

void prepare_scene_clouds()
{
    for (size_t i = 0; i < active_show().clouds.size(); ++i)
        bounds_of(show_cloud(int(i)));
}

size_t cpu_renderer_kept_bytes()
{
    size_t bytes = bounds_kept_bytes() + band_tiles_kept_bytes();
    for (const ChunkBins& bins : chunk_bins)
        for (const SplatList& list : bins.band)
            bytes += list.storage.capacity() * sizeof(Splat);
    return bytes;
}

bool cpu_draw_show_at(CpuFrame& frame, uint32_t elapsed)
{
    draw_show_pass(frame, elapsed, Halves::both);
    return show_is_over(elapsed);
}

void cpu_project_show_at(uint32_t elapsed)
{
    static CpuFrame untouched;
    draw_show_pass(untouched, elapsed, Halves::projection);
}

SplatCounts cpu_draw_bands_at(CpuFrame& frame, uint32_t elapsed)
{
    return draw_show_pass(frame, elapsed, Halves::bands);
}

// raster/cpu_renderer.cpp: clouds splatted into a CpuFrame in two passes spread over the cores:
// points are projected in chunks into per-band lists (file order kept), then each band of rows
// is cleared and drawn from its lists while its pixels stay in cache.
#include "raster/cpu_renderer.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "raster/worker_pool.h"
#include "show/scenes.h"
#include "show/schedule.h"

namespace {

constexpr int band_rows = 16;
constexpr int band_count = (frame_height + band_rows - 1) / band_rows;
constexpr uint32_t points_per_chunk = 1u << 16;

// One projected point: its top-left pixel, 24-bit depth, and colour bytes with the opacity byte
// on top.
struct Splat {
    int16_t column, row;
    uint32_t depth;
    uint32_t colour;
};

struct ChunkBins {
    std::vector<Splat> band[band_count];
};

struct CloudPass {
    CpuFrame* frame;
    const PointTransform* transform;
    const PointCloud* cloud;
    float opacity;
    uint32_t chunks;
    bool clear;
    uint32_t clear_colour;
};

std::vector<ChunkBins> chunk_bins;
bool single_thread = false;

bool cpu_has_fma()
{
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("fma");
    return has;
#else
    return false;
#endif
}

void run(int jobs, PoolJob job, void* context)
{
    if (single_thread) {
        for (int i = 0; i < jobs; ++i)
            job(i, context);
    } else {
        run_jobs(jobs, job, context);
    }
}

template <bool fused>
void project_chunk(const CloudPass& pass, uint32_t chunk)
{
    ChunkBins& bins = chunk_bins[chunk];
    for (std::vector<Splat>& band : bins.band)
        band.clear();
    const uint32_t first = chunk * points_per_chunk;
    const uint32_t last = std::min(pass.cloud->count, first + points_per_chunk);
    const PointTransform& t = *pass.transform;
    // The opacity byte is the same for every point unless the level lies near half-way between
    // two bytes, where carrying it over w can tip it.
    const float scaled = std::min(pass.opacity, 1.0f) * 255.0f;
    const float fraction = scaled - float(int(scaled));
    const bool opacity_varies = fraction > 0.499f && fraction < 0.501f;
    const uint32_t steady_alpha = level_byte(pass.opacity);
    for (uint32_t i = first; i < last; ++i) {
        CloudPoint point = cloud_point(*pass.cloud, i);
        WindowVertex v;
        if (!project_vertex<fused>(t, point.x, point.y, point.z, v))
            continue;
        int column, row;
        two_pixel_corner(v, column, row);
        uint32_t alpha = opacity_varies ? level_byte(level_at_fragment(pass.opacity, v.inverse_w))
                                        : steady_alpha;
        Splat splat{int16_t(column), int16_t(row), depth_bits(v.z),
                    uint32_t(point.red) | uint32_t(point.green) << 8 |
                        uint32_t(point.blue) << 16 | alpha << 24};
        // A point covers rows row and row + 1; it goes to each band they fall in.
        if (row >= 0)
            bins.band[row / band_rows].push_back(splat);
        int below = row + 1;
        if (below < frame_height && (row < 0 || below / band_rows != row / band_rows))
            bins.band[below / band_rows].push_back(splat);
    }
}

__attribute__((target("fma"))) void project_chunk_fma(const CloudPass& pass, uint32_t chunk)
{
    project_chunk<true>(pass, chunk);
}

void project_job(int chunk, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
    if (cpu_has_fma())
        project_chunk_fma(pass, uint32_t(chunk));
    else
        project_chunk<false>(pass, uint32_t(chunk));
}

inline uint32_t blend_channel(uint32_t source, uint32_t destination, uint32_t alpha)
{
    uint32_t sum = scale_byte(source, alpha) + scale_byte(destination, 255 - alpha);
    return sum > 255 ? 255 : sum;
}

inline void blend_pixel(uint32_t& pixel, uint32_t colour)
{
    const uint32_t alpha = colour >> 24;
    uint32_t r = blend_channel(colour & 0xff, pixel & 0xff, alpha);
    uint32_t g = blend_channel(colour >> 8 & 0xff, pixel >> 8 & 0xff, alpha);
    uint32_t b = blend_channel(colour >> 16 & 0xff, pixel >> 16 & 0xff, alpha);
    pixel = 0xff000000u | b << 16 | g << 8 | r;
}

void draw_band_job(int band, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
    CpuFrame& frame = *pass.frame;
    const int top = band * band_rows;
    const int bottom = std::min(top + band_rows, frame_height);
    if (pass.clear) {
        const size_t begin = size_t(top) * frame_width, end = size_t(bottom) * frame_width;
        std::fill(frame.colour.begin() + begin, frame.colour.begin() + end, pass.clear_colour);
        std::fill(frame.depth.begin() + begin, frame.depth.begin() + end, depth_far);
    }
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        for (const Splat& splat : chunk_bins[chunk].band[band]) {
            const int row_begin = std::max<int>(splat.row, top);
            const int row_end = std::min<int>(splat.row + 2, bottom);
            const int column_begin = std::max<int>(splat.column, 0);
            const int column_end = std::min<int>(splat.column + 2, frame_width);
            for (int y = row_begin; y < row_end; ++y) {
                const size_t line = size_t(y) * frame_width;
                for (int x = column_begin; x < column_end; ++x) {
                    if (splat.depth < frame.depth[line + x]) {
                        frame.depth[line + x] = splat.depth;
                        blend_pixel(frame.colour[line + x], splat.colour);
                    }
                }
            }
        }
    }
}

// Draws cloud at opacity over the frame, or over a fresh clear to clear_colour when clear is set.
void draw_cloud_pass(CpuFrame& frame, const PointTransform& transform, const PointCloud& cloud,
                     float opacity, bool clear, uint32_t clear_colour)
{
    const bool drawn = opacity > 0.0f && cloud.points;
    const uint32_t count = drawn ? cloud.count : 0;
    CloudPass pass{&frame, &transform, &cloud, opacity,
                   (count + points_per_chunk - 1) / points_per_chunk, clear, clear_colour};
    if (chunk_bins.size() < pass.chunks)
        chunk_bins.resize(pass.chunks);
    run(int(pass.chunks), project_job, &pass);
    run(band_count, draw_band_job, &pass);
}

template <bool fused>
void splat_logo(CpuFrame& frame, const PointTransform& t, const LogoImage& logo, float s)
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

__attribute__((target("fma"))) void splat_logo_fma(CpuFrame& frame, const PointTransform& t,
                                                   const LogoImage& logo, float s)
{
    splat_logo<true>(frame, t, logo, s);
}

// The scene's cloud and logo, over a clear to clear_colour when clear is set.
void draw_scene_pass(CpuFrame& frame, int k, float p, bool clear, uint32_t clear_colour)
{
    static const Matrix4 projection = show_projection_matrix(frame_width, frame_height);
    SceneView view = scene_view(k, p);
    PointTransform transform = point_transform(projection, look_at_matrix(view));
    draw_cloud_pass(frame, transform, scene_cloud(k), view.cloud_alpha, clear, clear_colour);
    if (scene_draws_logo(k))
        cpu_draw_logo(frame, transform, logo_image, p);
}

void size_frame(CpuFrame& frame)
{
    if (frame.colour.empty())
        clear_cpu_frame(frame, 0.0f);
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
    draw_cloud_pass(frame, transform, cloud, alpha, false, 0);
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

void cpu_draw_scene(CpuFrame& frame, int k, float p)
{
    size_frame(frame);
    draw_scene_pass(frame, k, p, false, 0);
}

bool cpu_draw_show_at(CpuFrame& frame, uint32_t elapsed)
{
    size_frame(frame);
    SceneMoment moment = scene_at(elapsed);
    if (moment.scene >= 0) {
        uint32_t grey = clear_level_byte(background_level(moment));
        draw_scene_pass(frame, moment.scene, moment.progress, true, 0xff000000u | grey * 0x010101u);
    }
    return show_is_over(elapsed);
}

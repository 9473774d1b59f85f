// raster/cpu_renderer.cpp: clouds splatted into a CpuFrame in two passes spread over the cores:
// points are projected in chunks into per-band lists (file order kept), then each band of rows
// is cleared and drawn from its lists while its pixels stay in cache.
#include "raster/cpu_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// A growable list of splats whose push is a compare and a store; it keeps its memory from
// frame to frame.
struct SplatList {
    std::vector<Splat> storage;
    size_t size = 0;

    void clear() { size = 0; }
    void push(const Splat& splat)
    {
        if (size == storage.size())
            storage.resize(storage.empty() ? 1024 : storage.size() * 2);
        storage[size++] = splat;
    }
    const Splat* begin() const { return storage.data(); }
    const Splat* end() const { return storage.data() + size; }
};

struct ChunkBins {
    SplatList band[band_count];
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
    static const bool has = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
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

constexpr uint32_t block_points = 256;

// Where the points of one block land: the visible ones get their corner, depth and 1 / w.
struct ProjectedBlock {
    int32_t visible[block_points];
    int32_t column[block_points], row[block_points];
    uint32_t depth[block_points];
    float inverse_w[block_points];
};

// Projects count points starting at record; written branch-free so that it vectorizes.
template <bool fused>
RASTER_INLINE void project_block(const PointTransform& t, const unsigned char* record, uint32_t count,
                   ProjectedBlock& out)
{
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* bytes = record + size_t(i) * cloud_point_size;
        float x, y, z;
        std::memcpy(&x, bytes, 4);
        std::memcpy(&y, bytes + 4, 4);
        std::memcpy(&z, bytes + 8, 4);
        WindowVertex v;
        out.visible[i] = project_vertex<fused>(t, x, y, z, v) ? 1 : 0;
        two_pixel_corner(v, out.column[i], out.row[i]);
        out.depth[i] = depth_bits(v.z);
        out.inverse_w[i] = v.inverse_w;
    }
}

template <bool fused>
RASTER_INLINE void project_chunk(const CloudPass& pass, uint32_t chunk)
{
    ChunkBins& bins = chunk_bins[chunk];
    for (SplatList& band : bins.band)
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
    ProjectedBlock block;
    for (uint32_t start = first; start < last; start += block_points) {
        const uint32_t count = std::min(block_points, last - start);
        const unsigned char* records = pass.cloud->points + size_t(start) * cloud_point_size;
        project_block<fused>(t, records, count, block);
        for (uint32_t i = 0; i < count; ++i) {
            if (!block.visible[i])
                continue;
            const unsigned char* colour = records + size_t(i) * cloud_point_size + 12;
            const uint32_t alpha =
                opacity_varies ? level_byte(level_at_fragment(pass.opacity, block.inverse_w[i]))
                               : steady_alpha;
            const int row = block.row[i];
            Splat splat{int16_t(block.column[i]), int16_t(row), block.depth[i],
                        uint32_t(colour[0]) | uint32_t(colour[1]) << 8 |
                            uint32_t(colour[2]) << 16 | alpha << 24};
            // A point covers rows row and row + 1; it goes to each band they fall in.
            if (row >= 0)
                bins.band[row / band_rows].push(splat);
            const int below = row + 1;
            if (below < frame_height && (row < 0 || below / band_rows != row / band_rows))
                bins.band[below / band_rows].push(splat);
        }
    }
}

__attribute__((target("avx,fma"))) void project_chunk_fma(const CloudPass& pass, uint32_t chunk)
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

// Blending works on the three colour bytes at once, each in a 16-bit lane of a 64-bit word.
constexpr uint64_t lane_low_bytes = 0x000000ff00ff00ffull;

RASTER_INLINE uint64_t spread_lanes(uint32_t colour)
{
    return (colour & 0xffull) | (colour & 0xff00ull) << 8 | (colour & 0xff0000ull) << 16;
}

RASTER_INLINE uint32_t pack_lanes(uint64_t lanes)
{
    return uint32_t(lanes & 0xff) | uint32_t(lanes >> 8 & 0xff00) | uint32_t(lanes >> 16 & 0xff0000);
}

// scale_byte on every lane: lane x factor / 255, rounded to nearest.
RASTER_INLINE uint64_t scale_lanes(uint64_t lanes, uint32_t factor)
{
    uint64_t t = lanes * factor;
    t += (t >> 8 & lane_low_bytes) + 0x0000008000800080ull;
    return t >> 8 & lane_low_bytes;
}

// source x alpha (already scaled) plus destination x (255 - alpha), each lane saturated at 255.
RASTER_INLINE uint32_t blend_lanes(uint64_t scaled_source, uint32_t destination, uint32_t keep)
{
    uint64_t sum = scaled_source + scale_lanes(spread_lanes(destination), keep);
    uint64_t over = sum & 0x0000010001000100ull;
    return 0xff000000u | pack_lanes(sum | (over - (over >> 8)));
}

// One pixel of a splat: depth-tested, blended, written without a branch on the test's outcome.
RASTER_INLINE void splat_pixel(uint32_t& colour, uint32_t& depth, uint32_t splat_depth,
                               uint64_t scaled_source, uint32_t keep)
{
    const uint32_t old_depth = depth, old_colour = colour;
    const bool nearer = splat_depth < old_depth;
    const uint32_t blended = blend_lanes(scaled_source, old_colour, keep);
    depth = nearer ? splat_depth : old_depth;
    colour = nearer ? blended : old_colour;
}

#if defined(__x86_64__) || defined(__i386__)
// The four pixels of a splat that lies wholly inside its band, as 16-bit lanes: the depth test
// and the blend of all four at once.
__attribute__((target("avx,fma"))) RASTER_INLINE void splat_four_pixels(
    uint32_t* colour, uint32_t* depth, size_t at, uint32_t splat_depth, __m128i source_scaled,
    __m128i keep)
{
    const __m128i round = _mm_set1_epi16(0x80);
    __m128i old_depth = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(depth + at)),
                                           _mm_loadl_epi64((const __m128i*)(depth + at + frame_width)));
    __m128i old_colour =
        _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(colour + at)),
                           _mm_loadl_epi64((const __m128i*)(colour + at + frame_width)));
    // Depths are 24-bit, so a signed compare orders them.
    __m128i nearer = _mm_cmpgt_epi32(old_depth, _mm_set1_epi32(int(splat_depth)));
    const __m128i zero = _mm_setzero_si128();
    __m128i low = _mm_unpacklo_epi8(old_colour, zero), high = _mm_unpackhi_epi8(old_colour, zero);
    __m128i t_low = _mm_mullo_epi16(low, keep), t_high = _mm_mullo_epi16(high, keep);
    t_low = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t_low, _mm_srli_epi16(t_low, 8)), round), 8);
    t_high =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t_high, _mm_srli_epi16(t_high, 8)), round), 8);
    __m128i blended = _mm_packus_epi16(_mm_add_epi16(t_low, source_scaled),
                                       _mm_add_epi16(t_high, source_scaled));
    blended = _mm_or_si128(blended, _mm_set1_epi32(int(0xff000000u)));
    __m128i new_depth = _mm_blendv_epi8(old_depth, _mm_set1_epi32(int(splat_depth)), nearer);
    __m128i new_colour = _mm_blendv_epi8(old_colour, blended, nearer);
    _mm_storel_epi64((__m128i*)(depth + at), new_depth);
    _mm_storel_epi64((__m128i*)(depth + at + frame_width), _mm_unpackhi_epi64(new_depth, new_depth));
    _mm_storel_epi64((__m128i*)(colour + at), new_colour);
    _mm_storel_epi64((__m128i*)(colour + at + frame_width),
                     _mm_unpackhi_epi64(new_colour, new_colour));
}
#endif

RASTER_INLINE void clear_band(const CloudPass& pass, int top, int bottom)
{
    CpuFrame& frame = *pass.frame;
    const size_t begin = size_t(top) * frame_width, end = size_t(bottom) * frame_width;
    std::fill(frame.colour.begin() + begin, frame.colour.begin() + end, pass.clear_colour);
    std::fill(frame.depth.begin() + begin, frame.depth.begin() + end, depth_far);
}

// The pixels of a splat that fall inside rows top to bottom and inside the picture, one by one.
RASTER_INLINE void splat_cut(uint32_t* colour, uint32_t* depth, const Splat& splat, int top,
                             int bottom, uint64_t source, uint32_t keep)
{
    const int x = splat.column, y = splat.row;
    const int row_end = std::min(y + 2, bottom);
    const int column_end = std::min(x + 2, frame_width);
    for (int row = std::max(y, top); row < row_end; ++row) {
        for (int column = std::max(x, 0); column < column_end; ++column) {
            const size_t at = size_t(row) * frame_width + size_t(column);
            splat_pixel(colour[at], depth[at], splat.depth, source, keep);
        }
    }
}

RASTER_INLINE bool splat_is_whole(const Splat& splat, int top, int bottom)
{
    return splat.column >= 0 && splat.column + 2 <= frame_width && splat.row >= top &&
           splat.row + 2 <= bottom;
}

void draw_band_scalar(const CloudPass& pass, int band)
{
    const int top = band * band_rows, bottom = std::min(top + band_rows, frame_height);
    if (pass.clear)
        clear_band(pass, top, bottom);
    uint32_t* colour = pass.frame->colour.data();
    uint32_t* depth = pass.frame->depth.data();
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        for (const Splat& splat : chunk_bins[chunk].band[band]) {
            const uint32_t alpha = splat.colour >> 24, keep = 255 - alpha;
            const uint64_t source = scale_lanes(spread_lanes(splat.colour), alpha);
            splat_cut(colour, depth, splat, top, bottom, source, keep);
        }
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx,fma"))) void draw_band_avx(const CloudPass& pass, int band)
{
    const int top = band * band_rows, bottom = std::min(top + band_rows, frame_height);
    if (pass.clear)
        clear_band(pass, top, bottom);
    uint32_t* colour = pass.frame->colour.data();
    uint32_t* depth = pass.frame->depth.data();
    for (uint32_t chunk = 0; chunk < pass.chunks; ++chunk) {
        for (const Splat& splat : chunk_bins[chunk].band[band]) {
            const uint32_t alpha = splat.colour >> 24, keep = 255 - alpha;
            const uint64_t source = scale_lanes(spread_lanes(splat.colour), alpha);
            if (!splat_is_whole(splat, top, bottom)) {
                splat_cut(colour, depth, splat, top, bottom, source, keep);
                continue;
            }
            // The scaled source in the lanes of two pixels, alpha lanes 0.
            const short r = short(source & 0xff), g = short(source >> 16 & 0xff),
                        b = short(source >> 32 & 0xff);
            splat_four_pixels(colour, depth, size_t(splat.row) * frame_width + size_t(splat.column),
                              splat.depth, _mm_set_epi16(0, b, g, r, 0, b, g, r),
                              _mm_set1_epi16(short(keep)));
        }
    }
}
#endif

void draw_band_job(int band, void* context)
{
    const CloudPass& pass = *static_cast<const CloudPass*>(context);
#if defined(__x86_64__) || defined(__i386__)
    if (cpu_has_fma()) {
        draw_band_avx(pass, band);
        return;
    }
#endif
    draw_band_scalar(pass, band);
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

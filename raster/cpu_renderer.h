// raster/cpu_renderer.h: the show's picture drawn on the CPU, pixel for pixel as llvmpipe draws it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assets/asset_setup.h"
#include "raster/cpu_frame.h"
#include "raster/point_rules.h"
#include "show/schedule.h"

// Blended 2-pixel points with one opacity, in file order, depth-tested; nothing when alpha <= 0.
void cpu_draw_cloud(CpuFrame& frame, const PointTransform& transform, const PointCloud& cloud,
                    float alpha);

// The logo's visible pixels as unblended grey 1-pixel points at scene progress s.
void cpu_draw_logo(CpuFrame& frame, const PointTransform& transform, const LogoImage& logo, float s);

// The moment's scene over whatever the frame holds.
void cpu_draw_scene(CpuFrame& frame, SceneMoment moment);

// Runs every job on the calling thread (on) or spreads them over the worker pool (off, the
// default); both give the same bytes.
void set_cpu_renderer_single_thread(bool on);

// The instruction sets the band pass runs on, narrowest first: by default the widest the CPU
// has. Choosing one is for tests and measurements; false, changing nothing, when the CPU lacks it.
enum class BandLanes { scalar, sse41, avx2 };
bool use_band_lanes(BandLanes lanes);
BandLanes widest_band_lanes();

// What a frame's band pass did: the splats it drew, and how many of them failed the depth test
// on all four pixels (and so changed nothing).
struct SplatCounts {
    uint64_t drawn = 0, hidden = 0;
};

// cpu_draw_show_at in its two halves, for measuring each: the projection into the splat lists,
// which changes no pixel, then the band pass from those lists and the logo, which may be run
// again; after both the frame holds what cpu_draw_show_at draws.
void cpu_project_show_at(uint32_t elapsed);
SplatCounts cpu_draw_bands_at(CpuFrame& frame, uint32_t elapsed);

// The instruction sets the projection runs on: by default the widest the CPU has, unfused
// where it has no FMA. Choosing one is for tests and measurements; false, changing nothing, when
// the CPU lacks it or it would round otherwise than llvmpipe does here.
enum class ProjectionLanes { unfused, avx, avx2, avx512 };
bool use_projection_lanes(ProjectionLanes lanes);
ProjectionLanes widest_projection_lanes();

// The memory the renderer keeps from frame to frame beyond its frames: the splat lists and the
// clouds' block bounds, in bytes.
size_t cpu_renderer_kept_bytes();

// Works out the block bounds of the show's clouds now (once they are loaded), so that no
// frame pays for them later; a frame works them out itself when they are missing.
void prepare_scene_clouds();

// The show at elapsed ms, as draw_show_at draws it; true when the show is over. The first moment
// (elapsed 0) leaves the frame as it was.
bool cpu_draw_show_at(CpuFrame& frame, uint32_t elapsed);

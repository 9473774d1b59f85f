// tools/capture/capture_pixels.cpp: the CPU renderer's picture turned into bottom-up RGB rows, in bands
// of rows spread over the worker threads.
#include "tools/capture/capture_pixels.h"

#include <cstddef>

#include "system/threads/worker_pool.h"

namespace {

// Converts packed 32-bit pixels to three-byte RGB and reverses the row order.
// frame_rgb_from_bottom splits the picture into bands of rows for run_jobs; the bands do not
// overlap in the output, so convert_rows takes no lock. The shared Conversion is on the caller's
// stack and must outlive the jobs.
constexpr int rows_per_job = 16;

struct Conversion {
    const CpuFrame* frame;
    unsigned char* rgb;
};

void convert_rows(int job, void* context)
{
    const Conversion& c = *static_cast<const Conversion*>(context);
    const int first = job * rows_per_job;
    // The last band may be short: a height of 1080 makes 68 jobs, the last covering rows 1072 to
    // 1079.
    const int last = first + rows_per_job < frame_height ? first + rows_per_job : frame_height;
    for (int row = first; row < last; ++row) {
        const uint32_t* in = c.frame->colour.data() + size_t(frame_height - 1 - row) * frame_width;
        unsigned char* out = c.rgb + size_t(row) * frame_width * 3;
        for (int x = 0; x < frame_width; ++x) {
            out[3 * x] = uint8_t(in[x]);
            out[3 * x + 1] = uint8_t(in[x] >> 8);
            out[3 * x + 2] = uint8_t(in[x] >> 16);
        }
    }
}

}  // namespace

void frame_rgb_from_bottom(const CpuFrame& frame, unsigned char* rgb)
{
    Conversion conversion{&frame, rgb};
    run_jobs((frame_height + rows_per_job - 1) / rows_per_job, convert_rows, &conversion);
}

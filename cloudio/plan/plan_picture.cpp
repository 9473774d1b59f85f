// cloudio/plan/plan_picture.cpp: projecting points and camera ways onto two views and writing
// the PNG.
#include "cloudio/plan/plan_picture.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

static const int view_size = 560;
static const int margin = 12;

struct Canvas {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Maps one view's two coordinates onto a square of the canvas, same scale on both axes.
struct ViewFrame {
    int left = 0, top = 0;
    double low[2] = {0, 0}, scale = 1;
};

static void put(Canvas& c, int x, int y, const unsigned char colour[3], int radius = 0)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= c.width || py >= c.height)
                continue;
            unsigned char* at = &c.rgb[(size_t(py) * size_t(c.width) + size_t(px)) * 3];
            std::copy(colour, colour + 3, at);
        }
}

static void plot(Canvas& c, const ViewFrame& f, double u, double v, const unsigned char colour[3],
                 int radius = 0)
{
    double x = (u - f.low[0]) * f.scale, y = (v - f.low[1]) * f.scale;
    if (x < 0 || y < 0 || x >= view_size || y >= view_size)
        return;
    put(c, f.left + int(x), f.top + int(y), colour, radius);
}

// The frame that holds the ways and most of the cloud, seen along `drop` (1: from above, 2: from
// the side): the cloud's far few hundredths (a sky around a tower) are left out, and it is shown
// no wider than a few times the ways.
static ViewFrame frame_for(const PlanPanel& panel, int drop, int left, int top)
{
    int axes[2] = {0, drop == 1 ? 2 : 1};
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const auto* way : panel.ways)
        for (const CameraSample& s : *way)
            for (int a = 0; a < 2; ++a) {
                low[a] = std::fmin(low[a], std::fmin(s.eye[axes[a]], s.look[axes[a]]));
                high[a] = std::fmax(high[a], std::fmax(s.eye[axes[a]], s.look[axes[a]]));
            }
    double way_span = std::fmax(high[0] - low[0], high[1] - low[1]);
    for (int a = 0; a < 2; ++a) {
        std::vector<float> values;
        size_t step = std::max<size_t>(1, panel.points->size() / 20000);
        for (size_t k = 0; k < panel.points->size(); k += step) {
            const HeldPoint& p = (*panel.points)[k];
            values.push_back(axes[a] == 0 ? p.x : axes[a] == 1 ? p.y : p.z);
        }
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        double middle = (low[a] + high[a]) / 2, most = 1.5 * way_span;
        low[a] = std::fmin(low[a], std::fmax(values[values.size() / 50], middle - most));
        high[a] = std::fmax(high[a], std::fmin(values[values.size() - 1 - values.size() / 50],
                                               middle + most));
    }
    ViewFrame f;
    f.left = left;
    f.top = top;
    double span = 1.05 * std::fmax(high[0] - low[0], high[1] - low[1]);
    f.scale = span > 0 ? (view_size - 1) / span : 1;
    f.low[0] = (low[0] + high[0]) / 2 - span / 2;
    f.low[1] = (low[1] + high[1]) / 2 - span / 2;
    return f;
}

static bool in_any(const std::vector<Stretch>& stretches, uint32_t ms)
{
    for (const Stretch& s : stretches)
        if (ms >= s.from && ms <= s.to)
            return true;
    return false;
}

static void draw_view(Canvas& c, const PlanPanel& panel, int drop, int left, int top)
{
    ViewFrame f = frame_for(panel, drop, left, top);
    int b = drop == 1 ? 2 : 1;
    for (const HeldPoint& p : *panel.points) {
        if (p.flags & held_outlier)
            continue;
        const double at[3] = {p.x, p.y, p.z};
        // Dimmed but never black, so a dark point still shows on the black ground.
        const unsigned char colour[3] = {
            (unsigned char)(40 + p.red * 150 / 255), (unsigned char)(40 + p.green * 150 / 255),
            (unsigned char)(40 + p.blue * 150 / 255)};
        plot(c, f, at[0], at[b], colour);
    }
    static const unsigned char clear[3] = {255, 220, 0}, blocked[3] = {255, 30, 30},
                               look[3] = {0, 220, 255}, second[3] = {255, 255, 255};
    for (size_t w = 0; w < panel.ways.size(); ++w)
        for (const CameraSample& s : *panel.ways[w]) {
            const SceneClearance& cl = *panel.clearances[w];
            bool bad = in_any(cl.under_ground, s.ms) || in_any(cl.inside_cloud, s.ms);
            bool mark = s.ms % 1000 < camera_step_ms;
            plot(c, f, s.look[0], s.look[b], look, mark ? 2 : 0);
            plot(c, f, s.eye[0], s.eye[b], bad ? blocked : clear, bad ? 1 : 0);
            if (mark)
                plot(c, f, s.eye[0], s.eye[b], bad ? blocked : second, 2);
        }
}

bool write_plan_picture(const std::string& path, const std::vector<PlanPanel>& panels,
                        std::string& error)
{
    Canvas c;
    c.width = 2 * view_size + 3 * margin;
    c.height = int(panels.size()) * (view_size + margin) + margin;
    c.rgb.assign(size_t(c.width) * size_t(c.height) * 3, 0);
    for (size_t k = 0; k < panels.size(); ++k) {
        int top = margin + int(k) * (view_size + margin);
        draw_view(c, panels[k], 1, margin, top);
        draw_view(c, panels[k], 2, 2 * margin + view_size, top);
    }
    if (!stbi_write_png(path.c_str(), c.width, c.height, 3, c.rgb.data(), c.width * 3)) {
        error = path + ": the picture cannot be written";
        return false;
    }
    return true;
}

// cloudio/plan/plan_picture.cpp: projecting points and camera ways onto two views and writing
// the PNG.
#include "cloudio/plan/plan_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cloudio/plan/plan_font.h"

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

// Draws each cloud twice, from above and from the side, into one RGB buffer and saves it as a PNG.
// For each view draw_view first gets the mapping from world to pixels from frame_for, then places
// points, eyes and times through it with plot and pixel_of. Nothing is blended: later pixels
// replace earlier ones, so the order of cloud, camera ways, times and scale bar decides what stays
// visible. The canvas must be sized before drawing starts, as put clips against its width and
// height.
static const int view_size = 560;
static const int margin = 12;
static const int text_scale = 2;   // the font's pixels, for titles, times and the legend
static const int line_height = (glyph_height + 3) * text_scale;
static const int title_height = line_height + 4;   // above each view
static const int time_every_ms = 5000;   // between the times written beside a way

// Rows run from the top with no padding, three bytes a pixel, so pixel (x, y) begins at (y * width
// + x) * 3 and rgb must hold width * height * 3 bytes.
struct Canvas {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

// Maps one view's two coordinates onto a square of the canvas, same scale on both axes.
struct ViewFrame {
    int left = 0, top = 0;
    double low[2] = {0, 0}, scale = 1;
};

// Fills a square of 2 * radius + 1 pixels a side, testing each pixel against the canvas so that a
// mark at the border keeps its inner part.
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

// Text with its top left at (x, y), outlined in black so it reads over the points; returns the
// x just after it.
static int draw_text(Canvas& c, int x, int y, const char* text, const unsigned char colour[3])
{
    static const unsigned char black[3] = {0, 0, 0};
    const int advance = (glyph_width + 1) * text_scale;
    // The whole text is outlined before any of it is coloured; in a single pass the black around
    // one font pixel would cover the coloured one drawn before it.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; text[k]; ++k) {
            const unsigned char* rows = glyph_rows(text[k]);
            for (int row = 0; rows && row < glyph_height; ++row)
                for (int col = 0; col < glyph_width; ++col) {
                    if (!(rows[row] >> (glyph_width - 1 - col) & 1))
                        continue;
                    int px = x + k * advance + col * text_scale, py = y + row * text_scale;
                    for (int dy = 0; dy < text_scale; ++dy)
                        for (int dx = 0; dx < text_scale; ++dx)
                            put(c, px + dx, py + dy, pass ? colour : black, pass ? 0 : 1);
                }
        }
    return x + int(std::strlen(text)) * advance;
}

static void plot(Canvas& c, const ViewFrame& f, double u, double v, const unsigned char colour[3],
                 int radius = 0)
{
    double x = (u - f.low[0]) * f.scale, y = (v - f.low[1]) * f.scale;
    // Tested before the cast, since int(-0.5) is 0 and would draw a point from outside on the
    // view's edge. Only the centre is tested, so a mark of radius 2 can reach two pixels into the
    // margin.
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
        // Sampling keeps the sort short: 1,000,000 points give a step of 50 and 20,000 values,
        // while 30,000 points give a step of 1 and are all used.
        size_t step = std::max<size_t>(1, panel.points->size() / 20000);
        for (size_t k = 0; k < panel.points->size(); k += step) {
            const HeldPoint& p = (*panel.points)[k];
            values.push_back(axes[a] == 0 ? p.x : axes[a] == 1 ? p.y : p.z);
        }
        if (values.empty())
            continue;
        std::sort(values.begin(), values.end());
        // If the ways run from 0 to 10 here and that is their larger span, the middle is 5 and the
        // cloud may widen the view by 15 to either side of it. With the cloud's low cut at -40,
        // low becomes min(0, max(-40, -10)) = -10. Without ways the middle is NaN, which fmax and
        // fmin ignore, leaving the cloud's own bounds.
        double middle = (low[a] + high[a]) / 2, most = 1.5 * way_span;
        low[a] = std::fmin(low[a], std::fmax(values[values.size() / 50], middle - most));
        high[a] = std::fmax(high[a], std::fmin(values[values.size() - 1 - values.size() / 50],
                                               middle + most));
    }
    ViewFrame f;
    f.left = left;
    f.top = top;
    // The larger extent sets the scale and the other axis is centred in the spare room: extents of
    // 100 and 40 give a span of 105 and 559 / 105 = 5.32 pixels a unit. Using view_size - 1 puts
    // the far end of the span on the last pixel rather than past it.
    double span = 1.05 * std::fmax(high[0] - low[0], high[1] - low[1]);
    f.scale = span > 0 ? (view_size - 1) / span : 1;
    f.low[0] = (low[0] + high[0]) / 2 - span / 2;
    f.low[1] = (low[1] + high[1]) / 2 - span / 2;
    return f;
}

// Where (u, v) falls on the canvas; false outside the view.
static bool pixel_of(const ViewFrame& f, double u, double v, int& x, int& y)
{
    double px = (u - f.low[0]) * f.scale, py = (v - f.low[1]) * f.scale;
    // Written as a negated range test so that a NaN also counts as outside; x and y are then left
    // unset.
    if (!(px >= 0 && py >= 0 && px < view_size && py < view_size))
        return false;
    x = f.left + int(px);
    y = f.top + int(py);
    return true;
}

// A bar of a round length (1, 2 or 5 times a power of ten) about a fifth of the view wide, in
// the view's bottom left corner.
static void draw_scale_bar(Canvas& c, const ViewFrame& f)
{
    static const unsigned char white[3] = {255, 255, 255};
    // At 5.32 pixels a unit, a fifth of the view is 112 pixels or 21.05 units. The power is 10 and
    // 2 * 10 still fits, so the bar stands for 20 units and takes 106 pixels.
    double wanted = view_size / 5.0 / f.scale;
    double power = std::pow(10.0, std::floor(std::log10(wanted)));
    double length = wanted >= 5 * power ? 5 * power : wanted >= 2 * power ? 2 * power : power;
    int pixels = int(std::lround(length * f.scale));
    int x = f.left + 10, y = f.top + view_size - 12;
    for (int i = 0; i <= pixels; ++i)
        put(c, x + i, y, white, 1);
    for (int i = -5; i <= 5; ++i) {
        put(c, x, y + i, white);
        put(c, x + pixels, y + i, white);
    }
    char text[48];
    std::snprintf(text, sizeof text, "%g %s", length, length == 1 ? "unit" : "units");
    draw_text(c, x, y - 6 - glyph_height * text_scale, text, white);
}

// Right and bottom are exclusive, so boxes that merely touch do not overlap.
struct TextBox {
    int left, top, right, bottom;
};

// Must use the same advance as draw_text, or the boxes kept for the times would not match the
// drawn words.
static int text_width(const char* text)
{
    return int(std::strlen(text)) * (glyph_width + 1) * text_scale;
}

static bool overlaps_any(const std::vector<TextBox>& boxes, const TextBox& box)
{
    for (const TextBox& b : boxes)
        if (box.left < b.right && b.left < box.right && box.top < b.bottom && b.top < box.bottom)
            return true;
    return false;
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
    // This has to be the same vertical axis that frame_for picks for drop.
    int b = drop == 1 ? 2 : 1;
    for (const HeldPoint& p : *panel.points) {
        if (p.flags & held_outlier)
            continue;
        const double at[3] = {p.x, p.y, p.z};
        const unsigned char colour[3] = {p.red, p.green, p.blue};
        plot(c, f, at[0], at[b], colour);
    }
    static const unsigned char clear[3] = {255, 220, 0}, blocked[3] = {255, 30, 30},
                               look[3] = {0, 220, 255}, second[3] = {255, 255, 255};
    for (size_t w = 0; w < panel.ways.size(); ++w)
        for (const CameraSample& s : *panel.ways[w]) {
            const SceneClearance& cl = *panel.clearances[w];
            bool bad = in_any(cl.under_ground, s.ms) || in_any(cl.inside_cloud, s.ms);
            // With samples camera_step_ms apart, a remainder below one step picks the first sample
            // at or after each whole second.
            bool mark = s.ms % 1000 < camera_step_ms;
            plot(c, f, s.look[0], s.look[b], look, mark ? 2 : 0);
            plot(c, f, s.eye[0], s.eye[b], bad ? blocked : clear, bad ? 1 : 0);
            if (mark)
                plot(c, f, s.eye[0], s.eye[b], bad ? blocked : second, 2);
        }
    // The show's time at each way's ends, then every few seconds where there is room, beside
    // the eye.
    std::vector<TextBox> taken;
    // The ends go first so that they claim their room ahead of the times in between.
    for (int ends = 1; ends >= 0; --ends)
        for (const auto* way : panel.ways)
            for (size_t i = 0; i < way->size(); ++i) {
                const CameraSample& s = (*way)[i];
                bool end = i == 0 || i + 1 == way->size();
                if (end != bool(ends) || (!end && s.ms % time_every_ms >= camera_step_ms))
                    continue;
                int x, y;
                if (!pixel_of(f, s.eye[0], s.eye[b], x, y))
                    continue;
                char text[16];
                std::snprintf(text, sizeof text, "%us", unsigned((s.ms + 500) / 1000));
                // To the eye's lower right, or its left or above where the view ends.
                int width = text_width(text);
                // Three characters take 36 pixels, so such a time moves to the eye's left once the
                // eye is past pixel 519 of the view.
                int tx = x + 5 + width <= f.left + view_size ? x + 5 : x - 5 - width;
                int ty = y + 5 + line_height <= f.top + view_size ? y + 5 : y - 5 - line_height;
                TextBox box{tx, ty, tx + width, ty + line_height};
                // A time that would cover one already placed is left out, not moved, and this can
                // happen to a way's end too.
                if (overlaps_any(taken, box))
                    continue;
                taken.push_back(box);
                draw_text(c, box.left, box.top, text, second);
            }
    draw_scale_bar(c, f);
}

// The marks' meanings, on one line.
static void draw_legend(Canvas& c, int y)
{
    // These colours repeat the ones in draw_view and must change together with them.
    static const unsigned char clear[3] = {255, 220, 0}, blocked[3] = {255, 30, 30},
                               look[3] = {0, 220, 255}, white[3] = {255, 255, 255};
    const int dot = glyph_height * text_scale / 2;
    int x = margin;
    const struct {
        const unsigned char* colour;
        const char* words;
    } items[] = {{clear, "eye"},
                 {blocked, "eye under the ground or in the cloud"},
                 {look, "look-at"},
                 {white, "each second, with the show's time"}};
    for (const auto& item : items) {
        put(c, x + dot, y + dot, item.colour, dot - 1);
        // The four items end at pixel 1100 of the canvas's 1156, so there is little room for
        // longer words; put would cut off the rest.
        x = draw_text(c, x + 2 * dot + 6, y, item.words, white) + 2 * text_scale * glyph_width;
    }
}

bool write_plan_picture(const std::string& path, const std::vector<PlanPanel>& panels,
                        std::string& error)
{
    static const unsigned char white[3] = {255, 255, 255};
    Canvas c;
    c.width = 2 * view_size + 3 * margin;
    const int row = title_height + view_size + margin;
    // A row is 24 + 560 + 12 = 596 pixels, so two panels need 2 * 596 + 12 + 20 = 1224, and the
    // legend starts at 1204, a margin below the last view.
    c.height = int(panels.size()) * row + margin + line_height;
    c.rgb.assign(size_t(c.width) * size_t(c.height) * 3, 0);
    for (size_t k = 0; k < panels.size(); ++k) {
        int top = margin + int(k) * row;
        const std::string name = panels[k].name;
        draw_text(c, margin, top, ("the " + name + " from above").c_str(), white);
        draw_text(c, 2 * margin + view_size, top, ("the " + name + " from the side").c_str(),
                  white);
        draw_view(c, panels[k], 1, margin, top + title_height);
        draw_view(c, panels[k], 2, 2 * margin + view_size, top + title_height);
    }
    draw_legend(c, c.height - line_height);
    if (!stbi_write_png(path.c_str(), c.width, c.height, 3, c.rgb.data(), c.width * 3)) {
        error = path + ": the picture cannot be written";
        return false;
    }
    return true;
}

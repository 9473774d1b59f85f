// content/logo_image.cpp: the lower-case letters of "korvan" as round-capped strokes, drawn
// into an alpha mask narrowed for the logo renderer's stretch.
#include "content/logo_image.h"

#include <cmath>
#include <stb_image_write.h>

// Letter shapes in a space where the x-height is 1 and the baseline is y = 0.
static const double stroke_width = 0.25;
static const double ascender = 1.45;
static const double letter_gap = 0.24 + stroke_width;
static const double margin = 0.12;

struct Stroke {
    // A segment (x0, y0)-(x1, y1), or with radius > 0 an arc about (x0, y0) limited to the side
    // of the centre given by the signs (0: no limit).
    double x0, y0, x1, y1;
    double radius;
    int x_side, y_side;
};

struct Letter {
    double width;
    Stroke strokes[3];
    int stroke_count;
};

static const Letter word[] = {
    {0.66, {{0, 0, 0, ascender, 0, 0, 0}, {0.64, 1.0, 0.0, 0.36, 0, 0, 0},
            {0.2, 0.56, 0.68, 0.0, 0, 0, 0}}, 3},                        // k
    {1.0, {{0.5, 0.5, 0, 0, 0.5, 0, 0}}, 1},                             // o
    {0.62, {{0, 0, 0, 1.0, 0, 0, 0}, {0.6, 0.42, 0, 0, 0.6, -1, 1}}, 2}, // r
    {0.86, {{0, 1.0, 0.43, 0, 0, 0, 0}, {0.43, 0, 0.86, 1.0, 0, 0, 0}}, 2}, // v
    {1.0, {{0.5, 0.5, 0, 0, 0.5, 0, 0}, {1.0, 0, 1.0, 1.0, 0, 0, 0}}, 2},   // a
    {1.0, {{0, 0, 0, 1.0, 0, 0, 0}, {0.5, 0.5, 0, 0, 0.5, 0, 1},
           {1.0, 0, 1.0, 0.5, 0, 0, 0}}, 3},                             // n
};

static double segment_distance(double px, double py, const Stroke& s)
{
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = ((px - s.x0) * dx + (py - s.y0) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double ex = px - (s.x0 + t * dx), ey = py - (s.y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

static double arc_distance(double px, double py, const Stroke& s)
{
    double dx = px - s.x0, dy = py - s.y0;
    bool inside_x = s.x_side == 0 || dx * s.x_side >= 0;
    bool inside_y = s.y_side == 0 || dy * s.y_side >= 0;
    if (inside_x && inside_y)
        return std::fabs(std::sqrt(dx * dx + dy * dy) - s.radius);
    // Outside the arc's span the nearest point is one of its two ends.
    double best = 1e9;
    const double ends[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& end : ends) {
        bool ok_x = s.x_side == 0 || end[0] * s.x_side >= 0;
        bool ok_y = s.y_side == 0 || end[1] * s.y_side >= 0;
        if (!ok_x || !ok_y)
            continue;
        double ex = px - (s.x0 + end[0] * s.radius), ey = py - (s.y0 + end[1] * s.radius);
        best = std::fmin(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

static bool on_word(double x, double y)
{
    double origin = 0;
    for (const Letter& letter : word) {
        for (int i = 0; i < letter.stroke_count; ++i) {
            const Stroke& s = letter.strokes[i];
            Stroke placed = s;
            placed.x0 += origin;
            placed.x1 += origin;
            double d = s.radius > 0 ? arc_distance(x, y, placed) : segment_distance(x, y, placed);
            if (d <= stroke_width / 2)
                return true;
        }
        origin += letter.width + letter_gap;
    }
    return false;
}

static double word_width()
{
    double width = -letter_gap;
    for (const Letter& letter : word)
        width += letter.width + letter_gap;
    return width;
}

LogoPicture make_logo_picture()
{
    // The word's own extent, strokes included.
    double left = -stroke_width / 2 - margin, right = word_width() + stroke_width / 2 + margin;
    double bottom = -stroke_width / 2 - margin, top = ascender + stroke_width / 2 + margin;
    double aspect = (right - left) / (top - bottom);
    // Drawn at aspect (w/h)^2, so the picture's own aspect is the square root of the word's.
    LogoPicture logo;
    logo.width = 256;
    logo.height = int(256.0 / std::sqrt(aspect) + 0.5);
    logo.rgba.assign(size_t(logo.width) * size_t(logo.height) * 4, 0);
    for (int row = 0; row < logo.height; ++row)
        for (int column = 0; column < logo.width; ++column) {
            double x = left + (column + 0.5) * (right - left) / logo.width;
            double y = top - (row + 0.5) * (top - bottom) / logo.height;
            unsigned char* pixel = &logo.rgba[(size_t(row) * size_t(logo.width) + size_t(column)) * 4];
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = on_word(x, y) ? 255 : 0;
        }
    return logo;
}

static void append_bytes(void* context, void* data, int size)
{
    ByteBuffer* bytes = static_cast<ByteBuffer*>(context);
    const unsigned char* from = static_cast<const unsigned char*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

bool encode_png(const LogoPicture& logo, ByteBuffer& bytes)
{
    bytes.clear();
    return stbi_write_png_to_func(append_bytes, &bytes, logo.width, logo.height, 4,
                                  logo.rgba.data(), logo.width * 4) != 0;
}

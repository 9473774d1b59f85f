// content/point_shapes.cpp: the point-scattering helpers shared by the tower and the city.
#include "content/point_shapes.h"

#include <cmath>

// Scatters coloured points along segments, in clusters and on rings, appending them to the
// caller's vector. The shape helpers work out a position and a shade, then pass both to add_point,
// which narrows coordinates to float and colours to bytes. Their randomness comes from the
// caller's generator, so changing the number or order of draws shifts whatever is drawn
// afterwards.
unsigned char colour_byte(double value)
{
    double scaled = value * 255.0 + 0.5;
    // Negated so that NaN, which fails every comparison, gives 0 instead of reaching the cast.
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return (unsigned char)scaled;
}

void add_point(std::vector<CloudPoint>& points, Vec3 at, Colour colour)
{
    points.push_back(CloudPoint{float(at.x), float(at.y), float(at.z), colour_byte(colour.red),
                                colour_byte(colour.green), colour_byte(colour.blue), 0});
}

static Vec3 jitter(ContentRandom& random, double radius)
{
    // Braced initialisers are evaluated left to right, so the draws go to x, y and z in that order
    // on every compiler.
    return {next_range(random, -radius, radius), next_range(random, -radius, radius),
            next_range(random, -radius, radius)};
}

void add_bar(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 a, Vec3 b,
             double spacing, double radius, Colour colour, double flicker)
{
    Vec3 d = b - a;
    double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Length 1 at spacing 0.3 gives 3 + 1 = 4 points; a zero-length bar still gets one.
    int count = int(length / spacing) + 1;
    for (int i = 0; i < count; ++i) {
        // Each point is drawn within its own slice: i = 2 of 4 with a draw of 0.5 gives t = 0.625.
        double t = (double(i) + next_unit(random)) / double(count);
        double shade = 1.0 - flicker * next_unit(random);
        add_point(points, a + d * t + jitter(random, radius), colour * shade);
    }
}

void add_glow(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 at, double radius,
              int count, Colour colour)
{
    for (int i = 0; i < count; ++i) {
        // The shade is drawn before the place: the order is spelt out, as the order in which a
        // call's arguments are evaluated differs between compilers.
        double shade = 0.85 + 0.15 * next_unit(random);
        add_point(points, at + jitter(random, radius), colour * shade);
    }
}

void add_ring(std::vector<CloudPoint>& points, ContentRandom& random, Vec3 centre,
              double radius, double spacing, double jitter_radius, Colour colour, double flicker)
{
    // The 3 keeps even a tiny ring from being empty.
    int count = int(2 * content_pi * radius / spacing) + 3;
    for (int i = 0; i < count; ++i) {
        double angle = 2 * content_pi * (double(i) + next_unit(random)) / double(count);
        Vec3 at = {centre.x + radius * fixed_cos(angle), centre.y,
                   centre.z + radius * fixed_sin(angle)};
        double shade = 1.0 - flicker * next_unit(random);  // before the jitter, as in add_glow
        add_point(points, at + jitter(random, jitter_radius), colour * shade);
    }
}

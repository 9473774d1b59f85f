// cloudio/convert/spacing_search.cpp: the passes of the spacing search, each counting the cubes of many
// sides at once. Large counts are taken on a sample of the cubes (those whose hash has its top
// bits clear), which gives them to a fraction of a percent in little memory, in one pass
// around the first guess; small ones exactly, in a wide pass and then one with sides under 1%
// apart.
#include "cloudio/convert/spacing_search.h"

#include <cmath>

#include "cloudio/convert/cube_grid.h"

static const uint64_t sampled_cubes = 32768;     // cubes a sampled count aims to see
static const int max_tries = 12;
// A sampled count is within about 0.5% of the true one (one standard deviation), so the side's
// estimate within about 0.25%; the side returned is this much larger, which leaves at most the
// wanted count nearly always (the writing pass checks) and stays within 1% of the smallest.
static const double sampling_margin = 1.006;

struct Candidate {
    double side = 0;
    CubeGrid grid;
    CubeSet set;
    bool numbered = true;    // false: the grid is too fine to number its cubes
    bool over = false;       // more cubes than the limit: counting stopped
};

struct Counting {
    std::vector<Candidate> candidates;
    int sample_shift = 64;   // a cube counts when its hash shifted right by this is 0
    uint64_t limit = 0;      // counts above this stop (as sampled)
};

// Sampled counts number the cubes from the corner with a multiplication, and a point within a
// rounding step of a face may land beside it, which an estimate allows; exact ones go through
// cube_of, as the writing pass does.
static void count_point(const ImportedPoint& p, size_t, void* context)
{
    Counting& c = *static_cast<Counting*>(context);
    const bool sampled = c.sample_shift < 64;
    const double* origin = c.candidates[0].grid.origin;  // every candidate's grid starts there
    const double dx = p.x - origin[0], dy = p.y - origin[1], dz = p.z - origin[2];
    for (Candidate& k : c.candidates) {
        if (k.over)
            continue;
        uint64_t cube;
        if (sampled) {
            double f = k.grid.inverse;
            cube = uint64_t(dx * f) + k.grid.cubes[0] * (uint64_t(dy * f) +
                                                          k.grid.cubes[1] * uint64_t(dz * f));
            if ((mix_cube(cube) >> c.sample_shift) != 0)
                continue;
        } else {
            cube = cube_of(k.grid, p.x, p.y, p.z);
        }
        if (insert_cube(k.set, cube) && k.set.count > c.limit) {
            k.over = true;
            k.set = CubeSet{};
        }
    }
}

// One pass counting at each side; counts[i] is the estimate (limit + 1 or more when over).
static bool count_sides(std::vector<InputFile>& files, const ConvertOptions& options,
                        const double low[3], const double high[3], const std::vector<double>& sides,
                        uint64_t sample_rate, uint64_t limit, std::vector<double>& counts,
                        SpacingFound& found, std::string& error)
{
    Counting c;
    int shift = 64;
    for (uint64_t r = sample_rate; r > 1; r /= 2)
        --shift;
    c.sample_shift = shift;
    c.limit = limit / sample_rate;
    for (double side : sides) {
        Candidate k;
        k.side = side;
        k.numbered = make_cube_grid(low, high, side, k.grid);
        k.over = !k.numbered;
        if (sample_rate == 1 && !k.over)
            reserve_cubes(k.set, limit + 1);
        c.candidates.push_back(std::move(k));
    }
    FilterCounts filtered;
    ++found.passes;
    const char* label = sample_rate > 1 ? "estimating spacing" : "checking spacing";
    if (!read_inputs(files, options, false, label, count_point, &c, filtered, error))
        return false;
    counts.clear();
    for (const Candidate& k : c.candidates)
        counts.push_back(k.over ? double(limit) + 1 : double(k.set.count * sample_rate));
    return true;
}

// Where the counts cross `wanted`, interpolated in log-log between the candidates around the
// crossing; with no crossing, the middle of the next range beyond the end the crossing lies
// past, which starts where this one ends.
static double crossing(const std::vector<double>& sides, const std::vector<double>& counts,
                       double wanted, double limit)
{
    size_t n = sides.size();
    double half_range = std::sqrt(sides[n - 1] / sides[0]);
    if (counts[0] <= wanted)
        return sides[0] / half_range;
    for (size_t i = 1; i < n; ++i) {
        if (counts[i] > wanted)
            continue;
        double upper = counts[i - 1];
        if (upper > limit || counts[i] <= 0)  // no true count above: assume the square
            return sides[i] * std::sqrt(std::fmax(counts[i], 1.0) / wanted);
        // Through three points (the two around the crossing and the next one down) the log of
        // the count is a parabola in the log of the side; its crossing is found by halving.
        size_t k = i + 1 < n && counts[i + 1] > 0 ? i + 1 : i;
        double xs[3] = {std::log(sides[i - 1]), std::log(sides[i]), std::log(sides[k])};
        double ys[3] = {std::log(upper), std::log(std::fmax(counts[i], 1.0)),
                        std::log(std::fmax(counts[k], 1.0))};
        auto curve = [&](double x) {
            if (k == i)  // two points: a straight line
                return ys[0] + (ys[1] - ys[0]) * (x - xs[0]) / (xs[1] - xs[0]);
            double y = 0;
            for (int a = 0; a < 3; ++a) {
                double term = ys[a];
                for (int b = 0; b < 3; ++b)
                    if (b != a)
                        term *= (x - xs[b]) / (xs[a] - xs[b]);
                y += term;
            }
            return y;
        };
        double lo = xs[0], hi = xs[1], target = std::log(wanted);
        for (int step = 0; step < 60; ++step) {
            double mid = (lo + hi) / 2;
            (curve(mid) > target ? lo : hi) = mid;
        }
        return std::exp(hi);
    }
    return sides[n - 1] * half_range;
}

static std::vector<double> spread_sides(double middle, double reach, int count)
{
    std::vector<double> sides;
    for (int i = 0; i < count; ++i)
        sides.push_back(middle * std::pow(reach, 2.0 * i / (count - 1) - 1.0));
    return sides;
}

bool find_even_spacing(std::vector<InputFile>& files, const ConvertOptions& options,
                       const double low[3], const double high[3], uint64_t wanted,
                       SpacingFound& found, std::string& error)
{
    found = SpacingFound{};
    double extent[3], largest = 0;
    for (int i = 0; i < 3; ++i) {
        extent[i] = high[i] - low[i];
        largest = std::fmax(largest, extent[i]);
    }
    if (largest == 0) {  // every point in one place: any side leaves one
        found.side = 1;
        return true;
    }
    // A first guess: the wanted points spread evenly over the ground's area.
    double area = options.z_up ? extent[0] * extent[1] : extent[0] * extent[2];
    double guess = area > 0 ? std::sqrt(area / double(wanted)) : largest / double(wanted);
    uint64_t rate = 1;
    while (wanted / (rate * 2) >= sampled_cubes)
        rate *= 2;
    const double w = double(wanted);
    std::vector<double> counts;
    // Sampled counts: one pass over sides 26% apart, interpolated (the counts follow a power
    // of the side closely over such a step). Exact counts: a wide pass, then one with sides
    // under 1% apart to settle it. Each moves its range on until it holds the crossing.
    const double reaches[] = {rate == 1 ? 4.0 : 2.5, 1.05};
    const int sides_in[] = {rate == 1 ? 5 : 9, 11};
    const int stages = rate == 1 ? 2 : 1;
    for (int stage = 0; stage < stages; ++stage) {
        for (int tries = 0; tries < max_tries; ++tries) {
            std::vector<double> sides = spread_sides(guess, reaches[stage], sides_in[stage]);
            if (!count_sides(files, options, low, high, sides, rate, 2 * wanted, counts, found,
                             error))
                return false;
            guess = crossing(sides, counts, w, 2.0 * w);
            if (counts.front() > w && counts.back() <= w) {
                if (stage == 1 && rate == 1)  // exact counts: the first side that leaves few enough
                    for (size_t i = 1; i < sides.size(); ++i)
                        if (counts[i] <= w && counts[i - 1] > w) {
                            found.side = sides[i];
                            return true;
                        }
                break;
            }
        }
    }
    found.side = guess * sampling_margin;
    return true;
}

// tests/place_test.cpp: the ground found from points, stray points, and the placing of a city and
// a tower under the show's cameras, on small fixtures that show each rule.
#include <gtest/gtest.h>

#include <cmath>

#include "cloudio/place/cloud_place.h"
#include "cloudio/place/ground_grid.h"
#include "cloudio/place/outlier_filter.h"

// A square of ground points n x n, `step` apart, at Y = ground(x, z) (Y grows downwards).
template <class Ground>
static std::vector<HeldPoint> ground_square(int n, double step, Ground ground,
                                            unsigned char flags = 0)
{
    // Points are stored row by row, z in the outer loop. Callers rely on the size and order: tests
    // that append strays or boxes know the ground fills the first n * n entries.
    std::vector<HeldPoint> points;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // n / 2 is an integer division, so for even n the square reaches one step further on
            // the negative side: n = 200 and step = 2 give -200 to 198, an extent of 398 and not
            // 400.
            double x = (i - n / 2) * step, z = (j - n / 2) * step;
            points.push_back(HeldPoint{float(x), float(ground(x, z)), float(z), 200, 200, 200,
                                       flags});
        }
    return points;
}

// A box of points filling [x0, x1] x [y0, y1] x [z0, z1] on its faces, `step` apart.
static void add_box(std::vector<HeldPoint>& points, const double lo[3], const double hi[3],
                    double step)
{
    // The 1e-9 lets the last step count although repeated adding of `step` leaves rounding errors.
    // An axis whose lo and hi are equal gives one layer, which is how a flat roof is made.
    for (double x = lo[0]; x <= hi[0] + 1e-9; x += step)
        for (double y = lo[1]; y <= hi[1] + 1e-9; y += step)
            for (double z = lo[2]; z <= hi[2] + 1e-9; z += step) {
                // Low faces are hit exactly, since each loop starts there; high faces allow half a
                // step because the summed coordinate can stop beside hi. There is no test for y at
                // hi[1], so the underside stays open apart from its rim.
                bool face = std::fabs(x - lo[0]) < 1e-9 || std::fabs(x - hi[0]) < step / 2 ||
                            std::fabs(y - lo[1]) < 1e-9 || std::fabs(z - lo[2]) < 1e-9 ||
                            std::fabs(z - hi[2]) < step / 2;
                if (face)
                    points.push_back(HeldPoint{float(x), float(y), float(z), 90, 90, 90, 0});
            }
}

TEST(Ground, FoundUnderStraysRoofsAndSlopes)
{
    struct Case {
        const char* name;
        double slope;        // Y per unit of x
        bool stray_below;    // one point 40 below the ground
        bool roof;           // a roof 3 above the ground over a tenth of the square
    } cases[] = {
        {"flat", 0, false, false},
        {"a stray point far below", 0, true, false},
        {"a slope", 0.3, false, false},
        {"a roof", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With slope 0.3 the ground runs from Y = 2 at x = -10 to about 7.97 at x = 9.9, so a
        // single level for the whole square would miss most samples.
        auto surface = [&](double x, double) { return 5 + c.slope * x; };
        std::vector<HeldPoint> points = ground_square(200, 0.1, surface);
        // Y grows downwards, so 45 is 40 below the ground at 5. A ground taken from the largest Y
        // would end up here.
        if (c.stray_below)
            points.push_back(HeldPoint{0.05f, 45.0f, 0.05f, 0, 0, 0, 0});
        // A sheet at Y = 2 with points every 0.05, denser than the ground under it at 0.1. The
        // sample at (3, 3) below lies right under it, so picking the densest or the topmost layer
        // fails.
        if (c.roof) {
            const double lo[3] = {2, 2, 2}, hi[3] = {4, 2, 4};
            add_box(points, lo, hi, 0.05);
        }
        GroundGrid ground;
        std::string error;
        ASSERT_TRUE(find_ground(points, ground, error)) << error;
        EXPECT_FALSE(ground.from_classes);
        // The tolerance grows with the slope, because a height taken a little aside from (x, z)
        // differs by slope times that distance: 0.05 on the flat, 0.095 at slope 0.3.
        for (double x : {-8.0, -2.5, 0.0, 3.0, 7.5})
            for (double z : {-8.0, 0.0, 3.0})
                EXPECT_NEAR(ground_y(ground, x, z), surface(x, z), 0.05 + 0.15 * c.slope)
                    << x << "," << z;
    }
}

TEST(Ground, TakenFromClassTwoWhereTheFileHasIt)
{
    // Class 2 lies at 5; unclassified points fill a dense layer at 7, below it, everywhere.
    std::vector<HeldPoint> points = ground_square(100, 0.1, [](double, double) { return 5.0; },
                                                  held_ground_class);
    // Same spacing and extent as the class 2 layer, so density can't decide between them. The 1e-6
    // tolerance below also rules out a mix of 5 and 7.
    std::vector<HeldPoint> below = ground_square(100, 0.1, [](double, double) { return 7.0; });
    points.insert(points.end(), below.begin(), below.end());
    GroundGrid ground;
    std::string error;
    ASSERT_TRUE(find_ground(points, ground, error)) << error;
    EXPECT_TRUE(ground.from_classes);
    EXPECT_NEAR(ground_y(ground, 1, 1), 5, 1e-6);
    EXPECT_NE(ground_source(ground).find("class 2"), std::string::npos);
}

TEST(Ground, NoneToFind)
{
    // The line varies in Y alone and covers no area in x and z; the three points do span a level
    // triangle, but are still too few. Both must give an error and not a made-up ground.
    struct Case {
        const char* name;
        std::vector<HeldPoint> points;
    } cases[] = {
        {"a vertical line", {{0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0, 0}}},
        {"three points", {{0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        GroundGrid ground;
        std::string error;
        EXPECT_FALSE(find_ground(c.points, ground, error)) << c.name;
        EXPECT_NE(error.find("no ground"), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Outliers, OnlyThePointsThatStandAlone)
{
    std::vector<HeldPoint> points = ground_square(100, 0.1, [](double, double) { return 5.0; });
    // The strays are appended after this, so index k is a stray exactly when k >= ground_points.
    size_t ground_points = points.size();
    points.push_back(HeldPoint{1, 50, 1, 0, 0, 0, 0});        // far below
    points.push_back(HeldPoint{30, 5, 30, 0, 0, 0, 0});       // far aside
    // The two are 0.05 apart, closer than the ground's own spacing of 0.1, so a check of the
    // nearest neighbour alone would keep them.
    points.push_back(HeldPoint{2, -20, 2, 0, 0, 0, 0});       // a pair in the sky
    points.push_back(HeldPoint{2.05f, -20, 2, 0, 0, 0, 0});
    OutlierReport report;
    mark_outliers(points, report);
    EXPECT_NEAR(report.spacing, 0.1, 1e-3);
    EXPECT_EQ(report.dropped, 4u);
    // Outliers are flagged in place and the vector keeps its size and order, which this comparison
    // by index depends on.
    for (size_t k = 0; k < points.size(); ++k)
        EXPECT_EQ(bool(points[k].flags & held_outlier), k >= ground_points) << k;
}

// The ground of a placed city, in the show's frame, under (x, z).
static double placed_ground(const std::vector<HeldPoint>& placed, double x, double z)
{
    // The ground is found afresh from the moved points, so the check doesn't lean on what the
    // placement reports about itself. EXPECT is used because ASSERT can't return from a function
    // with a value.
    GroundGrid ground;
    std::string error;
    EXPECT_TRUE(find_ground(placed, ground, error)) << error;
    return ground_y(ground, x, z);
}

TEST(PlaceCity, GroundAtTheCitysLineAndCamerasClear)
{
    struct Case {
        const char* name;
        bool tower_at_start;   // a block rising through the flight's first eye (0, 0.5, 0)
        bool stray_below;
    } cases[] = {
        {"flat ground", false, false},
        {"a block where the flight starts", true, false},
        {"a stray point far below", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 400 m of ground at 30 m (input units, Y down: -30), with blocks of 20 m.
        std::vector<HeldPoint> points =
            ground_square(200, 2, [](double, double) { return -30.0; });
        // The block is 60 high; at the scale of 20 / 398 that is about 3.0, so over ground at 1.8
        // its top would be near -1.2, above the eye at Y = 0.5.
        if (c.tower_at_start) {
            const double lo[3] = {-10, -90, -10}, hi[3] = {10, -30, 10};
            add_box(points, lo, hi, 1);
        }
        if (c.stray_below)
            points.push_back(HeldPoint{3, 400, 3, 0, 0, 0, 0});
        PlaceRequest request;
        request.target = PlaceTarget::city;
        ScenePlacement placement;
        std::string error;
        ASSERT_TRUE(place_points(points, request, placement, error)) << error;
        // The 398 is the extent of the 200 x 200 square; the stray and the block lie within it in
        // x and z and must not change the scale.
        EXPECT_NEAR(placement.scale, 20.0 / 398, 1e-9);
        EXPECT_TRUE(placement.clear);
        for (int k = 1; k <= 2; ++k) {
            EXPECT_GE(placement.scenes[k].above_ground, ground_margin - 1e-6) << k;
            EXPECT_GE(placement.scenes[k].from_points, point_margin - 1e-3) << k;
            EXPECT_TRUE(placement.scenes[k].under_ground.empty()) << k;
            EXPECT_TRUE(placement.scenes[k].inside_cloud.empty()) << k;
        }
        // `points` now holds show coordinates, as place_points moves them in place. A larger Y is
        // lower, hence the greater-than for the lowered city.
        if (!c.tower_at_start)
            EXPECT_NEAR(placed_ground(points, 5, 5), 1.8, 1e-3);
        else
            EXPECT_GT(placed_ground(points, 5, 5), 1.8);   // lowered to pass over the block
        // This height stays in input units, unlike the placed ground checked just above.
        EXPECT_NEAR(placement.ground_y, -30, 1e-3);
    }
}

TEST(PlaceCity, TheGivenTurnWins)
{
    std::vector<HeldPoint> points = ground_square(100, 1, [](double, double) { return 0.0; });
    PlaceRequest request;
    request.target = PlaceTarget::city;
    // turn_degrees counts as the caller's choice together with this flag; the value must come back
    // exactly, with turn_chosen false.
    request.turn_given = true;
    request.turn_degrees = 90;
    ScenePlacement placement;
    std::string error;
    ASSERT_TRUE(place_points(points, request, placement, error)) << error;
    EXPECT_EQ(placement.turn_degrees, 90);
    EXPECT_FALSE(placement.turn_chosen);
}

TEST(PlaceTower, StandsInsideTheCameraCircle)
{
    struct Case {
        const char* name;
        double half_width, height;   // input units
    } cases[] = {
        {"a slim mast", 1, 40},
        {"a wide low hall that would reach the circle", 30, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HeldPoint> points =
            ground_square(60, 2 * c.half_width / 60, [](double, double) { return 0.0; });
        for (HeldPoint& p : points)
            p.x += 100.0f;   // off the origin, to be brought to it
        // The box stands on the ground at Y = 0 and is a third as wide as the square. For the mast
        // it is 0.67 wide with a step of 1, so it becomes a single column of points.
        const double lo[3] = {100 - c.half_width / 3, -c.height, -c.half_width / 3},
                     hi[3] = {100 + c.half_width / 3, 0, c.half_width / 3};
        add_box(points, lo, hi, c.height / 40);
        PlaceRequest request;
        request.target = PlaceTarget::tower;
        ScenePlacement placement;
        std::string error;
        ASSERT_TRUE(place_points(points, request, placement, error)) << error;
        // Y grows downwards, so the top is the smallest Y and the bottom the largest. The reach is
        // measured from the origin, so a tower left at x = 100 would show up in it.
        double reach = 0, top = INFINITY, bottom = -INFINITY;
        for (const HeldPoint& p : points) {
            reach = std::fmax(reach, std::hypot(p.x, p.z));
            top = std::fmin(top, p.y);
            bottom = std::fmax(bottom, p.y);
        }
        // Both limits have to hold at once. For the hall, the height limit alone would allow a
        // scale of 0.45, which puts the corners of its ground about 19 from the axis.
        EXPECT_LE(reach, tower_reach + 1e-4);
        EXPECT_NEAR(bottom, 2.6, 1e-3);
        EXPECT_LE(bottom - top, 4.5 + 1e-3);
        EXPECT_TRUE(placement.scenes[0].inside_cloud.empty());
        EXPECT_TRUE(placement.scenes[0].under_ground.empty());
        EXPECT_GT(placement.scenes[0].from_points, 0.4);
    }
}

// tests/convert_test.cpp: the conversion called in one process, as a program holding the
// converter would call it: what one conversion leaves behind for the next.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cloudio/cloud_import.h"
#include "cloudio/convert/cloud_convert.h"
#include "cloudio/convert/placement.h"

namespace {

const std::string test_data = KORVAN_TEST_DATA;

// The threads this process runs now.
int thread_count()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(tasks);
    return count;
}

void count_point(const ImportedPoint&, void* context)
{
    ++*static_cast<uint64_t*>(context);
}

// The LAZ workers decode the next pass's first chunks while a pass ends; a conversion that ends,
// well or failing after its first pass, must stop them, and leave nothing that the next read
// of the same file picks up.
TEST(ConvertInProcess, NoThreadOrStateOutlivesAConversion)
{
    struct Case {
        const char* what;
        bool far_crop;   // a crop that leaves no point: the conversion fails after its first pass
        bool ok;
    } cases[] = {
        {"a conversion that succeeds", false, true},
        {"a conversion that fails after measuring", true, false},
    };
    const std::string out = ::testing::TempDir() + "convert_in_process.bin";
    for (const std::string name : {"split-1.laz", "1.2-with-color.copc.laz"}) {
        const std::string path = test_data + "/" + name;
        uint64_t alone = 0;
        ImportSummary summary;
        std::string error;
        ASSERT_TRUE(import_file(path, {count_point, nullptr, &alone}, summary, error)) << error;
        for (const Case& c : cases) {
            SCOPED_TRACE(name + ": " + c.what);
            const int before = thread_count();
            ASSERT_GT(before, 0);
            ConvertOptions options;
            options.centre = true;
            if (c.far_crop) {
                options.crop.on = true;
                options.crop.low[0] = options.crop.low[1] = 1e12;
                options.crop.high[0] = options.crop.high[1] = 2e12;
                options.crop_text = "far away";
            }
            ConvertReport report;
            EXPECT_EQ(convert_cloud({path}, out, options, report, error), c.ok) << error;
            EXPECT_EQ(thread_count(), before);
            // The next read of the same file starts clean and gives every point once.
            uint64_t again = 0;
            ASSERT_TRUE(import_file(path, {count_point, nullptr, &again}, summary, error))
                << error;
            EXPECT_EQ(again, alone);
            EXPECT_EQ(thread_count(), before);
        }
    }
    std::remove(out.c_str());
}

// The placement on its own: each option's step, their order, and the exact quarter turns.
TEST(Placement, EachStepAndTheirOrder)
{
    struct Case {
        const char* what;
        bool z_up, centre;
        double fit, turn;
        double offset[3], low[3], high[3], in[3], want[3];
    };
    const Case cases[] = {
        {"nothing asked", false, false, 0, 0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {1, 2, 3}},
        {"z-up", true, false, 0, 0, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 2, 3}, {1, -3, 2}},
        {"centre", false, true, 0, 0, {0, 0, 0}, {0, 0, 0}, {10, 20, 30}, {10, 20, 30}, {5, 10, 15}},
        {"centre of the turned bounds", true, true, 0, 0, {0, 0, 0}, {0, 0, 0}, {10, 20, 30},
         {10, 20, 30}, {5, -15, 10}},
        {"fit to the largest extent", false, false, 2, 0, {0, 0, 0}, {0, 0, 0}, {10, 20, 40},
         {10, 20, 40}, {0.5, 1, 2}},
        {"fit of a single point leaves the scale", false, true, 2, 0, {0, 0, 0}, {3, 3, 3},
         {3, 3, 3}, {3, 3, 3}, {0, 0, 0}},
        {"a quarter turn, exactly", false, false, 0, 90, {0, 0, 0}, {0, 0, 0}, {1, 1, 1},
         {1, 0, 0}, {0, 0, 1}},
        {"minus a quarter turn", false, false, 0, -90, {0, 0, 0}, {0, 0, 0}, {1, 1, 1},
         {1, 0, 0}, {0, 0, -1}},
        {"a full turn and a half", false, false, 0, 540, {0, 0, 0}, {0, 0, 0}, {1, 1, 1},
         {1, 5, 2}, {-1, 5, -2}},
        {"an eighth of a turn", false, false, 0, 45, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 0, 0},
         {1.4142135623730951, 0, 1.4142135623730951}},
        {"the offset after the turn", false, false, 0, 90, {1, 2, 3}, {0, 0, 0}, {1, 1, 1},
         {1, 0, 0}, {1, 2, 4}},
        {"every step: z-up, centre, fit, turn, offset", true, true, 1, 90, {0, 1.8, 0},
         {100, 200, 0}, {120, 210, 5}, {120, 210, 5}, {-0.25, 1.675, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertOptions options;
        options.z_up = c.z_up;
        options.centre = c.centre;
        options.fit_size = c.fit;
        options.turn_degrees = c.turn;
        for (int i = 0; i < 3; ++i)
            options.offset[i] = c.offset[i];
        const Placement p = plan_placement(options, c.low, c.high);
        double at[3];
        place_point(p, c.in[0], c.in[1], c.in[2], at);
        // Quarter turns are exact, so are these scales; the eighth turn and the last case round.
        const bool rounds = c.turn == 45 || c.fit == 1;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(at[i], c.want[i], rounds ? 1e-12 : 0) << "axis " << i;
    }
}

}  // namespace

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

}  // namespace

// tests/core_count_test.cpp: the usable cores follow the CPU set the process runs on, as taskset
// or a container narrows it, not the machine's processors.
#include <gtest/gtest.h>
#include <sched.h>

#include <vector>

#include "system/threads/core_count.h"

TEST(CoreCount, FollowsTheCpuSet)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(usable_cores(), CPU_COUNT(&all));
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
            allowed.push_back(cpu);
    // The first one and the first two allowed processors: the count is the set's.
    for (size_t wanted = 1; wanted <= 2 && wanted <= allowed.size(); ++wanted) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < wanted; ++i)
            CPU_SET(allowed[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(usable_cores(), int(wanted));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

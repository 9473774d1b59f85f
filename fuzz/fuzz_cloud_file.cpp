// fuzz/fuzz_cloud_file.cpp: any bytes as a cloud file: load, bind and read every point in bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "assets/cloud_file.h"

// Writes each input to a file, loads it back, binds it as a cloud and reads every point, aborting
// if the size changes or the announced records overrun the buffer. The path is fixed once per
// process, so each run overwrites the previous input.
static const std::string& input_path()
{
    static std::string path = [] {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        // The process id keeps parallel fuzzing processes off each other's file.
        return std::string(folder) + "/korvan-fuzz-" + std::to_string(getpid()) + ".bin";
    }();
    return path;
}

static void remove_input()
{
    std::remove(input_path().c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once, so the handler is registered once rather than per input.
    static bool registered = std::atexit(remove_input) == 0;
    (void)registered;
    std::FILE* file = std::fopen(input_path().c_str(), "wb");
    if (!file)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);

    ByteBuffer buffer;
    // An empty input must load too; failure here aborts instead of skipping.
    if (!load_file(input_path().c_str(), buffer))
        std::abort();
    if (buffer.size() != size)
        std::abort();
    PointCloud cloud = bind_cloud(buffer);
    if (cloud.count > 0) {
        // Every record the cloud announces lies inside the buffer.
        const unsigned char* end = buffer.data() + buffer.size();
        if (!cloud.points || cloud.points < buffer.data() ||
            size_t(end - cloud.points) / cloud_point_size < cloud.count)
            std::abort();
    }
    float sum = 0.0f;
    unsigned colours = 0;
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint point = cloud_point(cloud, i);
        sum += point.x + point.y + point.z;
        colours += point.red + point.green + point.blue + point.spare;
    }
    // Volatile stores keep the optimiser from dropping the sums and the point reads behind them.
    volatile float keep_sum = sum;
    volatile unsigned keep_colours = colours;
    (void)keep_sum;
    (void)keep_colours;
    return 0;
}

// tests/cloud_tool_fixture.h: a scratch folder to run korvan-cloud in, and reading its output.
#pragma once

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>

#include "assets/cloud_file.h"
#include "tool_runner.h"

// Runs the cloud tool on files in a scratch folder and reads back what it wrote. SetUp makes the
// folder before a test and TearDown removes it afterwards. Tests give bare file names, which at()
// turns into paths, and convert and info build the command lines from them.
static const std::string cloud_tool = KORVAN_CLOUD_TOOL;

inline std::vector<CloudPoint> read_cloud(const std::string& path)
{
    ByteBuffer bytes = file_bytes(path);
    std::vector<CloudPoint> points;
    // The cloud points into bytes, so the points are copied out before that buffer goes away.
    PointCloud cloud = bind_cloud(bytes);
    for (uint32_t i = 0; i < cloud.count; ++i)
        points.push_back(cloud_point(cloud, i));
    return points;
}

inline std::vector<std::string> folder_entries(const std::string& dir)
{
    std::vector<std::string> names;
    // readdir also returns . and .., and in no particular order, hence the filter and the sort. A
    // folder that cannot be opened gives an empty list.
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CloudTool : public testing::Test {
protected:
    void SetUp() override { dir = make_scratch_folder(); }
    void TearDown() override { remove_folder(dir); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
    ToolRun convert(const std::string& options, const std::string& in, const std::string& out)
    {
        // The options stay unquoted so that one string can hold several, as in "--centre --fit 2".
        return run_tool(cloud_tool + " convert " + options + " '" + at(in) + "' '" + at(out) + "'");
    }
    ToolRun info(const std::string& file) { return run_tool(cloud_tool + " info '" + at(file) + "'"); }
    // What --colour height gives the input: the default's colours where a file has neither
    // colour nor an intensity that varies.
    std::vector<CloudPoint> height_ramp(const std::string& in)
    {
        EXPECT_EQ(convert("--colour height", in, "ramp.bin").exit_code, 0);
        return read_cloud(at("ramp.bin"));
    }
    std::string dir;
};


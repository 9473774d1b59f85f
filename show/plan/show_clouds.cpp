// show/plan/show_clouds.cpp: reading show.json and music.mp3's length at load, and the show's
// further clouds.
#include "show/plan/show_clouds.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "assets/asset_setup.h"
#include "assets/music_length.h"
#include "diag/debug_output.h"
#include "show/plan/show_json.h"
#include "show/plan/show_reading.h"

namespace {

// Never moved once bound: a deque keeps its elements in place as it grows.
std::deque<ByteBuffer> extra_buffers;
// Element i answers to entry i + 2 of the active show's cloud list and is loaded into element i of
// extra_buffers.
std::vector<PointCloud> extra_clouds;
// Gives show_cloud something to refer to when an index has no cloud, so its callers get a
// reference in every case.
const PointCloud no_cloud{};
std::string last_problem;

// A file that cannot be opened for whatever reason counts as missing.
enum class Reading { missing, read, too_big };

// The whole file, up to limit bytes, without a report on the debug output.
Reading read_whole(const std::string& path, size_t limit, std::vector<char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Reading::missing;
    bytes.clear();
    char block[65536];
    size_t got = 0;
    Reading result = Reading::read;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        // Tested before the block is appended, so bytes never grows past limit, and a file of
        // exactly limit bytes is still read.
        if (bytes.size() + got > limit) {
            result = Reading::too_big;
            break;
        }
        bytes.insert(bytes.end(), block, block + got);
    }
    std::fclose(file);
    return result;
}

// Reading, measuring and a positive result must all succeed in turn; a failure at any of them
// gives the fallback of 58000 ms, without a message from here.
double music_length(const std::string& folder)
{
    std::vector<char> bytes;
    double ms = 0;
    // 512 MB of MP3 plays for hours; a file past that is not measured.
    if (read_whole(path_in_folder(folder, "music.mp3"), 512u << 20, bytes) == Reading::read &&
        mp3_length_ms(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ms) &&
        ms > 0)
        return ms;
    return fallback_music_length_ms;
}

}  // namespace

std::string path_in_folder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // Both "demo" and "demo/" give "demo/show.json".
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

const PointCloud& show_cloud(int index)
{
    if (index == tower_cloud_index)
        return tower_cloud;
    if (index == city_cloud_index)
        return city_cloud;
    // The list's index 2 is extra cloud 0. A negative index wraps to a huge size_t here, so the
    // return below tests index itself as well as extra.
    const size_t extra = size_t(index - 2);
    return index > city_cloud_index && extra < extra_clouds.size() ? extra_clouds[extra] : no_cloud;
}

bool read_show_file(const std::string& folder, ShowFileReport report)
{
    // Stays in place when there is no file: why is then empty as well, so the built-in show plays
    // and nothing is reported.
    ShowPlan show = default_show();
    std::vector<char> bytes;
    std::string why;
    bool from_file = false;
    switch (read_whole(path_in_folder(folder, show_file_name), show_file_bytes, bytes)) {
    case Reading::missing: break;
    case Reading::too_big:
        why = "more than " + std::to_string(show_file_bytes >> 20) + " MiB, more than a show file "
              "may hold";
        break;
    case Reading::read: from_file = read_show(bytes.data(), bytes.size(), show, why); break;
    }
    // Cleared on every call, so a fault from an earlier read does not outlast a good one.
    last_problem.clear();
    if (!why.empty()) {
        last_problem = std::string(show_file_name) + ": " + why + "; the default show plays";
        if (report == ShowFileReport::debug_output)
            dprintf("%s\n", last_problem.c_str());
        else if (report == ShowFileReport::standard_error)
            std::fprintf(stderr, "%s\n", last_problem.c_str());
        // One fault drops the file's whole show; its good scenes are not kept.
        show = default_show();
    }
    // Replaces the placeholder length read_plan put in. The built-in show has the flag false, so
    // music.mp3 is not opened for it.
    if (show.length_is_music)
        show.length_ms = music_length(folder);
    set_active_show(show);
    return from_file;
}

const std::string& show_file_problem()
{
    return last_problem;
}

void load_show_clouds(const std::string& folder)
{
    // The names come from the active show, so read_show_file has to run first.
    const ShowPlan& show = active_show();
    extra_clouds.clear();
    extra_buffers.clear();
    // Entries 0 and 1 are the tower and the city. Each later entry adds one cloud, even if its
    // file gave an empty one, which keeps show_cloud's index - 2 pointing at the right element.
    for (size_t i = 2; i < show.clouds.size(); ++i) {
        extra_buffers.emplace_back();
        extra_clouds.push_back(
            load_cloud(path_in_folder(folder, show.clouds[i]).c_str(), extra_buffers.back()));
    }
}

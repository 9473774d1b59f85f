// show/plan/show_clouds.h: the show file read at load into the active show, and the clouds its
// scenes draw beyond the tower and the city, each loaded once.
#pragma once

#include <string>

#include "assets/cloud_file.h"

// The cloud of the active show's cloud list at index: the tower, the city, or one loaded by
// load_show_clouds (empty where its file is missing or damaged: drawn as nothing).
const PointCloud& show_cloud(int index);

// Where read_show_file tells a show file's fault: the debug output (the show, the page), standard
// error (the tools: on Windows the debug output is the debugger's), or nowhere (told already).
enum class ShowFileReport { debug_output, standard_error, none };

// Reads folder/show.json (folder "" is the working folder) into the active show; without one,
// or when it cannot be played, the built-in show, with the fault told. A show whose length is
// the music's takes folder/music.mp3's. True when the file's show plays.
bool read_show_file(const std::string& folder, ShowFileReport report = ShowFileReport::debug_output);

// What the last read_show_file found wrong with the file, as it reported it ("" for none).
const std::string& show_file_problem();

// Loads the clouds the active show names beyond tower.bin and tokyo.bin (loaded by the assets),
// each once, reported as the assets' are; a second call replaces what the first loaded.
void load_show_clouds(const std::string& folder);

// The path of a file in folder ("" the working folder).
std::string path_in_folder(const std::string& folder, const std::string& name);

// cloudio/core/las_classes.h: the LAS point classes korvan-cloud knows by name, the noise classes
// convert leaves out, and the names the --classes option takes.
#pragma once

#include <string>

enum LasClass : int {
    las_never_classified = 0,
    las_unclassified = 1,
    las_ground = 2,
    las_low_vegetation = 3,
    las_medium_vegetation = 4,
    las_high_vegetation = 5,
    las_building = 6,
    las_low_noise = 7,
    las_water = 9,
    las_rail = 10,
    las_road = 11,
    las_bridge_deck = 17,
    las_high_noise = 18,
};

// Low and high noise: left out by convert unless asked for.
inline bool is_noise_class(int classification)
{
    return classification == las_low_noise || classification == las_high_noise;
}

inline bool is_vegetation_class(int classification)
{
    return classification >= las_low_vegetation && classification <= las_high_vegetation;
}

// The class's name as the LAS format names it ("low vegetation"), for the
// classes 0 to 18; null for the others, which are only numbered.
const char* las_class_name(int classification);

// Marks the classes an option name stands for ("ground", "vegetation" for 3, 4 and 5, "noise"
// for 7 and 18, ...) in kept; false for a name that is none of them.
bool mark_named_classes(const std::string& name, bool kept[256]);

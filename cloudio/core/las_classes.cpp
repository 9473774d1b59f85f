// cloudio/core/las_classes.cpp: the names of the LAS classes, for info's lists and --classes.
#include "cloudio/core/las_classes.h"

#include <iterator>

// Translates LAS class numbers to display names and option words to class numbers. The two
// directions use separate tables: class_names is indexed by the number itself, so its order is
// fixed, while option_names is searched by text and may list several classes or several spellings
// for one meaning. Neither lookup changes shared state; the option lookup writes only to the
// caller's kept array.
static const char* const class_names[] = {
    "never classified", "unclassified", "ground", "low vegetation", "medium vegetation",
    "high vegetation", "building", "low noise", "model key point", "water", "rail",
    "road", "overlap", "wire guard", "wire conductor", "transmission tower", "wire connector",
    "bridge deck", "high noise",
};

const char* las_class_name(int classification)
{
    // Rejects negatives too, so the -1 of a format without classes gives null instead of indexing
    // before the table.
    if (classification < 0 || classification >= int(std::size(class_names)))
        return nullptr;
    return class_names[classification];
}

struct NamedClasses {
    const char* name;
    int classes[3];  // -1 ends the list
};

static const NamedClasses option_names[] = {
    {"never-classified", {las_never_classified, -1, -1}},
    {"unclassified", {las_unclassified, -1, -1}},
    {"ground", {las_ground, -1, -1}},
    {"low-vegetation", {las_low_vegetation, -1, -1}},
    {"medium-vegetation", {las_medium_vegetation, -1, -1}},
    {"high-vegetation", {las_high_vegetation, -1, -1}},
    {"vegetation", {las_low_vegetation, las_medium_vegetation, las_high_vegetation}},
    {"building", {las_building, -1, -1}},
    {"buildings", {las_building, -1, -1}},
    {"low-noise", {las_low_noise, -1, -1}},
    {"water", {las_water, -1, -1}},
    {"rail", {las_rail, -1, -1}},
    {"road", {las_road, -1, -1}},
    {"bridge", {las_bridge_deck, -1, -1}},
    {"high-noise", {las_high_noise, -1, -1}},
    {"noise", {las_low_noise, las_high_noise, -1}},
};

// Only sets entries and never clears them, so calls with several names add up: "ground" then
// "noise" leaves 2, 7 and 18 marked. The match is exact, including case, and an unknown name
// leaves kept untouched.
bool mark_named_classes(const std::string& name, bool kept[256])
{
    for (const NamedClasses& c : option_names)
        if (name == c.name) {
            for (int k : c.classes)
                if (k >= 0)
                    kept[k] = true;
            return true;
        }
    return false;
}

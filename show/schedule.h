// show/schedule.h: the show's fixed timeline, its clock, and drawing the show at one moment.
#pragma once

#include <cstdint>

// Four millisecond marks bounding the three scenes; scene k plays while Tk < elapsed <= Tk+1.
struct SceneTable {
    uint32_t marks[4];
};
constexpr SceneTable scene_table = {{0, 18000, 38000, 58000}};
constexpr uint32_t show_length_ms = scene_table.marks[3];

// The millisecond reading of the first frame; 0 means the show has not started.
struct ShowClock {
    uint32_t start = 0;
};

// Takes the start at the first reading and returns the elapsed time, modulo 2^32.
uint32_t advance_clock(ShowClock& clock, uint32_t now);

// Which scene plays at an elapsed time and how far it has come; scene -1 draws nothing.
struct SceneMoment {
    int scene;
    float progress;
};
SceneMoment scene_at(uint32_t elapsed);

// The grey level the moment is cleared to: black, then black to white in the last scene.
float background_level(SceneMoment moment);

// True once the elapsed time is past the end: that frame is drawn but never shown.
bool show_is_over(uint32_t elapsed);

// Draws the show as it is at elapsed ms into the current GL context; true when the show is over.
bool draw_show_at(uint32_t elapsed);

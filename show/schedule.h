// show/schedule.h: the show's clock, which scene of the show plays at a moment, and drawing the
// show at one moment.
#pragma once

#include <cstdint>

#include "show/plan/show_plan.h"

// The millisecond reading of the first frame; 0 means the show has not started.
struct ShowClock {
    uint32_t start = 0;
};

// Takes the start at the first reading and returns the elapsed time, modulo 2^32.
uint32_t advance_clock(ShowClock& clock, uint32_t now);

// Which scene plays at an elapsed time (ms) and how far it has come; scene -1 is no scene: at
// elapsed 0 nothing is drawn (the first frame), at any other moment the picture is black.
struct SceneMoment {
    int scene;
    float progress;
    uint32_t elapsed;
};
SceneMoment show_moment(const ShowPlan& show, uint32_t elapsed);
SceneMoment scene_at(uint32_t elapsed);  // of the active show

// Whether the moment is drawn at all: every moment is but the show's first, at elapsed 0.
bool moment_is_drawn(SceneMoment moment);

// The grey level the moment is cleared to (the scene's background; black in no scene).
float show_background(const ShowPlan& show, SceneMoment moment);
float background_level(SceneMoment moment);  // of the active show

// True once the elapsed time is past the show's length: that frame is drawn but never shown.
bool show_is_over(uint32_t elapsed);

// The active show's length in whole milliseconds, rounded up.
uint32_t show_length_ms();

// Draws the show as it is at elapsed ms into the current GL context; true when the show is over.
bool draw_show_at(uint32_t elapsed);

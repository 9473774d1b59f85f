// web/module/page_frames.h: the show's frames for the page's animation loop, drawn on one thread
// (page_frames_single.cpp) or on a frame thread beside the page's (page_frames_threads.cpp).
#pragma once

// What a call of next_page_frame did.
enum PageFrame : int {
    page_frame_shown = 0,      // a finished frame went to the canvas
    page_show_over = 1,        // the show is over; nothing was shown
    page_frame_not_ready = 2,  // the frame being drawn is not finished; nothing was shown
};

// Called once a display frame on the page's thread: shows the newest finished frame, if any, and
// hands out the moment the clock gives now. Never waits for a frame being drawn.
PageFrame next_page_frame();

// Returns once no frame is being drawn, so that the clouds may be loaded again or a still drawn
// on the page's thread.
void settle_page_frames();

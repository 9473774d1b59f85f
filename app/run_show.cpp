// app/run_show.cpp: start-up in its fixed order, then one message or one frame per turn.
#include "app/run_show.h"

#include "app/platform.h"
#include "assets/asset_setup.h"
#include "audio/music.h"
#include "show/plan/show_clouds.h"

void run_show()
{
    create_gl_window(0, 0, 1280, 720, "korvan", window_style_popup);
    if (!display_mode_switched)
        switch_display_mode();
    load_assets();
    // The show file, where there is one, and the further clouds it names, before the clock starts.
    read_show_file("");
    load_show_clouds("");
    start_music();
    for (;;) {
        switch (take_message()) {
        case Message::escape: end_process();
        case Message::other: break;
        case Message::none: render_frame(); break;
        }
    }
}

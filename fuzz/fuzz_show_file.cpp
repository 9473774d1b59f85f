// fuzz/fuzz_show_file.cpp: show files read, and a show that is read played at moments across
// it: every scene's camera and levels finite; the same bytes as MP3 measured for their length.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "assets/music_length.h"
#include "show/plan/show_reading.h"
#include "show/scene_view.h"
#include "show/schedule.h"

static void expect(bool holds)
{
    if (!holds)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double ms = 0;
    if (mp3_length_ms(data, size, ms))
        expect(std::isfinite(ms) && ms >= 0);
    ShowPlan show;
    std::string why;
    if (!read_show(reinterpret_cast<const char*>(data), size, show, why)) {
        expect(!why.empty());
        return 0;
    }
    for (const ShowScene& scene : show.scenes) {
        expect(scene.cloud >= 0 && size_t(scene.cloud) < show.clouds.size());
        for (double at : {scene.from_ms + 1, (scene.from_ms + scene.to_ms) / 2, scene.to_ms}) {
            if (at > 4294967295.0)
                continue;
            SceneMoment moment = show_moment(show, uint32_t(at));
            float level = show_background(show, moment);
            expect(std::isfinite(level));
            if (moment.scene < 0)
                continue;
            SceneView view = show_view(show, moment);
            expect(std::isfinite(view.cloud_alpha));
            for (int i = 0; i < 3; ++i)
                expect(std::isfinite(view.eye[i]) && std::isfinite(view.centre[i]) &&
                       std::isfinite(view.up[i]));
        }
    }
    return 0;
}

// show/cloud_renderer.cpp: draw_cloud, every point sent in immediate mode each frame.
#include "show/cloud_renderer.h"

#include <GL/gl.h>

// byte / 255 for every byte, each rounded to single precision.
struct ColourLevels {
    float of[256];
    constexpr ColourLevels() : of()
    {
        for (int i = 0; i < 256; ++i)
            of[i] = float(i) / 255.0f;
    }
};
static constexpr ColourLevels colour_levels;

void draw_cloud(const PointCloud& cloud, float alpha)
{
    if (alpha <= 0.0f)
        return;
    glPointSize(2.0f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glBegin(GL_POINTS);
    for (uint32_t i = 0; i < cloud.count; ++i) {
        CloudPoint point = cloud_point(cloud, i);
        glColor4f(colour_levels.of[point.red], colour_levels.of[point.green],
                  colour_levels.of[point.blue], alpha);
        glVertex3f(point.x, point.y, point.z);
    }
    glEnd();
}

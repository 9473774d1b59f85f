// show/logo_renderer.cpp: draw_logo, the logo growing out of the dark in the first scene.
#include "show/logo_renderer.h"

#include <GL/gl.h>
#include <cstddef>
#include <cstdint>

#include "assets/asset_setup.h"

void draw_logo(float s)
{
    glPointSize(1.0f);
    // The blend function is left set for the clouds; the logo itself is drawn unblended.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glDisable(GL_BLEND);
    glBegin(GL_POINTS);
    const LogoImage& logo = logo_image;
    if (logo.pixels) {
        uint32_t width = uint32_t(logo.width);
        uint32_t height = uint32_t(logo.height);
        for (uint32_t row = 0; row < height; ++row) {
            for (uint32_t column = 0; column < width; ++column) {
                size_t index = size_t(row) * width + column;
                if (logo.pixels[index * 4 + 3] == 0)
                    continue;
                // Column over height and row over width: the silhouette's aspect is the image's
                // squared, as the show was designed.
                glColor4f(s, s, s, s);
                glVertex3f(float(2.0 * column * s / height - 1.0), float(2.0 * row * s / width), s);
            }
        }
    }
    glEnd();
}

// app/frame/frame_upload.cpp: the CPU renderer's picture into the window: one texture update and one
// quad (on llvmpipe under Xvfb about 10% faster than glDrawPixels).
#include "app/frame/frame_upload.h"

#include <GL/gl.h>
#include <cstddef>

// GL 1.1 textures have power-of-two sides; the frame fills the top-left of this one.
constexpr int texture_width = 2048;
constexpr int texture_height = 1024;
static_assert(frame_width <= texture_width && frame_height <= texture_height);

static GLuint frame_texture;

static void make_frame_texture()
{
    glGenTextures(1, &frame_texture);
    glBindTexture(GL_TEXTURE_2D, frame_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture_width, texture_height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
}

// The viewport covered by the texture's frame part, one texel a pixel; texture row 0 is the
// frame's top row, so it goes to the top edge (GL's window origin is bottom-left).
static void draw_frame_quad()
{
    const float right = float(frame_width) / texture_width;
    const float bottom = float(frame_height) / texture_height;
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-1.0f, 1.0f);
    glTexCoord2f(right, 0.0f);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(right, bottom);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(0.0f, bottom);
    glVertex2f(-1.0f, -1.0f);
    glEnd();
}

void upload_frame(const CpuFrame& frame)
{
    if (frame.colour.size() != std::size_t(frame_width) * frame_height)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    if (!frame_texture)
        make_frame_texture();
    glBindTexture(GL_TEXTURE_2D, frame_texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame_width, frame_height, GL_RGBA, GL_UNSIGNED_BYTE,
                    frame.colour.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    draw_frame_quad();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

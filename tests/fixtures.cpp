// tests/fixtures.cpp: small cloud files, captured debug lines and one offscreen GL picture for tests.
#include "tests/fixtures.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "app/offscreen/offscreen_gl.h"

// Makes the tests' inputs and measures their results: cloud files as bytes, files in a scratch
// folder, captured standard error, and pixels of an offscreen GL picture. Numbers are stored low
// byte first into a buffer that must already be long enough. A drawing test calls use_offscreen_gl
// first, draws, then takes a Picture; project must run while the matrices used for drawing are
// still set, or it points at the wrong pixel.
void put_u32(ByteBuffer& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
}

static void put_f32(ByteBuffer& bytes, size_t at, float value)
{
    uint32_t bits;
    // Copies the bit pattern, where a cast would convert the number: 1.0f becomes 0x3f800000,
    // stored as 00 00 80 3f.
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(bytes, at, bits);
}

ByteBuffer cloud_bytes(const std::vector<FixturePoint>& points, uint32_t offset, const char* tag)
{
    // A record takes 16 bytes, so two points at offset 16 make 48 bytes. The offset must be at
    // least 16, or the records would overlap the header.
    ByteBuffer bytes(size_t(offset) + points.size() * 16, 0);
    // Copies exactly eight bytes without stopping at a zero, so tag must point to at least eight.
    std::memcpy(bytes.data(), tag, 8);
    put_u32(bytes, 8, uint32_t(points.size()));
    put_u32(bytes, 12, offset);
    size_t at = offset;
    for (const FixturePoint& point : points) {
        put_f32(bytes, at, point.x);
        put_f32(bytes, at + 4, point.y);
        put_f32(bytes, at + 8, point.z);
        bytes[at + 12] = point.red;
        bytes[at + 13] = point.green;
        bytes[at + 14] = point.blue;
        bytes[at + 15] = point.spare;
        at += 16;
    }
    return bytes;
}

// Made on first use and removed with everything in it when the test process ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char name[] = "/tmp/korvan-test-XXXXXX";
        const char* made = mkdtemp(name);
        if (!made) {
            std::perror("no scratch folder for the tests");
            std::abort();
        }
        path = made;
    }
    ~ScratchFolder()
    {
        // With an error code to fill, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

static const std::string& scratch_folder()
{
    static ScratchFolder folder;
    return folder.path;
}

std::string scratch_path(const std::string& name)
{
    return scratch_folder() + "/" + name;
}

void write_file(const std::string& path, const ByteBuffer& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

DebugCapture::DebugCapture()
{
    static int captures = 0;
    file_ = scratch_path("stderr-" + std::to_string(captures++));
    int fd = open(file_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    // Standard error is saved before dup2 replaces it; afterwards descriptor 2 itself keeps the
    // file open, so fd can be closed.
    saved_fd_ = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

std::string DebugCapture::text()
{
    // Only the first call restores standard error; later ones just read the file again, as
    // saved_fd_ is closed by then.
    if (!done_) {
        dup2(saved_fd_, STDERR_FILENO);
        close(saved_fd_);
        done_ = true;
    }
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

DebugCapture::~DebugCapture()
{
    text();
    std::remove(file_.c_str());
}

bool use_offscreen_gl()
{
    static std::string why;
    // Creation is tried once per process; after a failure each call reports the same reason and
    // returns false.
    static bool made = create_offscreen_gl(picture_width, picture_height, why);
    if (!made) {
        std::fprintf(stderr, "no offscreen GL: %s\n", why.c_str());
        return false;
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPointSize(1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

bool WindowPoint::on_screen() const
{
    return x >= 2 && x < picture_width - 2 && y >= 2 && y < picture_height - 2 && z > 0 && z < 1;
}

WindowPoint project(double x, double y, double z)
{
    double model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Starts at zero, so if gluProject fails the depth stays 0 and on_screen() is false.
    WindowPoint point{};
    gluProject(x, y, z, model, projection, viewport, &point.x, &point.y, &point.z);
    return point;
}

Picture::Picture()
{
    read_picture_rgb(picture_width, picture_height, rgb);
}

const unsigned char* Picture::at(double x, double y) const
{
    int column = int(std::floor(x));
    // Rows are stored from the top: y 0.5 gives row 719, y 719.5 gives row 0. The position must
    // lie inside the picture.
    int row_from_top = picture_height - 1 - int(std::floor(y));
    return rgb.data() + (size_t(row_from_top) * picture_width + size_t(column)) * 3;
}

size_t Picture::pixels_other_than(unsigned char grey) const
{
    size_t differing = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (rgb[i] != grey || rgb[i + 1] != grey || rgb[i + 2] != grey)
            ++differing;
    return differing;
}

double blended_level(unsigned char c, double a, double b)
{
    // c is a byte, but b runs from 0 to 1: c 255, a 0.5, b 0.2 give 153.
    return 255.0 * (c / 255.0 * a + b * (1.0 - a));
}

void expect_blended_point(const Picture& picture, const FixturePoint& point, double alpha,
                          double background, double tolerance)
{
    WindowPoint at = project(point.x, point.y, point.z);
    // Keeps at() from reading outside the picture; a failure leaves only this function, and the
    // calling test goes on.
    ASSERT_TRUE(at.on_screen());
    const unsigned char* rgb = picture.at(at);
    EXPECT_NEAR(rgb[0], blended_level(point.red, alpha, background), tolerance);
    EXPECT_NEAR(rgb[1], blended_level(point.green, alpha, background), tolerance);
    EXPECT_NEAR(rgb[2], blended_level(point.blue, alpha, background), tolerance);
}

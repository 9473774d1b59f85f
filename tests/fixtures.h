// tests/fixtures.h: small cloud files, captured debug lines and one offscreen GL picture for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/cloud_file.h"

constexpr int picture_width = 1280;
constexpr int picture_height = 720;

// One point as the tests describe it; spare is the record's uninterpreted fourth colour byte.
struct FixturePoint {
    float x, y, z;
    unsigned char red, green, blue, spare;
};

// The bytes of a cloud file: header (tag, count, offset), gap up to the offset, then the records.
ByteBuffer cloud_bytes(const std::vector<FixturePoint>& points, uint32_t offset = 16,
                       const char* tag = "\0\0\0\0\0\0\0\0");
void put_u32(ByteBuffer& bytes, size_t at, uint32_t value);

// A path inside this process's own scratch folder, and writing a whole file there.
std::string scratch_path(const std::string& name);
void write_file(const std::string& path, const ByteBuffer& bytes);

// Collects everything written to standard error (where debug lines go) until text() is called.
class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    std::string text();

private:
    int saved_fd_ = -1;
    std::string file_;
    bool done_ = false;
};

// Makes the shared 1280 x 720 offscreen context current (once per process) and resets the state
// the show relies on: depth test on, default point size and blending, identity model-view.
bool use_offscreen_gl();

// Where a world point lands under the current matrices: window x, y (from the bottom) and depth.
struct WindowPoint {
    double x, y, z;
    bool on_screen() const;
};
WindowPoint project(double x, double y, double z);

// The picture drawn so far, read back once.
struct Picture {
    std::vector<unsigned char> rgb;  // top row first
    Picture();
    // The colour of the pixel that covers window position (x, y), y counted from the bottom.
    const unsigned char* at(double x, double y) const;
    const unsigned char* at(const WindowPoint& point) const { return at(point.x, point.y); }
    // How many pixels differ from the grey level.
    size_t pixels_other_than(unsigned char grey) const;
};

// A byte channel level expected on screen: colour byte c at opacity a over background grey b.
double blended_level(unsigned char c, double a, double b);

// Expects the pixel under point to show its colour at opacity alpha over the background grey.
void expect_blended_point(const Picture& picture, const FixturePoint& point, double alpha,
                          double background, double tolerance);

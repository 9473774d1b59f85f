// app/frame/frame_upload.h: a picture drawn on the CPU put into the current GL context's window.
#pragma once

#include "raster/cpu_frame.h"

// Covers the whole 1280 x 720 viewport with the frame, pixel for pixel, with one GL 1.1 upload;
// leaves the GL state as it found it.
void upload_frame(const CpuFrame& frame);

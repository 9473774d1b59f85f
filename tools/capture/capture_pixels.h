// tools/capture/capture_pixels.h: the CPU renderer's picture as the RGB rows the capture's writers take.
#pragma once

#include "raster/cpu_frame.h"

// The frame as frame_width x frame_height RGB bytes, rows from the bottom as GL reads them.
void frame_rgb_from_bottom(const CpuFrame& frame, unsigned char* rgb);

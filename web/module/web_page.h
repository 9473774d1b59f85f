// web/module/web_page.h: what the page around the show does for it in a browser (web/korvan.js).
#pragma once

#include "raster/cpu_frame.h"

// Puts a finished frame onto the page's canvas.
void show_frame_on_page(const CpuFrame& frame);

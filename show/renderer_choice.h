// show/renderer_choice.h: which renderer draws the window's frames, from the GL driver's name.
#pragma once

enum class FramePath { gl, cpu };

// True when a GL_RENDERER string names a rasterizer that runs on the CPU.
bool names_software_rasterizer(const char* renderer);

// The CPU renderer where GL is software, GL elsewhere; forced ("gl" or "cpu", from
// KORVAN_RENDERER) wins over the driver. With no context (renderer null) GL draws nothing anyway.
FramePath choose_frame_path(const char* renderer, const char* forced);

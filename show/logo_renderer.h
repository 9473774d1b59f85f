// show/logo_renderer.h: drawing the logo's silhouette as grey one-pixel points.
#pragma once

// Draws every visible pixel of the loaded logo at scene progress s: size, depth and grey level
// all follow s.
void draw_logo(float s);

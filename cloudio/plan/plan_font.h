// cloudio/plan/plan_font.h: a 5 by 7 pixel font of capitals, digits and a few signs for the plan
// picture's words, so the picture needs no font file.
#pragma once

inline constexpr int glyph_width = 5, glyph_height = 7;

// The glyph's rows, top first, the leftmost pixel in bit 4; lower-case letters take the
// capitals' glyphs. Null for a character the font does not hold (drawn as a space).
const unsigned char* glyph_rows(char c);

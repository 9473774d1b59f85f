// content/fixed_math.h: sine, cosine and a seeded random stream that give the same bits everywhere.
#pragma once

#include <cstdint>

constexpr double content_pi = 3.14159265358979323846;

// Sine and cosine from plain arithmetic only, so generated content never depends on the C
// library's rounding; accurate to about 1e-15 over any argument of modest size.
double fixed_sin(double x);
double fixed_cos(double x);

// A small, fast random stream (splitmix64) with a fixed seed per use.
struct ContentRandom {
    uint64_t state;
};

inline uint64_t next_bits(ContentRandom& random)
{
    uint64_t z = (random.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [0, 1).
inline double next_unit(ContentRandom& random)
{
    return double(next_bits(random) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [low, high).
inline double next_range(ContentRandom& random, double low, double high)
{
    return low + (high - low) * next_unit(random);
}

// Uniform integer in [0, n); n > 0.
inline uint32_t next_below(ContentRandom& random, uint32_t n)
{
    return uint32_t((next_bits(random) >> 32) * uint64_t(n) >> 32);
}

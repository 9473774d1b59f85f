// cloudio/laz/coding/laz_median.h: the running median of the last five values that LASzip predicts X and Y
// differences with (POINT10 version 2 and POINT14).
#pragma once

#include <cstdint>

struct Median5 {
    int32_t v[5] = {0, 0, 0, 0, 0};
    bool high = true;   // where the next value goes: into the upper or the lower half
};

inline void init_median5(Median5& m)
{
    m = Median5{};
}

inline int32_t median5(const Median5& m)
{
    return m.v[2];
}

inline void add_median5(Median5& m, int32_t x)
{
    int32_t* v = m.v;
    if (m.high) {
        if (x < v[2]) {
            v[4] = v[3];
            v[3] = v[2];
            if (x < v[0]) {
                v[2] = v[1];
                v[1] = v[0];
                v[0] = x;
            } else if (x < v[1]) {
                v[2] = v[1];
                v[1] = x;
            } else {
                v[2] = x;
            }
        } else {
            if (x < v[3]) {
                v[4] = v[3];
                v[3] = x;
            } else {
                v[4] = x;
            }
            m.high = false;
        }
    } else {
        if (v[2] < x) {
            v[0] = v[1];
            v[1] = v[2];
            if (v[4] < x) {
                v[2] = v[3];
                v[3] = v[4];
                v[4] = x;
            } else if (v[3] < x) {
                v[2] = v[3];
                v[3] = x;
            } else {
                v[2] = x;
            }
        } else {
            if (v[1] < x) {
                v[0] = v[1];
                v[1] = x;
            } else {
                v[0] = x;
            }
            m.high = true;
        }
    }
}

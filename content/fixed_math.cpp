// content/fixed_math.cpp: sine and cosine by range reduction and a Taylor polynomial.
#include "content/fixed_math.h"

// sin(r) for |r| <= pi/4.
static double sin_near_zero(double r)
{
    double r2 = r * r;
    return r * (1.0 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
           r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0)))))));
}

// cos(r) for |r| <= pi/4.
static double cos_near_zero(double r)
{
    double r2 = r * r;
    return 1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 +
           r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600.0 + r2 * (-1.0 / 87178291200.0)))))));
}

// Splits x into a quadrant number and a remainder of at most pi/4.
static double reduce_quadrant(double x, long long& quadrant)
{
    const double half_pi = content_pi / 2;
    double n = x / half_pi;
    long long k = (long long)(n >= 0 ? n + 0.5 : n - 0.5);
    quadrant = k;
    // half_pi split in two parts keeps the remainder exact for the arguments used here.
    const double half_pi_high = 1.5707963267341256;
    const double half_pi_low = 6.077100506506192e-11;
    return (x - double(k) * half_pi_high) - double(k) * half_pi_low;
}

double fixed_sin(double x)
{
    long long quadrant = 0;
    double r = reduce_quadrant(x, quadrant);
    switch (quadrant & 3) {
    case 0: return sin_near_zero(r);
    case 1: return cos_near_zero(r);
    case 2: return -sin_near_zero(r);
    default: return -cos_near_zero(r);
    }
}

double fixed_cos(double x)
{
    long long quadrant = 0;
    double r = reduce_quadrant(x, quadrant);
    switch (quadrant & 3) {
    case 0: return cos_near_zero(r);
    case 1: return -sin_near_zero(r);
    case 2: return -cos_near_zero(r);
    default: return sin_near_zero(r);
    }
}

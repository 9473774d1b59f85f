// show/plan/scene_levels.cpp: levels linear between their points, and keyed cameras on
// centripetal Catmull-Rom curves.
#include "show/plan/scene_levels.h"

#include <algorithm>
#include <cmath>

float level_at(const LevelCurve& curve, uint32_t elapsed)
{
    const double at = double(elapsed);
    if (at <= curve.front().at_ms)
        return float(curve.front().value);
    for (size_t i = 1; i < curve.size(); ++i) {
        const LevelPoint& a = curve[i - 1];
        const LevelPoint& b = curve[i];
        if (at <= b.at_ms)
            return float(a.value + (b.value - a.value) * (at - a.at_ms) / (b.at_ms - a.at_ms));
    }
    return float(curve.back().value);
}

static double distance(const double a[3], const double b[3])
{
    const double x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return std::sqrt(x * x + y * y + z * z);
}

// a's and b's blend at u between their knots ta and tb; a at a zero interval (the knots meet only
// where the points do).
static void blend(const double a[3], const double b[3], double ta, double tb, double u,
                  double out[3])
{
    if (tb == ta) {
        for (int i = 0; i < 3; ++i)
            out[i] = a[i];
        return;
    }
    const double wa = (tb - u) / (tb - ta), wb = (u - ta) / (tb - ta);
    for (int i = 0; i < 3; ++i)
        out[i] = wa * a[i] + wb * b[i];
}

void centripetal_point(const double p0[3], const double p1[3], const double p2[3],
                       const double p3[3], double s, double out[3])
{
    const double t0 = 0.0;
    const double t1 = t0 + std::sqrt(distance(p0, p1));
    const double t2 = t1 + std::sqrt(distance(p1, p2));
    const double t3 = t2 + std::sqrt(distance(p2, p3));
    if (t2 == t1 || s <= 0.0) {
        for (int i = 0; i < 3; ++i)
            out[i] = p1[i];
        return;
    }
    if (s >= 1.0) {
        for (int i = 0; i < 3; ++i)
            out[i] = p2[i];
        return;
    }
    const double u = t1 + (t2 - t1) * s;
    double a1[3], a2[3], a3[3], b1[3], b2[3];
    // A neighbour that coincides with its key contributes the key itself.
    blend(p1, p1, t0, t1, u, a1);
    if (t1 != t0)
        blend(p0, p1, t0, t1, u, a1);
    blend(p1, p2, t1, t2, u, a2);
    blend(p2, p2, t2, t3, u, a3);
    if (t3 != t2)
        blend(p2, p3, t2, t3, u, a3);
    blend(a1, a2, t0, t2, u, b1);
    blend(a2, a3, t1, t3, u, b2);
    blend(b1, b2, t1, t2, u, out);
}

// The key's eye (look false) or look-at point, or its mirror past either end of the keys.
static void key_point(const std::vector<CameraKey>& keys, long i, bool look, double out[3])
{
    const long last = long(keys.size()) - 1;
    auto point = [&](long k) { return look ? keys[size_t(k)].look : keys[size_t(k)].eye; };
    if (i >= 0 && i <= last) {
        for (int a = 0; a < 3; ++a)
            out[a] = point(i)[a];
        return;
    }
    // P(-1) = 2 P(0) - P(1), P(n) = 2 P(n-1) - P(n-2); a single key mirrors onto itself.
    const long edge = i < 0 ? 0 : last;
    const long inner = i < 0 ? std::min(1L, last) : std::max(0L, last - 1);
    for (int a = 0; a < 3; ++a)
        out[a] = 2.0 * point(edge)[a] - point(inner)[a];
}

static void copy3(const double from[3], double to[3])
{
    for (int i = 0; i < 3; ++i)
        to[i] = from[i];
}

KeyedPose keyed_pose(const std::vector<CameraKey>& keys, double at_ms)
{
    KeyedPose pose;
    const CameraKey& first = keys.front();
    const CameraKey& last = keys.back();
    if (at_ms <= first.at_ms || keys.size() == 1 || at_ms >= last.at_ms) {
        const CameraKey& held = at_ms <= first.at_ms ? first : last;
        copy3(held.eye, pose.eye);
        copy3(held.look, pose.look);
        copy3(held.up, pose.up);
        return pose;
    }
    // The segment that starts at the last key not after the moment.
    size_t k = 0;
    while (k + 2 < keys.size() && keys[k + 1].at_ms <= at_ms)
        ++k;
    const double s = (at_ms - keys[k].at_ms) / (keys[k + 1].at_ms - keys[k].at_ms);
    for (int look = 0; look < 2; ++look) {
        double p[4][3];
        for (int j = 0; j < 4; ++j)
            key_point(keys, long(k) - 1 + j, look != 0, p[j]);
        centripetal_point(p[0], p[1], p[2], p[3], s, look ? pose.look : pose.eye);
    }
    copy3(keys[k].up, pose.up);
    return pose;
}

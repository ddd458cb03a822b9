/*
 * Builds axis-aligned bounds by widening them one axis at a time, tests points and boxes against
 * them, and measures distances, areas and containment for segments, lines and polygons. A bound is
 * a pair of vectors owned by the caller and must be set, as empty or from a point, before it is
 * extended. The 2D functions read only x and y, so overloads for wider vectors share one private
 * helper.
 */
#include "game/core/math/bBounds.h"

#include <cmath>

void bBounds2Empty(bVector2* min, bVector2* max)
{
    *min = {kBoundsLargest, kBoundsLargest};
    *max = {-kBoundsLargest, -kBoundsLargest};
}

void bBounds3Empty(bVector3* min, bVector3* max)
{
    *min = {kBoundsLargest, kBoundsLargest, kBoundsLargest};
    *max = {-kBoundsLargest, -kBoundsLargest, -kBoundsLargest};
}

void bBounds2FromPoint(bVector2* min, bVector2* max, const bVector2* p)
{
    *min = *p;
    *max = *p;
}

void bBounds3FromPoint(bVector3* min, bVector3* max, const bVector3* p)
{
    *min = *p;
    *max = *p;
}

namespace {
// The two tests are independent, not an else-if, because the first point put into an empty bound
// must set both ends. A NaN fails both comparisons and leaves the bound as it was.
void Widen(float* lo, float* hi, float lowValue, float highValue)
{
    if (lowValue < *lo)
        *lo = lowValue;
    if (highValue > *hi)
        *hi = highValue;
}
} // namespace

void bBounds2Extend(bVector2* min, bVector2* max, const bVector2* p)
{
    Widen(&min->x, &max->x, p->x, p->x);
    Widen(&min->y, &max->y, p->y, p->y);
}

void bBounds3Extend(bVector3* min, bVector3* max, const bVector3* p)
{
    Widen(&min->x, &max->x, p->x, p->x);
    Widen(&min->y, &max->y, p->y, p->y);
    Widen(&min->z, &max->z, p->z, p->z);
}

// Expects r >= 0; a negative r would put the low value above the high one.
void bBounds3ExtendRadius(bVector3* min, bVector3* max, const bVector3* p, float r)
{
    Widen(&min->x, &max->x, p->x - r, p->x + r);
    Widen(&min->y, &max->y, p->y - r, p->y + r);
    Widen(&min->z, &max->z, p->z - r, p->z + r);
}

// Extending by an empty box changes nothing, since its min is the largest float and its max the
// most negative.
void bBounds3ExtendBox(bVector3* min, bVector3* max, const bVector3* boxMin, const bVector3* boxMax)
{
    Widen(&min->x, &max->x, boxMin->x, boxMax->x);
    Widen(&min->y, &max->y, boxMin->y, boxMax->y);
    Widen(&min->z, &max->z, boxMin->z, boxMax->z);
}

// A negative margin shrinks the box instead of growing it.
bool bBounds2Contains(const bVector2* min, const bVector2* max, const bVector2* p, float margin)
{
    return p->x >= min->x - margin && p->x <= max->x + margin && p->y >= min->y - margin &&
           p->y <= max->y + margin;
}

bool bBounds3Contains(const bVector3* min, const bVector3* max, const bVector3* p, float margin)
{
    return p->x >= min->x - margin && p->x <= max->x + margin && p->y >= min->y - margin &&
           p->y <= max->y + margin && p->z >= min->z - margin && p->z <= max->z + margin;
}

// Two intervals overlap when each ends after the other starts: [0, 1] and [1, 2] fail because 1 >
// 1 is false.
bool bBounds2Overlap(const bVector2* aMin, const bVector2* aMax, const bVector2* bMin, const bVector2* bMax)
{
    return aMax->x > bMin->x && bMax->x > aMin->x && aMax->y > bMin->y && bMax->y > aMin->y;
}

bool bBounds3Overlap(const bVector3* aMin, const bVector3* aMax, const bVector3* bMin, const bVector3* bMax)
{
    return aMax->x > bMin->x && bMax->x > aMin->x && aMax->y > bMin->y && bMax->y > aMin->y &&
           aMax->z > bMin->z && bMax->z > aMin->z;
}

namespace {
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax;
    float dy = by - ay;
    float lengthSquare = dx * dx + dy * dy;
    float t = 0.0f;
    if (lengthSquare > 0.0f) {
        // t is the projection of p along the segment, 0 at a and 1 at b; clamping it makes the
        // nearest end count beyond them. With a = (0, 0), b = (4, 0) and p = (6, 1), t = 24 / 16 =
        // 1.5 becomes 1 and the distance is that to b, sqrt(5).
        t = ((px - ax) * dx + (py - ay) * dy) / lengthSquare;
        if (t < 0.0f)
            t = 0.0f;
        else if (t > 1.0f)
            t = 1.0f;
    }
    float ex = ax + dx * t - px;
    float ey = ay + dy * t - py;
    return std::sqrt(ex * ex + ey * ey);
}
} // namespace

float bSegmentDistance2D(const bVector2* p, const bVector2* a, const bVector2* b)
{
    return SegmentDistance(p->x, p->y, a->x, a->y, b->x, b->y);
}

float bSegmentDistance2D(const bVector3* p, const bVector3* a, const bVector3* b)
{
    return SegmentDistance(p->x, p->y, a->x, a->y, b->x, b->y);
}

float bLineDistance(const bVector3* p, const bVector3* a, const bVector3* b)
{
    bVector3 ap = *a - *p;
    bVector3 ab = *b - *a;
    float abLength = bLength(&ab);
    if (abLength == 0.0f)
        return bLength(&ap); // no direction: the line is the point a
    bVector3 c;
    // The cross product's length is the area of the parallelogram on ap and ab; dividing by the
    // base ab leaves its height, the distance sought.
    bCross(&c, &ap, &ab);
    return bLength(&c) / abLength;
}

float bPolygonArea2D(const bVector2* points, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) {
        const bVector2& a = points[i];
        // The modulo joins the last vertex to the first; with no points the loop never runs, so it
        // cannot divide by zero. The unit square, counter-clockwise, sums to 2 and gives 1;
        // reversed it gives -1.
        const bVector2& b = points[(i + 1) % count];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum * 0.5f;
}

namespace {
template <typename Point>
bool PointInPolygon(const bVector2* p, const Point* points, int count)
{
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (int i = 0, j = count - 1; i < count; j = i++) {
        float yi = points[i].y, yj = points[j].y;
        float xi = points[i].x, xj = points[j].x;
        // The half-open test counts a vertex shared by a rising and another rising edge once.
        // Horizontal edges never span, so yj - yi is not zero in the division below.
        bool spans = (p->y >= yi && p->y < yj) || (p->y >= yj && p->y < yi);
        // Counts edges crossed by a ray from p towards +x. For an edge from (2, 0) to (4, 4) and
        // p->y = 1 the crossing lies at x = 2 + 1 x 2 / 4 = 2.5.
        if (spans && p->x < xi + (p->y - yi) * (xj - xi) / (yj - yi))
            inside = !inside;
    }
    return inside;
}
} // namespace

bool bPointInPolygon2D(const bVector2* p, const bVector2* points, int count)
{
    return PointInPolygon(p, points, count);
}

bool bPointInPolygon2D(const bVector2* p, const bVector4* points, int count)
{
    return PointInPolygon(p, points, count);
}

/*
 * Vector sums, products, lengths, distances, normalising and tolerance tests on plain floats, with
 * no state kept between calls. The squared forms do the sums, the plain forms take the root, and
 * the normalising functions divide by that length. Each division is guarded by an exact test
 * against zero, so a vector so short that its squares underflow to 0 is handled as a zero vector.
 */
#include "game/core/math/bVector.h"

#include <cmath>

void bSub(bVector3* out, const bVector3* a, const bVector3* b)
{
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}

void bScaleAdd(bVector3* out, const bVector3* a, const bVector3* b, float s)
{
    *out = {a->x + b->x * s, a->y + b->y * s, a->z + b->z * s};
}

void bScaleAdd(bVector2* out, const bVector2* a, const bVector2* b, float s)
{
    *out = {a->x + b->x * s, a->y + b->y * s};
}

void bScaleAdd(bVector4* out, const bVector4* a, const bVector4* b, float s)
{
    *out = {a->x + b->x * s, a->y + b->y * s, a->z + b->z * s, a->w + b->w * s};
}

// The braces are evaluated into a temporary before out is written, so out may be a or b. Writing
// component by component would feed a changed x into y and z.
void bCross(bVector3* out, const bVector3* a, const bVector3* b)
{
    *out = {a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

void bCrossNormalized(const bVector3* a, const bVector3* b, bVector3* out)
{
    bVector3 c;
    bCross(&c, a, b);
    float len = bLength(&c);
    if (len != 0.0f)
        c = {c.x / len, c.y / len, c.z / len};
    *out = c;
}

float bLengthSquare(const bVector3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float bLength(const bVector3* v) { return std::sqrt(bLengthSquare(v)); }
float bLength2D(const bVector3* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
float bLength2D(const bVector2* v) { return std::sqrt(v->x * v->x + v->y * v->y); }
float bLength4(const bVector4* v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w); }

float bDistanceSquare(const bVector3* a, const bVector3* b)
{
    bVector3 d = *a - *b;
    // Stops before the root, so comparing against a squared limit costs no sqrt.
    return bLengthSquare(&d);
}
float bDistance(const bVector3* a, const bVector3* b) { return std::sqrt(bDistanceSquare(a, b)); }
float bPointDistance(const bVector3* a, const bVector3* b) { return bDistance(a, b); }

float bDistanceSquareXZ(const bVector3* a, const bVector3* b)
{
    float dx = a->x - b->x;
    float dz = a->z - b->z;
    return dx * dx + dz * dz;
}
float bDistanceXZ(const bVector3* a, const bVector3* b) { return std::sqrt(bDistanceSquareXZ(a, b)); }

float bDistance2D(const bVector2* a, const bVector2* b)
{
    float dx = a->x - b->x;
    float dy = a->y - b->y;
    return std::sqrt(dx * dx + dy * dy);
}

bVector3* bNormalize(bVector3* out, const bVector3* v)
{
    float len = bLength(v);
    if (len != 0.0f)
        *out = {v->x / len, v->y / len, v->z / len};
    else
        *out = {1.0f, 0.0f, 0.0f};
    // Returning out lets a call be used directly as an argument.
    return out;
}

bVector3* bNormalizeAligned(bVector3* out, const bVector3* v) { return bNormalize(out, v); }

bVector2* bNormalize2(bVector2* out, const bVector2* v)
{
    float len = bLength2D(v);
    if (len != 0.0f)
        *out = {v->x / len, v->y / len};
    else
        *out = {1.0f, 0.0f};
    return out;
}

float bNormalizeSelf(bVector3* v)
{
    // (3, 0, 4) becomes (0.6, 0, 0.8) and 5 is returned; a result of 0 tells the caller that there
    // was no direction.
    float len = bLength(v);
    if (len != 0.0f)
        *v = {v->x / len, v->y / len, v->z / len};
    return len;
}

void bScaleToLength(bVector3* out, const bVector3* v, float length)
{
    float len = bLength(v);
    if (len != 0.0f) {
        // One factor does the normalising and the scaling: (0, 3, 4) with length 10 gives s = 2
        // and (0, 6, 8). A negative length reverses the direction.
        float s = length / len;
        *out = {v->x * s, v->y * s, v->z * s};
    } else {
        *out = {length, 0.0f, 0.0f};
    }
}

void bNormalize4(bVector4* out, const bVector4* v)
{
    float len = bLength4(v);
    if (len != 0.0f) {
        // All quotients are taken before the first write, so out may be v. Because w counts in
        // len, (1, 2, 2, 4) has length 5 and gives (0.2, 0.4, 0.4), which is not a unit vector.
        float x = v->x / len, y = v->y / len, z = v->z / len;
        out->x = x;
        out->y = y;
        out->z = z;
    } else {
        out->x = 1.0f;
        out->y = 0.0f;
        out->z = 0.0f;
    }
}

bool bNear2(const bVector2* a, const bVector2* b, float tolerance)
{
    // Each axis is tested alone, so the region is a square, not a circle: with tolerance 1, (0, 0)
    // and (1, 1) are near although 1.41 apart. A NaN component makes the result false.
    return std::fabs(a->x - b->x) <= tolerance && std::fabs(a->y - b->y) <= tolerance;
}

bool bNear3(const bVector3* a, const bVector3* b, float tolerance)
{
    return std::fabs(a->x - b->x) <= tolerance && std::fabs(a->y - b->y) <= tolerance &&
           std::fabs(a->z - b->z) <= tolerance;
}

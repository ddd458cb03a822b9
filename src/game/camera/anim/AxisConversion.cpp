/*
 * Does the small vector and matrix arithmetic and turns whole matrices from one axis convention
 * into another. A matrix here keeps its axes in rows 0 to 2 and its position in row 3, so a
 * conversion re-expresses each row in the new axes and also moves it to the slot of the matching
 * axis. AxisC and AxisD undo each other, and so do the Sim and World conversions built on them.
 */
#include "game/camera/anim/AxisConversion.h"

#include <cmath>

void bAdd(bVector3* out, const bVector3* a, const bVector3* b) { *out = {a->x + b->x, a->y + b->y, a->z + b->z}; }

void bNegate(bVector3* out, const bVector3* v) { *out = {-v->x, -v->y, -v->z}; }

void bScale(bVector3* out, const bVector3* v, float s) { *out = {v->x * s, v->y * s, v->z * s}; }

bVector3* bCrossInto(bVector3* out, const bVector3* a, const bVector3* b)
{
    // Built in a local first, so out may be a or b.
    const bVector3 r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *out = r;
    return out;
}

bMatrix4* bCopyMatrix4(bMatrix4* dst, const bMatrix4* src)
{
    *dst = *src;
    return dst;
}

void bMatrixFromRows(bMatrix4* dst, const bVector4 rows[3], const bVector3* position)
{
    dst->v0 = rows[0];
    dst->v1 = rows[1];
    dst->v2 = rows[2];
    dst->v3 = {position->x, position->y, position->z, 1.0f};
}

namespace {

bVector3 AxisColumn1(const bMatrix4* m)
{
    bVector3 c{m->At(0, 1), m->At(1, 1), m->At(2, 1)};
    const float l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // A zero column is returned as it is, which avoids dividing by zero.
    if (l > 0.0f)
        c = {c.x / l, c.y / l, c.z / l};
    return c;
}

// World vector -> simulation vector, and back; fourth values are kept by the callers.
bVector4 AxisC(const bVector4& v) { return {-v.y, v.z, v.x, v.w}; }
bVector4 AxisD(const bVector4& v) { return {v.z, -v.x, v.y, v.w}; }
bVector4 AxisNeg3(const bVector4& v) { return {-v.x, -v.y, -v.z, v.w}; }

} // namespace

const bVector3* bMatrixColumn1NormalisedA(const bMatrix4* m)
{
    // Overwritten by the next call; the B twin has its own static, so one result of each can be
    // held at once.
    static bVector3 result;
    result = AxisColumn1(m);
    return &result;
}

const bVector3* bMatrixColumn1NormalisedB(const bMatrix4* m)
{
    static bVector3 result;
    result = AxisColumn1(m);
    return &result;
}

// One step is 360 / 65536 degrees: 16384 gives 90 and 65535 stays just below 360.
float bAngToDeg(uint16_t angle) { return float(angle) * 0.0054931640625f; }

float bExp(float x) { return std::exp(x); }

void bConvertToSimMatrix(bMatrix4* dst, const bMatrix4* src)
{
    // The copy lets dst and src be the same matrix.
    const bMatrix4 s = *src;
    // Simulation x points opposite to world y, hence the negation: identity row (0, 1, 0) becomes
    // (-1, 0, 0) in AxisC and (1, 0, 0) here, so an identity matrix stays identity.
    dst->v0 = AxisNeg3(AxisC(s.v1));
    dst->v1 = AxisC(s.v2);
    dst->v2 = AxisC(s.v0);
    dst->v3 = AxisC(s.v3);
}

void bConvertToWorldMatrix(bMatrix4* dst, const bMatrix4* src)
{
    const bMatrix4 s = *src;
    dst->v0 = AxisD(s.v2);
    dst->v1 = AxisNeg3(AxisD(s.v0));
    dst->v2 = AxisD(s.v1);
    dst->v3 = AxisD(s.v3);
}

void bConvertRenderToWorldMatrix(bMatrix4* dst, const bMatrix4* src)
{
    const bMatrix4 s = *src;
    auto e = [](const bVector4& v) { return bVector4{v.z, -v.x, v.y, v.w}; };
    dst->v0 = e(s.v2);
    dst->v1 = AxisNeg3(e(s.v0));
    dst->v2 = e(s.v1);
    dst->v3 = e(s.v3);
}

// The wheel-well force field: bounds, overlap test, steering of one particle and the debug strip.
#include "game/render/device/particles/ForceField.h"

#include "game/core/math/bMatrix.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eImmediateRing.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "host/d3d9/D3D9.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Stands for no distance found. A path of one point has no segments, so its distance keeps this
// value and ordinary radii capture nothing.
constexpr float kFar = 9e9f;

bVector3 ForceFieldNormalised(const bVector3& v)
{
    bVector3 out;
    bNormalize(&out, &v);
    return out;
}

} // namespace

float ForceFieldSegmentDistance(const bVector3& p, const bVector3& a, const bVector3& b)
{
    const bVector3 ab = b - a;
    const bVector3 pb = p - b;
    // A positive dot product means p lies past that end. With a at 0, b at 4 and p at 6 on one
    // axis, the product is 8 and the distance is 2.
    if (bDot(pb, ab) > 0.0f)
        return bLength(pb);
    const bVector3 pa = p - a;
    const bVector3 ba = a - b;
    if (bDot(pa, ba) > 0.0f)
        return bLength(pa);
    const float len = bLength(ab);
    // Coinciding end points give no line to measure against, and the division below would be by
    // zero.
    if (!(len > 0.0f))
        return bLength(pa);
    bVector3 c;
    bCross(&c, &ab, &pa);
    // The cross product's length is the parallelogram's area, so dividing by the base leaves the
    // height: 12 / 4 = 3 for a point 3 units off a segment of length 4.
    return bLength(c) / len;
}

WheelWellForceField::WheelWellForceField(int pointCount, float radius)
    : mCount(std::clamp(pointCount, 0, kMaxPoints)), mRadius(radius)
{
    ResetBounds();
}

void WheelWellForceField::ResetBounds()
{
    // Inverted limits let the first point replace them through plain min and max, and make both
    // box tests fail until then.
    mMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    mMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void WheelWellForceField::SetPoint(int i, const bVector3& point)
{
    if (i < 0 || i >= mCount)
        return;
    mPoints[i].p = point;
    const float r = mRadius;
    // The box can grow but not shrink here, so moving a point keeps its old extent until
    // ResetBounds.
    mMin = {std::min(mMin.x, point.x - r), std::min(mMin.y, point.y - r), std::min(mMin.z, point.z - r)};
    mMax = {std::max(mMax.x, point.x + r), std::max(mMax.y, point.y + r), std::max(mMax.z, point.z + r)};
}

bool WheelWellForceField::Contains(const bVector3& p) const
{
    return p.x >= mMin.x && p.x <= mMax.x && p.y >= mMin.y && p.y <= mMax.y && p.z >= mMin.z && p.z <= mMax.z;
}

bool WheelWellForceField::Overlaps(const bVector3& boxMin, const bVector3& boxMax) const
{
    // Strength is tested here and not in Apply, so callers have to ask this first.
    if (!(strength > 0.0f))
        return false;
    // Strict comparisons: boxes that merely touch do not overlap, whereas Contains accepts a point
    // on the edge.
    return mMax.x > boxMin.x && boxMax.x > mMin.x && mMax.y > boxMin.y && boxMax.y > mMin.y && mMax.z > boxMin.z &&
           boxMax.z > mMin.z;
}

void WheelWellForceField::Apply(const EmitterData& emitter, bVector3& position, bVector3& velocity, bVector3& /*drift*/,
                                float& life, int16_t& pathState, float dt)
{
    const int n = mCount;
    if (n <= 0 || !Contains(position) || pathState == kForceFieldReleased)
        return;

    // Only faint particles early in their life are steered.
    const float lifeUnits = emitter.lifetime * 1024.0f;
    if (!(lifeUnits > 0.0f))
        return;
    // life is the time left in 1024ths of a second, so t is the age fraction. A lifetime of 2 with
    // 1536 left gives 1 - 1536/2048 = 0.25.
    const float t = 1.0f - std::max(std::trunc(life), 0.0f) / lifeUnits;
    // A cubic in t, with fade[3] as its value at age zero.
    const float fade = emitter.fade[0] * t * t * t + emitter.fade[1] * t * t + emitter.fade[2] * t + emitter.fade[3];
    if (fade > kFadeLimit)
        return;

    // The nearest path point (ties keep the lower index).
    int nearest = 0;
    float best = kFar;
    for (int i = 0; i < n; ++i) {
        const float d = bDistanceSquare(&position, &mPoints[i].p);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    // Measures just the segments that meet at the nearest point, not the whole path.
    float e = kFar;
    if (nearest < n - 1)
        e = ForceFieldSegmentDistance(position, mPoints[nearest].p, mPoints[nearest + 1].p);
    if (nearest > 0)
        e = std::min(e, ForceFieldSegmentDistance(position, mPoints[nearest - 1].p, mPoints[nearest].p));

    // Whole life units for this frame: a dt of 1/60 gives 17. Adding them to life gives a steered
    // particle that time back.
    const float step = std::trunc(dt * 1024.0f);
    // Capture reaches twice the radius and moves the particle to the start of the path. nearest
    // and e still describe the place it came from, and the steering below goes on with them.
    if (pathState == kForceFieldNotCaptured && t < kCaptureAge && e < 2.0f * mRadius) {
        position = mPoints[0].p;
        life += step;
        pathState = 0;
    }
    if (!(e <= mRadius))
        return;
    if (nearest < n - 1) {
        // The particle is moved directly, at strength units per second, and its own velocity is
        // left alone. Strength 3 and a dt of 0.1 move it 0.3.
        const bVector3 d = ForceFieldNormalised(mPoints[nearest + 1].p - position) * strength;
        position = position + d * dt;
        life += step;
        pathState = int16_t(nearest);
        return;
    }
    // At the last point: placed two radii from point 0 towards the last point, kicked along the
    // first segment and released.
    bVector3 back = mPoints[0].p - mPoints[n - 1].p;
    back.z = 0.0f;
    const bVector3 d = ForceFieldNormalised(back);
    // The factor is negative, so the offset points from point 0 towards the last point. With those
    // at 0 and 4 on x and a radius of 0.5, the particle lands at x = 1.
    position = mPoints[0].p + d * (mRadius * kReleaseDistanceFactor);
    if (n > 1) {
        bVector3 along = mPoints[1].p - mPoints[0].p;
        along.z = 0.0f;
        const bVector3 u = ForceFieldNormalised(along) * (strength * 0.1f);
        velocity = velocity + u;
        position = position + u * dt;
    }
    pathState = kForceFieldReleased;
}

void WheelWellForceField::DebugDraw(const eView& view)
{
    mDebugVertices = 0;
    const int n = mCount;
    // With a single point, the edge of the last point would read the entry before index 0.
    if (n < 2)
        return;
    host::d3d9::IDirect3DBaseTexture9* texture = nullptr;
    if (eTextureInfo* info = eFindTextureInfo(bStringHash("GREYMAP")); info != nullptr && info->node != nullptr)
        texture = info->node->texture;
    // Strength 10 or more is opaque. The fraction is cut first, so 5.7 counts as 5 and gives an
    // alpha of 127.
    const float level = std::clamp(std::trunc(strength) * 255.0f / 10.0f, 0.0f, 255.0f);
    const uint32_t alpha = uint32_t(level);
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    if (!BeginImmediateBatch(texture, uint32_t(2 * n), &identity))
        return;
    const bVector3 camera = view.DrawView().eye;
    float grey = 255.0f;
    // The grey falls to about half over the path, so the brighter end shows where it starts.
    const float greyStep = 255.0f / float(2 * n);
    for (int i = 0; i < n; ++i) {
        const bVector3& p = mPoints[i].p;
        // The last point has no successor and reuses the direction of the segment leading to it.
        const bVector3 edge = i < n - 1 ? mPoints[i + 1].p - p : (mPoints[i - 1].p - p) * -1.0f;
        const bVector3 toPoint = ForceFieldNormalised(p - camera);
        bVector3 normal;
        // Perpendicular to both the path and the line of sight, which turns the strip towards the
        // camera.
        bCrossNormalized(&edge, &toPoint, &normal);
        const uint32_t g = uint32_t(std::clamp(grey, 0.0f, 255.0f));
        const uint32_t colour = alpha << 24 | g << 16 | g << 8 | g;
        for (int side = 0; side < 2; ++side) {
            const bVector3 v = p + normal * (side == 0 ? mRadius : -mRadius);
            AddPosition(v.x, v.y, v.z);
            AddColour(colour);
            AddTexCoord(float(i & 1), float(side));
        }
        grey -= greyStep;
    }
    EndImmediateBatch();
    mDebugVertices = uint32_t(2 * n);
}

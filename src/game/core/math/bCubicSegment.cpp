/*
 * Evaluates a cubic curve segment from four control points and keeps a list of nodes for it.
 * Position, tangent and curvature each rebuild the polynomial coefficients from the points and the
 * chosen basis, so a change of either takes effect at the next call. Nodes come from a free list
 * shared by the segments and return to it when a segment releases them or is destroyed; purging
 * that list is what deletes them.
 */
#include "game/core/math/bCubicSegment.h"

#include <cmath>

#include "game/core/math/D3DXMath.h"

namespace {

// The shared free list (singly linked through next).
bCubicSegmentNode* gFreeNodes = nullptr;
int gFreeNodeCount = 0;

// Rows belong to t^3, t^2, t and 1, columns to the four points. The last row alone counts at t =
// 0, so the curve starts at the first point.
const bMatrix4 kBezierBasis = {{-1.0f, 3.0f, -3.0f, 1.0f},
                               {3.0f, -6.0f, 3.0f, 0.0f},
                               {-3.0f, 3.0f, 0.0f, 0.0f},
                               {1.0f, 0.0f, 0.0f, 0.0f}};
// Catmull-Rom, doubled.
const bMatrix4 kCatmullRomBasis = {{-1.0f, 3.0f, -3.0f, 1.0f},
                                   {2.0f, -5.0f, 4.0f, -1.0f},
                                   {-1.0f, 0.0f, 1.0f, 0.0f},
                                   {0.0f, 2.0f, 0.0f, 0.0f}};

} // namespace

bCubicSegment::bCubicSegment()
{
    mPoints[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    mPoints[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    mPoints[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    mPoints[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    mExtra[0] = {0.0f, 0.0f, 0.0f, 1.0f};
    mExtra[1] = {0.0f, 0.0f, 0.0f, 1.0f};
    mBasis = kBezier;
    // The head is a sentinel linked to itself when the list is empty, so adding and walking need
    // no null checks. The links hold the address of mHead, so a bytewise copy of the object would
    // not have a valid list.
    mHead.next = &mHead;
    mHead.prev = &mHead;
    mState = 0;
}

bCubicSegment::~bCubicSegment() { ReleaseNodes(); }

// The third argument is the last point and the fourth the one before it; they are stored in curve
// order. Above state 1 the call leaves the points unchanged.
void bCubicSegment::SetPoints(const bVector3& p0, const bVector3& p1, const bVector3& p3, const bVector3& p2)
{
    if (mState > 1)
        return;
    mPoints[0] = {p0.x, p0.y, p0.z, 0.0f};
    mPoints[1] = {p1.x, p1.y, p1.z, 0.0f};
    mPoints[2] = {p2.x, p2.y, p2.z, 0.0f};
    mPoints[3] = {p3.x, p3.y, p3.z, 0.0f};
}

// Multiplies basis by points, so row 0 of k holds the t^3 coefficients and row 3 the constants.
// The Bezier basis runs from point 0 to point 3; Catmull-Rom runs from point 1 to point 2, the
// outer two only shaping the slopes.
void bCubicSegment::Coefficients(bMatrix4* k) const
{
    bMatrix4 p = {mPoints[0], mPoints[1], mPoints[2], mPoints[3]};
    if (mBasis == kCatmullRom) {
        D3DXMatrixMultiply(k, &kCatmullRomBasis, &p);
        // Halving is exact, so scaling the coefficients equals scaling every result.
        for (int i = 0; i < 16; ++i)
            k->Elements()[i] *= 0.5f;
    } else {
        D3DXMatrixMultiply(k, &kBezierBasis, &p);
    }
}

bVector4 bCubicSegment::Evaluate(float t) const
{
    bMatrix4 k;
    Coefficients(&k);
    float t2 = t * t;
    float t3 = t2 * t;
    bVector4 r;
    for (int c = 0; c < 3; ++c)
        r[c] = t3 * k.At(0, c) + t2 * k.At(1, c) + t * k.At(2, c) + k.At(3, c);
    // The stored points carry w = 0 after SetPoints, so w is set here rather than evaluated.
    r.w = 1.0f;
    return r;
}

bVector4 bCubicSegment::Tangent(float t) const
{
    bMatrix4 k;
    Coefficients(&k);
    bVector3 d;
    // Indexing from x relies on x, y and z being consecutive floats.
    float* dc = &d.x;
    for (int c = 0; c < 3; ++c)
        dc[c] = 3.0f * t * t * k.At(0, c) + 2.0f * t * k.At(1, c) + k.At(2, c);
    // Where the derivative vanishes, the zero vector is returned instead of dividing by zero.
    float len = bLength(&d);
    if (len != 0.0f)
        d = {d.x / len, d.y / len, d.z / len};
    return {d.x, d.y, d.z, 1.0f};
}

float bCubicSegment::Curvature(float t) const
{
    bMatrix4 k;
    Coefficients(&k);
    // First and second derivatives of the first (x) and third (z) coordinates.
    float dx = 3.0f * t * t * k.At(0, 0) + 2.0f * t * k.At(1, 0) + k.At(2, 0);
    float dz = 3.0f * t * t * k.At(0, 2) + 2.0f * t * k.At(1, 2) + k.At(2, 2);
    float ddx = 6.0f * t * k.At(0, 0) + 2.0f * k.At(1, 0);
    float ddz = 6.0f * t * k.At(0, 2) + 2.0f * k.At(1, 2);
    // Signed curvature in the x-z plane is (x' z'' - z' x'') / speed^3; its size is 1 / radius, so
    // a bend of radius 5 gives 0.2 or -0.2. When speed^3 is below 0.0001 (speed under about
    // 0.046), 1000 stands in for the unstable quotient.
    float speedSquare = dx * dx + dz * dz;
    float denominator = speedSquare * std::sqrt(speedSquare);
    if (std::fabs(denominator) < 0.0001f)
        return 1000.0f;
    return (dx * ddz - dz * ddx) / denominator;
}

bCubicSegmentNode* bCubicSegment::AddNode()
{
    bCubicSegmentNode* node = gFreeNodes;
    if (node) {
        gFreeNodes = node->next;
        --gFreeNodeCount;
    } else {
        node = new bCubicSegmentNode;
    }
    // Appends at the tail. Only the links are written here, so a recycled node keeps the rest of
    // its old contents.
    node->prev = mHead.prev;
    node->next = &mHead;
    mHead.prev->next = node;
    mHead.prev = node;
    return node;
}

void bCubicSegment::ReleaseNodes()
{
    bCubicSegmentNode* node = mHead.next;
    while (node != &mHead) {
        // Read next first: the node's own link is about to be redirected into the free list.
        bCubicSegmentNode* next = node->next;
        node->prev = nullptr;
        node->next = gFreeNodes;
        gFreeNodes = node;
        ++gFreeNodeCount;
        node = next;
    }
    mHead.next = &mHead;
    mHead.prev = &mHead;
}

int bCubicSegment::NodeCount() const
{
    int n = 0;
    for (const bCubicSegmentNode* node = mHead.next; node != &mHead; node = node->next)
        ++n;
    return n;
}

int bCubicSegment::FreeNodeCount() { return gFreeNodeCount; }

// Deletes only nodes already released; those still held by a segment stay valid and join the free
// list later.
void bCubicSegment::PurgeFreeNodes()
{
    while (gFreeNodes) {
        bCubicSegmentNode* next = gFreeNodes->next;
        delete gFreeNodes;
        gFreeNodes = next;
    }
    gFreeNodeCount = 0;
}

void bScaleOffset2D(bVector2* point, const bVector2* offset, const bVector2* scale)
{
    point->x = point->x * scale->x + offset->x;
    point->y = point->y * scale->y + offset->y;
}

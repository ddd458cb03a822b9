#pragma once
// A cubic segment given by four control points, with a Bezier or Catmull-Rom basis: position,
// unit tangent and plane curvature (in x-z) at a parameter t in [0, 1].
#include <cstdint>

#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

// A list node owned by a segment while in use; released nodes go to one shared free list.
struct bCubicSegmentNode {
    bCubicSegmentNode* next;
    bCubicSegmentNode* prev;
};

class bCubicSegment {
public:
    enum Basis : uint32_t { kCatmullRom = 1, kBezier = 2 };

    // Control points = rows of the identity, basis Bezier (2), state 0, no nodes.
    bCubicSegment();
    ~bCubicSegment();
    bCubicSegment(const bCubicSegment&) = delete;
    bCubicSegment& operator=(const bCubicSegment&) = delete;

    // Arguments in the order start, start handle, end, end handle; stored as P0, P1, P3, P2 with
    // w = 0. Does nothing while the state is above 1.
    void SetPoints(const bVector3& p0, const bVector3& p1, const bVector3& p3, const bVector3& p2);
    // The point at t, w = 1.
    bVector4 Evaluate(float t) const;
    // The unit first derivative at t, w = 1; a zero derivative gives (0, 0, 0, 1).
    bVector4 Tangent(float t) const;
    // Signed curvature in the x-z plane; 1000 where the x-z speed cubed lies within 1e-4 of 0.
    float Curvature(float t) const;

    // Takes a node for this segment's list from the shared free list (allocating when it is empty).
    bCubicSegmentNode* AddNode();
    // Returns every node of the list to the shared free list.
    void ReleaseNodes();
    int NodeCount() const;
    // Nodes waiting in the shared free list, and a way to return their memory.
    static int FreeNodeCount();
    static void PurgeFreeNodes();

    void SetBasis(uint32_t basis) { mBasis = basis; }
    uint32_t GetBasis() const { return mBasis; }
    void SetState(uint32_t state) { mState = state; }
    uint32_t GetState() const { return mState; }
    const bVector4& GetPoint(int i) const { return mPoints[i]; }

private:
    // K = B P, halved for the Catmull-Rom basis (stored doubled).
    void Coefficients(bMatrix4* k) const;

    bVector4 mPoints[4];
    bVector4 mExtra[2];
    uint32_t mBasis;
    bCubicSegmentNode mHead; // circular list; empty when it points at itself
    uint32_t mState;
};

// x = x * scale.x + offset.x; y = y * scale.y + offset.y.
void bScaleOffset2D(bVector2* point, const bVector2* offset, const bVector2* scale);

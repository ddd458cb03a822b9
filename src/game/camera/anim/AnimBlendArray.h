#pragma once
// Blend-array controllers: neighbouring clips of one animation blended by an external parameter,
// along a line of blend positions (with an optional extra clip on its own bone mask) or over a
// plane of positions triangulated once (Delaunay). All clips of a blend run at one normalised time.
#include "game/camera/anim/AnimController.h"

class cAnimBlendArrayController : public cAnimControllerBase {
public:
    using cAnimControllerBase::cAnimControllerBase;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    const AnimClipEntry* GetClip() override { return lower >= 0 && lower < clipCount ? &clips[lower] : nullptr; }

    // Finds the segment of the parameter (clamped to the positions when `clamp`) and its weights.
    void FindSegment(bool clamp);

    int lower = -1;
    int upper = -1;
    float lowerWeight = 1.0f;
    float upperWeight = 0.0f;

protected:
    void BindSegmentSlots(float start, bool begin, int32_t mask);
    cAnimCycle mCycles[2];
};

class cAnimBlendArrayGraftController : public cAnimBlendArrayController {
public:
    using cAnimBlendArrayController::cAnimBlendArrayController;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    bool HasGraft() const { return mHasGraft; }

private:
    AnimClipEntry mGraft{};
    bool mHasGraft = false;
    cAnimCycle mGraftCycle;
};

class cAnimBlendArray2DController : public cAnimControllerBase {
public:
    static constexpr int kMaxTriangles = 64;
    struct Triangle {
        int v[3] = {-1, -1, -1};
        float x0 = 0, y0 = 0;
        float k = 0, a2 = 0, a3 = 0, c4 = 0, c5 = 0;
    };

    using cAnimControllerBase::cAnimControllerBase;
    void Begin(float start, AnimClipSelection selection) override;
    bool Update(float dt) override;
    const AnimClipEntry* GetClip() override;

    void Triangulate();
    // Finds the triangle of the parameter point; false (the last triangle kept) when none holds it.
    bool Locate();

    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    Triangle triangles[kMaxTriangles];
    int triangleCount = 0;
    int current = -1;
    float weights[3] = {1.0f, 0.0f, 0.0f};

private:
    void BindTriangleSlots(float start, bool begin);
    cAnimCycle mCycles[3];
};

// Incremental Bowyer-Watson over n points (at most 32); writes at most `capacity` triangles of
// point indices and returns their count (0 when the points span no triangle).
int DelaunayTriangulate(const float* xs, const float* ys, int n, int (*out)[3], int capacity);

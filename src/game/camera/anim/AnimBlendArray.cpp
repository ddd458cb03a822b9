/*
 * Blends clips by a parameter: between two neighbours on a line, the same with an extra grafted
 * clip, or among the three corners of a triangle in a plane. Begin must run first; it loads the
 * clip list, prepares the cycles, finds the clips and weights for the current parameter, binds
 * them to slots and arms the expire hook. Update moves the lead slot on, finds clips and weights
 * again, sets the slots to the lead's position so that they stay in step, and ends with Fade. The
 * segment or triangle found last is kept as the starting point of the next search.
 */
#include "game/camera/anim/AnimBlendArray.h"

#include <cfloat>
#include <cmath>

namespace {

float BlendClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// r2 is the squared radius, so the in-circle test compares squared distances.
struct BlendCircle {
    float xc, yc, r2;
    bool valid;
};

// The circumcircle of three points; invalid when they lie on one horizontal line.
BlendCircle BlendCircumCircle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The centre is where the perpendicular bisectors of edges 1-2 and 2-3 meet. A horizontal edge
    // has a vertical bisector without a finite slope, so there the centre's x is simply the edge's
    // midpoint. For (0,0), (2,0), (0,2) that gives xc = 1, then yc = 1 and r2 = 2.
    constexpr float kEps = 1e-5f;
    BlendCircle c{0, 0, 0, false};
    const bool flat12 = std::fabs(y1 - y2) < kEps, flat23 = std::fabs(y2 - y3) < kEps;
    if (flat12 && flat23)
        return c;
    if (flat12) {
        const float m2 = -(x3 - x2) / (y3 - y2);
        c.xc = (x1 + x2) * 0.5f;
        c.yc = m2 * (c.xc - (x2 + x3) * 0.5f) + (y2 + y3) * 0.5f;
    } else if (flat23) {
        const float m1 = -(x2 - x1) / (y2 - y1);
        c.xc = (x2 + x3) * 0.5f;
        c.yc = m1 * (c.xc - (x1 + x2) * 0.5f) + (y1 + y2) * 0.5f;
    } else {
        const float m1 = -(x2 - x1) / (y2 - y1), m2 = -(x3 - x2) / (y3 - y2);
        const float mx1 = (x1 + x2) * 0.5f, my1 = (y1 + y2) * 0.5f;
        const float mx2 = (x2 + x3) * 0.5f, my2 = (y2 + y3) * 0.5f;
        if (m1 == m2)
            return c; // parallel bisectors: the points are collinear
        // Both bisectors written as y = m * (x - mx) + my and set equal, solved for x.
        c.xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        c.yc = m1 * (c.xc - mx1) + my1;
    }
    const float dx = x2 - c.xc, dy = y2 - c.yc;
    c.r2 = dx * dx + dy * dy;
    // Nearly parallel bisectors can push the centre so far out that r2 overflows; such a circle is
    // refused.
    c.valid = std::isfinite(c.r2);
    return c;
}

} // namespace

// Incremental Delaunay triangulation: each point removes the triangles whose circumcircle contains
// it and is joined to the outline of the hole. Returns the number of triangles written; the
// indices in `out` refer to the caller's order, not the sorted one. The result is 0 for fewer than
// 3 or more than 32 points, for points that all coincide, or when a work array is full.
int DelaunayTriangulate(const float* xs, const float* ys, int n, int (*out)[3], int capacity)
{
    constexpr int kMaxPoints = kMaxClipEntries;
    constexpr int kWork = 4 * (kMaxPoints + 3);
    constexpr int kMaxEdges = 256;
    if (n < 3 || n > kMaxPoints)
        return 0;
    float px[kMaxPoints + 3], py[kMaxPoints + 3];
    // Points are visited in increasing x (the completion test relies on it).
    int order[kMaxPoints];
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // An insertion sort of indices; the coordinates stay in place, and points with equal x keep
    // their order.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && xs[order[j]] < xs[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    float lx = xs[0], hx = xs[0], ly = ys[0], hy = ys[0];
    for (int i = 0; i < n; ++i) {
        px[i] = xs[i];
        py[i] = ys[i];
        lx = std::fmin(lx, xs[i]);
        hx = std::fmax(hx, xs[i]);
        ly = std::fmin(ly, ys[i]);
        hy = std::fmax(hy, ys[i]);
    }
    const float dmax = std::fmax(hx - lx, hy - ly);
    if (!(dmax > 0.0f))
        return 0;
    const float mx = (lx + hx) * 0.5f, my = (ly + hy) * 0.5f;
    // Three extra corners form a triangle around all points. For points spanning x 0..2 and y
    // 0..1, dmax is 2 and the corners are (-39,-1.5), (1,40.5) and (41,-1.5).
    px[n] = mx - 20 * dmax, py[n] = my - dmax;
    px[n + 1] = mx, py[n + 1] = my + 20 * dmax;
    px[n + 2] = mx + 20 * dmax, py[n + 2] = my - dmax;
    struct Tri {
        int v[3];
        bool complete;
    };
    Tri tris[kWork];
    int nt = 1;
    tris[0] = {{n, n + 1, n + 2}, false};
    for (int oi = 0; oi < n; ++oi) {
        const int p = order[oi];
        int edges[kMaxEdges][2];
        int ne = 0;
        for (int t = 0; t < nt; ++t) {
            if (tris[t].complete)
                continue;
            const int* v = tris[t].v;
            const BlendCircle c = BlendCircumCircle(px[v[0]], py[v[0]], px[v[1]], py[v[1]], px[v[2]], py[v[2]]);
            if (!c.valid)
                continue;
            const float dx = px[p] - c.xc, dy = py[p] - c.yc;
            // The circle lies wholly to the left of this point. Later points have an x at least as
            // large, so none can fall inside and the triangle needs no further test.
            if (px[p] > c.xc + std::sqrt(c.r2))
                tris[t].complete = true;
            if (dx * dx + dy * dy <= c.r2) {
                if (ne + 3 > kMaxEdges)
                    return 0;
                edges[ne][0] = v[0], edges[ne++][1] = v[1];
                edges[ne][0] = v[1], edges[ne++][1] = v[2];
                edges[ne][0] = v[2], edges[ne++][1] = v[0];
                // The last triangle fills the gap, and stepping t back makes the loop examine it
                // too.
                tris[t] = tris[--nt];
                --t;
            }
        }
        // An edge listed twice lies between two removed triangles, inside the hole, so both copies
        // are struck out. Removing (0,1,2) and (1,0,3) lists six edges; 0-1 cancels and four
        // remain, giving four new triangles.
        for (int a = 0; a < ne; ++a)
            for (int b = a + 1; b < ne; ++b)
                if ((edges[a][0] == edges[b][1] && edges[a][1] == edges[b][0]) ||
                    (edges[a][0] == edges[b][0] && edges[a][1] == edges[b][1])) {
                    edges[a][0] = edges[a][1] = -1;
                    edges[b][0] = edges[b][1] = -1;
                }
        for (int e = 0; e < ne; ++e) {
            if (edges[e][0] < 0)
                continue;
            if (nt >= kWork)
                return 0;
            tris[nt++] = {{edges[e][0], edges[e][1], p}, false};
        }
    }
    int count = 0;
    for (int t = 0; t < nt; ++t) {
        const int* v = tris[t].v;
        // Indices from n upwards are the extra corners, so triangles touching them are not part of
        // the result.
        if (v[0] >= n || v[1] >= n || v[2] >= n)
            continue;
        if (count >= capacity)
            break;
        out[count][0] = v[0], out[count][1] = v[1], out[count][2] = v[2];
        ++count;
    }
    return count;
}

// ---- one dimension ----

void cAnimBlendArrayController::FindSegment(bool clamp)
{
    // Finds the two neighbours around the parameter and their weights; clips must be in ascending
    // x. With x at 0, 10 and 30 and a parameter of 15, lower is 1 and upper is 2, weighted (15 -
    // 30) / (10 - 30) = 0.75 and 0.25. An empty list gives -1, which Update checks before using
    // the indices.
    if (clipCount == 0) {
        lower = upper = -1;
        return;
    }
    float p = def.parameter != nullptr ? *def.parameter : 0.0f;
    // A NaN would fail the comparisons below, so the first clip's x stands in for it.
    if (!std::isfinite(p))
        p = clips[0].x;
    if (clamp) {
        p = p < clips[0].x ? clips[0].x : p;
        p = p > clips[clipCount - 1].x ? clips[clipCount - 1].x : p;
    }
    // The search starts at the previous lower clip, as the parameter usually moves little between
    // updates.
    const int from = lower >= 0 && lower < clipCount ? lower : 0;
    lower = upper = from;
    if (p > clips[from].x) {
        for (int j = from + 1; j < clipCount; ++j)
            if (p <= clips[j].x) {
                lower = j - 1;
                upper = j;
                break;
            }
    } else if (p < clips[from].x) {
        for (int j = from - 1; j >= 0; --j)
            if (p >= clips[j].x) {
                lower = j;
                upper = j + 1;
                break;
            }
    }
    // Two clips at the same x would make the division below 0 / 0, so the lower one takes the full
    // weight.
    if (lower == upper || clips[lower].x == clips[upper].x) {
        lowerWeight = 1.0f;
        upperWeight = 0.0f;
        upper = lower;
    } else {
        lowerWeight = BlendClamp01((p - clips[upper].x) / (clips[lower].x - clips[upper].x));
        upperWeight = BlendClamp01(1.0f - lowerWeight);
    }
    // BindSegmentSlots maps its time through these cycles, so they must be bound to the new clips
    // first.
    mCycles[0].Bind(&clips[lower]);
    mCycles[1].Bind(&clips[upper]);
}

// Puts both neighbours into slots 0 and 1 at the same position. Needs valid lower and upper, so
// callers run FindSegment on a non-empty list beforehand.
void cAnimBlendArrayController::BindSegmentSlots(float start, bool begin, int32_t mask)
{
    const int index[2] = {lower, upper};
    const float w[2] = {lowerWeight, upperWeight};
    for (int i = 0; i < 2; ++i) {
        const AnimClipEntry& e = clips[index[i]];
        SetClip(i, bankHash, e.clipIndex);
        cAnimSlot& s = slots[i];
        // Map gives a fraction of the clip, scaled by the slot's duration: 0.25 of a 2 second clip
        // is 0.5. Clips of different length thus stay aligned.
        s.time = mCycles[i].Map(start) * s.duration;
        timeSet = 1;
        // The loop flag is set at the start and left alone by later updates.
        if (begin)
            s.loop = def.loopWord == 1 ? 1 : 0;
        s.weight = w[i];
        s.mirror = uint8_t(e.mirror != 0);
        s.mask = mask;
    }
}

void cAnimBlendArrayController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    if (clipCount == 0)
        return;
    mCycles[0].Init(def.timeDriver);
    mCycles[1].Init(def.timeDriver);
    lower = upper = 0;
    FindSegment(true);
    // A mask of -1 has all bits set.
    BindSegmentSlots(DriverValue(start), true, -1);
    ArmExpireHook(def.loopWord);
}

bool cAnimBlendArrayController::Update(float dt)
{
    cAnimSlot& s0 = slots[0];
    if (s0.active && lower >= 0) {
        float b = AdvanceLeadSlot(dt, mCycles[0]);
        FindSegment(true);
        BindSegmentSlots(b, false, -1);
    }
    // Fade runs even when no slot is active, and its result is what the caller gets.
    return Fade(dt);
}

void cAnimBlendArrayGraftController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    for (int i = 0; i < clipCount; ++i) {
        // yWord is the bit pattern of y, so an ordinary y of 1.0 does not match. The first match
        // is taken out of the blend.
        if (clips[i].yWord == 1) {
            mGraft = clips[i];
            mHasGraft = true;
            // Shifting the rest down keeps the clips in ascending x, which FindSegment relies on.
            // The graft now lives in mGraft, so the overwritten entry is not needed.
            for (int j = i; j + 1 < clipCount; ++j)
                clips[j] = clips[j + 1];
            --clipCount;
            break;
        }
    }
    mCycles[0].Init(def.timeDriver);
    mCycles[1].Init(def.timeDriver);
    // If the graft was the sole entry, no blend is left and slot 2 plays alone.
    if (clipCount > 0) {
        lower = upper = 0;
        FindSegment(false);
        BindSegmentSlots(DriverValue(start), true, def.mask[0]);
    }
    if (mHasGraft) {
        mGraftCycle.Init(def.timeDriver);
        mGraftCycle.Bind(&mGraft);
        SetClip(2, bankHash, mGraft.clipIndex);
        cAnimSlot& s = slots[2];
        s.time = mGraftCycle.Map(DriverValue(start)) * s.duration;
        timeSet = 1;
        s.weight = 1.0f;
        s.loop = def.loopWord == 1 ? 1 : 0;
        s.mask = def.mask[1];
        s.mirror = uint8_t(mGraft.mirror != 0);
    }
    if (clipCount > 0 || mHasGraft)
        ArmExpireHook(def.loopWord);
}

bool cAnimBlendArrayGraftController::Update(float dt)
{
    // Slot 0 leads when the blend has clips, else the graft slot does.
    const int lead = slots[0].active ? 0 : 2;
    cAnimSlot& s = slots[lead];
    if (s.active) {
        float b;
        // A time driver dictates the position; without one the slot advances by its own rate, and
        // b is its time as a fraction of its duration, 0 for a clip without length.
        if (def.timeDriver != nullptr) {
            SetTime(lead, (lead == 0 ? mCycles[0] : mGraftCycle).Map(*def.timeDriver) * s.duration);
            b = *def.timeDriver;
        } else {
            SetTime(lead, speed * s.rate * dt + s.time);
            b = s.duration > 0.0f ? s.time / s.duration : 0.0f;
        }
        if (lead == 0) {
            FindSegment(false);
            BindSegmentSlots(b, false, def.mask[0]);
        }
        // The graft takes the same position b as the blend, so it stays in step with it.
        if (mHasGraft) {
            slots[2].time = mGraftCycle.Map(b) * slots[2].duration;
            timeSet = 1;
        }
    }
    return Fade(dt);
}

// ---- two dimensions ----

void cAnimBlendArray2DController::Triangulate()
{
    // Prepares the triangles so that Locate needs just a few products per triangle. With fewer
    // than three clips none arise, and the first clip plays alone.
    triangleCount = 0;
    current = -1;
    if (clipCount == 0)
        return;
    float xs[kMaxClipEntries], ys[kMaxClipEntries];
    minX = maxX = clips[0].x;
    minY = maxY = clips[0].y;
    for (int i = 0; i < clipCount; ++i) {
        xs[i] = clips[i].x;
        ys[i] = clips[i].y;
        minX = std::fmin(minX, xs[i]);
        maxX = std::fmax(maxX, xs[i]);
        minY = std::fmin(minY, ys[i]);
        maxY = std::fmax(maxY, ys[i]);
    }
    int found[kMaxTriangles][3];
    const int n = DelaunayTriangulate(xs, ys, clipCount, found, kMaxTriangles);
    for (int t = 0; t < n; ++t) {
        Triangle tri;
        for (int k = 0; k < 3; ++k)
            tri.v[k] = found[t][k];
        const float x0 = xs[tri.v[0]], y0 = ys[tri.v[0]];
        const float dx1 = xs[tri.v[1]] - x0, dy1 = ys[tri.v[1]] - y0;
        const float dx2 = xs[tri.v[2]] - x0, dy2 = ys[tri.v[2]] - y0;
        const float det = dx1 * dy2 - dx2 * dy1;
        // A triangle without area cannot hold a point: it is left out.
        if (!(std::fabs(det) > 1e-12f))
            continue;
        tri.x0 = x0;
        tri.y0 = y0;
        // For a point at (dx, dy) from corner 0, b2 = c4 * dx + c5 * dy is the weight of corner 2.
        // The weight of corner 1 then follows from one coordinate equation with b2 put in.
        tri.c4 = -dy1 / det;
        tri.c5 = dx1 / det;
        // The x equation would divide by dx1, so for a vertical first edge the y equation is used
        // instead.
        if (std::fabs(dx1) <= FLT_EPSILON) {
            if (dy1 == 0.0f)
                continue;
            tri.a2 = 0.0f;
            tri.a3 = 1.0f / dy1;
            tri.k = -dy2 / dy1;
        } else {
            tri.a3 = 0.0f;
            tri.a2 = 1.0f / dx1;
            tri.k = -dx2 / dx1;
        }
        triangles[triangleCount++] = tri;
    }
}

// Finds the triangle holding the parameter point and its three weights. With corners (0,0), (2,0),
// (0,2) and the point (0.5,1), b2 is 0.5 and b1 is 0.25, leaving 0.25 for corner 0. On false,
// current and weights keep their previous values.
bool cAnimBlendArray2DController::Locate()
{
    if (triangleCount == 0)
        return false;
    float px = def.parameter != nullptr ? *def.parameter : 0.0f;
    float py = def.parameterY != nullptr ? *def.parameterY : 0.0f;
    // This clamps to the bounding box, so a point can still lie outside all triangles. fmax and
    // fmin return the other operand for a NaN, so a NaN parameter becomes the minimum.
    px = std::fmin(std::fmax(px, minX), maxX);
    py = std::fmin(std::fmax(py, minY), maxY);
    const int start = current >= 0 ? current : 0;
    for (int step = 0; step < triangleCount; ++step) {
        const int t = (start + step) % triangleCount;
        const Triangle& tri = triangles[t];
        const float dx = px - tri.x0, dy = py - tri.y0;
        const float b2 = tri.c5 * dy + tri.c4 * dx;
        // The small tolerance lets a point on an edge be found despite rounding.
        if (!(b2 >= -1e-7f))
            continue;
        const float b1 = tri.a3 * dy + tri.a2 * dx + tri.k * b2;
        if (b1 >= -1e-7f && b1 + b2 <= 1.0000001f) {
            current = t;
            weights[0] = std::fmax(1.0f - b1 - b2, 0.0f);
            weights[1] = b1;
            weights[2] = b2;
            for (int k = 0; k < 3; ++k)
                mCycles[k].Bind(&clips[tri.v[k]]);
            return true;
        }
    }
    return false;
}

const AnimClipEntry* cAnimBlendArray2DController::GetClip()
{
    // This is the triangle's first corner, not the clip with the greatest weight.
    if (current >= 0)
        return &clips[triangles[current].v[0]];
    return clipCount > 0 ? &clips[0] : nullptr;
}

void cAnimBlendArray2DController::BindTriangleSlots(float start, bool begin)
{
    for (int i = 0; i < 3; ++i) {
        // Without a triangle the first entry plays alone, still.
        const AnimClipEntry& e = current >= 0 ? clips[triangles[current].v[i]] : clips[0];
        if (current < 0 && i > 0)
            break;
        // Locate binds the cycles when it finds a triangle; without one, cycle 0 must be bound
        // here before Map uses it.
        if (current < 0)
            mCycles[0].Bind(&e);
        SetClip(i, bankHash, e.clipIndex);
        cAnimSlot& s = slots[i];
        s.time = mCycles[i].Map(start) * s.duration;
        timeSet = 1;
        if (begin)
            s.loop = def.loopWord == 1 ? 1 : 0;
        s.weight = current >= 0 ? weights[i] : 1.0f;
        s.mirror = uint8_t(e.mirror != 0);
    }
}

void cAnimBlendArray2DController::Begin(float start, AnimClipSelection selection)
{
    LoadClipList(selection);
    if (clipCount == 0)
        return;
    for (cAnimCycle& c : mCycles)
        c.Init(def.timeDriver);
    // Triangulate resets current to -1, so Locate must follow it. Its result can be ignored, as
    // BindTriangleSlots handles the case without a triangle.
    Triangulate();
    Locate();
    BindTriangleSlots(DriverValue(start), true);
    ArmExpireHook(def.loopWord);
}

bool cAnimBlendArray2DController::Update(float dt)
{
    cAnimSlot& s0 = slots[0];
    if (s0.active) {
        float b = AdvanceLeadSlot(dt, mCycles[0]);
        Locate();
        BindTriangleSlots(b, false);
    }
    return Fade(dt);
}

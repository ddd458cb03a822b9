/*
 * Blends a solid's markers and vertices from a base solid and weighted targets, all named in its
 * morph table. Entry 0 is the base, and entries 1 to kMorphTargets are the targets, which count
 * only with a weight above 0. eResolveMorphTargets has to run first, because both blends use the
 * solid pointers it stores. Results go into the solid's own markers and mesh.
 */
#include "game/render/device/assets/eMorph.h"

#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"

#include <cmath>
#include <vector>

namespace {

eSolid* MorphEntrySolid(const eSolid* s, uint32_t i)
{
    return s->morphs && i < s->morphCount ? s->morphs[i].solid : nullptr;
}
float MorphEntryWeight(const eSolid* s, uint32_t i) { return s->morphs && i < s->morphCount ? s->morphs[i].weight : 0.0f; }

void MorphNormalise(float* v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays as it is instead of being divided by zero.
    if (len > 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

} // namespace

void eResolveMorphTargets(eSolid* solid)
{
    if (!solid || !solid->morphs)
        return;
    for (uint32_t i = 0; i < solid->morphCount; ++i) {
        // Looked up anew on each call, so an entry whose solid is no longer found becomes null.
        // The flag is set once any entry resolves and is not cleared here.
        solid->morphs[i].solid = solid->morphs[i].solidHash ? eFindSolid(solid->morphs[i].solidHash) : nullptr;
        if (solid->morphs[i].solid)
            solid->flags |= kSolidMorphResolved;
    }
}

int eMorphMarkers(eSolid* solid)
{
    eMarker* markers = eSolidMarkers(solid);
    if (!markers)
        return 0;
    eSolid* base = MorphEntrySolid(solid, 0);
    int processed = 0;
    for (int m = 0; m < solid->markerCount; ++m) {
        eMarker& M = markers[m];
        ++processed;
        const eMarker* R0 = base ? eSolidFindMarker(base, eMorphMarkerKey(M.key, 0)) : nullptr;
        if (!R0)
            continue; // no base counterpart: the stored frame stays
        // Starts from the base frame, not from the marker's stored one, so repeated runs do not
        // pile up.
        float frame[16];
        for (int i = 0; i < 16; ++i)
            frame[i] = R0->frame[i];
        for (uint32_t t = 1; t <= uint32_t(kMorphTargets) && t < solid->morphCount; ++t) {
            const float w = MorphEntryWeight(solid, t);
            eSolid* T = MorphEntrySolid(solid, t);
            // The negated test also skips a NaN weight.
            if (!(w > 0.0f) || !T)
                continue;
            const eMarker* A = eSolidFindMarker(T, eMorphMarkerKey(M.key, int(t)));
            if (!A)
                continue;
            // Each frame is taken relative to its own solid's pivot, so a shifted pivot does not
            // count as morphing. With A 5, T pivot 1, R0 3, base pivot 1 and weight 0.5, the
            // element gains 0.5 * (4 - 2) = 1 and becomes 4.
            for (int i = 0; i < 16; ++i)
                frame[i] += w * ((A->frame[i] - T->pivot[i]) - (R0->frame[i] - base->pivot[i]));
        }
        for (int i = 0; i < 16; ++i)
            M.frame[i] = frame[i];
    }
    return processed;
}

bool eMorphVertices(eSolid* solid)
{
    eSolid* base = MorphEntrySolid(solid, 0);
    if (!solid || !base || !base->mesh || !base->mesh->pc || !solid->mesh || !solid->mesh->pc)
        return false;
    eKickDeferredCommands();
    eSolidVertexAccess out(solid->mesh->pc);
    eSolidVertexAccess from(base->mesh->pc);
    struct Target {
        eSolidVertexAccess access;
        float weight;
    };
    std::vector<Target> targets;
    for (uint32_t t = 1; t <= uint32_t(kMorphTargets) && t < solid->morphCount; ++t) {
        const float w = MorphEntryWeight(solid, t);
        eSolid* T = MorphEntrySolid(solid, t);
        if (w > 0.0f && T && T->mesh && T->mesh->pc)
            targets.push_back(Target{eSolidVertexAccess(T->mesh->pc), w});
    }
    const int segments = out.SegmentCount();
    if (from.SegmentCount() != segments)
        return false;
    bool whole = true;
    for (int s = 0; s < segments; ++s) {
        const int n = out.VertexCount(s);
        // Vertices are paired by index, so the counts must agree. A segment that differs is left
        // alone and makes the result false, but the remaining segments are still morphed.
        if (from.VertexCount(s) != n) {
            whole = false;
            continue;
        }
        if (!out.LockSegment(s)) {
            whole = false;
            continue;
        }
        for (int v = 0; v < n; ++v) {
            ePackedVertexValues v0{};
            // A vertex the base cannot supply is not written, and this does not make the result
            // false.
            if (!from.ReadVertex(&v0, s, v))
                continue;
            ePackedVertexValues acc = v0;
            for (Target& t : targets) {
                ePackedVertexValues vt{};
                if (t.access.VertexCount(s) != n || !t.access.ReadVertex(&vt, s, v))
                    continue;
                const float w = t.weight;
                // Offsets are measured from the unmorphed base vertex v0, so the weighted
                // differences simply add up.
                acc.position.x += w * (vt.position.x - v0.position.x);
                acc.position.y += w * (vt.position.y - v0.position.y);
                acc.position.z += w * (vt.position.z - v0.position.z);
                acc.s += w * (vt.s - v0.s);
                acc.t += w * (vt.t - v0.t);
                // Directions are blended with the running result, so the order of targets matters:
                // leaving normalising aside, two targets at weight 0.5 give a quarter of the base,
                // a quarter of the first and half of the second.
                float n3[3] = {w * vt.normal.x + (1.0f - w) * acc.normal.x, w * vt.normal.y + (1.0f - w) * acc.normal.y,
                               w * vt.normal.z + (1.0f - w) * acc.normal.z};
                float t3[3] = {w * vt.tangent.x + (1.0f - w) * acc.tangent.x,
                               w * vt.tangent.y + (1.0f - w) * acc.tangent.y,
                               w * vt.tangent.z + (1.0f - w) * acc.tangent.z};
                MorphNormalise(n3);
                MorphNormalise(t3);
                acc.normal = bVector3{n3[0], n3[1], n3[2]};
                acc.tangent = bVector3{t3[0], t3[1], t3[2]};
            }
            out.WriteVertex(acc, uint32_t(s), v);
        }
        out.UnlockSegment(s);
    }
    return whole;
}

const uint8_t* eGetSolidRecord16(const eSolid* solid, int i)
{
    if (!solid || !solid->records16 || i < 0 || i >= solid->records16Count)
        return nullptr;
    // Records lie 16 bytes apart, so index 2 starts at byte 32.
    return solid->records16 + size_t(i) * 16;
}

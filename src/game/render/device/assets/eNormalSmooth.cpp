/*
 * Averages normals over solids that share seam keys. eSmoothVertices decodes the samples of each
 * solid that has them and merges them into one key-sorted list, then eApplySmoothNormals runs that
 * whole list against each solid's targets. The merge has to be complete before the first apply,
 * because the lookup is a binary search and a target must also see the other solids' samples.
 * Results go out through one file-wide writer, which defaults to the solid's own vertex data.
 */
#include "game/render/device/assets/eNormalSmooth.h"

#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float kSmoothComponent = 0.007874016f; // 1/127

bool SmoothDefaultWriter(eSolid* solid, uint32_t vertex, float x, float y, float z)
{
    if (!solid->mesh || !solid->mesh->pc)
        return false;
    eSolidVertexAccess access(solid->mesh->pc);
    return access.SetNormal(int(vertex), x, y, z);
}

constinit eSmoothNormalWriter gSmoothWriter = nullptr;

uint32_t SmoothU32(const uint8_t* p)
{
    // Copying the bytes avoids an unaligned read, as records are addressed inside a raw byte
    // block.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool SmoothHasRecord(const eSolid* s) { return s && s->smoothing && s->smoothing->samples; }

} // namespace

void eSetSmoothNormalWriter(eSmoothNormalWriter writer) { gSmoothWriter = writer; }

void eDecodeNormalSamples(const uint8_t* bytes, int n, eNormalSample* out)
{
    for (int i = 0; bytes && out && i < n; ++i) {
        const uint8_t* p = bytes + size_t(i) * 8;
        out[i].key = SmoothU32(p);
        out[i].group = p[4];
        out[i].x = int8_t(p[5]);
        out[i].y = int8_t(p[6]);
        out[i].z = int8_t(p[7]);
    }
}

int eApplySmoothNormals(eSolid* solid, const eNormalSample* samples, int n)
{
    if (!solid || !solid->smoothing || !solid->smoothing->targets || !samples || n <= 0)
        return 0;
    // The device copy is edited only by the default writer: the render thread's pending commands
    // go first.
    eSmoothNormalWriter write = gSmoothWriter ? gSmoothWriter : &SmoothDefaultWriter;
    if (!gSmoothWriter)
        eKickDeferredCommands();
    int written = 0;
    const uint8_t* targets = solid->smoothing->targets;
    for (uint32_t t = 0; t < solid->smoothing->targetCount; ++t) {
        const uint8_t* rec = targets + size_t(t) * 12;
        // Bit g of the mask admits samples of group g, so a vertex can share a key with a sample
        // and still ignore it.
        const uint32_t key = SmoothU32(rec), mask = SmoothU32(rec + 4), vertex = SmoothU32(rec + 8);
        // The first sample of the key.
        int lo = 0, hi = n;
        // Lower bound: with keys 5, 9, 9, 12 and key 9 the range shrinks from 0..4 to 0..2, 0..1
        // and then 1..1, so lo ends on the first 9.
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (samples[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo >= n || samples[lo].key != key)
            continue; // no sample at all: left unchanged
        float sum[3] = {0, 0, 0};
        for (int i = lo; i < n && samples[i].key == key; ++i) {
            if (!(mask & (1u << (samples[i].group & 31))))
                continue;
            // Each sample is brought to unit length before it is added, so rounding to bytes gives
            // none of them extra weight: (127, 0, 0) and (0, 64, 0) count equally and average to
            // about (0.707, 0.707, 0).
            float v[3] = {samples[i].x * kSmoothComponent, samples[i].y * kSmoothComponent, samples[i].z * kSmoothComponent};
            const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (len > 0.0f)
                for (float& c : v)
                    c /= len;
            for (int k = 0; k < 3; ++k)
                sum[k] += v[k];
        }
        const float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        // This stays the result when the sum has no length: no group passed the mask, or the
        // normals cancelled out. The vertex is still written then.
        float out[3] = {1.0f, 0.0f, 0.0f};
        if (len > 0.0f)
            for (int k = 0; k < 3; ++k)
                out[k] = sum[k] / len;
        if (write(solid, vertex, out[0], out[1], out[2]))
            ++written;
    }
    return written;
}

int eSmoothVertices(eSolid** solids, int count)
{
    if (!solids || count < 0)
        return 0;
    std::vector<eSolid*> kept;
    for (int i = 0; i < count; ++i)
        if (SmoothHasRecord(solids[i]))
            kept.push_back(solids[i]);
    // k-way merge by key; on equal keys the earlier solid first.
    std::vector<std::vector<eNormalSample>> lists(kept.size());
    size_t total = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        lists[i].resize(kept[i]->smoothing->sampleCount);
        eDecodeNormalSamples(kept[i]->smoothing->samples, int(lists[i].size()), lists[i].data());
        total += lists[i].size();
    }
    std::vector<eNormalSample> merged;
    merged.reserve(total);
    std::vector<size_t> head(kept.size(), 0);
    while (merged.size() < total) {
        // While merged is shorter than total, some list still has an unread sample, so best is
        // always set before it is used as an index.
        int best = -1;
        for (size_t i = 0; i < lists.size(); ++i)
            if (head[i] < lists[i].size() && (best < 0 || lists[i][head[i]].key < lists[size_t(best)][head[size_t(best)]].key))
                best = int(i);
        merged.push_back(lists[size_t(best)][head[size_t(best)]++]);
    }
    for (eSolid* s : kept)
        eApplySmoothNormals(s, merged.data(), int(merged.size()));
    return 1;
}

int eSmoothSolidsByHash(const uint32_t* hashes, int count)
{
    if (!hashes || count < 0)
        return eSmoothVertices(nullptr, -1);
    eSolid* found[kSmoothMaxSolids];
    // Hashes without a loaded solid take no place in the array, so the limit counts solids found
    // and not hashes tried.
    int n = 0;
    for (int i = 0; i < count && n < kSmoothMaxSolids; ++i)
        if (eSolid* s = eFindSolid(hashes[i]))
            found[n++] = s;
    return eSmoothVertices(found, n);
}

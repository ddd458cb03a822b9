#include "game/damage/DeformLattice.h"

#include "game/engine/frame/FrameTick.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

uint32_t (*gFrameSource)() = nullptr;

// p × M as a row vector with w = 1.
void TransformPoint(const bMatrix4& m, const float p[3], float out[3])
{
    float r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = p[0] * m.At(0, c) + p[1] * m.At(1, c) + p[2] * m.At(2, c) + m.At(3, c);
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
}

} // namespace

uint32_t DamageFrameCounter() { return gFrameSource ? gFrameSource() : FrameCounter(); }
void SetDamageFrameCounterSource(uint32_t (*source)()) { gFrameSource = source; }

void AddPolygonEdges(const std::vector<LatticePolygon>& polygons, std::vector<LatticeEdgeEntry>& edges)
{
    for (const LatticePolygon& p : polygons) {
        if (p.link != -1)
            continue;
        const int corners = p.v[3] >= 0 ? 4 : 3;
        for (int i = 0; i < corners; ++i)
            edges.push_back({p.v[i], p.v[(i + 1) % corners], -1, p.material});
    }
}

DeformLattice::DeformLattice() { mSettings.SetDefaults(); }

void DeformLattice::Clear()
{
    mParticleCount = mEdgeCount = mFaceCount = 0;
    mParticles.clear(), mRestParticles.clear();
    mEdges.clear(), mRestEdges.clear();
    mFaces.clear(), mRestFaces.clear();
    mRelaxGroups.clear(), mRelaxSlots.clear();
}

bool DeformLattice::Allocate(const DamageSettings& settings, int particleCount, int edgeCount, int faceCount,
                             int32_t integrator)
{
    Clear();
    mSettings = settings;
    mIntegrator = integrator;
    mSnapshotPending = 1;
    if (particleCount < 0 || particleCount > kMaxLatticeParticles || edgeCount < 0 || faceCount < 0)
        return false;
    LatticeParticle fresh{};
    fresh.pinned = 1;
    mParticles.assign(std::size_t(particleCount), fresh);
    mRestParticles.assign(std::size_t(particleCount), fresh);
    mEdges.assign(std::size_t(edgeCount), LatticeEdge{});
    mRestEdges.assign(std::size_t(edgeCount), LatticeEdge{});
    mFaces.assign(std::size_t(faceCount) * kLatticeFaceBytes, 0);
    mRestFaces.assign(std::size_t(faceCount) * kLatticeFaceBytes, 0);
    mParticleCount = particleCount;
    mEdgeCount = edgeCount;
    mFaceCount = faceCount;
    PlanRelaxation();
    return true;
}

bool DeformLattice::BuildLattice(const float (*positions)[3], int vertexCount, const std::vector<LatticePolygon>& polygons,
                                 const std::vector<LatticeEdgeEntry>& edges, const float (*colours)[3], int faceCount,
                                 const DamageSettings& settings, bool boxOnly)
{
    int edgeCount = 0;
    if (!boxOnly) {
        for (const LatticeEdgeEntry& e : edges)
            edgeCount += e.copyOf == -1;
        for (const LatticePolygon& p : polygons)
            edgeCount += (p.link == -1 && p.v[3] >= 0) ? 2 : 0;
    }
    if (vertexCount > kMaxLatticeParticles || !Allocate(settings, vertexCount, edgeCount, faceCount, settings.integrator))
        return false;
    for (int i = 0; i < vertexCount; ++i) {
        LatticeParticle& p = mParticles[std::size_t(i)];
        std::memcpy(p.position, positions[i], sizeof p.position);
        p.previous[0] = p.previous[1] = p.previous[2] = 0.0f;
        p.damage = 0.0f;
        p.pinned = colours && colours[i][0] == 1.0f && colours[i][1] == 0.0f && colours[i][2] == 0.0f;
    }
    auto inRange = [&](int32_t v) { return v >= 0 && v < vertexCount; };
    std::size_t at = 0;
    auto add = [&](int32_t a, int32_t b) {
        LatticeEdge& e = mEdges[at++];
        // Indices outside the lattice tie the edge to particle 0 rather than reading past it.
        e.a = uint8_t(inRange(a) ? a : 0);
        e.b = uint8_t(inRange(b) ? b : 0);
    };
    if (!boxOnly) {
        for (const LatticeEdgeEntry& e : edges)
            if (e.copyOf == -1)
                add(e.a, e.b);
        for (const LatticePolygon& p : polygons)
            if (p.link == -1 && p.v[3] >= 0) {
                add(p.v[0], p.v[2]);
                add(p.v[1], p.v[3]);
            }
    }
    for (LatticeEdge& e : mEdges) {
        const float* pa = mParticles[e.a].position;
        const float* pb = mParticles[e.b].position;
        const float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
        e.restLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    PlanRelaxation();
    return true;
}

void DeformLattice::SnapshotRest()
{
    if (!mSnapshotPending)
        return;
    for (LatticeParticle& p : mParticles)
        std::memcpy(p.previous, p.position, sizeof p.previous);
    mRestParticles = mParticles;
    mRestEdges = mEdges;
    mRestFaces = mFaces;
    mSnapshotPending = 0;
    mChangeStamp = 0;
}

void DeformLattice::RestoreRest()
{
    // Element-wise copies keep the arrays' storage: no allocation. The relaxation is planned
    // again only when the rest edges are not the live ones.
    const bool sameEdges = std::equal(mRestEdges.begin(), mRestEdges.end(), mEdges.begin(), mEdges.end(),
                                      [](const LatticeEdge& x, const LatticeEdge& y) {
                                          return x.a == y.a && x.b == y.b &&
                                                 std::memcmp(&x.restLength, &y.restLength, sizeof x.restLength) == 0;
                                      });
    std::copy(mRestParticles.begin(), mRestParticles.end(), mParticles.begin());
    std::copy(mRestEdges.begin(), mRestEdges.end(), mEdges.begin());
    std::copy(mRestFaces.begin(), mRestFaces.end(), mFaces.begin());
    if (!sameEdges)
        PlanRelaxation();
    mChangeStamp = 0;
}

void DeformLattice::PlanRelaxation()
{
    const std::size_t count = mParticles.size();
    mRelaxSlots.assign(count + 1, RelaxSlot{});
    mRelaxGroups.clear();
    // Each edge's level: one more than the highest level among the earlier edges it shares a
    // particle with. Edges of one level share no particle, and the levels in turn keep every edge
    // after the edges it waits for; a group holds edges of one level only, so that no group waits
    // for more than its own edges do.
    constexpr uint32_t kUnused = UINT32_MAX;
    std::vector<uint32_t> level(mEdges.size(), kUnused);
    std::vector<uint32_t> perLevel; // edges per level, then each level's next place
    uint32_t reached[kMaxLatticeParticles] = {};
    for (std::size_t n = 0; n < mEdges.size(); ++n) {
        const LatticeEdge& e = mEdges[n];
        if (e.a >= count || e.b >= count)
            continue; // names a particle the lattice does not have: nothing to move
        const uint32_t l = std::max(reached[e.a], reached[e.b]);
        reached[e.a] = reached[e.b] = l + 1;
        level[n] = l;
        if (l >= perLevel.size())
            perLevel.push_back(0);
        ++perLevel[l];
    }
    // Each level's first place, counted in lanes, every level starting a group of its own.
    uint32_t lanes = 0;
    for (uint32_t& n : perLevel) {
        const uint32_t first = lanes;
        lanes += (n + 3) / 4 * 4;
        n = first;
    }
    const uint16_t idle = uint16_t(count * sizeof(RelaxSlot));
    RelaxGroup unused{};
    for (int lane = 0; lane < 4; ++lane)
        unused.a[lane] = unused.b[lane] = idle;
    mRelaxGroups.assign(lanes / 4, unused);
    for (std::size_t n = 0; n < mEdges.size(); ++n) {
        if (level[n] == kUnused)
            continue;
        const LatticeEdge& e = mEdges[n];
        const uint32_t place = perLevel[level[n]]++;
        RelaxGroup& group = mRelaxGroups[place / 4];
        group.a[place % 4] = uint16_t(e.a * sizeof(RelaxSlot));
        group.b[place % 4] = uint16_t(e.b * sizeof(RelaxSlot));
        group.restLength[place % 4] = e.restLength;
    }
}

void DeformLattice::Step(float dt)
{
    mLastStep = dt;
    if (mRelaxSlots.size() != mParticles.size() + 1)
        PlanRelaxation();
    const float k = std::clamp(1.0f - mSettings.kd, 0.0f, 1.0f);
    const float g = mSettings.gravity[1] * dt * dt;
    // Each particle's record is read and written whole; lane by lane the arithmetic is the plain
    // new = position + (position - previous) × k, then + g on Y (adding -0 leaves X and Z as they
    // are, signed zeros included).
    const __m128 kv = _mm_set1_ps(k);
    const __m128 gv = _mm_setr_ps(-0.0f, g, -0.0f, -0.0f);
    static_assert(offsetof(LatticeParticle, previous) == 12 && sizeof(RelaxSlot) == 16);
    RelaxSlot* slot = mRelaxSlots.data();
    for (LatticeParticle& p : mParticles) {
        float* f = p.position;
        const __m128 pos = _mm_loadu_ps(f);      // p0 p1 p2 q0
        const __m128 prev = _mm_loadu_ps(f + 3); // q0 q1 q2 damage
        const __m128 tail = _mm_loadu_ps(f + 4); // q1 q2 damage pinned
        const __m128 next = _mm_add_ps(_mm_add_ps(pos, _mm_mul_ps(_mm_sub_ps(pos, prev), kv)), gv);
        const __m128 mix = _mm_shuffle_ps(next, pos, _MM_SHUFFLE(0, 0, 2, 2));           // n2 n2 p0 p0
        _mm_store_ps(slot->v, _mm_shuffle_ps(next, mix, _MM_SHUFFLE(2, 0, 1, 0)));     // n0 n1 n2 p0
        _mm_storeu_ps(f + 4, _mm_shuffle_ps(pos, tail, _MM_SHUFFLE(3, 2, 2, 1)));      // p1 p2 damage pinned
        ++slot;
    }
    Relax();
    // Position and previous X back from the slots.
    slot = mRelaxSlots.data();
    for (LatticeParticle& p : mParticles)
        _mm_storeu_ps(p.position, _mm_load_ps((slot++)->v));
    mChangeStamp = DamageFrameCounter();
}

void DeformLattice::Relax()
{
    // Per lane, for edge (a, b): d = a - b, L = |d| summed x, y, z in that order, t = (L - rest) /
    // (2 L), a -= d t, b += d t; an edge with L = 0 keeps both ends as they are. Each lane runs
    // the same IEEE operations in the same order as one edge of the in-order pass.
    char* base = reinterpret_cast<char*>(mRelaxSlots.data());
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 zero = _mm_setzero_ps();
    auto slotAt = [base](uint16_t offset) { return reinterpret_cast<float*>(base + offset); };
    auto gather = [&](const uint16_t (&at)[4], __m128& x, __m128& y, __m128& z, __m128& w) {
        const __m128 r0 = _mm_load_ps(slotAt(at[0])), r1 = _mm_load_ps(slotAt(at[1]));
        const __m128 r2 = _mm_load_ps(slotAt(at[2])), r3 = _mm_load_ps(slotAt(at[3]));
        const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpacklo_ps(r2, r3);
        const __m128 t2 = _mm_unpackhi_ps(r0, r1), t3 = _mm_unpackhi_ps(r2, r3);
        x = _mm_movelh_ps(t0, t1);
        y = _mm_movehl_ps(t1, t0);
        z = _mm_movelh_ps(t2, t3);
        w = _mm_movehl_ps(t3, t2);
    };
    auto scatter = [&](const uint16_t (&at)[4], __m128 x, __m128 y, __m128 z, __m128 w) {
        const __m128 u0 = _mm_unpacklo_ps(x, y), u1 = _mm_unpacklo_ps(z, w);
        const __m128 u2 = _mm_unpackhi_ps(x, y), u3 = _mm_unpackhi_ps(z, w);
        _mm_store_ps(slotAt(at[0]), _mm_movelh_ps(u0, u1));
        _mm_store_ps(slotAt(at[1]), _mm_movehl_ps(u1, u0));
        _mm_store_ps(slotAt(at[2]), _mm_movelh_ps(u2, u3));
        _mm_store_ps(slotAt(at[3]), _mm_movehl_ps(u3, u2));
    };
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (const RelaxGroup& group : mRelaxGroups) {
        __m128 ax, ay, az, aw, bx, by, bz, bw;
        gather(group.a, ax, ay, az, aw);
        gather(group.b, bx, by, bz, bw);
        const __m128 dx = _mm_sub_ps(ax, bx), dy = _mm_sub_ps(ay, by), dz = _mm_sub_ps(az, bz);
        const __m128 len =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)));
        const __m128 t = _mm_div_ps(_mm_sub_ps(len, _mm_loadu_ps(group.restLength)), _mm_mul_ps(two, len));
        const __m128 nt = _mm_xor_ps(t, sign);
        // Lanes with L = 0 subtract +0 on both ends, which leaves every value as it is (signed zeros
        // included). b + d t is taken as b - d (-t): the same IEEE result, so both ends subtract.
        const __m128 keep = _mm_cmpeq_ps(len, zero);
        auto along = [keep](__m128 d, __m128 f) { return _mm_andnot_ps(keep, _mm_mul_ps(d, f)); };
        // The a ends are written before the b ends, so an edge from a particle to itself ends on
        // its b value, as in the in-order pass.
        scatter(group.a, _mm_sub_ps(ax, along(dx, t)), _mm_sub_ps(ay, along(dy, t)), _mm_sub_ps(az, along(dz, t)), aw);
        scatter(group.b, _mm_sub_ps(bx, along(dx, nt)), _mm_sub_ps(by, along(dy, nt)), _mm_sub_ps(bz, along(dz, nt)),
                bw);
    }
}

void DeformLattice::Carry(const bMatrix4& t, float a, float b)
{
    if (mIntegrator != 3)
        return;
    SnapshotRest();
    for (std::size_t n = 0; n < mParticles.size(); ++n) {
        LatticeParticle& p = mParticles[n];
        float placed[3];
        TransformPoint(t, mRestParticles[n].position, placed);
        for (int i = 0; i < 3; ++i)
            p.previous[i] = placed[i] - ((placed[i] - p.position[i]) * b + (p.position[i] - p.previous[i]) * a);
        std::memcpy(p.position, placed, sizeof p.position);
    }
}

void DeformLattice::RescaleVelocity(float oldDt, float newDt)
{
    if (mIntegrator != 3 || oldDt == 0.0f)
        return;
    const float ratio = newDt / oldDt;
    for (LatticeParticle& p : mParticles)
        for (int i = 0; i < 3; ++i)
            p.previous[i] = p.position[i] - (p.position[i] - p.previous[i]) * ratio;
}

void DeformLattice::AverageVelocity(float velocity[3], float spin[3]) const
{
    velocity[0] = velocity[1] = velocity[2] = 0.0f;
    spin[0] = spin[1] = spin[2] = 0.0f;
    if (mParticles.empty())
        return;
    const float step = mLastStep != 0.0f ? mLastStep : 1.0f;
    for (const LatticeParticle& p : mParticles)
        for (int i = 0; i < 3; ++i)
            velocity[i] += (p.position[i] - p.previous[i]) / step;
    for (int i = 0; i < 3; ++i)
        velocity[i] /= float(mParticles.size());
}

bool DeformLattice::ApplyDeformationBox(const float (*low)[3], const float (*high)[3])
{
    SnapshotRest();
    constexpr float kStart = 0.02f * 0.02f;
    constexpr float kFull = 0.12f * 0.12f;
    bool reachedFull = false, moved = false;
    for (std::size_t n = 0; n < mParticles.size(); ++n) {
        LatticeParticle& p = mParticles[n];
        const float* rest = mRestParticles[n].position;
        float s = 0.0f;
        for (int i = 0; i < 3; ++i) {
            p.position[i] = rest[i] + low[n][i] + high[n][i];
            const float d = p.position[i] - rest[i];
            s += d * d;
        }
        if (p.damage < 1.0f && s > kStart) {
            const float u = (s - kStart) / (kFull - kStart);
            if (u > p.damage)
                p.damage = u;
            reachedFull |= p.damage >= 1.0f;
        }
        moved |= s > 0.01f * 0.01f;
    }
    if (reachedFull || moved)
        mChangeStamp = DamageFrameCounter();
    return reachedFull || moved;
}

void DeformLattice::FollowPinned(const bMatrix4& placement)
{
    SnapshotRest();
    for (std::size_t n = 0; n < mParticles.size(); ++n)
        if (mParticles[n].pinned)
            TransformPoint(placement, mRestParticles[n].position, mParticles[n].position);
}

void DeformLattice::ResetDeformation()
{
    SnapshotRest();
    RestoreRest();
    mChangeStamp = DamageFrameCounter();
}

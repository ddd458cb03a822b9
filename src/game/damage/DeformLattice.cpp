#include "game/damage/DeformLattice.h"

#include "game/engine/frame/FrameTick.h"

#include <algorithm>
#include <cmath>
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
    // Element-wise copies keep the arrays' storage: no allocation.
    std::copy(mRestParticles.begin(), mRestParticles.end(), mParticles.begin());
    std::copy(mRestEdges.begin(), mRestEdges.end(), mEdges.begin());
    std::copy(mRestFaces.begin(), mRestFaces.end(), mFaces.begin());
    mChangeStamp = 0;
}

void DeformLattice::Step(float dt)
{
    mLastStep = dt;
    const float k = std::clamp(1.0f - mSettings.kd, 0.0f, 1.0f);
    const float g = mSettings.gravity[1] * dt * dt;
    for (LatticeParticle& p : mParticles) {
        float next[3];
        for (int i = 0; i < 3; ++i)
            next[i] = p.position[i] + (p.position[i] - p.previous[i]) * k;
        next[1] += g;
        std::memcpy(p.previous, p.position, sizeof p.previous);
        std::memcpy(p.position, next, sizeof p.position);
    }
    for (const LatticeEdge& e : mEdges) {
        float* pa = mParticles[e.a].position;
        float* pb = mParticles[e.b].position;
        const float d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len == 0.0f)
            continue; // coincident particles: no direction to correct along
        const float t = (len - e.restLength) / (2.0f * len);
        for (int i = 0; i < 3; ++i) {
            pa[i] -= d[i] * t;
            pb[i] += d[i] * t;
        }
    }
    mChangeStamp = DamageFrameCounter();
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

// Particle clouds as quads (one per particle, by orientation mode), the particle batcher's run
// lists, and the frame's particle pass per render kind.
#include "game/render/device/particles/ParticleCloudDraw.h"

#include "game/render/device/eView.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleModel.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/sprites/SpriteManager.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The default sink, used while the batcher has none set. Axes are passed only when the quad has
// them; null axes leave the sprite to be built from its size.
bool ParticleBatcherSpriteSink(const eParticleQuad& quad)
{
    const ParticleRecord& p = *quad.particle;
    eSpriteDescription sprite;
    sprite.position = bVector3{p.position[0], p.position[1], p.position[2]};
    // The four 16-bit texture values in record order: v0, u0, v1, u1.
    sprite.t0 = p.V0();
    sprite.t1 = p.U0();
    sprite.t2 = p.V1();
    sprite.t3 = p.U1();
    sprite.angle = p.angle;
    // Camera-facing quads carry their size as the corner offset; the last vertex word carries the
    // draw value.
    return eGetSpriteManager().AddSprite(sprite, quad.flags, quad.hasAxes ? &quad.u : nullptr,
                                         quad.hasAxes ? &quad.v : nullptr, quad.size, quad.colour, quad.drawValue,
                                         quad.distanceSquared, quad.normal);
}

// The negated test sends NaN to 0 along with negative values, and the upper test keeps the cast in
// range. Fractions are dropped: 127.9 gives 127.
int ParticleChannel(float value, float u)
{
    const float scaled = value * u;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return int(scaled);
}

// The instanced-mesh records of the particle pass: per mesh key, its mesh, whether it was used this
// frame and its draw value.
struct ParticleMeshRecord {
    uint32_t key = 0;
    TemplateInstancedMesh* mesh = nullptr;
    bool inUse = false;
    float drawValue = 0;
};
std::vector<ParticleMeshRecord>& ParticleMeshRecords()
{
    static std::vector<ParticleMeshRecord> records;
    return records;
}
// Finds a record by linear search and adds an empty one for a new key. The reference lasts only
// until another key is added, since push_back may move the vector.
ParticleMeshRecord& ParticleMeshRecordOf(uint32_t key)
{
    auto& records = ParticleMeshRecords();
    for (ParticleMeshRecord& r : records)
        if (r.key == key)
            return r;
    records.push_back(ParticleMeshRecord{key, nullptr, false, 0});
    return records.back();
}

} // namespace

eParticleBatcher& eParticleBatcher::Get()
{
    static eParticleBatcher batcher;
    return batcher;
}

// Without this call the runs and the quad count would carry on from the previous frame.
void eParticleBatcher::BeginFrame()
{
    mRuns[0].clear();
    mRuns[1].clear();
    mQuads = 0;
}

// Opens the page in both run lists, as it is not yet known which one the quads will go to. After a
// run with first 0 and count 10, a new page starts at first 10; the same page again extends its
// run. A list that gets no quads keeps a run of count 0.
void eParticleBatcher::BeginTexturePage(uint32_t page)
{
    for (auto& runs : mRuns) {
        if (runs.empty())
            runs.push_back(eParticleRun{page, 0, 0});
        else if (runs.back().page != page)
            runs.push_back(eParticleRun{page, runs.back().first + runs.back().count, 0});
    }
    eGetSpriteManager().SetMaterial(page);
}

bool eParticleBatcher::AddQuad(const eParticleQuad& quad)
{
    if (quad.particle == nullptr)
        return false;
    auto& runs = mRuns[(quad.flags & kParticleQuadTextureFlag) != 0 ? 1 : 0];
    // Quads added before any BeginTexturePage go to a run for page 0.
    if (runs.empty())
        runs.push_back(eParticleRun{0, 0, 0});
    const bool added = mSink != nullptr ? mSink(quad) : ParticleBatcherSpriteSink(quad);
    // Counts rise only after the sink accepts the quad. Counting a refused one would shift the
    // first index of every later run.
    if (!added)
        return false;
    ++runs.back().count;
    ++mQuads;
    return true;
}

// Remaining life is in 1/1024 steps of lifetime: lifetime 2 is 2048 steps, so 512 left gives 0.75.
// A lifetime of zero or less gives 1, the end of the curves, instead of a division by zero.
float ParticleAgeFraction(const ParticleRecord& particle, float lifetime)
{
    const float units = lifetime * 1024.0f;
    const float k = units > 0.0f ? 1.0f / units : 0.0f;
    return 1.0f - float(particle.life) * k;
}

uint32_t ParticleQuadColour(const EmitterData& data, float t, uint32_t brightnessByte)
{
    const float u = (float(brightnessByte) / kParticleScaleDivisor) * 255.0f;
    // Row 0 of the curve is the cubic term and row 3 the constant, so at t = 0 row 3 alone sets
    // the colour.
    const float w[4] = {t * t * t, t * t, t, 1.0f};
    int ch[4];
    for (int j = 0; j < 4; ++j) {
        float value = 0.0f;
        for (int row = 0; row < 4; ++row)
            value += w[row] * data.colourCurve[row][j];
        ch[j] = ParticleChannel(value, u);
    }
    // Channel 3 goes in the top byte and channel 0 in bits 16 to 23, with channel 2 lowest. Each
    // channel was already limited to 0..255, so none spills into its neighbour.
    return uint32_t(ch[3]) << 24 | uint32_t(ch[0]) << 16 | uint32_t(ch[1]) << 8 | uint32_t(ch[2]);
}

float ParticleQuadSize(const EmitterData& data, float t, uint32_t sizeByte)
{
    const float* c = data.sizeCurve; // c3, c2, c1, c0
    // The size is c[3] at t = 0 and the sum of all four coefficients at t = 1, before the
    // particle's own scale. Nothing clamps it, so the curve decides whether it can go negative.
    return (c[0] * t * t * t + c[1] * t * t + c[2] * t + c[3]) * (float(sizeByte) / kParticleScaleDivisor);
}

bool ParticleQuadAxes(int mode, const ParticleRecord& particle, bVector3* u, bVector3* v, bVector3* normal)
{
    // A full 16-bit range is one turn, so 16384 is a quarter turn. Modes 1 to 3 spin a quad in a
    // fixed world plane by this angle; modes 4 and 5 ignore it.
    const float a = float(particle.angle) * (6.2831853071795864f / 65536.0f);
    const float s = std::sin(a), c = std::cos(a);
    const bVector3 up{0.0f, 0.0f, 1.0f};
    const bVector3 vel{particle.velocity[0], particle.velocity[1], particle.velocity[2]};
    bVector3 dir;
    switch (mode) {
    case 1:
        *u = {c, s, 0.0f}, *v = {-s, c, 0.0f}, *normal = {0.0f, 0.0f, 1.0f};
        return true;
    case 2:
        *u = {c, 0.0f, -s}, *v = {s, 0.0f, c}, *normal = {0.0f, 1.0f, 0.0f};
        return true;
    case 3:
        *u = {0.0f, c, s}, *v = {0.0f, -s, c}, *normal = {1.0f, 0.0f, 0.0f};
        return true;
    case 4:
        bNormalizeOrZero(&vel, &dir);
        *u = vel, *v = up;
        bCross(normal, &dir, &up);
        return true;
    case 5:
        bNormalizeOrZero(&vel, &dir);
        // The side axis is not normalized again, so the quad narrows as the motion steepens: at 60
        // degrees above the horizontal it has half its width, and straight up it has none.
        bCross(u, &up, &dir);
        *v = up, *normal = dir;
        return true;
    default:
        return false;
    }
}

// The quad points at the particle record rather than copying it, so the record must outlive the
// quad's use.
eParticleQuad ParticleQuadOf(const ParticleRecord& particle, const EmitterData& data, int mode, const bVector3& camera)
{
    eParticleQuad q;
    q.particle = &particle;
    q.flags = data.textureFlags & kParticleQuadTextureFlag;
    q.drawValue = data.drawValue;
    const float t = ParticleAgeFraction(particle, data.lifetime);
    q.size = ParticleQuadSize(data, t, particle.SizeScale());
    q.brightness = (float(particle.BrightnessScale()) / kParticleScaleDivisor) * 255.0f;
    q.colour = ParticleQuadColour(data, t, particle.BrightnessScale());
    const bVector3 pos{particle.position[0], particle.position[1], particle.position[2]};
    q.distanceSquared = bDistanceSquare(&camera, &pos);
    bVector3 u, v, n;
    // Mode 0 and unknown modes leave the axes unset and the quad faces the camera. Otherwise the
    // axes already include the size, and in mode 4 the speed as well.
    if (mode != 0 && ParticleQuadAxes(mode, particle, &u, &v, &n)) {
        q.hasAxes = true;
        q.u = u * q.size;
        q.v = v * q.size;
        q.normal = n;
        q.flags |= kParticleQuadAxesFlag;
    }
    return q;
}

namespace {

// One version per orientation mode; the cloud's one view serves as both arguments.
template <int Mode>
void ParticleCloudDrawQuads(const ParticleCloud& cloud, const eView& view, const eView& /*cameraView*/)
{
    const EmitterData& data = *cloud.data;
    eParticleBatcher& batcher = eParticleBatcher::Get();
    // Must come before the quads so that they are counted in a run for this page. The data pointer
    // was checked by ParticleCloud::Draw.
    batcher.BeginTexturePage(data.texturePage);
    const bVector3 camera = view.DrawView().eye;
    const int n = std::min(cloud.count, kCloudCapacity);
    for (int i = 0; i < n; ++i)
        batcher.AddQuad(ParticleQuadOf(cloud.particles[i], data, Mode, camera));
}

} // namespace

void ParticleCloud::Draw(const eView& view)
{
    if (count <= 0 || data == nullptr)
        return;
    // Turns the stored orientation into a template argument; any other value draws nothing.
    switch (data->orientation) {
    case 0: ParticleCloudDrawQuads<0>(*this, view, view); break;
    case 1: ParticleCloudDrawQuads<1>(*this, view, view); break;
    case 2: ParticleCloudDrawQuads<2>(*this, view, view); break;
    case 3: ParticleCloudDrawQuads<3>(*this, view, view); break;
    case 4: ParticleCloudDrawQuads<4>(*this, view, view); break;
    case 5: ParticleCloudDrawQuads<5>(*this, view, view); break;
    default: break;
    }
}

// Returns the result of the latest BeginInstances call, or 0 if none was made, so the quad and
// model kinds give 0.
int eDrawEmitterType(eView& view, int kind)
{
    if (kind < 0 || kind >= kParticleRenderKinds)
        return 0;
    AcidEffectManager& manager = AcidEffectManager::Get();
    int started = 0;
    // The clouds whose emitter data has this render type, from every used list (a list holds the
    // clouds of its owners, whatever they are drawn as).
    for (int list = 0; list < kParticleRenderKinds; ++list) {
        // Bounded by the pool: a cloud list never holds more than the 81 clouds.
        int guard = 0;
        for (ParticleCloud* c = manager.UsedClouds(list); c != nullptr && guard < kCloudPoolSlots;
             c = c->next, ++guard) {
            if (c->data == nullptr || c->count <= 0 || eParticleRenderKind(c->data) != kind)
                continue;
            const EmitterData& data = *c->data;
            if (kind == kParticleQuads) {
                c->Draw(view);
            } else if (kind == kParticleModels) {
                if (data.orientation == 1)
                    DrawParticleModelsFacing(*c, view);
                else
                    DrawParticleModelsSpinning(*c, view);
            } else {
                ParticleMeshRecord& record = ParticleMeshRecordOf(data.meshKey);
                // Looked up again for each cloud, so the record follows the manager's current
                // mesh. The record is marked used even when there is no mesh and the cloud is
                // skipped.
                record.mesh = manager.FindInstancedMesh(data.meshKey);
                record.inUse = true;
                record.drawValue = data.drawValue;
                if (record.mesh == nullptr)
                    continue;
                // Begins only when no fill is under way, so clouds with the same mesh key add to
                // one batch.
                if (!record.mesh->Filling())
                    started = record.mesh->BeginInstances();
                TemplateInstanceSource source;
                // Passes the particle array as raw bytes, so the mesh code depends on the layout
                // of ParticleRecord. The count is capped at the array's capacity.
                source.elements = reinterpret_cast<const uint8_t*>(c->particles);
                source.count = uint32_t(std::min(c->count, kCloudCapacity));
                source.lifetime = data.lifetime;
                std::memcpy(source.fade, data.fade, sizeof(source.fade));
                for (int row = 0; row < 4; ++row)
                    for (int col = 0; col < 4; ++col)
                        source.colourCurve.At(row, col) = data.colourCurve[row][col];
                record.mesh->AddInstances(source);
            }
        }
    }
    return started;
}

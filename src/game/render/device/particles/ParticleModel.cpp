// Particle models: one model draw per particle, facing the camera or spinning about a fixed axis.
#include "game/render/device/particles/ParticleModel.h"

#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticlePool.h"

#include <algorithm>
#include <map>
#include <new>

const bVector3 kParticleSpinAxes[8] = {
    {-0.150451f, 0.843678f, 0.515337f},  {-0.868783f, 0.280418f, -0.408144f}, {0.990398f, 0.116988f, 0.073654f},
    {-0.049814f, 0.969392f, -0.240413f}, {-0.493831f, 0.858213f, -0.140006f}, {0.010210f, -0.007762f, -0.999918f},
    {-0.072301f, 0.119382f, 0.990212f},  {-0.737889f, 0.454359f, -0.499076f},
};

namespace {

// Built on first use, so attributes can be set during start-up whatever order the program's static
// objects are constructed in.
std::map<uint32_t, ParticleModelAttrib>& ParticleModelAttribs()
{
    static std::map<uint32_t, ParticleModelAttrib> attribs;
    return attribs;
}

eModel gParticleModels[kParticleModelTableSize];

// Draws nothing while the model has no draw model. DrawParticleModels still counts such a
// particle, because it counts submits.
void ParticleModelDefaultSubmit(eView& view, eModel* model, const bMatrix4* world, const eLocalLight* light,
                                uint32_t flags)
{
    if (const eDrawModel* drawModel = model->GetDrawModel(); drawModel != nullptr)
        view.Render(drawModel, world, light, flags, nullptr, 0, 0);
}

// Never null, since eSetParticleModelSubmit swaps null for the default; the draw loop relies on
// this and calls it unchecked.
ParticleModelSubmit gParticleModelSubmit = &ParticleModelDefaultSubmit;

using ParticleRotation = void (*)(bMatrix4* out, const ParticleRecord& particle, const bVector3& camera);

void ParticleFacingOf(bMatrix4* out, const ParticleRecord& p, const bVector3& camera)
{
    ParticleFacingRotation(out, bVector3{p.position[0], p.position[1], p.position[2]}, camera);
}

// Has the camera parameter only to fit ParticleRotation, because the spin does not depend on the
// view.
void ParticleSpinningOf(bMatrix4* out, const ParticleRecord& p, const bVector3&)
{
    ParticleSpinningRotation(out, p);
}

// The loop shared by both variants, which differ only in the rotation function passed in. A cloud
// without data or particles, or a model index past the table, draws nothing and returns 0.
int DrawParticleModels(const ParticleCloud& cloud, eView& view, ParticleRotation rotation)
{
    if (cloud.data == nullptr || cloud.count <= 0)
        return 0;
    const EmitterData& data = *cloud.data;
    const ParticleModelAttrib attrib = eGetParticleModelAttrib(data.key);
    eModel* model = eParticleModel(attrib.modelIndex);
    if (model == nullptr)
        return 0;
    // Binds a table record only while it has no name hash. Emitters that share an index therefore
    // share the solid bound first, and changing an attribute's solidHash later does not rebind the
    // record.
    if (model->GetNameHash() == 0)
        model->Init(attrib.solidHash);
    const bVector3 camera = view.DrawView().eye;
    const int count = std::min(cloud.count, kCloudCapacity);
    int drawn = 0;
    for (int i = 0; i < count; ++i) {
        const ParticleRecord& particle = cloud.particles[i];
        // The matrix and the light are handed on by pointer, so each particle takes its own pair
        // from the frame ring instead of reusing locals. If either allocation fails the loop ends,
        // and drawn holds the particles submitted so far.
        bMatrix4* world = eFrameMallocMatrices(1);
        if (world == nullptr)
            break;
        void* block = eFrameMalloc(uint32_t(sizeof(eLocalLight)));
        if (block == nullptr)
            break;
        // The ring hands out raw memory, so the constructor has to run in place before the fields
        // are assigned.
        auto* light = new (block) eLocalLight();
        light->kind = 2;
        bMatrix4 r;
        rotation(&r, particle, camera);
        const ParticleModelPose pose = ParticleModelPoseOf(particle, data, r);
        light->colour = pose.colour;
        *world = pose.world;
        gParticleModelSubmit(view, model, world, light, kParticleModelDrawFlags);
        ++drawn;
    }
    return drawn;
}

} // namespace

void eSetParticleModelAttrib(uint32_t emitterKey, const ParticleModelAttrib& attrib)
{
    ParticleModelAttribs()[emitterKey] = attrib;
}

ParticleModelAttrib eGetParticleModelAttrib(uint32_t emitterKey)
{
    const auto& attribs = ParticleModelAttribs();
    // Uses find rather than the index operator, so asking for a key without an attribute adds no
    // entry to the map.
    const auto it = attribs.find(emitterKey);
    return it != attribs.end() ? it->second : ParticleModelAttrib{};
}

void eClearParticleModelAttribs()
{
    ParticleModelAttribs().clear();
}

eModel* eParticleModel(uint32_t index)
{
    return index < kParticleModelTableSize ? &gParticleModels[index] : nullptr;
}

void eResetParticleModelsForTests()
{
    for (eModel& m : gParticleModels)
        m.Release();
    eClearParticleModelAttribs();
    gParticleModelSubmit = &ParticleModelDefaultSubmit;
}

void eSetParticleModelSubmit(ParticleModelSubmit submit)
{
    gParticleModelSubmit = submit != nullptr ? submit : &ParticleModelDefaultSubmit;
}

ParticleModelPose ParticleModelPoseOf(const ParticleRecord& particle, const EmitterData& data, const bMatrix4& rotation)
{
    ParticleModelPose pose{};
    const float lifeUnits = data.lifetime * 1024.0f;
    // A lifetime of zero would divide by zero; with s = 0 the age fraction becomes 1, the end of
    // the curves.
    const float s = lifeUnits > 0.0f ? 1.0f / lifeUnits : 0.0f;
    // Life counts down in 1/1024 s. With a lifetime of 2 s (2048 units) and 512 units left, f is
    // 0.75, and the powers in a are about 0.42, 0.56, 0.75 and 1.
    const float f = 1.0f - float(particle.life) * s;
    const bVector4 a{f * f * f, f * f, f, 1.0f};
    bMatrix4 k;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            k.At(row, col) = data.colourCurve[row][col];
    bVector4 colour;
    eTransformVector4(&colour, &k, &a);
    const float brightness = float(particle.BrightnessScale()) * kParticleScaleFactor;
    // The brightness scales all four channels, alpha included, before the clamp: a curve value of
    // 0.5 with brightness byte 255 becomes 2.0 and is stored as 1.
    for (int c = 0; c < 4; ++c)
        colour[c] = std::clamp(colour[c] * brightness, 0.0f, 1.0f);
    pose.colour = colour;
    const float* c = data.sizeCurve;
    // The coefficients run from the cube down to the constant. The curve {0, 0, 1, 0} at f = 0.75
    // with size byte 255 gives 0.75 x 4 = 3.
    pose.size = (c[0] * f * f * f + c[1] * f * f + c[2] * f + c[3]) * (float(particle.SizeScale()) * kParticleScaleFactor);
    // Only the 3x3 part is scaled. The position goes into v3 afterwards, so the size never moves
    // the particle.
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            pose.world.At(row, col) = rotation.At(row, col) * pose.size;
        pose.world.At(row, 3) = 0.0f;
    }
    pose.world.v3 = bVector4{particle.position[0], particle.position[1], particle.position[2], 1.0f};
    return pose;
}

void ParticleFacingRotation(bMatrix4* out, const bVector3& particle, const bVector3& camera)
{
    // Height is left out, so the model stays upright however far above or below the camera is. For
    // an offset of (3, 4), d is (0.6, 0.8), which makes the x axis (0.8, -0.6, 0) and the y axis
    // (0.6, 0.8, 0).
    const bVector2 raw{particle.x - camera.x, particle.y - camera.y};
    bVector2 d;
    bNormalize2(&d, &raw);
    *out = bMatrix4{};
    out->v0 = bVector4{d.y, -d.x, 0.0f, 0.0f};
    out->v1 = bVector4{d.x, d.y, 0.0f, 0.0f};
    out->v2 = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
    out->v3 = bVector4{0.0f, 0.0f, 0.0f, 1.0f};
}

void ParticleSpinningRotation(bMatrix4* out, const ParticleRecord& particle)
{
    // Bits 1 to 3 choose the axis, and the mask keeps the index within the eight entries: packed =
    // 0x0B shifts to 5, the axis that points almost straight along -z.
    const bVector3& axis = kParticleSpinAxes[(particle.packed >> 1) & 7];
    eMakeAxisRotation(out, &axis, particle.angle);
}

int DrawParticleModelsFacing(const ParticleCloud& cloud, eView& view)
{
    return DrawParticleModels(cloud, view, &ParticleFacingOf);
}

int DrawParticleModelsSpinning(const ParticleCloud& cloud, eView& view)
{
    return DrawParticleModels(cloud, view, &ParticleSpinningOf);
}

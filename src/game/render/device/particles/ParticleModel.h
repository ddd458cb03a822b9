#pragma once
// Particle models: clouds whose emitter data draws each particle as a small model instead of a
// textured quad. Each particle becomes one model draw with a world matrix and a local light
// record taken from the frame ring: the size and the colour follow the particle's age along the
// emitter data's cubic curves, scaled by the particle's size and brightness bytes. The facing
// variant turns the model about the vertical axis to face away from the camera; the spinning
// variant turns it about one of eight fixed axes by the particle's own angle.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class eView;
class eModel;
class ParticleCloud;
struct EmitterData;
struct ParticleRecord;
struct eLocalLight;

constexpr uint32_t kParticleModelAttrib = 0x2190C29Du;
constexpr uint32_t kParticleModelTableSize = 64;
constexpr uint32_t kParticleModelDrawFlags = 0x4000;
constexpr float kParticleScaleFactor = 0.015686275f; // 4 / 255: byte 255 gives 4.0

// The eight spin axes (unit vectors) of the spinning variant.
extern const bVector3 kParticleSpinAxes[8];

// The model attribute of an emitter data: the solid name hash and the model-table index. A data
// without one reads as {0, 0}.
struct ParticleModelAttrib {
    uint32_t solidHash = 0;
    uint32_t modelIndex = 0;
};
void eSetParticleModelAttrib(uint32_t emitterKey, const ParticleModelAttrib& attrib);
ParticleModelAttrib eGetParticleModelAttrib(uint32_t emitterKey);
void eClearParticleModelAttribs();

// The particle model table: records are bound (Init with the solid hash) on first use. Null for
// an index past the table.
eModel* eParticleModel(uint32_t index);
void eResetParticleModelsForTests();

// One particle's draw values.
struct ParticleModelPose {
    bMatrix4 world;
    bVector4 colour;
    float size;
};
// Age fraction f (0 new, 1 expired), colour (K curve times the brightness factor, clamped to
// [0, 1]) and size; the rotation rows of `rotation` scaled by the size, the translation the
// particle's position.
ParticleModelPose ParticleModelPoseOf(const ParticleRecord& particle, const EmitterData& data, const bMatrix4& rotation);
// The rotation of the facing variant: the model's y axis from the camera to the particle in the
// horizontal plane, z vertical.
void ParticleFacingRotation(bMatrix4* out, const bVector3& particle, const bVector3& camera);
// The rotation of the spinning variant: about axis (flags bits 1..3) by the particle's angle.
void ParticleSpinningRotation(bMatrix4* out, const ParticleRecord& particle);

// Both return the number of particles drawn; the rest of the batch is skipped when the frame ring
// runs out (its overflow count and flag are raised by the ring).
int DrawParticleModelsFacing(const ParticleCloud& cloud, eView& view);
int DrawParticleModelsSpinning(const ParticleCloud& cloud, eView& view);

// Where the model draws go (default: eView::Render with flags 0x4000 when the record's model is
// resolved). Tests install a recorder; null puts the default back.
using ParticleModelSubmit = void (*)(eView& view, eModel* model, const bMatrix4* world, const eLocalLight* light,
                                     uint32_t flags);
void eSetParticleModelSubmit(ParticleModelSubmit submit);

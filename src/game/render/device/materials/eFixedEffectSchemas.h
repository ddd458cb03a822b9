#pragma once
// The start-up parameter schemas of the objects that draw with one fixed effect each: the motion
// blur, the rear-view mirror, the debug polygon renderer and the two skid-mark managers. Each
// builder describes the parameters, builds the named schema, makes the persistent scope(s), finds
// its handles, wraps each scope in a named four-slot container (slot 2) and looks up its effect
// and technique by name (a name not loaded leaves null: the owner then draws nothing).
#include "game/core/math/bVector.h"
#include "game/render/device/ScopeHandle.h"
#include "game/render/device/materials/eScopeFactory.h"

#include <cstdint>

class cEffect;
struct cEffectTechnique;

// What every owner keeps.
struct eFixedEffectOwner {
    eScopeFactory::cSchemaHandle schema;
    const cEffect* effect = nullptr;
    const cEffectTechnique* technique = nullptr;
};

struct eMotionBlurObject : eFixedEffectOwner {
    cParameterScope* scopes[3] = {};
    cScopeSet* containers[3] = {};
    ScopeHandle sampler[3];  // MOTIONBLUR_SAMPLER of each scope
};

struct eRearViewMirrorObject : eFixedEffectOwner {
    cParameterScope* scope = nullptr;
    cScopeSet* container = nullptr;
    ScopeHandle miscMap1;  // MISCMAP1_SAMPLER
    ScopeHandle opacity;   // OPACITY_SAMPLER
};

// Its constructor sets the four handles to not found before the builder fills them.
struct eDebugPolyRenderer : eFixedEffectOwner {
    cParameterScope* scope = nullptr;
    cScopeSet* container = nullptr;
    ScopeHandle diffuse, miscMap1D, miscMap1, volumeMap;
};

struct eSkidManagerEffect : eFixedEffectOwner {
    cParameterScope* scope = nullptr;
    cScopeSet* container = nullptr;
    ScopeHandle worldViewProj;  // found after the effect lookup
    ScopeHandle diffuse;
};

void BuildMotionBlurSchema(eMotionBlurObject* owner);
void BuildRearViewMirrorSchema(eRearViewMirrorObject* owner);
void BuildDebugPolySchema(eDebugPolyRenderer* owner);
void BuildSkidManagerSchema(eSkidManagerEffect* owner);
// Frees an owner's scopes and containers (tests; the program keeps them).
void ReleaseFixedEffectOwner(eMotionBlurObject* owner);
void ReleaseFixedEffectOwner(eRearViewMirrorObject* owner);
void ReleaseFixedEffectOwner(eDebugPolyRenderer* owner);
void ReleaseFixedEffectOwner(eSkidManagerEffect* owner);

// The objects the start-up builders fill, in their order: motion blur, rear-view mirror, debug
// polygons, the two skid managers, then the car paint schema. The debug polygons are the render
// globals' render debug when the globals exist (they are made before the builders run), else a
// renderer of the objects' own.
struct eFixedEffectObjects {
    eMotionBlurObject motionBlur;
    eRearViewMirrorObject rearViewMirror;
    eDebugPolyRenderer* debugPoly = nullptr;
    eDebugPolyRenderer ownDebugPoly;
    eSkidManagerEffect skid[2];
};
// Runs every builder once (later calls return the same objects).
eFixedEffectObjects& BuildFixedEffectSchemas();
// The objects, null before the builders ran.
eFixedEffectObjects* eGetFixedEffectObjects();

// The side vector of point i of a skid strip: points lie `pointStride` bytes apart with the
// position in floats 8 to 10 of each point. v = normalize(point i - camera), t = normalize(point
// i+1 - point i) (the last point: point i - point i-1), side = normalize(t x v). A strip of fewer
// than two points gives (1, 0, 0).
bVector3 SkidStripSide(const void* points, uint32_t pointCount, uint32_t pointStride, uint32_t i,
                       const bVector3& camera);

#pragma once
// The character the demo's finish scenes show beside the player's car: a marshal waving a flag
// arm. Its rig is one skeleton part ("DemoNISMarshal": "Root" at the scene's spot, "Arm" at the
// shoulder), its model descriptor names that part and the one attachment it wears, the skinned
// solid kDemoNISMarshalModel (its body on the root, its arm on the arm bone, drawn with the
// world-bone material's "skin" effect), and the scenes' banks play kDemoNISMarshalWave on it: the
// arm swings from one side to the other and back.
//
// Animation axes: the skinning matrices turn (x, y, z) into the render axes (z, x, y), and the
// character's node turns those a quarter turn about y, so the figure stands along animation -z,
// lies 3 m along animation x (beside the car) and waves in the animation y-z plane.
#include "demo/DemoRenderMaterials.h"
#include "formats/AnimChunkWriter.h"
#include "formats/NISCatalogueWriter.h"
#include "formats/SolidListWriter.h"

#include <cstdint>

namespace nrtools {

constexpr const char* kDemoNISMarshalModel = "DEMO_NIS_MARSHAL";
constexpr const char* kDemoNISMarshalPart = "DemoNISMarshal";
constexpr const char* kDemoNISMarshalRig = "demo_marshal_rig";
constexpr const char* kDemoNISMarshalWave = "MarshalWave";

// The skeleton: "Root" at the origin, "Arm" at the shoulder (1.5 m up, 0.3 m aside).
SkeletonPartSpec DemoNISMarshalSkeleton();
// The model descriptor kDemoNISMarshalRig: the part, and the solid it wears.
ModelDescSpec DemoNISMarshalRig();
// The wave: the arm's rotation over 61 frames at 30 frames a second (2 s, the longest clip of the
// scene's bank, so the scene lasts as long), three swings from -0.9 to 0.9 radians and back (a clip
// of the part's rotation channel only); and the animation record that plays clip
// `clipIndex` of its bank.
AnimClipSpec DemoNISMarshalWaveClip();
AnimRecordSpec DemoNISMarshalWaveRecord(int32_t clipIndex);
// The scene entity (type 1) of the character: its animation and its rig.
NISSceneEntitySpec DemoNISMarshalEntity();
// The skinned solid: a body box 0.5 x 0.3 x 1.4 m on the root and an arm 0.12 x 0.12 x 0.8 m
// raised from the shoulder on the arm bone, in the 48-byte "skin" vertex, in bright orange.
SolidDesc DemoNISMarshalSolid();

} // namespace nrtools

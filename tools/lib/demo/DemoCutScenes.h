#pragma once
// The demo's cut-scenes: two finish scenes of the race (one for a won race, one for a lost one),
// listed in the in-game bundle's catalogue, each with a scene bundle of its own whose data places a
// prop at the scene's spot and a waving marshal beside it (DemoNISCharacter.h), with their `nis`
// attribute collections (enabled, kind 1: a finish
// scene). The race run plays the finish camera when the race is over, which picks one of them.
// Both scenes name their car's animations as every scene does ("Car1", "CarMeta1", "CarAudio1"),
// and the animation system finds an animation by its name alone, so the two banks must never be
// loaded together: each lives in its scene's own bundle, loaded only while that scene plays.
#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;
class VaultWriter;
struct SkeletonPartSpec;

constexpr const char* kDemoFinishWonScene = "DemoFinishWon";
constexpr const char* kDemoFinishLostScene = "DemoFinishLost";
constexpr const char* kDemoFinishWonBundlePath = "NIS\\DemoFinishWon.BUN";
constexpr const char* kDemoFinishLostBundlePath = "NIS\\DemoFinishLost.BUN";
// The scene overlays' texture file an animated scene waits for before it begins.
constexpr const char* kDemoNISOverlayTexturesPath = "GLOBAL\\NISOverlayTextures.BIN";
constexpr uint32_t kDemoCutSceneClasses = 1;
constexpr uint32_t kDemoCutSceneCollections = 2;

// The scene car's skeleton: one part of one bone (hanging from the rig's root, at rest at its
// origin) for each channel a scene car's animations move: "CarBody", "CarMeta", "CarMetaB",
// "CarAudio" and "CarAudioB".
std::vector<SkeletonPartSpec> DemoSceneCarSkeleton();
// The catalogue container (0x80037051) of the two scenes.
void WriteDemoCutSceneCatalogue(ChunkWriter& out);
// The bundle file the catalogue names for a scene (null for a scene the demo does not have).
const char* DemoCutSceneBundlePath(const char* scene);
// A scene's bundle: its scene data container (0x80037020) with a prop entity and the marshal's
// character entity, the scene car's and the marshal's skeleton parts (0x80A3400A), the marshal's
// model descriptor (0x80A3400B) and the scene's clip bank (the car's animations and the wave). Empty for a scene the demo does not have.
std::vector<uint8_t> DemoCutSceneBundle(const char* scene);
// An overlay texture file with nothing in it but padding.
std::vector<uint8_t> DemoNISOverlayTextures();
// The `nis` class and the scenes' collections.
void AddDemoCutSceneAttributes(VaultWriter& w);

} // namespace nrtools

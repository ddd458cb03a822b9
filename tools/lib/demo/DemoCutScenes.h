#pragma once
// The demo's cut-scenes: two finish scenes of the race (one for a won race, one for a lost one),
// listed in the in-game bundle's catalogue and sharing one scene bundle whose data places a
// prop at each scene's spot, with their `nis` attribute collections (enabled, kind 1: a finish
// scene). The race run plays the finish camera when the race is over, which picks one of them.
#include <cstdint>
#include <vector>

namespace nrtools {

class ChunkWriter;
class VaultWriter;
struct SkeletonPartSpec;

constexpr const char* kDemoFinishWonScene = "DemoFinishWon";
constexpr const char* kDemoFinishLostScene = "DemoFinishLost";
constexpr const char* kDemoCutSceneBundlePath = "NIS\\DemoFinish.BUN";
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
// The scene bundle: one scene data container (0x80037020) per scene, each with one prop entity,
// the scene car's skeleton parts (0x80A3400A) and each scene's clip bank.
std::vector<uint8_t> DemoCutSceneBundle();
// An overlay texture file with nothing in it but padding.
std::vector<uint8_t> DemoNISOverlayTextures();
// The `nis` class and the scenes' collections.
void AddDemoCutSceneAttributes(VaultWriter& w);

} // namespace nrtools

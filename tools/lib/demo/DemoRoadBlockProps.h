#pragma once
// The collision bounds of the props a police road block places: the sawhorse
// ("XOs_Sawhorse_1a_00", a box on its rig) and the spike strip ("XOs_SpikeBelt_1a_00", one box), in
// a collision chunk of the in-game bundle, and their records of the attribute class "smackable" under the keys
// the road block names them by ("sawhorse", "spikestrip"). Without the bounds or the records a road
// block stands with its cars only: a placed prop is made from its record, and one without a record
// is not placed.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

class ChunkWriter;
class VaultWriter;
struct VaultDefinition;

struct DemoRoadBlockProp {
    const char* name;      // the prop's model name, whose name hash the collision header carries
    float halfExtents[3];  // the box: across the road, up, along the road (metres)
    const char* rig;       // the skeleton part the header names as its rig, or null
};
const std::vector<DemoRoadBlockProp>& DemoRoadBlockProps();

// One collision packfile per prop, as a collision chunk, then an animation data chunk of the rigs
// the headers name. A rigged prop's root is a hierarchy node of its box over one hierarchy child,
// the box its body is built from (an articulated spawn of the root makes its rig instance and
// builds its body from that child); a plain prop's root is the box itself. The bounds a body is
// built from (the child, or the plain prop's root) carry the box's shape: without one no full
// body is made and the prop is not placed.
void WriteDemoRoadBlockPropCollision(ChunkWriter& bundle);

// The props' "smackable" records: the sawhorse, a full rigid body of kDemoSawhorseMass kg that a car
// knocks aside; the spike strip, always a simple body (kDemoSpikeStripMass kg) that loads the strip
// behaviour "SpikeStrip" (filed under the mechanic key of its own name), which punctures the tyres
// of a car whose wheels cross it. The smackable class's writer (AddDemoCarPieces) adds them with the
// class's definitions below (the always-simple flag, the behaviour list); its layout is
// `layoutSize` bytes (the mass at +16).
constexpr const char* kDemoSawhorseRecord = "sawhorse";
constexpr const char* kDemoSpikeStripRecord = "spikestrip";
constexpr float kDemoSawhorseMass = 20.0f;
constexpr float kDemoSpikeStripMass = 10.0f;
constexpr const char* kDemoSpikeStripBehaviour = "SpikeStrip";
constexpr uint32_t kDemoRoadBlockPropCollections = 2;
// The smackable attributes the records set: the always-simple flag (a bool) and the extra behaviours
// (an array of {mechanic key, implementation name key} pairs of the type kDemoBehaviourPairType).
constexpr uint32_t kDemoSmackableAlwaysSimple = 0xEE0011E3u;
constexpr uint32_t kDemoSmackableBehaviours = 0xDA5F19F9u;
constexpr const char* kDemoBehaviourPairType = "Attrib::BehaviorPair";
std::vector<std::pair<std::string, uint32_t>> DemoRoadBlockPropTypes();
std::vector<VaultDefinition> DemoRoadBlockPropDefinitions();
void AddDemoRoadBlockPropRecords(VaultWriter& w, uint32_t smackableClass, uint16_t layoutSize);

} // namespace nrtools

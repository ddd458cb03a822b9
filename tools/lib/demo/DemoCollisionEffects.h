#pragma once
// The demo's collision effects: what a car's impacts and scrapes throw, by the surface it meets.
//
// Every vehicle inherits, from the "default" vehicle collection, one effect table per kind of
// contact (a car, a wall, the ground, the car's underside on the ground; impacts and scrapes):
// rows of 13 words, the row's surface in word 1 ("default" or a city surface), the first effect
// collection's class and collection in words 3 and 4, the second's in words 6 and 7, and the two
// effects' ranges of the contact's strength in words 9-10 and 11-12 (an impact's strength is its
// impulse, or the change of speed against a car, or the closing speed under the car; a scrape's
// is its sliding speed). The impacts against cars and walls keep the car impact sound as their
// first effect (DemoAudio.h) and throw sparks and debris as their second.
//
// The particle effects are records of the class "effects" naming the particle-effect collection
// they play: sparks (thrown into the spark pool, bouncing off the ground), the falling debris of a
// hit (bits of the car, or of the concrete of a wall), which comes to rest where it lands on the
// ground, and the dust of the ground.
#include "formats/VaultWriter.h"

#include "game/render/device/particles/ParticleEffect.h"

#include <cstdint>
#include <vector>

namespace nrtools {

// The tables' contact keys.
constexpr uint32_t kDemoObjectImpactTable = 0x18915735;
constexpr uint32_t kDemoObjectScrapeTable = 0xDACB1C11;
constexpr uint32_t kDemoBarrierImpactTable = 0xE3167336;
constexpr uint32_t kDemoBarrierScrapeTable = 0x7100960C;
constexpr uint32_t kDemoGroundImpactTable = 0xD9C6CDFD;
constexpr uint32_t kDemoGroundScrapeTable = 0xDB823931;
constexpr uint32_t kDemoUnderCarImpactTable = 0x31047EBC;
constexpr uint32_t kDemoUnderCarScrapeTable = 0xFC03AD6A;
constexpr int kDemoEffectRowWords = 13;
constexpr int kDemoEffectTableRows = 6; // at most, in any table

// The particle-effect record class and its attributes.
constexpr uint32_t kDemoParticleEffectRecordEmitter = 0xABA86E60; // the particle effect it plays
constexpr uint32_t kDemoParticleEffectAudibleRange = 0x1A2F2B1B;  // not played farther from the listener
constexpr uint32_t kDemoParticleEffectCurve = 0xA9402C33;         // intensity a + b s + c s^2 + e s^3
const char* const kDemoParticleEffectClass = "effects";

// The particle-effect collections (keyed with bStringHash) and their records (Attrib keys).
constexpr const char* kDemoImpactSparksEffect = "CAR_IMPACT_SPARKS";     // sparks and bits of the car
constexpr const char* kDemoImpactConcreteEffect = "CAR_IMPACT_CONCRETE"; // sparks, concrete chips and dust
constexpr const char* kDemoGroundImpactEffect = "CAR_GROUND_IMPACT";     // dust and grit of the road
constexpr const char* kDemoScrapeSparksEffect = "CAR_SCRAPE_SPARKS";     // a shower of sparks
constexpr const char* kDemoScrapeGritEffect = "CAR_SCRAPE_GRIT";         // grit ground off a surface
constexpr const char* kDemoImpactDebrisEmitter = "CAR_IMPACT_DEBRIS_EMITTER";
constexpr const char* kDemoImpactSparkEmitter = "CAR_IMPACT_SPARK_EMITTER";
constexpr const char* kDemoImpactSparksRecord = "fx_impact_sparks";
constexpr const char* kDemoImpactConcreteRecord = "fx_impact_concrete";
constexpr const char* kDemoGroundImpactRecord = "fx_ground_impact";
constexpr const char* kDemoScrapeSparksRecord = "fx_scrape_sparks";
constexpr const char* kDemoScrapeGritRecord = "fx_scrape_grit";
constexpr float kDemoParticleEffectRange = 150.0f;

// What AddDemoCollisionEffectRecords and AddDemoCollisionParticles add: the "effects" class
// with its five records, and eight emitter and five particle-effect collections.
constexpr uint32_t kDemoCollisionEffectClasses = 1;
constexpr uint32_t kDemoCollisionEffectCollections = 5 + 8 + 5;

// The pvehicle class's definitions of the eight tables, and the default vehicle's tables.
void AddDemoCollisionEffectDefinitions(std::vector<VaultDefinition>& definitions);
void AddDemoCollisionEffectNodes(VaultWriter& w, VaultCollection& vehicle);
// The "effects" class with the records the tables name.
void AddDemoCollisionEffectRecords(VaultWriter& w);
// The emitters and particle effects the records play.
void AddDemoCollisionParticles(std::vector<EmitterData>& emitters, std::vector<AcidEffectData>& effects);

} // namespace nrtools

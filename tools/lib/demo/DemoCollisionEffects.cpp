#include "demo/DemoCollisionEffects.h"
#include "demo/DemoVaultValues.h"

#include "demo/DemoAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"

#include <cstring>
#include <initializer_list>

namespace nrtools {
namespace {

constexpr uint8_t kFxInlineNode = 0x40;
constexpr uint8_t kFxArrayNode = 0x02;
constexpr uint8_t kFxDefNode = 0x00;
constexpr uint8_t kFxDefArray = 0x01;
constexpr uint32_t kFxDefaultRow = 0xEEC2271Au; // the key of "default"

uint32_t FxKey(const char* name) { return Attrib::StringToKey(name); }
// One effect of a row: its class and collection (none: 0, 0) and its range.
struct FxRowEffect {
    uint32_t classKey = 0, collection = 0;
    float low = 0.0f, high = 0.0f;
};
FxRowEffect FxParticles(const char* record, float low, float high)
{
    return {FxKey(kDemoParticleEffectClass), FxKey(record), low, high};
}
FxRowEffect FxSound(float low, float high) { return {kDemoHandlerEffectClass, FxKey(kDemoCarImpactEffect), low, high}; }

struct FxRow {
    uint32_t surface;
    FxRowEffect a, b;
};
uint32_t FxSurface(const char* name) { return UCrc32::HashString(name); }

// A table's rows as int32 words (13 a row), stored as one array.
void AddFxTable(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<FxRow>& rows)
{
    std::vector<uint32_t> words;
    for (const FxRow& r : rows) {
        uint32_t row[kDemoEffectRowWords] = {};
        row[1] = r.surface;
        row[3] = r.a.classKey, row[4] = r.a.collection;
        row[6] = r.b.classKey, row[7] = r.b.collection;
        row[9] = DemoFloatBits(r.a.low), row[10] = DemoFloatBits(r.a.high);
        row[11] = DemoFloatBits(r.b.low), row[12] = DemoFloatBits(r.b.high);
        words.insert(words.end(), row, row + kDemoEffectRowWords);
    }
    const uint16_t header[4] = {uint16_t(words.size()), uint16_t(words.size()), 4, 0};
    std::vector<uint8_t> block(sizeof header + 4 * words.size());
    std::memcpy(block.data(), header, sizeof header);
    std::memcpy(block.data() + sizeof header, words.data(), 4 * words.size());
    c.nodes.push_back({key, w.AddData(block.data(), block.size(), 4), FxKey("int32_t"), kFxArrayNode});
}

// A spark of a hit: a hot yellow-white streak flying off the contact, falling and bouncing once
// off the ground.
EmitterData SparkEmitter(const char* name, float rate, float emission)
{
    EmitterData e;
    e.key = bStringHashConst(name);
    e.renderType = kParticleSparkRenderType;
    e.rate = rate;
    e.emitBase = emission; // 0 with a continuous effect: for as long as it plays
    e.spread = 160.0f;
    e.colour[0] = 1.0f, e.colour[1] = 0.85f, e.colour[2] = 0.45f, e.colour[3] = 1.0f;
    e.speedMin = 3.0f, e.speedMax = 9.0f;
    e.lifeMin = 0.25f, e.lifeMax = 0.6f;
    e.sizeMin = 40.0f, e.sizeMax = 110.0f; // the streak's length: 1/50 to 1/20 s of its path
    e.streakHeight = 60;
    e.restitution = 90;
    e.bounces = 1;
    e.sparkGravity = -4.9f; // z = z0 + vz t - 4.9 t^2
    return e;
}

// Falling bits thrown by a hit: small flakes that fly out, fall and stop where they reach the
// ground, fading over their life.
EmitterData DebrisEmitter(const char* name, float grey, float rate, float emission, float half)
{
    EmitterData e;
    e.key = bStringHashConst(name);
    e.rate = rate;
    e.emitBase = emission;
    e.lifetime = 2.5f;
    e.lifetimeVariance = 0.2f;
    e.speed = 4.5f;
    e.speedVariance = 0.5f;
    e.spread = 120.0f;
    e.gravity = 9.8f; // no drag: the landing cast from the fall's quadratic is where it lands
    e.startSpin = 360.0f;
    e.groundHit = 1;
    for (bVector4& c : e.keyColours)
        c = bVector4{grey, grey, grey, 1.0f};
    for (auto& row : e.colourCurve)
        for (float& c : row)
            c = 0.0f;
    for (int j = 0; j < 3; ++j)
        e.colourCurve[3][j] = grey;
    e.colourCurve[3][3] = 1.0f; // alpha 1 - t^3: opaque for most of its life, fading at the end
    e.colourCurve[0][3] = -1.0f;
    e.sizeCurve[3] = half;
    return e;
}

// A puff of dust raised by a hit.
EmitterData DustEmitter(const char* name, float grey, float rate, float emission)
{
    EmitterData e;
    e.key = bStringHashConst(name);
    e.rate = rate;
    e.emitBase = emission;
    e.lifetime = 1.2f;
    e.lifetimeVariance = 0.3f;
    e.speed = 1.5f;
    e.speedVariance = 0.5f;
    e.spread = 140.0f;
    e.drag = 1.5f;
    e.gravity = -0.3f;
    e.startSpin = 40.0f;
    for (auto& row : e.colourCurve)
        for (float& c : row)
            c = 0.0f;
    for (int j = 0; j < 3; ++j)
        e.colourCurve[3][j] = grey;
    e.colourCurve[2][3] = -0.45f; // alpha 0.45 (1 - t)
    e.colourCurve[3][3] = 0.45f;
    e.sizeCurve[2] = 0.8f; // half size 0.25 m growing to 1.05 m
    e.sizeCurve[3] = 0.25f;
    return e;
}

} // namespace

void AddDemoCollisionEffectDefinitions(std::vector<VaultDefinition>& definitions)
{
    for (uint32_t table : {kDemoObjectImpactTable, kDemoObjectScrapeTable, kDemoBarrierImpactTable, kDemoBarrierScrapeTable,
                           kDemoGroundImpactTable, kDemoGroundScrapeTable, kDemoUnderCarImpactTable,
                           kDemoUnderCarScrapeTable})
        definitions.push_back({table, FxKey("int32_t"), 0, 4, uint16_t(kDemoEffectRowWords * kDemoEffectTableRows), kFxDefArray});
}

void AddDemoCollisionEffectNodes(VaultWriter& w, VaultCollection& vehicle)
{
    const uint32_t concrete = FxSurface("demo_concrete"), wall = FxSurface("demo_wall"), deck = FxSurface("demo_bridge_deck");
    const FxRowEffect none;
    // Against a car (its change of speed, m/s): the impact sound, and sparks and bits of the car
    // from a harder knock; a car sliding along a car throws sparks.
    AddFxTable(w, vehicle, kDemoObjectImpactTable,
             {{kFxDefaultRow, FxSound(1.0f, 8.0f), FxParticles(kDemoImpactSparksRecord, 2.0f, 10.0f)}});
    AddFxTable(w, vehicle, kDemoObjectScrapeTable, {{kFxDefaultRow, FxParticles(kDemoScrapeSparksRecord, 3.0f, 20.0f), none}});
    // Against a wall (the impulse, kg m/s): the impact sound, and sparks with bits of the car, or
    // on concrete sparks, chips of the concrete and its dust; scraping along a wall throws sparks,
    // and a concrete wall's grit besides.
    AddFxTable(w, vehicle, kDemoBarrierImpactTable,
             {{kFxDefaultRow, FxSound(2000.0f, 16000.0f), FxParticles(kDemoImpactSparksRecord, 1500.0f, 12000.0f)},
              {concrete, FxSound(2000.0f, 16000.0f), FxParticles(kDemoImpactConcreteRecord, 1500.0f, 12000.0f)},
              {wall, FxSound(2000.0f, 16000.0f), FxParticles(kDemoImpactConcreteRecord, 1500.0f, 12000.0f)}});
    AddFxTable(w, vehicle, kDemoBarrierScrapeTable,
             {{kFxDefaultRow, FxParticles(kDemoScrapeSparksRecord, 3.0f, 20.0f), none},
              {concrete, FxParticles(kDemoScrapeSparksRecord, 3.0f, 20.0f), FxParticles(kDemoScrapeGritRecord, 3.0f, 20.0f)},
              {wall, FxParticles(kDemoScrapeSparksRecord, 3.0f, 20.0f), FxParticles(kDemoScrapeGritRecord, 3.0f, 20.0f)}});
    // The body striking the ground hard (a car rolling over; the impulse, above what a body
    // resting on the road presses with): the road's dust and grit, and on concrete and the
    // bridge's deck sparks besides; the body sliding fast on the ground throws sparks and grit.
    AddFxTable(w, vehicle, kDemoGroundImpactTable,
             {{kFxDefaultRow, FxParticles(kDemoGroundImpactRecord, 9000.0f, 20000.0f), none},
              {concrete, FxParticles(kDemoGroundImpactRecord, 9000.0f, 20000.0f),
               FxParticles(kDemoImpactSparksRecord, 9000.0f, 20000.0f)},
              {deck, FxParticles(kDemoGroundImpactRecord, 9000.0f, 20000.0f),
               FxParticles(kDemoImpactSparksRecord, 9000.0f, 20000.0f)}});
    AddFxTable(w, vehicle, kDemoGroundScrapeTable,
             {{kFxDefaultRow, FxParticles(kDemoScrapeSparksRecord, 10.0f, 25.0f), FxParticles(kDemoScrapeGritRecord, 10.0f, 25.0f)}});
    // The underside bottoming out on its wheels (the closing speed, m/s): sparks; and dragged
    // along the road, a shower of them.
    AddFxTable(w, vehicle, kDemoUnderCarImpactTable,
             {{kFxDefaultRow, FxParticles(kDemoImpactSparksRecord, 3.0f, 9.0f), none}});
    AddFxTable(w, vehicle, kDemoUnderCarScrapeTable, {{kFxDefaultRow, FxParticles(kDemoScrapeSparksRecord, 8.0f, 30.0f), none}});
}

void AddDemoCollisionEffectRecords(VaultWriter& w)
{
    VaultClass records;
    records.key = FxKey(kDemoParticleEffectClass);
    records.collectionSlots = 5;
    records.definitions = {{kDemoParticleEffectRecordEmitter, FxKey("int32_t"), 0, 4, 0, kFxDefNode},
                           {kDemoParticleEffectAudibleRange, FxKey("float"), 0, 4, 0, kFxDefNode},
                           {kDemoParticleEffectCurve, FxKey("float"), 0, 4, 4, kFxDefArray}};
    w.AddClass(records);
    const struct {
        const char* record;
        const char* effect;
    } all[] = {{kDemoImpactSparksRecord, kDemoImpactSparksEffect},
               {kDemoImpactConcreteRecord, kDemoImpactConcreteEffect},
               {kDemoGroundImpactRecord, kDemoGroundImpactEffect},
               {kDemoScrapeSparksRecord, kDemoScrapeSparksEffect},
               {kDemoScrapeGritRecord, kDemoScrapeGritEffect}};
    for (const auto& r : all) {
        VaultCollection c;
        c.key = FxKey(r.record);
        c.classKey = records.key;
        c.nodes.push_back({kDemoParticleEffectRecordEmitter, bStringHashConst(r.effect), FxKey("int32_t"), kFxInlineNode});
        c.nodes.push_back({kDemoParticleEffectAudibleRange, DemoFloatBits(kDemoParticleEffectRange), FxKey("float"), kFxInlineNode});
        // The intensity is the strength the table gives (0 to 1): a scrape's effects follow it.
        const float curve[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        const uint16_t header[4] = {4, 4, 4, 0};
        std::vector<uint8_t> block(sizeof header + sizeof curve);
        std::memcpy(block.data(), header, sizeof header);
        std::memcpy(block.data() + sizeof header, curve, sizeof curve);
        c.nodes.push_back({kDemoParticleEffectCurve, w.AddData(block.data(), block.size(), 4), FxKey("float"), kFxArrayNode});
        w.AddCollection(c);
    }
}

void AddDemoCollisionParticles(std::vector<EmitterData>& emitters, std::vector<AcidEffectData>& effects)
{
    const EmitterData impactSparks = SparkEmitter(kDemoImpactSparkEmitter, 600.0f, 0.1f);
    const EmitterData scrapeSparks = SparkEmitter("CAR_SCRAPE_SPARK_EMITTER", 150.0f, 0.0f);
    const EmitterData carBits = DebrisEmitter(kDemoImpactDebrisEmitter, 0.3f, 10.0f, 0.05f, 0.06f);
    const EmitterData concreteChips = DebrisEmitter("CAR_IMPACT_CONCRETE_EMITTER", 0.7f, 10.0f, 0.05f, 0.07f);
    const EmitterData concreteDust = DustEmitter("CAR_IMPACT_DUST_EMITTER", 0.75f, 12.0f, 0.08f);
    const EmitterData roadDust = DustEmitter("CAR_GROUND_DUST_EMITTER", 0.55f, 12.0f, 0.08f);
    const EmitterData roadGrit = DebrisEmitter("CAR_GROUND_GRIT_EMITTER", 0.4f, 8.0f, 0.05f, 0.05f);
    EmitterData scrapeGrit = DebrisEmitter("CAR_SCRAPE_GRIT_EMITTER", 0.6f, 30.0f, 0.0f, 0.04f);
    scrapeGrit.lifetime = 1.5f;
    scrapeGrit.speed = 2.5f;
    for (const EmitterData* e : std::initializer_list<const EmitterData*>{&impactSparks, &scrapeSparks, &carBits, &concreteChips, &concreteDust, &roadDust, &roadGrit,
                                 &scrapeGrit})
        emitters.push_back(*e);
    const struct {
        const char* name;
        std::vector<uint32_t> emitters;
    } all[] = {{kDemoImpactSparksEffect, {impactSparks.key, carBits.key}},
               {kDemoImpactConcreteEffect, {impactSparks.key, concreteChips.key, concreteDust.key}},
               {kDemoGroundImpactEffect, {roadDust.key, roadGrit.key}},
               {kDemoScrapeSparksEffect, {scrapeSparks.key}},
               {kDemoScrapeGritEffect, {scrapeGrit.key}}};
    for (const auto& a : all) {
        AcidEffectData d;
        d.key = bStringHashConst(a.name);
        d.emitters = a.emitters;
        d.radius = 4.0f;
        effects.push_back(d);
    }
}

} // namespace nrtools

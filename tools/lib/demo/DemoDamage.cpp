#include "demo/DemoDamage.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/Curve.h"

#include <cstring>

namespace nrtools {

namespace {

constexpr uint32_t kDamageClass = 0xa8179450u;
constexpr uint32_t kZoneCurves = 0x8cd503afu;
constexpr uint32_t kZoneThresholds = 0xc56e139du;
constexpr uint32_t kLatchStrength = 0x2a06850eu;
constexpr uint32_t kObjectLow = 0x2f0a6e4fu;
constexpr uint32_t kObjectHigh = 0x9eda11fbu;
constexpr const char* kRecordType = "DamageZoneThresholds";
constexpr uint32_t kRecordSize = 32;
constexpr int kZones = 14;

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

} // namespace

std::vector<std::pair<std::string, uint32_t>> DemoDamageTypes()
{
    return {{"Curve", VaultWriter::kStoredCurveSize}, {kRecordType, kRecordSize}};
}

void AddDemoDamageClass(VaultWriter& w)
{
    VaultClass damage;
    damage.key = kDamageClass;
    damage.collectionSlots = 2;
    damage.definitions = {{kZoneCurves, Attrib::StringToKey("Curve"), 0, VaultWriter::kStoredCurveSize, 0, 0x21},
                          {kZoneThresholds, Attrib::StringToKey(kRecordType), 0, kRecordSize, 0, 0x01},
                          {kLatchStrength, Attrib::StringToKey("float"), 0, 4, 0, 0x00},
                          {kObjectLow, Attrib::StringToKey("float"), 0, 4, 0, 0x00},
                          {kObjectHigh, Attrib::StringToKey("float"), 0, 4, 0, 0x00}};
    w.AddClass(damage);

    // Damage rises linearly with the closing speed.
    const float values[2] = {0.0f, 1.0f}, positions[2] = {0.0f, kDemoDamageFullMph};
    bCurveRange range{};
    float x[2], y[2], y2[2];
    bCurveFromPoints(values, positions, 2, &range, x, y, y2, 2);
    VaultWriter::CurveData curve;
    curve.xMin = range.xMin, curve.xMax = range.xMax, curve.yMin = range.yMin, curve.yMax = range.yMax;
    curve.x.assign(x, x + 2), curve.y.assign(y, y + 2), curve.y2.assign(y2, y2 + 2);

    std::vector<uint8_t> records(16 + kZones * kRecordSize, 0);
    const uint16_t header[8] = {kZones, kZones, uint16_t(kRecordSize), 0x8000, 0, 0, 0, 0};
    std::memcpy(records.data(), header, sizeof header);
    const float record[8] = {kDemoDamageLevelMph[0], kDemoDamageLevelMph[1], kDemoDamageLevelMph[2], 0.0f,
                             0.2f, 0.6f, 0.3f, 0.7f};
    for (int z = 0; z < kZones; ++z)
        std::memcpy(&records[16 + size_t(z) * kRecordSize], record, sizeof record);

    VaultCollection c;
    c.key = Attrib::StringToKey("default");
    c.classKey = kDamageClass;
    c.nodes.push_back({kZoneCurves, w.AddCurves(std::vector<VaultWriter::CurveData>(kZones, curve), true),
                       Attrib::StringToKey("Curve"), 0x02});
    c.nodes.push_back({kZoneThresholds, w.AddData(records.data(), records.size()), Attrib::StringToKey(kRecordType),
                       0x02});
    c.nodes.push_back({kLatchStrength, Bits(kDemoLatchStrength), Attrib::StringToKey("float"), 0x40});
    c.nodes.push_back({kObjectLow, Bits(100.0f), Attrib::StringToKey("float"), 0x40});
    c.nodes.push_back({kObjectHigh, Bits(900.0f), Attrib::StringToKey("float"), 0x40});
    w.AddCollection(c);
}

} // namespace nrtools

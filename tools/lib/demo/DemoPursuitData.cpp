#include "demo/DemoPursuitData.h"
#include "demo/DemoVaultValues.h"

#include "demo/DemoRatings.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/core/attrib/AttribKey.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kDefArray = 0x01;

// A float array node value: header (capacity, count, element size, type word set when bound),
// then the elements.
uint32_t AddFloatArray(VaultWriter& w, const std::vector<float>& values)
{
    const uint16_t n = uint16_t(values.size());
    const uint16_t header[4] = {n, n, 4, 0};
    std::vector<uint8_t> bytes(sizeof header + values.size() * 4);
    std::memcpy(bytes.data(), header, sizeof header);
    if (!values.empty())
        std::memcpy(bytes.data() + sizeof header, values.data(), values.size() * 4);
    return w.AddData(bytes.data(), bytes.size(), 4);
}

void AddCurveNode(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<float>& points)
{
    static const uint32_t kCurveType = Key("Curve");
    if (!points.empty())
        c.nodes.push_back({key, w.AddCurves({DemoStoredCurve(points)}), kCurveType, kPointerNode});
}

// A pair of curves as an array of two (low strength first).
void AddCurvePairNode(VaultWriter& w, VaultCollection& c, uint32_t key, const std::vector<float> (&points)[2])
{
    static const uint32_t kCurveType = Key("Curve");
    if (points[0].empty() || points[1].empty())
        return;
    c.nodes.push_back({key, w.AddCurves({DemoStoredCurve(points[0]), DemoStoredCurve(points[1])}, true),
                       kCurveType, kArrayNode});
}

} // namespace

const DemoHeatSpec& DemoHeat()
{
    // Five heat levels of 30 s cool-down each, a roll every 2 s; the police see and stop the
    // suspect more readily as the heat rises.
    static const DemoHeatSpec spec = {
        5, 30, 2.0f, {10.0f, 20.0f, 35.0f, 50.0f, 70.0f}, {20.0f, 30.0f, 45.0f, 60.0f, 80.0f},
        {5.0f, 10.0f, 20.0f, 30.0f, 45.0f}, {10.0f, 20.0f, 30.0f, 40.0f, 50.0f},
    };
    return spec;
}

void AddDemoHeat(VaultWriter& w, const DemoHeatSpec& spec)
{
    static const uint32_t kInt = Key("int32_t"), kFloat = Key("float");
    VaultClass heat;
    heat.key = Key(kDemoHeatClass);
    heat.collectionSlots = 1;
    heat.definitions = {
        {kDemoMaxHeatLevelKey, kInt, 0, 4, 0, kDemoDefNode},
        {kDemoSecondsPerHeatLevelKey, kInt, 0, 4, 0, kDemoDefNode},
        {kDemoOffenceCheckIntervalKey, kFloat, 0, 4, 0, kDemoDefNode},
        {kDemoSightingChanceKey, kFloat, 0, 4, 0, kDefArray},
        {kDemoSpeedingChanceKey, kFloat, 0, 4, 0, kDefArray},
        {kDemoCooldownChanceKey, kFloat, 0, 4, 0, kDefArray},
        {kDemoInvestigatorChanceKey, kFloat, 0, 4, 0, kDefArray},
    };
    w.AddClass(heat);

    VaultCollection c;
    c.key = Key(kDemoHeatDefault);
    c.classKey = heat.key;
    c.nodes.push_back({kDemoMaxHeatLevelKey, uint32_t(spec.maxHeatLevel), kInt, kDemoInlineNode});
    c.nodes.push_back({kDemoSecondsPerHeatLevelKey, uint32_t(spec.secondsPerHeatLevel), kInt, kDemoInlineNode});
    c.nodes.push_back({kDemoOffenceCheckIntervalKey, DemoFloatBits(spec.offenceCheckInterval), kFloat, kDemoInlineNode});
    c.nodes.push_back({kDemoSightingChanceKey, AddFloatArray(w, spec.sighting), kFloat, kArrayNode});
    c.nodes.push_back({kDemoSpeedingChanceKey, AddFloatArray(w, spec.speeding), kFloat, kArrayNode});
    c.nodes.push_back({kDemoCooldownChanceKey, AddFloatArray(w, spec.cooldown), kFloat, kArrayNode});
    c.nodes.push_back({kDemoInvestigatorChanceKey, AddFloatArray(w, spec.investigator), kFloat, kArrayNode});
    w.AddCollection(c);
}

const std::vector<DemoCostToState>& DemoCostsToState()
{
    static const std::vector<DemoCostToState> costs = {
        {kDemoHitCopDirect, 1000},
        {kDemoHitCopIndirect, 500},
        {kDemoHitCopExplosion, 2500},
    };
    return costs;
}

void AddDemoCostToState(VaultWriter& w, const std::vector<DemoCostToState>& costs)
{
    static const uint32_t kInt = Key("int32_t");
    VaultClass cost;
    cost.key = Key(kDemoCostToStateClass);
    cost.collectionSlots = 16; // the hit costs and the pursuit statistics' prices
    cost.definitions = {{kDemoCostKey, kInt, 0, 4, 0, kDemoDefNode}};
    w.AddClass(cost);
    for (const DemoCostToState& x : costs) {
        VaultCollection c;
        c.key = Key(x.name);
        c.classKey = cost.key;
        c.nodes.push_back({kDemoCostKey, uint32_t(x.cost), kInt, kDemoInlineNode});
        w.AddCollection(c);
    }
}

const std::vector<DemoCatchUpSpec>& DemoCatchUps()
{
    // Over the progress: the distance a full bias needs shrinks toward the finish and is shorter
    // at high strength; the gain grows toward the finish and with strength. Over the skill: a
    // weak driver is boosted more and braked less, a strong one braked fully, and the surplus
    // above full skill counts more the better the driver.
    static const std::vector<DemoCatchUpSpec> specs = {
        {kDemoCatchUpDefault,
         {{0.0f, 400.0f, 1.0f, 250.0f}, {0.0f, 250.0f, 1.0f, 120.0f}},
         {{0.0f, 0.05f, 1.0f, 0.1f}, {0.0f, 0.15f, 1.0f, 0.3f}},
         {0.0f, 1.0f, 1.0f, 0.6f},
         {0.0f, 0.5f, 1.0f, 1.0f},
         {0.0f, 0.25f, 1.0f, 1.0f}},
    };
    return specs;
}

void AddDemoCatchUp(VaultWriter& w, const std::vector<DemoCatchUpSpec>& specs)
{
    // The class defines nothing: every curve is a node of its collection.
    VaultClass catchUp;
    catchUp.key = kDemoCatchUpClassKey;
    catchUp.collectionSlots = 2;
    w.AddClass(catchUp);
    for (const DemoCatchUpSpec& s : specs) {
        VaultCollection c;
        c.key = Key(s.name);
        c.classKey = kDemoCatchUpClassKey;
        AddCurvePairNode(w, c, kDemoDistanceScaleKey, s.distanceScale);
        AddCurvePairNode(w, c, kDemoGainKey, s.gain);
        AddCurveNode(w, c, kDemoBoostBySkillKey, s.boostBySkill);
        AddCurveNode(w, c, kDemoBrakeBySkillKey, s.brakeBySkill);
        AddCurveNode(w, c, kDemoSurplusBySkillKey, s.surplusBySkill);
        w.AddCollection(c);
    }
}

namespace {

using L = AIPursuitLevelLayout;
namespace K = AIPursuitKeys;

std::string DemoLevelName(size_t level) { return "pursuit_level_" + std::to_string(level); }
std::string DemoSupportName(size_t level) { return "pursuit_support_" + std::to_string(level); }

// An array node value: the 8-byte header {capacity, count, element size, type word 0}, then the
// elements.
uint32_t AddRecordArray(VaultWriter& w, const void* elements, uint16_t count, uint16_t size)
{
    const uint16_t header[4] = {count, count, size, 0};
    std::vector<uint8_t> bytes(sizeof header + size_t(count) * size);
    std::memcpy(bytes.data(), header, sizeof header);
    if (count > 0)
        std::memcpy(bytes.data() + sizeof header, elements, size_t(count) * size);
    return w.AddData(bytes.data(), bytes.size(), 4);
}

// An array of references into the collections `names` of class `classKey`.
uint32_t AddReferenceArray(VaultWriter& w, uint32_t classKey, const std::vector<std::string>& names)
{
    std::vector<uint32_t> refs;
    for (const std::string& n : names) {
        refs.push_back(classKey);
        refs.push_back(Key(n.c_str()));
        refs.push_back(0);
    }
    return AddRecordArray(w, refs.data(), uint16_t(names.size()), 12);
}

DemoPursuitLevelSpec DemoLevel(int n)
{
    DemoPursuitLevelSpec s;
    s.kinds = {{"cop_car_mid_05", 2 + n / 2, 100.0f}};
    if (n >= 2)
        s.kinds.push_back({"cop_car_mst_08", n / 2, 60.0f});
    if (n >= 3)
        s.kinds.push_back({"cop_hel_fed_01", 1, 0.0f});
    const float f = float(n);
    // The bust speed limit is the surround speed (25 km/h, 7 m/s): a demo car left standing with
    // no pedal pressed rolls on at 5-6 m/s on its engine's idle, and is still to be arrested.
    s.floats = {
        {L::kHeliDelay, 30.0f},           {L::kSpawnDelayFirst, 2.0f},       {L::kSpawnDelayLater, 8.0f},
        {L::kFormationDuration, 12.0f},   {L::kRoadBlockChanceRange, 300.0f}, {L::kRoadBlockChanceScale, 40.0f},
        {L::kHeliChance, 10.0f + 10.0f * f}, {L::kRollingBlockTightness, 0.5f}, {L::kRollingBlockHoldTime, 2.0f},
        {L::kRoadBlockChanceSeen, 10.0f + 5.0f * f}, {L::kHideRate, 1.0f},  {L::kEngageRadius, 40.0f},
        {L::kFarEvadeCap, 250.0f},        {L::kCooldownDuration, 25.0f + 5.0f * f}, {L::kComboWindow, 5.0f},
        {L::kSurroundSpeedKmh, 25.0f},    {L::kBustSpeedLimit, 7.0f},        {L::kBoxInTightness, 0.5f},
        {L::kBoxInHoldTime, 2.0f},        {L::kBackupDelay, 10.0f},          {L::kSightNear, 50.0f},
        {L::kSightFar, 150.0f},           {L::kReactionDelay, 0.5f},         {L::kPullOverShare, 0.3f},
        {L::kSpikeStripChance, 5.0f * f}, {L::kHeliFlightTime, 60.0f},       {L::kHeliSightRange, 200.0f},
    };
    s.ints = {{L::kCooldownKindLimit, 2}, {L::kBackupThreshold, 1}, {L::kWaveSize, 3 + n},
              {L::kSurroundRadius, 8},    {L::kCopLimit, 4 + n}};
    s.formations = {{0, 10.0f, 50.0f}, {1, 8.0f, 10.0f}, {4, 8.0f, 10.0f}, {6, 6.0f, 10.0f}, {10, 5.0f, 10.0f}};
    s.keyedFloats = {{K::kEscalateAfterLow, 120.0f}, {K::kEscalateAfterHigh, 240.0f}, {K::kCallOffDecay, 10.0f},
                     {K::kCooldownKeepRadius, 150.0f}, {K::kNearEvade, 30.0f},      {K::kFarEvade, 120.0f},
                     {K::kLevelChance, 0.05f * f}, {kDemoLevel911HeatKey, std::max(f, 1.0f)}};
    s.keyedInts = {{K::kCallOffLimit, 250000 * (n + 1)}, {K::kBustedMessageValue, n}, {K::kCooldownCopLimit, 2},
                   {K::kEscalationStep, 1}, {kDemoLevel911CountKey, kDemoLevel911Count}};
    // Support comes sooner and heavier as the heat rises: a single backup car and light road
    // blocks first, then head-on rammers, static road blocks and a three-car formation, and a
    // helicopter that swoops from level 4.
    s.support.minimumLength = 30.0f - 2.0f * f;
    s.support.strategies = {{5, 10, 30.0f, 20, 60.0f}};
    s.support.roadBlocks = {{1, 20, 20.0f}, {2, 15, 25.0f}};
    if (n >= 2) {
        s.support.strategies.push_back({6, 10, 30.0f, 15, 90.0f});
        s.support.roadBlocks.push_back({4, 20, 45.0f});
    }
    if (n >= 3) {
        s.support.strategies.push_back({7, 5, 40.0f, 10, 120.0f});
        s.support.roadBlocks.push_back({3, 10, 20.0f});
        s.support.heliKinds = {1};
    }
    if (n >= 4)
        s.support.heliKinds.push_back(2);
    return s;
}

// A free-roam level: the level's police and support, with one patrol car fewer out before a
// pursuit, a helicopter wanted at every level (and drawn every time the cooldown allows one), and a
// road block asked for on every draw once the pursuit has run a second (one comes at the second
// draw in a row, 8-12 s after the first), with spike strips in every road block. A free-roam
// pursuit escalates after one to two minutes outside the cooldown (an event's levels wait two to
// four): a demo chase whose drawn ceiling is its start heat would otherwise hold one level for
// most of four minutes before the heat moves.
DemoPursuitLevelSpec DemoRoamLevel(int n)
{
    DemoPursuitLevelSpec s = DemoLevel(n);
    s.kinds = {{"cop_car_mid_05", 2 + n / 2, 100.0f}};
    if (n >= 2)
        s.kinds.push_back({"cop_car_mst_08", n / 2, 60.0f});
    s.kinds.push_back({"cop_hel_fed_01", 1, 0.0f});
    auto set = [](auto& fields, uint16_t at, auto value) {
        for (auto& [where, v] : fields)
            if (where == at) {
                v = value;
                return;
            }
        fields.push_back({at, value});
    };
    set(s.floats, L::kRoadBlockChanceSeen, 100.0f);
    for (auto& [key, value] : s.keyedFloats)
        if (key == K::kEscalateAfterLow)
            value = 60.0f;
        else if (key == K::kEscalateAfterHigh)
            value = 120.0f;
    set(s.floats, L::kSpikeStripChance, 100.0f);
    set(s.floats, L::kHeliChance, 100.0f);
    set(s.ints, L::kCopLimit, int32_t(3 + n));
    s.support.minimumLength = 1.0f;
    if (s.support.heliKinds.empty())
        s.support.heliKinds = {1};
    return s;
}

std::string DemoRoamLevelName(size_t level) { return "pursuit_roam_level_" + std::to_string(level); }
std::string DemoRoamSupportName(size_t level) { return "pursuit_roam_support_" + std::to_string(level); }

} // namespace

const DemoPursuitSpec& DemoCityPursuit()
{
    static const DemoPursuitSpec spec = [] {
        DemoPursuitSpec s = DemoPursuit();
        for (int n = 0; n < int(kDemoPursuitLevels); ++n)
            s.roamLevels.push_back(DemoRoamLevel(n == 0 ? 1 : n));
        return s;
    }();
    return spec;
}

const DemoPursuitSpec& DemoPursuit()
{
    // Six levels (0 serves a heat below 1 like level 1): more cars, a helicopter from level 3 and
    // a longer cooldown as the heat rises; the free roam starts at heat 1 or 2 and may rise to 4.
    static const DemoPursuitSpec spec = [] {
        DemoPursuitSpec s;
        for (int n = 0; n < int(kDemoPursuitLevels); ++n)
            s.levels.push_back(DemoLevel(n == 0 ? 1 : n));
        s.heatRisePeriod = 120.0f;
        s.heatRiseLow = 20.0f;
        s.heatRiseHigh = 40.0f;
        s.startHeatWeights = {0.0f, 70.0f, 30.0f};
        s.maxHeatWeights = {0.0f, 10.0f, 30.0f, 40.0f, 20.0f};
        s.statisticCosts = {{"pursuit_heli_spawn", 5000},           {"pursuit_roadblock_deployed", 2500},
                            {"pursuit_cop_damaged", 750},           {"pursuit_traffic_car_hit", 300},
                            {"pursuit_spike_strip_deployed", 400},  {"pursuit_cop_car_deployed", 1000},
                            {"pursuit_support_vehicle_deployed", 2000}, {"pursuit_cop_destroyed", 3000}};
        return s;
    }();
    return spec;
}

std::vector<std::pair<std::string, uint32_t>> DemoPursuitTypes()
{
    return {{kDemoPursuitKindType, 16},
            {kDemoPursuitFormationType, 12},
            {kDemoPursuitStrategyType, 20},
            {kDemoPursuitRoadBlockType, 16}};
}

void AddDemoPursuitRecords(VaultWriter& w, const DemoPursuitSpec& spec)
{
    static const uint32_t kInt = Key("int32_t"), kFloat = Key("float"), kRef = Key("Attrib::RefSpec");
    constexpr uint8_t kDefHandledArray = 0x21;

    // The levels: those of the events without police, then free roam's own.
    const size_t levelCount = spec.levels.size() + spec.roamLevels.size();
    VaultClass level;
    level.key = Key(kDemoPursuitLevelClass);
    level.collectionSlots = VaultTableSlots(uint32_t(levelCount));
    level.layoutSize = kDemoPursuitLevelSize;
    level.definitions = {{K::kFormationTable, Key(kDemoPursuitFormationType), 0, 12, 0, kDefArray}};
    for (uint32_t k : {K::kEscalateAfterLow, K::kEscalateAfterHigh, K::kCallOffDecay, K::kCooldownKeepRadius,
                       K::kNearEvade, K::kFarEvade, K::kLevelChance, kDemoLevel911HeatKey})
        level.definitions.push_back({k, kFloat, 0, 4, 0, kDemoDefNode});
    for (uint32_t k : {K::kCallOffLimit, K::kBustedMessageValue, K::kCooldownCopLimit, K::kEscalationStep,
                       kDemoLevel911CountKey})
        level.definitions.push_back({k, kInt, 0, 4, 0, kDemoDefNode});
    w.AddClass(level);
    auto addLevel = [&](const DemoPursuitLevelSpec& l, const std::string& name) {
        std::vector<uint8_t> layout(kDemoPursuitLevelSize, 0);
        const uint16_t kinds = uint16_t(std::min<size_t>(l.kinds.size(), L::kKindCapacity));
        const uint16_t header[4] = {L::kKindCapacity, kinds, 16, 0};
        std::memcpy(layout.data() + L::kKindTable, header, sizeof header);
        for (uint16_t k = 0; k < kinds; ++k) {
            const uint32_t entry[4] = {0, Key(l.kinds[k].vehicle), uint32_t(l.kinds[k].count), DemoFloatBits(l.kinds[k].weight)};
            std::memcpy(layout.data() + L::kKindTable + 8 + 16 * k, entry, sizeof entry);
        }
        for (const auto& [at, v] : l.floats)
            std::memcpy(layout.data() + at, &v, 4);
        for (const auto& [at, v] : l.ints)
            std::memcpy(layout.data() + at, &v, 4);
        VaultCollection c;
        c.key = Key(name.c_str());
        c.classKey = level.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        std::vector<uint32_t> table;
        for (const DemoPursuitFormation& f : l.formations) {
            table.push_back(uint32_t(f.index));
            table.push_back(DemoFloatBits(f.duration));
            table.push_back(DemoFloatBits(f.weight));
        }
        c.nodes.push_back({K::kFormationTable, AddRecordArray(w, table.data(), uint16_t(l.formations.size()), 12),
                           Key(kDemoPursuitFormationType), kArrayNode});
        for (const auto& [k, v] : l.keyedFloats)
            c.nodes.push_back({k, DemoFloatBits(v), kFloat, kDemoInlineNode});
        for (const auto& [k, v] : l.keyedInts)
            c.nodes.push_back({k, uint32_t(v), kInt, kDemoInlineNode});
        w.AddCollection(c);
    };
    std::vector<std::string> levelNames, supportNames, roamLevelNames, roamSupportNames;
    for (size_t i = 0; i < spec.levels.size(); ++i) {
        const DemoPursuitLevelSpec& l = spec.levels[i];
        levelNames.push_back(l.name != nullptr ? l.name : DemoLevelName(i));
        addLevel(l, levelNames.back());
    }
    for (size_t i = 0; i < spec.roamLevels.size(); ++i) {
        const DemoPursuitLevelSpec& l = spec.roamLevels[i];
        roamLevelNames.push_back(l.name != nullptr ? l.name : DemoRoamLevelName(i));
        addLevel(l, roamLevelNames.back());
    }

    // The support records: one per level.
    VaultClass support;
    support.key = Key(kDemoPursuitSupportClass);
    support.collectionSlots = VaultTableSlots(uint32_t(levelCount));
    support.layoutSize = kDemoPursuitSupportSize;
    support.definitions = {{kDemoStrategyTableKey, Key(kDemoPursuitStrategyType), 0, 20, 0, kDefArray},
                           {kDemoRoadBlockTableKey, Key(kDemoPursuitRoadBlockType), 0, 16, 0, kDefArray},
                           {kDemoHeliSupportKey, kInt, 0, 4, 0, kDefArray}};
    w.AddClass(support);
    auto addSupport = [&](const DemoPursuitSupportSpec& sup, const std::string& name) {
        VaultCollection c;
        c.key = Key(name.c_str());
        c.classKey = support.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(&sup.minimumLength, 4);
        std::vector<uint32_t> strategies;
        for (const DemoPursuitStrategy& e : sup.strategies)
            strategies.insert(strategies.end(), {uint32_t(e.kind), uint32_t(e.weight), DemoFloatBits(e.duration),
                                                 uint32_t(e.chance), DemoFloatBits(e.minLength)});
        c.nodes.push_back({kDemoStrategyTableKey,
                           AddRecordArray(w, strategies.data(), uint16_t(sup.strategies.size()), 20),
                           Key(kDemoPursuitStrategyType), kArrayNode});
        std::vector<uint32_t> roadBlocks;
        for (const DemoPursuitRoadBlock& e : sup.roadBlocks)
            roadBlocks.insert(roadBlocks.end(), {uint32_t(e.kind), uint32_t(e.weight), DemoFloatBits(e.duration), 0u});
        c.nodes.push_back({kDemoRoadBlockTableKey,
                           AddRecordArray(w, roadBlocks.data(), uint16_t(sup.roadBlocks.size()), 16),
                           Key(kDemoPursuitRoadBlockType), kArrayNode});
        c.nodes.push_back({kDemoHeliSupportKey, AddRecordArray(w, sup.heliKinds.data(), uint16_t(sup.heliKinds.size()), 4),
                           kInt, kArrayNode});
        w.AddCollection(c);
    };
    for (size_t i = 0; i < spec.levels.size(); ++i) {
        supportNames.push_back(DemoSupportName(i));
        addSupport(spec.levels[i].support, supportNames.back());
    }
    for (size_t i = 0; i < spec.roamLevels.size(); ++i) {
        roamSupportNames.push_back(DemoRoamSupportName(i));
        addSupport(spec.roamLevels[i].support, roamSupportNames.back());
    }
    if (spec.roamLevels.empty()) {
        roamLevelNames = levelNames;
        roamSupportNames = supportNames;
    }

    // The escalation: the per-level references of free roam (and events with police), then those
    // of the events without police.
    VaultClass escalation;
    escalation.key = kDemoEscalationClassKey;
    escalation.collectionSlots = 1;
    for (uint32_t k : {K::kLevels, K::kSupport, K::kRaceLevels, K::kRaceSupport})
        escalation.definitions.push_back({k, kRef, 0, 12, 0, kDefHandledArray});
    w.AddClass(escalation);
    {
        VaultCollection c;
        c.key = Key("default");
        c.classKey = escalation.key;
        c.nodes.push_back({K::kLevels, AddReferenceArray(w, level.key, roamLevelNames), kRef, kArrayNode});
        c.nodes.push_back({K::kSupport, AddReferenceArray(w, support.key, roamSupportNames), kRef, kArrayNode});
        c.nodes.push_back({K::kRaceLevels, AddReferenceArray(w, level.key, levelNames), kRef, kArrayNode});
        c.nodes.push_back({K::kRaceSupport, AddReferenceArray(w, support.key, supportNames), kRef, kArrayNode});
        w.AddCollection(c);
    }

    // The event settings: how the heat rises during an event.
    VaultClass settings;
    settings.key = kDemoEventSettingsClassKey;
    settings.collectionSlots = 1;
    for (uint32_t k : {K::kHeatRisePeriod, K::kHeatRiseLow, K::kHeatRiseHigh})
        settings.definitions.push_back({k, kFloat, 0, 4, 0, kDemoDefNode});
    w.AddClass(settings);
    {
        VaultCollection c;
        c.key = Key("default");
        c.classKey = settings.key;
        c.nodes.push_back({K::kHeatRisePeriod, DemoFloatBits(spec.heatRisePeriod), kFloat, kDemoInlineNode});
        c.nodes.push_back({K::kHeatRiseLow, DemoFloatBits(spec.heatRiseLow), kFloat, kDemoInlineNode});
        c.nodes.push_back({K::kHeatRiseHigh, DemoFloatBits(spec.heatRiseHigh), kFloat, kDemoInlineNode});
        w.AddCollection(c);
    }

    // The free roam's threat: "default" selects the weights of "pursuit_threat_select".
    VaultClass threat;
    threat.key = kDemoThreatSelectClassKey;
    threat.collectionSlots = 2;
    threat.definitions = {{K::kThreatSelections, kRef, 0, 12, 0, kDefHandledArray},
                          {K::kStartHeatWeights, kFloat, 0, 4, 0, kDefArray},
                          {K::kMaxHeatWeights, kFloat, 0, 4, 0, kDefArray}};
    w.AddClass(threat);
    {
        VaultCollection c;
        c.key = Key("default");
        c.classKey = threat.key;
        c.nodes.push_back({K::kThreatSelections, AddReferenceArray(w, threat.key, {kDemoThreatSelectName}), kRef,
                           kArrayNode});
        w.AddCollection(c);
        VaultCollection weights;
        weights.key = Key(kDemoThreatSelectName);
        weights.classKey = threat.key;
        weights.nodes.push_back({K::kStartHeatWeights, AddFloatArray(w, spec.startHeatWeights), kFloat, kArrayNode});
        weights.nodes.push_back({K::kMaxHeatWeights, AddFloatArray(w, spec.maxHeatWeights), kFloat, kArrayNode});
        w.AddCollection(weights);
    }

    // The statistics' prices.
    for (const DemoCostToState& x : spec.statisticCosts) {
        VaultCollection c;
        c.key = Key(x.name);
        c.classKey = Key(kDemoCostToStateClass);
        c.nodes.push_back({kDemoCostKey, uint32_t(x.cost), kInt, kDemoInlineNode});
        w.AddCollection(c);
    }
}

void AddDemoPursuitData(VaultWriter& w, const DemoPursuitSpec& spec)
{
    AddDemoHeat(w);
    AddDemoCostToState(w);
    AddDemoCatchUp(w);
    AddDemoPursuitRecords(w, spec);
}

} // namespace nrtools

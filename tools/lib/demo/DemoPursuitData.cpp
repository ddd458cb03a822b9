#include "demo/DemoPursuitData.h"

#include "demo/DemoRatings.h"
#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

constexpr uint8_t kInlineNode = 0x40;
constexpr uint8_t kPointerNode = 0x00;
constexpr uint8_t kArrayNode = 0x02;
constexpr uint8_t kDefNode = 0x00;
constexpr uint8_t kDefArray = 0x01;

uint32_t Bits(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    return u;
}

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
        {5.0f, 10.0f, 20.0f, 30.0f, 45.0f},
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
        {kDemoMaxHeatLevelKey, kInt, 0, 4, 0, kDefNode},
        {kDemoSecondsPerHeatLevelKey, kInt, 0, 4, 0, kDefNode},
        {kDemoOffenceCheckIntervalKey, kFloat, 0, 4, 0, kDefNode},
        {kDemoSightingChanceKey, kFloat, 0, 4, 0, kDefArray},
        {kDemoSpeedingChanceKey, kFloat, 0, 4, 0, kDefArray},
        {kDemoCooldownChanceKey, kFloat, 0, 4, 0, kDefArray},
    };
    w.AddClass(heat);

    VaultCollection c;
    c.key = Key(kDemoHeatDefault);
    c.classKey = heat.key;
    c.nodes.push_back({kDemoMaxHeatLevelKey, uint32_t(spec.maxHeatLevel), kInt, kInlineNode});
    c.nodes.push_back({kDemoSecondsPerHeatLevelKey, uint32_t(spec.secondsPerHeatLevel), kInt, kInlineNode});
    c.nodes.push_back({kDemoOffenceCheckIntervalKey, Bits(spec.offenceCheckInterval), kFloat, kInlineNode});
    c.nodes.push_back({kDemoSightingChanceKey, AddFloatArray(w, spec.sighting), kFloat, kArrayNode});
    c.nodes.push_back({kDemoSpeedingChanceKey, AddFloatArray(w, spec.speeding), kFloat, kArrayNode});
    c.nodes.push_back({kDemoCooldownChanceKey, AddFloatArray(w, spec.cooldown), kFloat, kArrayNode});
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
    cost.collectionSlots = 4;
    cost.definitions = {{kDemoCostKey, kInt, 0, 4, 0, kDefNode}};
    w.AddClass(cost);
    for (const DemoCostToState& x : costs) {
        VaultCollection c;
        c.key = Key(x.name);
        c.classKey = cost.key;
        c.nodes.push_back({kDemoCostKey, uint32_t(x.cost), kInt, kInlineNode});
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

void AddDemoPursuitData(VaultWriter& w)
{
    AddDemoHeat(w);
    AddDemoCostToState(w);
    AddDemoCatchUp(w);
}

} // namespace nrtools

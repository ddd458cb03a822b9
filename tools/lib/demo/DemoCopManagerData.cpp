#include "demo/DemoCopManagerData.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>

namespace nrtools {
namespace {

constexpr uint8_t kCopDataInlineNode = 0x40;
constexpr uint8_t kCopDataDefNode = 0x00;

uint32_t CopDataBits(float v)
{
    uint32_t u = 0;
    std::memcpy(&u, &v, 4);
    return u;
}

} // namespace

const DemoHitAndRunSpec& DemoHitAndRun()
{
    // Hit-and-runs at least 5 s apart within 80 m of each other add 1 each; past 2 (the third in a
    // row), two investigators come.
    static const DemoHitAndRunSpec spec = {5.0f, 80.0f, 1.0f, 2.0f, 2};
    return spec;
}

void AddDemoHitAndRun(VaultWriter& w, const DemoHitAndRunSpec& spec)
{
    const uint32_t kInt = Attrib::StringToKey("int32_t"), kFloat = Attrib::StringToKey("float");
    VaultClass hitAndRun;
    hitAndRun.key = kDemoHitAndRunClassKey;
    hitAndRun.collectionSlots = 1;
    hitAndRun.definitions = {
        {kDemoHitAndRunIntervalKey, kFloat, 0, 4, 0, kCopDataDefNode},
        {kDemoHitAndRunRadiusKey, kFloat, 0, 4, 0, kCopDataDefNode},
        {kDemoHitAndRunIncrementKey, kFloat, 0, 4, 0, kCopDataDefNode},
        {kDemoHitAndRunThresholdKey, kFloat, 0, 4, 0, kCopDataDefNode},
        {kDemoHitAndRunCopsKey, kInt, 0, 4, 0, kCopDataDefNode},
    };
    w.AddClass(hitAndRun);

    VaultCollection c;
    c.key = Attrib::StringToKey(kDemoHitAndRunDefault);
    c.classKey = hitAndRun.key;
    c.nodes.push_back({kDemoHitAndRunIntervalKey, CopDataBits(spec.interval), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunRadiusKey, CopDataBits(spec.radius), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunIncrementKey, CopDataBits(spec.increment), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunThresholdKey, CopDataBits(spec.threshold), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunCopsKey, uint32_t(spec.cops), kInt, kCopDataInlineNode});
    w.AddCollection(c);
}

void AddDemoCopManagerData(VaultWriter& w) { AddDemoHitAndRun(w); }

} // namespace nrtools

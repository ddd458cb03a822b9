/*
 * Turns a hit-and-run spec into vault content: a class of five 4-byte fields, then one collection
 * holding a value for each. The class is added first, and the collection takes its class key from
 * that same object, so the two cannot disagree. All five values fit in their nodes, so no separate
 * data block is written.
 */
#include "demo/DemoCopManagerData.h"
#include "demo/DemoVaultValues.h"

#include "game/core/attrib/AttribKey.h"


namespace nrtools {
namespace {

// Marks a node whose 32-bit word is the value itself, not an offset returned by the writer.
constexpr uint8_t kCopDataInlineNode = 0x40;
constexpr uint8_t kCopDataDefNode = 0x00;

} // namespace

const DemoHitAndRunSpec& DemoHitAndRun()
{
    // Hit-and-runs at least 5 s apart within 80 m of each other add 1 each; past 2 (the third in a
    // row), two investigators come.
    static const DemoHitAndRunSpec spec = {5.0f, 80.0f, 1.0f, 2.0f, 2};
    // The spec is static, so the reference stays valid after the call; AddDemoHitAndRun's default
    // argument relies on that.
    return spec;
}

void AddDemoHitAndRun(VaultWriter& w, const DemoHitAndRunSpec& spec)
{
    const uint32_t kInt = Attrib::StringToKey("int32_t"), kFloat = Attrib::StringToKey("float");
    VaultClass hitAndRun;
    hitAndRun.key = kDemoHitAndRunClassKey;
    hitAndRun.collectionSlots = 1;
    // The types here must agree with those on the nodes below: four floats and one integer.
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
    c.nodes.push_back({kDemoHitAndRunIntervalKey, DemoFloatBits(spec.interval), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunRadiusKey, DemoFloatBits(spec.radius), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunIncrementKey, DemoFloatBits(spec.increment), kFloat, kCopDataInlineNode});
    c.nodes.push_back({kDemoHitAndRunThresholdKey, DemoFloatBits(spec.threshold), kFloat, kCopDataInlineNode});
    // The cast keeps the two's-complement bits, so the word reads back as the same int32.
    c.nodes.push_back({kDemoHitAndRunCopsKey, uint32_t(spec.cops), kInt, kCopDataInlineNode});
    w.AddCollection(c);
}

void AddDemoCopManagerData(VaultWriter& w) { AddDemoHitAndRun(w); }

} // namespace nrtools

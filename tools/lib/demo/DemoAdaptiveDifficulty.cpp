#include "demo/DemoAdaptiveDifficulty.h"
#include "demo/DemoRatings.h"
#include "demo/DemoVaultValues.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/CurveTypes.h"

#include <utility>
#include <vector>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }


using Tuning = std::vector<std::pair<const char*, float>>;

// Point-to-point and circuit races: a clear win raises the value, a loss lowers it by more the
// further behind the player ends, a restart or an elimination while trailing lowers it a little.
Tuning RaceTuning()
{
    return {
        {"WinBonus", kDemoAdaptiveWinBonus},
        {"WinDistMin", kDemoAdaptiveWinDistMin},
        {"WinDistMax", kDemoAdaptiveWinDistMax},
        {"LossBonus", -0.2f},
        {"LossBonusMin", -0.05f},
        {"LossDistMin", 0.0f},
        {"LossDistMax", 200.0f},
        {"EliminationBonus", -0.15f},
        {"EliminationDistMin", 0.0f},
        {"EliminationDistMax", 200.0f},
        {"RestartBonus", -0.1f},
        {"RestartBonusMin", -0.02f},
        {"RestartDistMin", 0.0f},
        {"RestartDistMax", 200.0f},
    };
}

// Outrun and highway battle: the duel distance and the race time decide; the target time is the
// event's limit with a tenth taken off, else two minutes.
Tuning DuelTuning()
{
    Tuning t = RaceTuning();
    t.push_back({"WinLateBonus", 0.05f});
    t.push_back({"LossLateBonus", -0.1f});
    t.push_back({"TimeMargin", 0.9f});
    t.push_back({"DefaultTargetTime", 120.0f});
    return t;
}

// A straight curve from (x0, y0) to (x1, y1), in the stored form: the ranges and the points
// normalised to them (raw points would put the line elsewhere within its ranges).
VaultWriter::CurveData Line(float x0, float y0, float x1, float y1) { return DemoStoredCurve({x0, y0, x1, y1}); }

// The class's five curves, in their block order: the AI's difficulty factor by skill for a positive
// and for a negative value; the career set-up's catch-up by the adaptive value; the share of a rise
// and of a fall that is applied, by career progress (a new career takes every change whole, a
// finished one half of a rise).
const char* const kCurveNames[5] = {"AIBiasPositive", "AIBiasNegative", "CareerCatchUp", "RiseShare", "FallShare"};

} // namespace

std::vector<VaultWriter::CurveData> DemoAdaptiveCurves()
{
    return {Line(0.0f, 0.5f, 1.0f, 0.2f), Line(0.0f, 0.2f, 1.0f, 0.5f), Line(-1.0f, -0.1f, 1.0f, 0.1f),
            Line(0.0f, 1.0f, 1.0f, 0.5f), Line(0.0f, 1.0f, 1.0f, 1.0f)};
}

void AddDemoAdaptiveDifficulty(VaultWriter& w)
{
    static const uint32_t kFloat = Key("float");
    const std::pair<const char*, Tuning> collections[] = {
        {"sprint", RaceTuning()},
        {"circuit", RaceTuning()},
        {"outrun", DuelTuning()},
        {"highwaybattle", DuelTuning()},
    };
    VaultClass adaptive;
    adaptive.key = Key(kDemoAdaptiveClass);
    adaptive.collectionSlots = 8;
    for (const auto& [name, value] : DuelTuning()) {
        (void)value;
        adaptive.definitions.push_back({Key(name), kFloat, 0, 4, 0, kDemoDefNode});
    }
    // The curves are the class's static data: stored one after another, each definition placing
    // its curve in the program's block at its slot (offset = slot * native curve size).
    static const uint32_t kCurve = Key("Curve");
    for (uint32_t i = 0; i < 5; ++i)
        adaptive.definitions.push_back({Key(kCurveNames[i]), kCurve, uint16_t(i * Attrib::kCurveValueSize),
                                        uint16_t(VaultWriter::kStoredCurveSize), 0, 0x30});
    adaptive.staticOffset = w.AddCurves(DemoAdaptiveCurves());
    adaptive.staticSize = 5 * VaultWriter::kStoredCurveSize;
    w.AddClass(adaptive);
    for (const auto& [name, tuning] : collections) {
        VaultCollection c;
        c.key = Key(name);
        c.classKey = adaptive.key;
        for (const auto& [attribute, value] : tuning)
            c.nodes.push_back({Key(attribute), DemoFloatBits(value), kFloat, kDemoInlineNode});
        w.AddCollection(c);
    }
}

} // namespace nrtools

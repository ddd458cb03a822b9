// The traffic engine: the cutoff outputs, the load estimate without a variant, the mixer inputs.
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/TrafficEngine.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Calls the static cutoff function and the load estimate directly, with no sound system running.
// The cutoff passes 0 and 24900 through unchanged but gives 96000 at 24901, so neighbouring inputs
// pin both sides of the jump.
TEST(TrafficEngineSound, CutoffsOpenFrom24901)
{
    EXPECT_FLOAT_EQ(SFXObj_TrafficEngine::Cutoff(24901), 96000.0f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficEngine::Cutoff(24900), 24900.0f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficEngine::Cutoff(65535), 96000.0f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficEngine::Cutoff(0), 0.0f);
}

TEST(TrafficEngineSound, MissingLoadLimitGivesTheLowEndNotNaN)
{
    const SndTypeInfo record{SndObjectCode(3, 0), "SFXObj_TrafficEngine", nullptr, nullptr};
    SFXObj_TrafficEngine engine(&record);
    // Starting the average at 30 means only the second estimate, at 45, brings in a different
    // speed.
    engine.SpeedAverage.Reset(30.0f);
    engine.EstimateLoad(30.0f);
    engine.EstimateLoad(45.0f);
    EXPECT_FALSE(std::isnan(engine.Load));
    EXPECT_FLOAT_EQ(engine.Load, engine.LoadLow);
    // Still 30 after the estimate at 45, not the speed just passed in.
    EXPECT_FLOAT_EQ(engine.PrevSpeed, 30.0f);
}

} // namespace

// Traffic horns: what makes a horn honk (rising triggers and the random rule of each), the
// player-car tests for alongside and oncoming, pattern playback and the 2 s hold after it, the
// horn type taken in turn, and the collision message that counts as a hit.
#include "formats/audio/HornAttributesWriter.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/TrafficHorn.h"
#include "game/engine/events/PortMessageTypes.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const SndTypeInfo kHornTestRecord{SndObjectCode(3, 2), "SFXObj_TrafficHorn", nullptr, nullptr};

TEST(TrafficHornSound, RisingTriggersAndTheirRandomRules)
{
    SFXObj_TrafficHorn horn(&kHornTestRecord);
    struct Case {
        uint8_t status, hit, oncoming, alongside, state8;
        int r;
        uint32_t pattern;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 4, SFXObj_TrafficHorn::kStatusPattern},
        {1, 0, 0, 0, 0, 5, 0}, // odd: no honk
        {0, 1, 0, 0, 0, 2, SFXObj_TrafficHorn::kStatusPattern},
        {0, 0, 1, 0, 0, 9, SFXObj_TrafficHorn::kOncomingPattern},
        {0, 0, 1, 0, 0, 10, 0},
        {0, 0, 0, 1, 0, 3, SFXObj_TrafficHorn::kAlongsidePattern},
        {0, 0, 0, 0, 1, 8, SFXObj_TrafficHorn::kTrafficStatePattern},
        {0, 0, 0, 0, 1, 7, 0},
        {1, 0, 1, 0, 0, 3, SFXObj_TrafficHorn::kOncomingPattern}, // the status rule needs an even r
    };
    for (const Case& c : cases) {
        horn.Status = c.status, horn.Hit = c.hit, horn.Oncoming = c.oncoming, horn.Alongside = c.alongside;
        horn.TrafficState8 = c.state8;
        horn.PreviousStatus = horn.PreviousHit = horn.PreviousOncoming = horn.PreviousAlongside = 0;
        horn.PreviousTrafficState8 = 0;
        EXPECT_EQ(horn.Decide(c.r), c.pattern) << "r = " << c.r;
    }
    // A trigger that stays up does not honk again.
    horn.Status = horn.PreviousStatus = 1;
    horn.Hit = horn.Oncoming = horn.Alongside = horn.TrafficState8 = 0;
    EXPECT_EQ(horn.Decide(4), 0u);
}

TEST(TrafficHornSound, AlongsideAndOncomingNeedClosenessAndSpeed)
{
    SFXObj_TrafficHorn horn(&kHornTestRecord);
    QvX_CarState car(nullptr, 3, 9, 9);
    car.Velocity = bVector3{10.0f, 0.0f, 0.0f};
    SFXObj_TrafficHorn::PlayerSnapshot player{{3.0f, 2.0f, 0.5f}, {1.0f, 0.0f, 0.0f}, {31.0f, 0.0f, 0.0f}};
    horn.UpdateTriggers(car, &player);
    EXPECT_EQ(horn.Alongside, 1);
    EXPECT_EQ(horn.Oncoming, 0);
    player.velocity = bVector3{29.0f, 0.0f, 0.0f}; // 19 faster: too slow
    horn.UpdateTriggers(car, &player);
    EXPECT_EQ(horn.Alongside, 0);
    player.forward = bVector3{-1.0f, 0.0f, 0.0f};
    player.velocity = bVector3{-31.0f, 0.0f, 0.0f}; // 41 apart, coming at it
    horn.UpdateTriggers(car, &player);
    EXPECT_EQ(horn.Oncoming, 1);
    EXPECT_EQ(horn.PreviousOncoming, 0);
    player.position = bVector3{3.0f, 2.0f, 2.5f}; // heights 2.5 apart
    horn.UpdateTriggers(car, &player);
    EXPECT_EQ(horn.Oncoming, 0);
    player.position = bVector3{5.0f, 5.0f, 0.0f}; // within 6 on each axis, not within 6
    EXPECT_FALSE(SFXObj_TrafficHorn::Near(car, player, 6.0f, 2.0f, 40.0f));
    horn.UpdateTriggers(car, nullptr);
    EXPECT_EQ(horn.Oncoming, 0);
    EXPECT_EQ(horn.Alongside, 0);
    car.VehicleStatus = true;
    car.TrafficAction = 8;
    horn.UpdateTriggers(car, nullptr);
    EXPECT_EQ(horn.Status, 1);
    EXPECT_EQ(horn.TrafficState8, 1);
}

TEST(TrafficHornSound, PatternPlaysItsStepsThenHoldsTwoSeconds)
{
    SFXObj_TrafficHorn horn(&kHornTestRecord);
    HornStep on, off;
    on.on = 1, on.duration = 0.5f;
    off.on = 0, off.duration = 0.25f;
    horn.Steps = {on, off, on};
    horn.Honking = 1;
    struct Case {
        float t;
        uint8_t honking;
    };
    // Without a running event the horn stays silent, but the timing runs all the same.
    for (const Case& c : {Case{0.1f, 1}, Case{0.6f, 1}, Case{1.25f, 1}, Case{3.2f, 1}, Case{3.3f, 0}}) {
        horn.Play(c.t);
        EXPECT_EQ(horn.HornOn, 0) << c.t;
        EXPECT_EQ(horn.Honking, c.honking) << c.t;
    }
    EXPECT_EQ(horn.WasHonking, 1);
    EXPECT_FLOAT_EQ(SFXObj_TrafficHorn::MapRangeClamped(0, 50, 0, 32767, 25.0f), 16383.5f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficHorn::MapRangeClamped(0, 50, 0, 32767, 80.0f), 32767.0f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficHorn::MapRangeClamped(0, 50, 0, 32767, -3.0f), 0.0f);
    EXPECT_FLOAT_EQ(SFXObj_TrafficHorn::MapRangeClamped(5, 5, 0, 32767, 4.0f), 0.0f) << "an empty range never divides";
}

// The tools' horn-pattern class read back by the horn: every step of every pattern in order, a
// pattern longer than the reader takes cut at 64 steps, a key with no collection missing.
TEST(TrafficHornSound, WrittenPatternsReadBackThroughTheAttributeDatabase)
{
    attribtest::OwnDatabaseScope scope;
    auto step = [](uint8_t on, float seconds) {
        HornStep s;
        s.on = on;
        s.duration = seconds;
        return s;
    };
    std::vector<nrtools::HornPatternSpec> patterns{
        {SFXObj_TrafficHorn::kStatusPattern, {step(1, 0.5f), step(0, 0.25f), step(1, 0.125f)}},
        {SFXObj_TrafficHorn::kOncomingPattern, {step(1, 2.0f)}},
        {SFXObj_TrafficHorn::kAlongsidePattern, {}},
        {SFXObj_TrafficHorn::kTrafficStatePattern, {}},
    };
    for (uint32_t i = 0; i < HornPatternData::kMaxSteps + 6; ++i)
        patterns[3].steps.push_back(step(uint8_t(i % 2), 0.01f * float(i + 1)));
    ASSERT_TRUE(scope.Load(nrtools::WriteHornVaultPack(patterns)));

    HornPatternData data;
    for (const nrtools::HornPatternSpec& p : patterns) {
        std::vector<HornStep> read{step(1, 9.0f)};
        ASSERT_TRUE(data.Pattern(p.key, &read)) << std::hex << p.key;
        const size_t expected = std::min<size_t>(p.steps.size(), HornPatternData::kMaxSteps);
        ASSERT_EQ(read.size(), expected) << std::hex << p.key;
        for (size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(read[i].on, p.steps[i].on) << i;
            EXPECT_EQ(read[i].duration, p.steps[i].duration) << i;
        }
    }
    std::vector<HornStep> none;
    EXPECT_FALSE(data.Pattern(0x12345678u, &none));
}

TEST(TrafficHornSound, HornTypesInTurnAndHitsOfThisCarOnly)
{
    TrafficHornSound::ResetCounters();
    const SndTypeInfo stateRecord{SndStateCode(3, 0), "CSTATE_TrafficCar", nullptr, nullptr};
    CSTATE_TrafficCar state(&stateRecord);
    QvX_CarState car(nullptr, 3, 42, 42);
    state.Car = &car;
    state.attached = 1;
    std::vector<int32_t> types;
    for (int i = 0; i < 6; ++i) {
        SFXObj_TrafficHorn horn(&kHornTestRecord);
        horn.state = &state;
        horn.InitSFX();
        types.push_back(horn.HornType);
        EXPECT_EQ(horn.Words[8], uint32_t(horn.HornType));
        EXPECT_EQ(horn.Words[5], 4095u);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));

    SFXObj_TrafficHorn horn(&kHornTestRecord);
    horn.state = &state;
    horn.OnCollision(MAudioNotifyCollision(41, 0.9f));
    EXPECT_EQ(horn.Hit, 0) << "another car";
    horn.OnCollision(MAudioNotifyCollision(42, 0.2f));
    EXPECT_EQ(horn.Hit, 0) << "too soft";
    horn.OnCollision(MAudioNotifyCollision(42, 0.3f));
    EXPECT_EQ(horn.Hit, 1);
    state.Car = nullptr;
    state.attached = 0;
}

// A pattern key with variants (collections of the class whose parent is the key) plays them in
// turn by the game's count of horn patterns started: the n-th takes variant n mod their number; a
// key without variants plays itself, and a variant's parent is not among them.
TEST(TrafficHornSound, APatternsVariantsArePlayedInTurn)
{
    attribtest::OwnDatabaseScope scope;
    auto step = [](uint8_t on, float seconds) {
        HornStep s;
        s.on = on;
        s.duration = seconds;
        return s;
    };
    constexpr uint32_t kTwice = 0x1000A001u, kShortLong = 0x1000A002u, kOther = 0x1000A003u;
    const std::vector<nrtools::HornPatternSpec> patterns{
        {SFXObj_TrafficHorn::kAlongsidePattern, {step(1, 1.0f)}},
        {SFXObj_TrafficHorn::kOncomingPattern, {step(1, 2.0f)}},
        {SFXObj_TrafficHorn::kStatusPattern, {step(1, 0.6f)}},
        {kTwice, {step(1, 0.25f), step(0, 0.15f), step(1, 0.25f)}, SFXObj_TrafficHorn::kAlongsidePattern},
        {kOther, {step(1, 0.5f)}, SFXObj_TrafficHorn::kStatusPattern},
        {kShortLong, {step(1, 0.2f), step(0, 0.2f), step(1, 0.6f)}, SFXObj_TrafficHorn::kAlongsidePattern},
    };
    ASSERT_TRUE(scope.Load(nrtools::WriteHornVaultPack(patterns)));

    HornPatternData data;
    std::vector<uint32_t> variants{7};
    data.Variants(SFXObj_TrafficHorn::kAlongsidePattern, &variants);
    std::sort(variants.begin(), variants.end());
    EXPECT_EQ(variants, (std::vector<uint32_t>{kTwice, kShortLong}));
    data.Variants(SFXObj_TrafficHorn::kOncomingPattern, &variants);
    EXPECT_TRUE(variants.empty());

    std::vector<uint32_t> inOrder;
    data.Variants(SFXObj_TrafficHorn::kAlongsidePattern, &inOrder);
    ASSERT_EQ(inOrder.size(), 2u);
    for (uint32_t n = 0; n < 5; ++n)
        EXPECT_EQ(SFXObj_TrafficHorn::PatternVariant(SFXObj_TrafficHorn::kAlongsidePattern, n), inOrder[n % 2]) << n;
    EXPECT_EQ(SFXObj_TrafficHorn::PatternVariant(SFXObj_TrafficHorn::kOncomingPattern, 3),
              SFXObj_TrafficHorn::kOncomingPattern);
    // The variant's steps are its own.
    std::vector<HornStep> steps;
    ASSERT_TRUE(data.Pattern(kShortLong, &steps));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].duration, 0.6f);
}

} // namespace

// The bust/evade meter: the shown value, the bust time and its latch, the evade level's near and
// far formulas, cooldown entry, floor, resume and escape, the races that hold the meter at rest,
// the displayed time left, and a comparison with a plain model of its rules over seeded random
// pursuits.
#include "game/ai/PursuitMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

namespace pursuit_meter_test {

// A level and a pursuit situation where nothing happens unless a test says so: the suspect was
// just seen, with the nearest cop between the near and far evade distances.
PursuitMeterInputs PmBaseInputs() {
    // Fields not set here keep the defaults of PursuitMeterInputs; a test that needs a flag such
    // as inCooldown or raceStatus sets it on its own copy.
    PursuitMeterInputs in;
    // 0.125 is a power of two, so adding it up in a float leaves no rounding error: 20 ticks are
    // exactly 2.5 and 40 are exactly 5. The tests that expect an event on one exact tick depend on
    // this.
    in.dt = 0.125f;
    in.unseenTime = 0.0f;
    in.hiddenTime = 0.0f;
    in.seen = true;
    // With 50 m between nearEvade 40 and farEvade 100, neither distance formula applies and the
    // evade level of a seen suspect is 0.
    in.closestDistance = 50.0f;
    // Twice the bust speed limit, so the bust time of a meter that is not held falls and, starting
    // from zero, stays there.
    in.suspectSpeed = 20.0f;
    in.cooldownDuration = 20.0f;
    in.bustSpeedLimit = 10.0f;
    in.nearEvade = 40.0f;
    in.farEvade = 100.0f;
    in.farEvadeCap = 300.0f;
    return in;
}

// ---- the shown value ----

struct PmValueCase {
    // Printed with a failure, since all rows share one EXPECT line.
    const char* name;
    // Written straight into the meter's fields, so a row can hold combinations that a run of
    // updates would seldom reach.
    float bustTime, cooldownProgress, evadeLevel;
    bool disallowed;
    float expected;
};

TEST(PursuitMeter, ValueShowsEvadeLevelUntilTheBustTimePassesThreshold) {
    const PmValueCase cases[] = {
        {"at threshold: evade level", 0.03f, 0.0f, -0.3f, false, -0.3f},
        {"at threshold in cooldown: full escape", 0.03f, 0.05f, -0.3f, false, -1.0f},
        {"cooldown just below the floor", 0.0f, 0.049f, -0.3f, false, -0.3f},
        {"just past threshold: bust ramp", 0.031f, 0.5f, -0.3f, false, -0.3f + 1.3f * (0.031f / 5.0f)},
        {"half way", 2.5f, 0.0f, 0.2f, false, 0.6f},
        {"ramp from full escape", 1.0f, 0.0f, -1.0f, false, -0.6f},
        {"past five: capped at one", 10.0f, 0.0f, -0.5f, false, 1.0f},
        {"disallowed: full escape stops short", 0.0f, 1.0f, -1.0f, true, -0.999f},
        {"disallowed: evade at -1 stops short", 0.0f, 0.0f, -1.0f, true, -0.999f},
        {"disallowed: above -1 untouched", 0.0f, 0.0f, -0.5f, true, -0.5f},
        {"allowed: -1 shown", 0.0f, 0.0f, -1.0f, false, -1.0f},
    };
    for (const PmValueCase& c : cases) {
        PursuitMeter m;
        m.bustTime = c.bustTime;
        m.cooldownProgress = c.cooldownProgress;
        m.evadeLevel = c.evadeLevel;
        // The tolerance must stay well under 0.001, or -1 and -0.999 could not be told apart.
        EXPECT_NEAR(m.GetValue(c.disallowed), c.expected, 1e-6f) << c.name;
    }
}

// ---- bust time ----

struct PmBustCase {
    const char* name;
    // held goes onto the meter before the tick; the other flags go into the inputs.
    bool held, seen, over, cinematic;
    int32_t timedMode;
    float distance, speed;
    float start, expected; // bust time before and after one 0.1 s tick
};

// The step is a multiple of dt: +1 when held or when close and slow, -2 when the suspect is
// getting away, 0 in a cinematic, +4 in timed mode 1 within 90 m. Rows that set two conditions at
// once fix the order of the checks: held first, then sight and over, then cinematic, then timed
// mode. For example, 1.0 + 4 * 0.1 = 1.4.
TEST(PursuitMeter, BustTimeStepFollowsSightDistanceSpeedAndMode) {
    const PmBustCase cases[] = {
        {"close and slow: rises", false, true, false, false, 0, 10.0f, 5.0f, 1.0f, 1.1f},
        {"at 15 m and at the limit: rises", false, true, false, false, 0, 15.0f, 10.0f, 1.0f, 1.1f},
        {"just past 15 m: falls twice as fast", false, true, false, false, 0, 15.01f, 5.0f, 1.0f, 0.8f},
        {"faster than the limit: falls", false, true, false, false, 0, 10.0f, 10.01f, 1.0f, 0.8f},
        {"unseen: falls", false, false, false, false, 0, 10.0f, 5.0f, 1.0f, 0.8f},
        {"over: falls", false, true, true, false, 0, 10.0f, 5.0f, 1.0f, 0.8f},
        {"cinematic: holds", false, true, false, true, 0, 10.0f, 5.0f, 1.0f, 1.0f},
        {"cinematic but unseen: falls", false, false, false, true, 0, 10.0f, 5.0f, 1.0f, 0.8f},
        {"timed mode within 90 m: four times, fast or far", false, true, false, false, 1, 90.0f, 40.0f, 1.0f, 1.4f},
        {"timed mode past 90 m: normal rules", false, true, false, false, 1, 90.5f, 5.0f, 1.0f, 0.8f},
        {"other timed mode: normal rules", false, true, false, false, 2, 10.0f, 5.0f, 1.0f, 1.1f},
        {"cinematic before timed mode", false, true, false, true, 1, 10.0f, 5.0f, 1.0f, 1.0f},
        {"held: always rises", true, false, true, false, 0, 300.0f, 50.0f, 1.0f, 1.1f},
        {"never below zero", false, false, false, false, 0, 10.0f, 5.0f, 0.1f, 0.0f},
    };
    for (const PmBustCase& c : cases) {
        PursuitMeter m;
        m.held = c.held;
        m.bustTime = c.start;
        PursuitMeterInputs in = PmBaseInputs();
        // Replaces the base 0.125 so the expected values read easily. The last row would reach 0.1
        // - 0.2 = -0.1 and must stop at zero.
        in.dt = 0.1f;
        in.seen = c.seen;
        in.over = c.over;
        in.cinematicPlaying = c.cinematic;
        in.suspectTimedMode = c.timedMode;
        in.closestDistance = c.distance;
        in.suspectSpeed = c.speed;
        m.Update(in);
        EXPECT_NEAR(m.bustTime, c.expected, 1e-6f) << c.name;
    }
}

// busted is an event reported on a single tick, while held is the lasting state it leaves behind.
// The four parts check the strict limit, the over flag, the exact tick and the latch.
TEST(PursuitMeter, BustedNeedsMoreThanFiveSecondsAndAPursuitNotOver) {
    PursuitMeterInputs in = PmBaseInputs();
    in.closestDistance = 10.0f;
    in.suspectSpeed = 5.0f;

    // Exactly five is not enough.
    PursuitMeter m;
    m.bustTime = 5.0f;
    // A zero step leaves the bust time at exactly 5, so the comparison itself is tested and not
    // the step.
    in.dt = 0.0f;
    EXPECT_FALSE(m.Update(in).busted);
    EXPECT_FALSE(m.IsHeld());

    // Over: the bust time stays above five, but no arrest.
    PursuitMeter overMeter;
    // Starts far enough above five that one falling step, 2 * 0.125 = 0.25, still leaves 9.75.
    // Only the over flag can then be what prevents the arrest.
    overMeter.bustTime = 10.0f;
    PursuitMeterInputs overIn = in;
    overIn.dt = 0.125f;
    overIn.over = true;
    EXPECT_FALSE(overMeter.Update(overIn).busted);
    EXPECT_FLOAT_EQ(overMeter.bustTime, 9.75f);
    EXPECT_FALSE(overMeter.IsHeld());

    // Pinned from zero: 40 ticks reach exactly 5, the 41st passes it.
    PursuitMeter pinned;
    // Undoes the zero step set for the first part; the same inputs are used again here.
    in.dt = 0.125f;
    int bustedAt = -1;
    // Runs on past the expected tick 41 so that a second busted report would be caught.
    for (int tick = 1; tick <= 60; ++tick) {
        if (pinned.Update(in).busted) {
            EXPECT_EQ(bustedAt, -1) << "busted reported twice";
            bustedAt = tick;
        }
    }
    EXPECT_EQ(bustedAt, 41);
    EXPECT_TRUE(pinned.IsHeld());
    // After 60 ticks the bust time is 7.5; the ramp is capped, so the value is 1 whatever the
    // evade level.
    EXPECT_EQ(pinned.GetValue(false), 1.0f);

    // Held stays held: the suspect escapes sight, the pursuit ends, the cops fall back.
    in.seen = false;
    // Each of these inputs would make the bust time of a meter that is not held fall, or bring up
    // a cooldown. The latch has to win over all of them together.
    in.over = true;
    in.unseenTime = 30.0f;
    in.inCooldown = true;
    in.closestDistance = 500.0f;
    const float before = pinned.bustTime;
    for (int tick = 0; tick < 100; ++tick) {
        const PursuitMeterResult r = pinned.Update(in);
        EXPECT_FALSE(r.busted);
        EXPECT_TRUE(pinned.IsHeld());
        EXPECT_EQ(pinned.cooldownProgress, 0.0f); // held: no cooldown shown
    }
    // A held bust time keeps growing by dt with no upper limit, here from 7.5 to 20. The cap at
    // one belongs to the shown value and not to the stored time.
    EXPECT_NEAR(pinned.bustTime, before + 100 * 0.125f, 1e-4f);
    EXPECT_EQ(pinned.GetValue(false), 1.0f);
}

// ---- the races that hold the meter at rest ----

TEST(PursuitMeter, RacesWithoutPoliceOfTheRaceTypesZeroOneTwoFourFiveResetTheMeter) {
    // Runs one past the listed types on both sides and through the gap at 3, so types that must
    // not reset the meter are tested as well.
    for (int32_t raceType = -1; raceType <= 7; ++raceType) {
        for (int police = 0; police < 2; ++police) {
            for (int status = 0; status < 2; ++status) {
                PursuitMeter m;
                // Every field starts at a nonzero value, which makes a field that was left alone
                // distinguishable from one that was cleared.
                m.bustTime = 3.0f;
                m.cooldownProgress = 0.5f;
                m.evadeLevel = -0.6f;
                m.confirmTime = 1.75f;
                m.timeLeft = 4.0f;
                m.hiddenFullTime = 0.25f;
                PursuitMeterInputs in = PmBaseInputs();
                in.raceStatus = status != 0;
                in.eventAllowsPolice = police != 0;
                in.raceType = raceType;
                in.inCooldown = true;
                in.unseenTime = 10.0f; // would move every field if the meter ran
                in.seen = false;
                // The list is written out because it is not a range: type 3 keeps the meter
                // running.
                const bool resetType = raceType == 0 || raceType == 1 || raceType == 2 || raceType == 4 ||
                                       raceType == 5;
                const bool expectReset = status != 0 && police == 0 && resetType;
                const PursuitMeterResult r = m.Update(in);
                std::ostringstream what;
                what << "type " << raceType << " police " << police << " status " << status;
                EXPECT_EQ(r.resetUnseen, expectReset) << what.str();
                if (expectReset) {
                    EXPECT_EQ(m.cooldownProgress, 0.0f) << what.str();
                    // Not zero, but below the 0.03 s threshold, so the bust ramp stays hidden and
                    // the value shows the evade level 0.
                    EXPECT_EQ(m.bustTime, 0.001f) << what.str();
                    EXPECT_EQ(m.evadeLevel, 0.0f) << what.str();
                    // The update stops there: the rest is untouched and nothing else is asked.
                    EXPECT_EQ(m.confirmTime, 1.75f) << what.str();
                    EXPECT_EQ(m.timeLeft, 4.0f) << what.str();
                    EXPECT_EQ(m.hiddenFullTime, 0.25f) << what.str();
                    EXPECT_FALSE(r.enterCooldown || r.resume || r.escaped || r.busted) << what.str();
                } else {
                    // The meter ran: unseen for 10 s is past seven, hence -1. The bust time fell
                    // by 2 * 0.125 from 3, and the time left is recomputed as 20 - (10 - 0.25) =
                    // 10.25.
                    EXPECT_EQ(m.evadeLevel, -1.0f) << what.str();
                    EXPECT_EQ(m.bustTime, 2.75f) << what.str();
                    EXPECT_NE(m.timeLeft, 4.0f) << what.str();
                }
            }
        }
    }
}

// ---- the evade level ----

struct PmEvadeCase {
    const char* name;
    float unseen, distance, speed;
    float nearEvade, farEvade, cap;
    // A tolerance of zero marks results that must be exact, such as an untouched level of 0 or a
    // clamped -0.5.
    float expected, tolerance;
};

TEST(PursuitMeter, EvadeLevelNearAndFarFormulas) {
    // Edge rows worth knowing: from speed 27.78 up to 31.29 the speed share is 0, leaving 0.1 +
    // 0.4 * 0.3 = 0.22 when close, and above 31.29 the near level is dropped. A nearEvade of 15.05
    // is measured from 15.1, so 15.02 m gives a distance share of 0.8 and a level of 0.476. In the
    // last row the near level is skipped for speed, so the far level -0.12 remains.
    const PmEvadeCase cases[] = {
        // Unseen for a moment: -0.5 sliding to -1 at seven seconds.
        {"seen 0.29 s ago, between near and far", 0.29f, 50.0f, 20.0f, 40.0f, 100.0f, 300.0f, 0.0f, 0.0f},
        {"unseen 0.3 s", 0.3f, 50.0f, 20.0f, 40.0f, 100.0f, 300.0f, -0.5f - 0.3f * 0.5f / 7.0f, 1e-6f},
        {"unseen 3.5 s", 3.5f, 10.0f, 5.0f, 40.0f, 100.0f, 300.0f, -0.75f, 1e-6f},
        {"unseen 7 s", 7.0f, 10.0f, 5.0f, 40.0f, 100.0f, 300.0f, -1.0f, 1e-6f},
        {"just reset unseen", -2.0f, 50.0f, 20.0f, 40.0f, 100.0f, 300.0f, 0.0f, 0.0f},
        // Far: -0.1 at the far distance down to -0.5 at the cap.
        {"at far: nothing", 0.0f, 100.0f, 20.0f, 40.0f, 100.0f, 300.0f, 0.0f, 0.0f},
        {"just past far", 0.0f, 100.01f, 20.0f, 40.0f, 100.0f, 300.0f, -0.1f, 1e-4f},
        {"quarter way to the cap", 0.0f, 150.0f, 20.0f, 40.0f, 100.0f, 300.0f, -0.2f, 1e-6f},
        {"three quarters", 0.0f, 250.0f, 20.0f, 40.0f, 100.0f, 300.0f, -0.4f, 1e-6f},
        {"at the cap", 0.0f, 300.0f, 20.0f, 40.0f, 100.0f, 300.0f, -0.5f, 1e-6f},
        {"past the cap: clamped", 0.0f, 600.0f, 20.0f, 40.0f, 100.0f, 300.0f, -0.5f, 0.0f},
        {"speed does not matter far", 0.0f, 150.0f, 50.0f, 40.0f, 100.0f, 300.0f, -0.2f, 1e-6f},
        {"cap below far: 0.1 m span", 0.0f, 100.05f, 20.0f, 40.0f, 100.0f, 50.0f, -0.3f, 1e-3f},
        {"cap below far: clamped", 0.0f, 101.0f, 20.0f, 40.0f, 100.0f, 50.0f, -0.5f, 0.0f},
        // Near: closing in, by distance (share 0.3) and by speed (share 0.7), 0.1 to 0.5.
        {"at 15 m at the bust limit", 0.0f, 15.0f, 10.0f, 40.0f, 100.0f, 300.0f, 0.5f, 1e-6f},
        {"half the distance, half the speed", 0.0f, 27.5f, 18.888889f, 40.0f, 100.0f, 300.0f, 0.3f, 1e-6f},
        {"at near: nothing", 0.0f, 40.0f, 10.0f, 40.0f, 100.0f, 300.0f, 0.0f, 0.0f},
        {"close at the speed ceiling", 0.0f, 5.0f, 31.291908f, 40.0f, 100.0f, 300.0f, 0.22f, 1e-6f},
        {"close but faster than the ceiling", 0.0f, 5.0f, 31.3f, 40.0f, 100.0f, 300.0f, 0.0f, 0.0f},
        {"close and standing", 0.0f, 5.0f, 0.0f, 40.0f, 100.0f, 300.0f, 0.5f, 1e-6f},
        {"at the full-speed mark", 0.0f, 39.0f, 27.777779f, 40.0f, 100.0f, 300.0f, 0.1048f, 1e-6f},
        {"near under 15.1 m counts from 15.1", 0.0f, 15.02f, 10.0f, 15.05f, 100.0f, 300.0f, 0.476f, 1e-3f},
        // Near beyond far: the far level, then the near one over it.
        {"near past far, slow", 0.0f, 110.0f, 10.0f, 120.0f, 100.0f, 300.0f,
         (0.7f + 0.3f * 10.0f / 105.0f) * 0.4f + 0.1f, 1e-6f},
        {"near past far, fast", 0.0f, 110.0f, 35.0f, 120.0f, 100.0f, 300.0f, -0.12f, 1e-6f},
    };
    for (const PmEvadeCase& c : cases) {
        PursuitMeter m;
        PursuitMeterInputs in = PmBaseInputs();
        // seen stays true in every row, the unseen ones included: the evade level follows the
        // unseen time and not the sight flag.
        in.unseenTime = c.unseen;
        in.closestDistance = c.distance;
        in.suspectSpeed = c.speed;
        in.nearEvade = c.nearEvade;
        in.farEvade = c.farEvade;
        in.farEvadeCap = c.cap;
        m.Update(in);
        EXPECT_NEAR(m.evadeLevel, c.expected, c.tolerance) << c.name;
    }
}

// The speed share divides by 27.777779 less the bust speed limit, which is zero here. The level
// must act as a plain step: full share below the mark (0.5), none at or above it (0.22, the
// distance part alone). The random runs use limits of 5 to 12, so this case is covered only here.
TEST(PursuitMeter, BustSpeedLimitAtTheFullSpeedMarkGivesAFiniteLevel) {
    PursuitMeterInputs in = PmBaseInputs();
    in.bustSpeedLimit = 27.777779f;
    in.closestDistance = 10.0f;
    const struct {
        float speed, expected;
    } cases[] = {{20.0f, 0.5f}, {27.777779f, 0.22f}, {30.0f, 0.22f}};
    for (const auto& c : cases) {
        PursuitMeter m;
        in.suspectSpeed = c.speed;
        m.Update(in);
        EXPECT_NEAR(m.evadeLevel, c.expected, 1e-6f) << "speed " << c.speed;
    }
}

// ---- cooldown ----

TEST(PursuitMeter, CooldownIsEnteredOnceTheConditionHeldPastTwoAndAHalfSeconds) {
    PursuitMeter m;
    PursuitMeterInputs in = PmBaseInputs();
    // Past seven seconds and kept constant: the meter reads the unseen time from its inputs and
    // does not advance it, so only its own confirm time moves during the loop.
    in.unseenTime = 8.0f;
    in.seen = false;
    in.closestDistance = 200.0f;
    int enteredAt = -1;
    for (int tick = 1; tick <= 30 && enteredAt < 0; ++tick) {
        const PursuitMeterResult r = m.Update(in);
        EXPECT_EQ(m.cooldownProgress, 0.0f); // not in cooldown yet: nothing shown
        EXPECT_EQ(m.evadeLevel, -1.0f);
        if (r.enterCooldown) enteredAt = tick;
    }
    EXPECT_EQ(enteredAt, 21); // 20 ticks of 0.125 s make exactly 2.5
    // Cleared on entry, so going back to the pursuit needs its own full wait.
    EXPECT_EQ(m.confirmTime, 0.0f);
}

// Cooldown counts as disallowed when raceStatus is set and cooldownAllowed is not. Both are
// needed, and the caller passes the same condition to GetValue.
TEST(PursuitMeter, WithCooldownDisallowedCooldownIsNeverEnteredAndTheBarStopsShort) {
    PursuitMeter m;
    PursuitMeterInputs in = PmBaseInputs();
    in.raceStatus = true;
    in.cooldownAllowed = false;
    in.closestDistance = 200.0f;
    // The test plays the pursuit's part and keeps the unseen clock itself.
    float unseen = 0.0f;
    for (int tick = 0; tick < 480; ++tick) { // a minute unseen
        unseen += in.dt;
        in.unseenTime = unseen;
        in.seen = unseen < 7.0f;
        const PursuitMeterResult r = m.Update(in);
        EXPECT_FALSE(r.enterCooldown || r.escaped || r.resume);
        // Held at zero on every disallowed tick, so no waiting time is saved up for the moment
        // cooldown is allowed again.
        EXPECT_EQ(m.confirmTime, 0.0f);
        EXPECT_GT(m.GetValue(true), -1.0f);
        if (unseen > 7.0f) {
            EXPECT_EQ(m.GetValue(true), -0.999f);
        }
    }
    // The time at full escape is taken off the cooldown time, so the time left stays put.
    EXPECT_GT(m.hiddenFullTime, 50.0f);
    // It counts from the first tick that began at full escape (unseen 7.125 s), so the cooldown
    // time is held at 7.125 s.
    EXPECT_NEAR(m.hiddenFullTime, 60.0f - 7.0f, 1e-4f);
    // The cooldown time is read before the current tick's dt is added to hiddenFullTime. On the
    // last tick it is therefore 60 - 52.875 = 7.125, although hiddenFullTime ends at 53.
    EXPECT_NEAR(m.timeLeft, 20.0f - 7.125f, 1e-4f);

    // Cooldown allowed again: after 2.5 s more the cooldown starts.
    in.cooldownAllowed = true;
    // Tick 21 again, because the confirm time starts from zero after the disallowed minute.
    int enteredAt = -1;
    for (int tick = 1; tick <= 30 && enteredAt < 0; ++tick) {
        in.unseenTime += in.dt;
        if (m.Update(in).enterCooldown) enteredAt = tick;
    }
    EXPECT_EQ(enteredAt, 21);

    // A pursuit in cooldown (entered before the race disallowed it) shows -0.999 too.
    PursuitMeter cool;
    cool.cooldownProgress = 0.5f;
    EXPECT_EQ(cool.GetValue(true), -0.999f);
    EXPECT_EQ(cool.GetValue(false), -1.0f);

    // Seen again: the time at full escape is forgotten.
    in.raceStatus = true;
    // Zero is enough: hiddenFullTime survives only while the unseen time is positive, so the -2
    // that follows a reset clears it too.
    in.unseenTime = 0.0f;
    m.Update(in);
    EXPECT_EQ(m.hiddenFullTime, 0.0f);
}

TEST(PursuitMeter, CooldownProgressNeverShowsBelowTheFloorInCooldown) {
    // Unseen but the cooldown time is short of 5% of the duration: the floor shows.
    {
        // 7.125 / 200 is about 0.036 and is raised to 0.05. In the second update the hidden time
        // counts as well: (12 + 8) / 200 = 0.1, above the floor and shown as it is.
        PursuitMeter m;
        PursuitMeterInputs in = PmBaseInputs();
        in.inCooldown = true;
        in.seen = false;
        in.unseenTime = 7.125f;
        in.cooldownDuration = 200.0f;
        m.Update(in);
        EXPECT_EQ(m.cooldownProgress, 0.05f);
        EXPECT_EQ(m.GetValue(false), -1.0f);
        in.unseenTime = 12.0f;
        in.hiddenTime = 8.0f;
        m.Update(in);
        EXPECT_NEAR(m.cooldownProgress, 0.1f, 1e-6f);
    }
    // Seen again in cooldown: the progress decays by 7% a tick down to the floor, then resume.
    PursuitMeter m;
    m.cooldownProgress = 0.5f;
    PursuitMeterInputs in = PmBaseInputs();
    // 1/64 s is exact in a float, like 0.125, so the confirm time reaches 2.5 without drift.
    in.dt = 0.015625f;
    in.inCooldown = true;
    float expected = 0.5f;
    int resumedAt = -1;
    for (int tick = 1; tick <= 200 && resumedAt < 0; ++tick) {
        const PursuitMeterResult r = m.Update(in);
        // Repeats the rule in the same float arithmetic. The decay is per tick and does not scale
        // with dt: from 0.5 the floor is reached after 32 ticks, long before the resume at tick
        // 161.
        expected = std::max(0.05f, expected * 0.93f);
        EXPECT_FLOAT_EQ(m.cooldownProgress, expected) << tick;
        EXPECT_GE(m.cooldownProgress, 0.05f);
        EXPECT_EQ(m.GetValue(false), -1.0f); // bust time 0, progress at or above the floor
        if (r.resume) resumedAt = tick;
    }
    EXPECT_EQ(resumedAt, 161); // 160 ticks of 1/64 s make exactly 2.5
    EXPECT_EQ(m.cooldownProgress, 0.05f);
    EXPECT_EQ(m.confirmTime, 0.0f);
    // Back in pursuit: no cooldown shown.
    in.inCooldown = false;
    m.Update(in);
    EXPECT_EQ(m.cooldownProgress, 0.0f);
}

TEST(PursuitMeter, CooldownEndsEscapedWhenTheCooldownTimeFillsTheDuration) {
    const struct {
        float unseen, hidden, hiddenFull;
        bool escaped;
        float progress;
    } cases[] = {
        {15.0f, 4.875f, 0.0f, false, 0.99375f},
        {15.0f, 5.0f, 0.0f, true, 1.0f},
        {30.0f, 5.0f, 0.0f, true, 1.0f}, // never shown past full
        {20.0f, 5.0f, 5.0f, true, 1.0f},
        {20.0f, 5.0f, 5.5f, false, 0.975f},
    };
    for (const auto& c : cases) {
        PursuitMeter m;
        m.hiddenFullTime = c.hiddenFull;
        PursuitMeterInputs in = PmBaseInputs();
        in.inCooldown = true;
        in.seen = false;
        in.unseenTime = c.unseen;
        in.hiddenTime = c.hidden;
        const PursuitMeterResult r = m.Update(in);
        EXPECT_EQ(r.escaped, c.escaped) << c.unseen << " " << c.hidden;
        EXPECT_NEAR(m.cooldownProgress, c.progress, 1e-6f) << c.unseen << " " << c.hidden;
    }
}

// The first pass sets over without held, the second held without over, so each must clear the
// cooldown on its own.
TEST(PursuitMeter, HeldOrOverShowsNoCooldown) {
    for (int held = 0; held < 2; ++held) {
        PursuitMeter m;
        m.held = held != 0;
        PursuitMeterInputs in = PmBaseInputs();
        in.inCooldown = true;
        in.seen = false;
        in.over = held == 0;
        // 15 / 20 would show 0.75 through the long-unseen path; the 3 s below would show the 0.05
        // floor through the decay path. Both must end at zero.
        in.unseenTime = 15.0f;
        m.Update(in);
        EXPECT_EQ(m.cooldownProgress, 0.0f);
        in.unseenTime = 3.0f;
        m.Update(in);
        EXPECT_EQ(m.cooldownProgress, 0.0f);
    }
}

// Progress divides by the duration, so a duration of zero must count as full and must not let an
// infinity or NaN through to the time left or the shown value.
TEST(PursuitMeter, ZeroCooldownDurationCountsTheCooldownFullAtOnce) {
    PursuitMeter m;
    PursuitMeterInputs in = PmBaseInputs();
    in.cooldownDuration = 0.0f;
    in.inCooldown = true;
    in.seen = false;
    in.unseenTime = 7.125f;
    EXPECT_TRUE(m.Update(in).escaped);
    EXPECT_EQ(m.cooldownProgress, 1.0f);
    EXPECT_TRUE(std::isfinite(m.timeLeft));
    EXPECT_TRUE(std::isfinite(m.GetValue(false)));
}

// ---- time left ----

TEST(PursuitMeter, TimeLeftIsNeverNegativeAndAtMostTheDurationLessSevenSeconds) {
    // The time left is 20 less the same cooldown time that drives the progress, kept between 0 and
    // 13. For example, 8 unseen plus 4 hidden leaves 8, and 12 unseen less 5 at full escape leaves
    // 20 - 7 = 13, right at the cap.
    const struct {
        float unseen, hidden, hiddenFull, expected;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 13.0f},   // capped at duration - 7
        {-2.0f, 0.0f, 0.0f, 13.0f},  // just reset
        {7.0f, 0.0f, 0.0f, 13.0f},
        {10.0f, 0.0f, 0.0f, 10.0f},
        {8.0f, 4.0f, 0.0f, 8.0f},    // hiding counts
        {12.0f, 0.0f, 5.0f, 13.0f},  // time at full escape taken off
        {12.0f, 0.0f, 2.0f, 10.0f},
        {20.0f, 0.0f, 0.0f, 0.0f},
        {25.0f, 3.0f, 0.0f, 0.0f},   // never negative
    };
    for (const auto& c : cases) {
        PursuitMeter m;
        m.hiddenFullTime = c.hiddenFull;
        PursuitMeterInputs in = PmBaseInputs();
        in.inCooldown = true;
        in.unseenTime = c.unseen;
        in.hiddenTime = c.hidden;
        in.seen = c.unseen < 7.0f;
        m.Update(in);
        EXPECT_NEAR(m.timeLeft, c.expected, 1e-5f) << c.unseen << " " << c.hidden << " " << c.hiddenFull;
    }
}

// ---- a plain model of the rules, run beside the meter over seeded random pursuits ----

struct PmModelFlags {
    // Same names as the meter's result flags, so the two can be compared one by one.
    bool resetUnseen = false, enterCooldown = false, resume = false, escaped = false, busted = false;
};

// The meter's rules written out one by one.
struct PmPlainModel {
    // The state carries the meter's field names and starts cleared. The model shares no code with
    // the meter, so a change to the rules has to be made in both.
    bool held = false;
    float bustTime = 0, cooldownProgress = 0, evadeLevel = 0, confirmTime = 0, timeLeft = 0,
          hiddenFullTime = 0;

    float Shown(bool disallowed) const {
        float ramp = bustTime / 5.0f;
        if (ramp > 1.0f) ramp = 1.0f;
        float shown = evadeLevel;
        const bool rampShows = bustTime > 0.03f;
        // The ramp starts at the current evade level and not at zero, so the value has no large
        // jump when the threshold is passed.
        if (rampShows) shown = evadeLevel + (1.0f - evadeLevel) * ramp;
        // A cooldown shows only while the bust ramp does not; the ramp has priority.
        if (!rampShows && cooldownProgress >= 0.05f) shown = -1.0f;
        if (disallowed && shown <= -1.0f) shown = -0.999f;
        return shown;
    }

    static float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

    // Bust-time rate, as a multiple of dt.
    static float BustRate(const PursuitMeterInputs& in) {
        // The order matters: lost sight and a finished pursuit are checked before the cinematic,
        // so a cinematic freezes the bust time only while the suspect is seen and the pursuit
        // runs. The held case never gets here, Tick handles it first.
        if (!in.seen) return -2.0f;
        if (in.over) return -2.0f;
        if (in.cinematicPlaying) return 0.0f;
        // Exactly 90 m still counts as close.
        const bool timedAndClose = in.suspectTimedMode == 1 && !(in.closestDistance > 90.0f);
        if (timedAndClose) return 4.0f;
        const bool escaping = in.suspectSpeed > in.bustSpeedLimit || in.closestDistance > 15.0f;
        return escaping ? -2.0f : 1.0f;
    }

    // Tick calls this for an unseen time of at most 0.29 s, whatever the seen flag says. The far
    // level is set first and the near level replaces it, which matters only in levels where
    // nearEvade lies beyond farEvade.
    static float EvadeWhenSeen(const PursuitMeterInputs& in) {
        const float d = in.closestDistance;
        float level = 0.0f;
        if (d > in.farEvade) {
            // The cap is taken as at least 0.1 m past farEvade, which keeps the divisor positive
            // when a level has its cap below the far distance.
            const float reach = (in.farEvadeCap > in.farEvade + 0.1f ? in.farEvadeCap : in.farEvade + 0.1f);
            const float share = (d - in.farEvade) / (reach - in.farEvade);
            level = Clamp(-0.1f - 0.4f * share, -0.5f, -0.1f);
        }
        const bool slowEnough = !(in.suspectSpeed > 31.291908f);
        if (d < in.nearEvade && slowEnough) {
            // Measuring from at least 15.1 keeps the divisor at about 0.1 or more. At 15 m and
            // closer the distance share is already full.
            const float from = in.nearEvade < 15.1f ? 15.1f : in.nearEvade;
            const float byDistance = Clamp((from - d) / (from - 15.0f), 0.0f, 1.0f);
            // Relies on a bust speed limit below 27.777779, which holds for the levels used with
            // this model.
            const float bySpeed = Clamp((27.777779f - in.suspectSpeed) / (27.777779f - in.bustSpeedLimit), 0.0f, 1.0f);
            level = 0.1f + 0.4f * (0.7f * bySpeed + 0.3f * byDistance);
        }
        return level;
    }

    // Later steps read what earlier ones wrote: the bust time feeds the full-escape check, and the
    // evade level and progress that this check sees are still those of the previous tick. Moving a
    // step shifts results by a tick, and the comparison then fails.
    PmModelFlags Tick(const PursuitMeterInputs& in) {
        PmModelFlags out;
        const int t = in.raceType;
        const bool restingType = t == 0 || t == 1 || t == 2 || t == 4 || t == 5;
        if (in.raceStatus && !in.eventAllowsPolice && restingType) {
            out.resetUnseen = true;
            cooldownProgress = 0;
            bustTime = 0.001f;
            evadeLevel = 0;
            return out;
        }
        const float rate = held ? 1.0f : BustRate(in);
        bustTime += rate * in.dt;
        if (bustTime < 0.0f) bustTime = 0.0f;
        // The latch needs the pursuit to be running on this very tick. Once set, nothing in Tick
        // clears it; a new model is needed.
        if (!held && !in.over && bustTime > 5.0f) {
            held = true;
            out.busted = true;
        }
        // Taken before hiddenFullTime changes below, so both the progress and the time left use
        // the total as of the previous tick.
        const float T = in.unseenTime + in.hiddenTime - hiddenFullTime;
        // One clock serves both directions. It grows on every tick that is not at rest and returns
        // to zero on entering, on resuming and while cooldown is disallowed.
        confirmTime += in.dt;
        const bool disallowed = in.raceStatus && !in.cooldownAllowed;
        if (disallowed) {
            confirmTime = 0;
            // -0.998 lies just above the -0.999 shown at full escape while disallowed, so the
            // check matches that value without an exact float comparison.
            if (Shown(true) < -0.998f) hiddenFullTime += in.dt;
        }
        if (!(in.unseenTime > 0.0f)) hiddenFullTime = 0;

        // Strictly more than seven. At exactly 7 s the branch below also gives -1, but there a
        // running cooldown still decays.
        const bool longUnseen = in.unseenTime > 7.0f;
        if (longUnseen) {
            evadeLevel = -1.0f;
            cooldownProgress = T / in.cooldownDuration;
            if (in.inCooldown) {
                cooldownProgress = cooldownProgress < 0.05f ? 0.05f : cooldownProgress;
                // Reaching full is an escape only inside a cooldown; outside it the progress is
                // cleared, however long the suspect has been unseen.
                if (!(cooldownProgress < 1.0f)) {
                    out.escaped = true;
                    cooldownProgress = 1.0f;
                }
            } else {
                if (confirmTime > 2.5f) {
                    out.enterCooldown = true;
                    confirmTime = 0;
                }
                cooldownProgress = 0;
            }
        } else {
            if (in.unseenTime > 0.29f)
                evadeLevel = Clamp(-0.5f - in.unseenTime * 0.5f / 7.0f, -1.0f, -0.5f);
            else
                evadeLevel = EvadeWhenSeen(in);
            if (!in.inCooldown) {
                cooldownProgress = 0;
            } else {
                const float decayed = cooldownProgress * 0.93f;
                cooldownProgress = decayed > 0.05f ? decayed : 0.05f;
                if (confirmTime > 2.5f) {
                    out.resume = true;
                    confirmTime = 0;
                    // Only the way back to the pursuit forgets the time at full escape; entering a
                    // cooldown keeps it, so it goes on reducing the progress.
                    hiddenFullTime = 0;
                }
            }
        }
        // Comes after both branches so that it overrides the floor and the full value they may
        // have set. The flags in out are left as they are.
        if (held || in.over) cooldownProgress = 0;
        float left = in.cooldownDuration - T;
        if (left < 0.0f) left = 0.0f;
        // The shortest duration in the random runs is 9.5 s, so this cap is at least 2.5 there.
        if (left > in.cooldownDuration - 7.0f) left = in.cooldownDuration - 7.0f;
        timeLeft = left;
        return out;
    }
};

// A seeded random pursuit: phases of close chase and of lost sight, a cop distance and suspect
// speed that wander, and rare switches of every event flag; the pursuit's own answers to the
// meter's results (unseen reset, cooldown entered and left) are fed back.
struct PmRandomPursuit {
    std::mt19937 rng;
    explicit PmRandomPursuit(uint32_t seed) : rng(seed) {}

    // The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216, below 1.
    // The standard fixes the output of mt19937 but not that of its distributions, hence the
    // conversion by hand.
    float Uniform() { return float(rng() >> 8) * (1.0f / 16777216.0f); } // [0, 1)
    bool Chance(float p) { return Uniform() < p; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
};

// Meter and model get the same inputs on each tick, and their flags, state and shown values are
// compared before the results act on the next tick's inputs.
TEST(PursuitMeter, MatchesThePlainModelOverSeededRandomPursuits) {
    const uint32_t seeds[] = {1u, 7u, 42u, 1234u, 99991u, 2024u, 31337u, 5150u};
    const struct {
        float duration, bustLimit, nearEvade, farEvade, cap;
    } levels[] = {
        {20.0f, 10.0f, 40.0f, 100.0f, 300.0f},
        {12.0f, 8.3f, 10.0f, 60.0f, 55.0f},    // near under 15.1, cap under far
        {30.0f, 12.0f, 120.0f, 90.0f, 250.0f}, // near past far
        {9.5f, 5.0f, 25.0f, 150.0f, 151.0f},
    };
    int totals[5] = {0, 0, 0, 0, 0}; // reset-unseen, enter, resume, escaped, busted
    int heldTicks = 0;
    for (size_t s = 0; s < std::size(seeds); ++s) {
        PmRandomPursuit r(seeds[s]);
        // Eight seeds over four levels, so each level is played by two different seeds.
        const auto& lv = levels[s % std::size(levels)];
        PursuitMeter meter;
        PmPlainModel model;
        // Lives through the whole run: distance, speed and event flags wander from their previous
        // values and are not drawn afresh each tick.
        PursuitMeterInputs in;
        in.cooldownDuration = lv.duration;
        in.bustSpeedLimit = lv.bustLimit;
        in.nearEvade = lv.nearEvade;
        in.farEvade = lv.farEvade;
        in.farEvadeCap = lv.cap;
        in.closestDistance = 60.0f;
        in.suspectSpeed = 20.0f;
        // Not one of the resting race types, so a run begins with a working meter even if
        // raceStatus comes on early.
        in.raceType = 3;
        bool chasing = true, hiding = false;
        float unseen = 0.0f, hidden = 0.0f;
        int phaseLeft = 200, heldFor = 0;
        // The first mismatch ends this seed's run, because every later tick would differ as a
        // consequence. The other seeds still run.
        bool failed = false;
        for (int tick = 0; tick < 4000 && !failed; ++tick) {
            // Phases.
            if (--phaseLeft <= 0) {
                chasing = r.Chance(0.55f);
                hiding = r.Chance(0.5f);
                phaseLeft = 50 + int(r.Uniform() * 400.0f);
                // Mode 2 has no rule of its own and must behave like 0.
                in.suspectTimedMode = r.Chance(0.2f) ? 1 : (r.Chance(0.1f) ? 2 : 0);
            }
            const float dtPick = r.Uniform();
            // About 2% of the ticks have no length and 8% are long ones of up to half a second, to
            // cover zero steps and steps that jump past a threshold.
            in.dt = dtPick < 0.02f ? 0.0f : (dtPick < 0.1f ? r.Range(0.1f, 0.5f) : r.Range(0.005f, 0.05f));
            // Sight.
            unseen += in.dt;
            // Drawing up to 0.4 lands on both sides of the 0.29 s limit. The min leaves a clock
            // that is still negative after a reset alone.
            if (chasing && r.Chance(0.3f)) unseen = std::min(unseen, r.Range(0.0f, 0.4f));
            if (!chasing && r.Chance(0.002f)) unseen = 0.0f;
            in.seen = unseen < 7.0f;
            // Now and then the flag contradicts the unseen time, so the rules that read one are
            // told apart from those that read the other.
            if (r.Chance(0.02f)) in.seen = !in.seen;
            if (in.seen) hidden = 0.0f;
            else if (hiding) hidden += 0.5f * in.dt;
            in.unseenTime = unseen;
            in.hiddenTime = hidden;
            // Distance and speed.
            const float pull = chasing ? -0.05f : 0.08f;
            in.closestDistance = std::clamp(in.closestDistance * (1.0f + pull * r.Uniform()) + r.Range(-3.0f, 3.0f),
                                            0.0f, 400.0f);
            if (r.Chance(0.01f)) in.closestDistance = r.Range(0.0f, 320.0f);
            in.suspectSpeed = std::clamp(in.suspectSpeed + r.Range(-2.0f, 2.0f), 0.0f, 45.0f);
            if (chasing && r.Chance(0.01f)) in.suspectSpeed = r.Range(0.0f, 12.0f);
            // Event flags.
            if (r.Chance(0.003f)) in.cinematicPlaying = !in.cinematicPlaying;
            if (r.Chance(0.002f)) in.over = !in.over;
            if (r.Chance(0.002f)) in.raceStatus = !in.raceStatus;
            if (r.Chance(0.002f)) in.cooldownAllowed = !in.cooldownAllowed;
            if (r.Chance(0.002f)) in.eventAllowsPolice = !in.eventAllowsPolice;
            // Gives -1 to 6, so the resting types and others on both sides of them occur.
            if (r.Chance(0.003f)) in.raceType = int32_t(r.rng() % 8u) - 1;
            // Switched without any result from the meter, to cover cooldowns that begin or end
            // from outside.
            if (r.Chance(0.001f)) in.inCooldown = !in.inCooldown;

            const PursuitMeterResult got = meter.Update(in);
            const PmModelFlags want = model.Tick(in);
            // The rule Tick applies for itself; GetValue has to be told by its caller.
            const bool disallowed = in.raceStatus && !in.cooldownAllowed;

            std::ostringstream where;
            where << "seed " << seeds[s] << " tick " << tick;
            auto sameFloat = [&](float a, float b, const char* name) {
                // A NaN on either side fails this comparison and is reported as a mismatch.
                if (std::fabs(a - b) <= 1e-6f) return;
                ADD_FAILURE() << where.str() << ": " << name << " " << a << " vs model " << b;
                failed = true;
            };
            auto sameFlag = [&](bool a, bool b, const char* name) {
                if (a == b) return;
                ADD_FAILURE() << where.str() << ": flag " << name << " " << a << " vs model " << b;
                failed = true;
            };
            sameFlag(got.resetUnseen, want.resetUnseen, "resetUnseen");
            sameFlag(got.enterCooldown, want.enterCooldown, "enterCooldown");
            sameFlag(got.resume, want.resume, "resume");
            sameFlag(got.escaped, want.escaped, "escaped");
            sameFlag(got.busted, want.busted, "busted");
            sameFlag(meter.held, model.held, "held");
            sameFlag(meter.IsHeld(), model.held, "IsHeld");
            sameFloat(meter.bustTime, model.bustTime, "bustTime");
            sameFloat(meter.cooldownProgress, model.cooldownProgress, "cooldownProgress");
            sameFloat(meter.evadeLevel, model.evadeLevel, "evadeLevel");
            sameFloat(meter.confirmTime, model.confirmTime, "confirmTime");
            sameFloat(meter.timeLeft, model.timeLeft, "timeLeft");
            sameFloat(meter.hiddenFullTime, model.hiddenFullTime, "hiddenFullTime");
            sameFloat(meter.GetValue(disallowed), model.Shown(disallowed), "value");
            // Compared with the flag off as well, since the -0.999 limit could hide a difference
            // near full escape.
            sameFloat(meter.GetValue(false), model.Shown(false), "value (allowed)");

            totals[0] += got.resetUnseen;
            totals[1] += got.enterCooldown;
            totals[2] += got.resume;
            totals[3] += got.escaped;
            totals[4] += got.busted;

            // The pursuit's side: act on the results.
            if (got.resetUnseen) unseen = -2.0f;
            if (got.enterCooldown) in.inCooldown = true;
            if (got.resume) in.inCooldown = false;
            // Counts ticks in a row. The limit of 150 below leaves a stretch of held ticks to
            // compare before the restart.
            heldFor = meter.IsHeld() ? heldFor + 1 : 0;
            heldTicks += meter.IsHeld();
            if (got.escaped || heldFor > 150) { // that pursuit is done; the next one starts fresh
                // Both sides must be replaced together, or their states would differ from the next
                // tick on. The race flags, distance and speed carry over into the new pursuit.
                meter = PursuitMeter();
                model = PmPlainModel();
                in.inCooldown = false;
                in.over = false;
                unseen = 0.0f;
                hidden = 0.0f;
                heldFor = 0;
            }
        }
    }
    // The runs must have visited every transition for the comparison to mean something.
    EXPECT_GT(totals[0], 0) << "reset-unseen never happened";
    // These totals add up over all seeds. A change to the seeds, levels or chances can leave a
    // transition unvisited, and the comparison would then pass without having tested it.
    EXPECT_GT(totals[1], 0) << "enter-cooldown never happened";
    EXPECT_GT(totals[2], 0) << "resume never happened";
    EXPECT_GT(totals[3], 0) << "escaped never happened";
    EXPECT_GT(totals[4], 0) << "busted never happened";
    EXPECT_GT(heldTicks, 0);
}

} // namespace pursuit_meter_test

// A perpetrator's skill and catch-up: the running averages and the distance tracker, the skill
// refresh (human, racer with the race's difficulty bias, mission car), and the catch-up update on
// races and missions, checked on the published cases and against a plain model of its rules over
// seeded distance sequences.
#include "game/ai/AICatchUp.h"
#include "game/core/attrib/AttribKey.h"
#include "tests/game/ai/AICatchUpTestSupport.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <numeric>
#include <random>

namespace cu_test {

// Hashes a collection name to the key under which the race settings, mission records and
// AICatchUpRecord::GetCollectionKey refer to it, so a test can choose and check a collection by
// name.
uint32_t CuKey(const char* name) { return Attrib::StringToKey(name); }

// Two-point curves are straight lines between their ends (natural splines), constants when both
// ends agree.
std::vector<float> CuLine(float at0, float at1) { return {0.0f, at0, 1.0f, at1}; }

// The test collections:
//   "default": R 80 (below the 100 m floor), G 0.3, boost and brake 1, surplus = skill;
//   "cu_far": as "default" with R 200;
//   "cu_lines": every curve a sloped line, low and high differing;
//   "cu_strength": G 0.1 at low and 0.5 at high strength, R 100, boost, brake and surplus 1;
//   "cu_empty": no curves at all.
const std::vector<nrtools::DemoCatchUpSpec>& CuSpecs()
{
    // Built once and returned by reference, so a reference to one entry stays good for the whole
    // run. The seeded test takes "cu_lines" by its index 2, so new entries belong after it. The
    // curve groups are distance scale (low, high), gain (low, high), boost, brake and surplus.
    static const std::vector<nrtools::DemoCatchUpSpec> specs = {
        {"default", {CuLine(80, 80), CuLine(80, 80)}, {CuLine(0.3f, 0.3f), CuLine(0.3f, 0.3f)}, CuLine(1, 1),
         CuLine(1, 1), CuLine(0, 1)},
        {"cu_far", {CuLine(200, 200), CuLine(200, 200)}, {CuLine(0.3f, 0.3f), CuLine(0.3f, 0.3f)}, CuLine(1, 1),
         CuLine(1, 1), CuLine(0, 1)},
        {"cu_lines", {CuLine(300, 150), CuLine(120, 60)}, {CuLine(0.1f, 0.2f), CuLine(0.4f, 0.6f)},
         CuLine(1.5f, 0.5f), CuLine(0.5f, 1.25f), CuLine(0.2f, 0.9f)},
        {"cu_strength", {CuLine(100, 100), CuLine(100, 100)}, {CuLine(0.1f, 0.1f), CuLine(0.5f, 0.5f)}, CuLine(1, 1),
         CuLine(1, 1), CuLine(1, 1)},
        {"cu_empty", {{}, {}}, {{}, {}}, {}, {}, {}},
    };
    return specs;
}

// A race against the player: the player's car (human, with its racer record) and the AI racer
// (with its record), an OutRun by default so that the distance is minus the racer's gap.
class CuWorld {
public:
    // Wires the fakes together by the addresses of members, so a CuWorld must stay where it was
    // built: a copy would still point into the first object.
    CuWorld()
    {
        race.raceType = kRaceTypeOutRun;
        race.parameters = &parameters;
        race.settings = &settings;
        race.length = 1000.0f;
        // The racer's record goes last on purpose: the cases that need a racer without a record
        // drop it with pop_back and leave the player's record in place.
        race.racers = {{&player.simable, &playerRecord}, {&racer.simable, &racerRecord}};
        gameplay.race = &race;
    }
    // One think of the racer: the update with the skill as the refresh left it.
    void Think(AICatchUpRecord& record, float dt, AISkill& skill) { record.Update(&racer.vehicle, dt, skill); }
    // `n` thinks of dt 1 with the racer `gap` behind the player (negative gap: trailing).
    void Trail(AICatchUpRecord& record, float behind, int n, AISkill& skill)
    {
        // The record's gap is positive when the racer leads, so trailing by 80 m is stored as -80
        // and the OutRun distance comes out as +80. The gap stays set after the call. Race types 0
        // and 1 ignore it and work from the pct fields instead.
        racerRecord.gap = -behind;
        for (int i = 0; i < n; ++i)
            Think(record, 1.0f, skill);
    }

    CuVault vault{CuSpecs()};
    CuGameplay gameplay;
    CuAISystem ai;
    // Declared after the two fakes they hold: members are destroyed in reverse order, so both
    // seams end while the gameplay and AI fakes still exist.
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    ScopedSeam<IAISystem> aiSeam{&ai};
    CuCar player{true};
    CuCar racer;
    CuRacer playerRecord, racerRecord;
    CuRaceStatus race;
    CuRaceParameters parameters;
    GRaceSettings settings;
    // Not connected by the constructor. A mission case points gameplay.mission here itself and
    // usually clears gameplay.race as well, because a race is in place by default.
    CuMissionStatus mission;
};

// ---- a plain model of the rules ----

// A window over the last values: count, sum and mean of what it holds.
struct CuWindow {
    explicit CuWindow(size_t window) : size(window) {}
    size_t size;
    std::deque<double> values;
    void Add(double v)
    {
        // Adds first and then drops the oldest, so a full window of 5 briefly holds 6 values and
        // settles back at 5.
        values.push_back(v);
        if (values.size() > size)
            values.pop_front();
    }
    // Adds the values up afresh on each call instead of keeping a running sum, so the model shares
    // no bookkeeping with the AIRunningAverage it is compared with.
    double Sum() const { return std::accumulate(values.begin(), values.end(), 0.0); }
    // An empty window has mean 0. The model asks for the mean slope on each update, including
    // those before the first sample, where a plain division would be 0 / 0.
    double Mean() const { return values.empty() ? 0.0 : Sum() / double(values.size()); }
};

// Reads a curve laid out as x0, y0, x1, y1, so entries 1 and 3 are the end values. The boost line
// of "cu_lines" (1.5 to 0.5) at 0.8 gives 1.5 - 1.0 x 0.8 = 0.7. It needs four entries, so the
// model can't be run on "cu_empty".
double CuLerpLine(const std::vector<float>& line, double x)
{
    x = std::clamp(x, 0.0, 1.0); // a curve holds its end values outside its range
    return double(line[1]) + (double(line[3]) - double(line[1])) * x;
}

// Keeps the sampling clock, the last sample and three windows from one update to the next, so one
// model follows one record through one sequence. It works in double while the record holds floats,
// hence the tolerances in the comparison.
struct CuModel {
    double timer = 0.0;
    double latest = 0.0;
    CuWindow times{10}, areas{10}, slopes{5};

    struct Out {
        double bias, delta, adjusted, surplus;
    };
    // One update with the context's distance, progress and strength.
    Out Update(const nrtools::DemoCatchUpSpec& c, double dt, double distance, double progress, double strength,
               double skill, bool rated, double thirdRating)
    {
        timer += dt;
        // Strictly above one second, and at most one sample per update. A clock at 3.5 takes a
        // sample of 3.5 s and keeps 2.5, so a long step is worked off over the following updates.
        if (timer > 1.0) {
            // Only the sampled value is weighted. With a third rating of 0.2 the factor is 1 + 0.5
            // x 0.8 = 1.4, so 40 m is sampled as 56 m; a rating of 1 leaves it unchanged.
            const double v = distance * (rated ? 1.0 + 0.5 * (1.0 - thirdRating) : 1.0);
            const double previous = latest;
            latest = v;
            times.Add(timer);
            // The area of a trapezoid: the mean of the old and new values times the sample's time.
            // The first sample starts from 0, so reaching 10 m in 2 s gives 5 x 2 = 10.
            areas.Add((previous + (v - previous) / 2.0) * timer);
            slopes.Add((v - previous) / timer);
            timer -= 1.0;
        }
        // Reads the low and the high curve at the race's progress, then blends them by strength.
        // For "cu_lines" at progress 0 and strength 0.5 the distance scale is halfway from 300 to
        // 120, which is 210, and the gain halfway from 0.1 to 0.4, which is 0.25.
        const auto pair = [&](const std::vector<float>(&lines)[2]) {
            const double low = CuLerpLine(lines[0], progress), high = CuLerpLine(lines[1], progress);
            return low + (high - low) * strength;
        };
        const double r = pair(c.distanceScale), g = pair(c.gain);
        // The area sum is multiplied by the number of samples and divided by their total time, so
        // it is no plain time integral: areas of 20.5 from 2 samples over 3.5 s give about 11.7.
        // The empty case must be taken out first, as the total time is then 0.
        const double integral = areas.values.empty() ? 0.0 : areas.Sum() * double(areas.values.size()) / times.Sum();
        Out o{};
        // The latest distance dominates: 25 m on a scale of 200 gives 0.25, an integral of 250
        // adds 0.0125 and a slope of 5 m/s would add 0.05. The floor of 100 limits how steep the
        // first term gets, and the clamp keeps the sum within -1 and 1.
        o.bias = std::clamp(2.0 / std::max(r, 100.0) * latest + integral * 0.00005 + slopes.Mean() * 0.01, -1.0, 1.0);
        // The sign of the bias picks the skill curve: boost for a car that trails, brake for one
        // that leads. A delta of exactly 0 uses neither.
        o.delta = o.bias * g;
        if (o.delta > 0.0)
            o.delta *= CuLerpLine(c.boostBySkill, skill);
        else if (o.delta < 0.0)
            o.delta *= CuLerpLine(c.brakeBySkill, skill);
        // What the clamp cuts off above 1 becomes the surplus. Skill 0.8 with delta 0.3 makes 1.1:
        // the adjusted skill is 1, and the 0.1 left over is scaled by the surplus curve at the
        // base skill.
        o.adjusted = std::clamp(skill + o.delta, 0.0, 1.0);
        o.surplus = std::clamp(skill + o.delta - 1.0, 0.0, 1.0) * CuLerpLine(c.surplusBySkill, skill);
        return o;
    }
};

// The tests stay inside the namespace so that its names do not reach the other tests of the batch.

// ---- the running average and the tracker ----

TEST(AICatchUpAverage, CountGrowsToTheWindowAndTheSumReplacesTheOverwrittenValue)
{
    // One average runs through the whole table, so each row depends on the rows before it. Adding
    // -4 to the sum of 15 removes the 2 it overwrites: 15 - 2 - 4 = 9, and the mean is 3.
    AIRunningAverage a(3);
    EXPECT_EQ(a.GetWindow(), 3);
    const struct {
        float add;
        int count;
        float sum, mean;
    } steps[] = {
        {1.0f, 1, 1.0f, 1.0f}, {2.0f, 2, 3.0f, 1.5f}, {3.0f, 3, 6.0f, 2.0f},
        {10.0f, 3, 15.0f, 5.0f}, // overwrites the 1
        {-4.0f, 3, 9.0f, 3.0f},  // overwrites the 2
        {0.0f, 3, 6.0f, 2.0f},   // overwrites the 3
        {1.0f, 3, -3.0f, -1.0f}, // wrapped: overwrites the 10
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "add " << s.add);
        a.Add(s.add);
        EXPECT_EQ(a.GetCount(), s.count);
        EXPECT_FLOAT_EQ(a.GetSum(), s.sum);
        EXPECT_FLOAT_EQ(a.GetMean(), s.mean);
    }
}

TEST(AICatchUpAverage, AWindowIsKeptWithinItsBuffer)
{
    // Windows past the buffer hold the buffer's size; a window of 0 holds one value.
    AIRunningAverage wide(200);
    EXPECT_EQ(wide.GetWindow(), AIRunningAverage::kMaxWindow);
    // The loop has to add more values than the buffer holds for the next check to show the count
    // stopping; raising kMaxWindow above 100 would need a longer loop here.
    for (int i = 0; i < 100; ++i)
        wide.Add(1.0f);
    EXPECT_EQ(wide.GetCount(), AIRunningAverage::kMaxWindow);
    EXPECT_FLOAT_EQ(wide.GetSum(), float(AIRunningAverage::kMaxWindow));
    AIRunningAverage none(0);
    // With room for a single value the second add overwrites the first, so the mean is 6 and not
    // 5.
    none.Add(4.0f);
    none.Add(6.0f);
    EXPECT_EQ(none.GetCount(), 1);
    EXPECT_FLOAT_EQ(none.GetMean(), 6.0f);
}

TEST(AICatchUpTracker, SamplesGiveTheTrapezoidIntegralAndTheMeanSlope)
{
    AIDistanceTracker t;
    // CuModel has the same window sizes, 10, 10 and 5, written into it, so a change here has to be
    // made there too.
    EXPECT_EQ(t.GetTimes().GetWindow(), 10);
    EXPECT_EQ(t.GetAreas().GetWindow(), 10);
    EXPECT_EQ(t.GetSlopes().GetWindow(), 5);
    // No time has been collected yet, so the integral has to be answered as 0 without dividing by
    // the total time.
    EXPECT_EQ(t.GetIntegral(), 0.0f) << "before the first sample";

    t.AddSample(10.0f, 2.0f); // area (0 + 5) x 2 = 10, slope 5
    EXPECT_EQ(t.GetLatest(), 10.0f);
    EXPECT_EQ(t.GetPrevious(), 0.0f);
    EXPECT_FLOAT_EQ(t.GetIntegral(), 10.0f * 1 / 2.0f);
    EXPECT_FLOAT_EQ(t.GetSlope(), 5.0f);

    t.AddSample(4.0f, 1.5f); // area (10 - 3) x 1.5 = 10.5, slope -4
    EXPECT_EQ(t.GetLatest(), 4.0f);
    EXPECT_EQ(t.GetPrevious(), 10.0f);
    EXPECT_FLOAT_EQ(t.GetAreas().GetSum(), 20.5f);
    // Written as area sum times sample count over total time, the form the model uses as well:
    // 20.5 x 2 / 3.5 is about 11.71.
    EXPECT_FLOAT_EQ(t.GetIntegral(), 20.5f * 2 / 3.5f);
    EXPECT_FLOAT_EQ(t.GetSlope(), 0.5f);

    // The slopes keep only the last five: after five more samples at 4 the slope is 0, while the
    // areas (window 10) still hold the first two.
    for (int i = 0; i < 5; ++i)
        t.AddSample(4.0f, 1.0f);
    // Five samples with no change push the slopes 5 and -4 out of the window. Each of them also
    // adds an area of 4 x 1, so the area sum grows by 20 to 40.5 over 2 + 1.5 + 5 = 8.5 s.
    EXPECT_FLOAT_EQ(t.GetSlope(), 0.0f);
    EXPECT_EQ(t.GetAreas().GetCount(), 7);
    EXPECT_FLOAT_EQ(t.GetIntegral(), (20.5f + 20.0f) * 7 / 8.5f);
    // A sample of no time has no slope (and no area).
    t.AddSample(9.0f, 0.0f);
    // Dividing the change of 5 m by a time of 0 would give infinity, and one infinite value in the
    // window would spoil the mean for the samples after it.
    EXPECT_TRUE(std::isfinite(t.GetSlope()));
    EXPECT_TRUE(std::isfinite(t.GetIntegral()));
}

// ---- the skill refresh ----

TEST(AICatchUpSkill, TheRefreshTakesTheHumanRacerOrMissionSkill)
{
    // Each case changes a fresh world through its function, then states the skill expected and
    // which difficulty curve the gameplay fake should have been asked for, and with what skill.
    struct Case {
        const char* name;
        std::function<void(CuWorld&)> setUp;
        float skill;
        int askedPositive; // -1: no difficulty curve asked; else whether the positive one was
        float askedSkill;
    } cases[] = {
        {"human driver", [](CuWorld& w) { w.racer.simable.entity = &w.racer.entity; }, 1.0f, -1, 0},
        {"positive bias",
         [](CuWorld& w) {
             w.racerRecord.skill = 0.6f;
             w.race.bias = 0.5f;
         },
         // k = 0.5 + 0.25 x 0.6 = 0.65; 0.65 x 0.5 + 0.6
         0.925f, 1, 0.6f},
        {"negative bias",
         [](CuWorld& w) {
             w.racerRecord.skill = 0.6f;
             w.race.bias = -0.4f;
         },
         // k = 0.2 + 0.5 x 0.6 = 0.5; 0.5 x -0.4 + 0.6
         0.4f, 0, 0.6f},
        {"no bias", [](CuWorld& w) { w.racerRecord.skill = 0.6f; }, 0.6f, 0, 0.6f},
        {"record skill above 1, result clamped",
         [](CuWorld& w) {
             // Two clamps show here. The record's 1.4 is cut to 1 before the difficulty curve is
             // asked, which is why the asked skill is 1, and the biased result above 1 is cut
             // again.
             w.racerRecord.skill = 1.4f;
             w.race.bias = 0.8f;
         },
         1.0f, 1, 1.0f},
        {"record skill below 0", [](CuWorld& w) { w.racerRecord.skill = -0.5f; }, 0.0f, 0, 0.0f},
        {"racer without a record", [](CuWorld& w) { w.race.racers.pop_back(); }, 0.0f, -1, 0},
        {"race car of another driver class takes the mission record",
         [](CuWorld& w) {
             // The race record stays in place with a skill of 0.9, so a result of 0.7 proves that
             // the driver class decides which record is read.
             w.racer.vehicle.driverClass = IVehicle::kDriverTraffic;
             w.racerRecord.skill = 0.9f;
             w.gameplay.mission = &w.mission;
             w.ai.hasManager = true;
             w.ai.names = {{&w.racer.vehicle, "cu_encounter"}};
             GMissionDifficulty d{};
             d.value2 = 0.7f;
             w.mission.records = {{"cu_encounter", d}};
         },
         0.7f, -1, 0},
        {"mission car, skill clamped",
         [](CuWorld& w) {
             // With no race, the skill comes from the mission. No encounter name is given to the
             // vehicle, so the default record answers.
             w.gameplay.race = nullptr;
             w.gameplay.mission = &w.mission;
             w.ai.hasManager = true;
             w.mission.hasDefault = true;
             w.mission.defaultRecord.value2 = 1.3f;
         },
         1.0f, -1, 0},
        {"mission without an encounter manager",
         [](CuWorld& w) {
             // The default record offers 0.5, yet the expected skill is 0: without an encounter
             // manager the mission's records are not used.
             w.gameplay.race = nullptr;
             w.gameplay.mission = &w.mission;
             w.mission.hasDefault = true;
             w.mission.defaultRecord.value2 = 0.5f;
         },
         0.0f, -1, 0},
        {"neither race nor mission", [](CuWorld& w) { w.gameplay.race = nullptr; }, 0.0f, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuWorld w;
        c.setUp(w);
        // Odd starting values in the three fields show that the refresh writes each of them: the
        // adjusted skill restarts from the skill and the surplus from 0.
        AISkill s{0.33f, 0.44f, 0.55f};
        AIRefreshSkill(&w.racer.vehicle, s);
        EXPECT_FLOAT_EQ(s.skill, c.skill);
        EXPECT_EQ(s.adjustedSkill, s.skill);
        EXPECT_EQ(s.surplus, 0.0f);
        if (c.askedPositive < 0) {
            EXPECT_TRUE(w.gameplay.asked.empty());
        } else {
            // Exactly one question to the gameplay fake. This has to be an ASSERT, because the
            // next checks index the list.
            ASSERT_EQ(w.gameplay.asked.size(), 1u);
            // A bias of 0 counts as not positive: the "no bias" case still asks once, for the
            // negative curve, and the answer is then multiplied by 0.
            EXPECT_EQ(w.gameplay.asked[0].first, c.askedPositive == 1);
            EXPECT_FLOAT_EQ(w.gameplay.asked[0].second, c.askedSkill);
        }
    }
}

TEST(AICatchUpSkill, TheMissionRecordIsLookedUpByTheVehiclesEncounterName)
{
    CuWorld w;
    w.gameplay.race = nullptr;
    w.gameplay.mission = &w.mission;
    w.ai.hasManager = true;
    w.ai.names = {{&w.racer.vehicle, "cu_chaser"}};
    GMissionDifficulty chaser{};
    chaser.value2 = 0.35f;
    w.mission.records = {{"cu_chaser", chaser}};
    // The default record holds another skill, 0.9, so finding 0.35 shows that a record under the
    // vehicle's own name wins over the default.
    w.mission.hasDefault = true;
    w.mission.defaultRecord.value2 = 0.9f;
    AISkill s;
    AIRefreshSkill(&w.racer.vehicle, s);
    EXPECT_FLOAT_EQ(s.skill, 0.35f);
    ASSERT_FALSE(w.mission.askedNames.empty());
    EXPECT_EQ(w.mission.askedNames.back(), "cu_chaser");
}

// ---- the catch-up update ----

TEST(AICatchUpUpdate, AHumanDrivenCarNeverCatchesUp)
{
    CuWorld w;
    ASSERT_TRUE(w.vault.Loaded());
    // Giving the car's simable an entity is what makes its driver human for the refresh and the
    // update; the racer is built without one.
    w.racer.simable.entity = &w.racer.entity;
    AICatchUpRecord record(0.0f);
    AISkill s;
    for (int i = 0; i < 5; ++i) {
        // Refresh before update, as each think needs it: the refresh sets the base skill, and the
        // update derives the adjusted skill and the surplus from it.
        AIRefreshSkill(&w.racer.vehicle, s);
        w.racerRecord.gap = -80.0f;
        w.Think(record, 1.0f, s);
    }
    EXPECT_EQ(s.skill, 1.0f);
    EXPECT_EQ(s.adjustedSkill, 1.0f);
    EXPECT_EQ(s.surplus, 0.0f);
    EXPECT_EQ(record.GetResults().bias, 0.0f);
    // Not even a sample is taken, so the 80 m gap leaves no history in the tracker.
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 0);
}

TEST(AICatchUpUpdate, TheBiasScalesTheLatestDistanceByTheCurveNeverBelow100Metres)
{
    // After eleven samples at one distance the slope is 0 and the ten areas are each d x 2 s over
    // 20 s, so the integral is 10 d: bias = 2 / max(R, 100) x d + 10 d x 0.00005.
    const struct {
        const char* collection;
        float behind, bias;
    } cases[] = {
        {"default", 50.0f, 1.0f},  // 1.0 + 0.025, clamped
        {"default", 80.0f, 1.0f},  // clamped
        {"default", 25.0f, 0.5125f}, // R = 80 counts as 100
        {"cu_far", 25.0f, 0.2625f},
        {"default", -25.0f, -0.5125f},
        {"default", -90.0f, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.collection << " " << c.behind << " m behind");
        CuWorld w;
        ASSERT_TRUE(w.vault.Loaded());
        // The settings name the default collection by key 0, so these rows also go through that
        // fallback.
        w.settings.catchUpKey = std::string(c.collection) == "default" ? 0 : CuKey(c.collection);
        AICatchUpRecord record(0.0f);
        AISkill s{0.5f, 0.5f, 0.0f};
        // Twelve thinks make eleven samples. The first brings the clock to exactly 1, which is not
        // enough; each later one brings it to 2, takes a 2 s sample and leaves 1. The eleventh
        // sample is needed to push the first, half-sized area, which started from 0, out of the
        // window of ten.
        w.Trail(record, c.behind, 12, s);
        ASSERT_TRUE(record.IsBound());
        EXPECT_EQ(record.GetTracker().GetLatest(), c.behind);
        EXPECT_EQ(record.GetTracker().GetSlope(), 0.0f);
        EXPECT_NEAR(record.GetResults().bias, c.bias, 1e-5f);
        EXPECT_EQ(record.GetResults().distance, c.behind);
    }
}

TEST(AICatchUpUpdate, TheDeltaIsBoostedOrBrakedByTheSkillAndTheSurplusShaped)
{
    const struct {
        const char* collection;
        float behind, skill;
        float delta, adjusted, surplus;
    } cases[] = {
        // bias 1, G 0.3, boost 1: 0.8 + 0.3 = 1.1 -> 1, surplus 0.1 x surplusBySkill (0.8) = 0.08.
        {"default", 80.0f, 0.8f, 0.3f, 1.0f, 0.08f},
        // bias -1, brake 1.
        {"default", -80.0f, 0.8f, -0.3f, 0.5f, 0.0f},
        // cu_lines at progress 0, strength 0 (level 0): G 0.1; boost (0.8) = 0.7, brake (0.8) = 1.1;
        // boost (0.95) = 0.55, surplusBySkill (0.95) = 0.865.
        {"cu_lines", 900.0f, 0.8f, 0.07f, 0.87f, 0.0f},
        {"cu_lines", -900.0f, 0.8f, -0.11f, 0.69f, 0.0f},
        {"cu_lines", 900.0f, 0.95f, 0.1f * 0.55f, 1.0f, 0.005f * 0.865f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.collection << " " << c.behind << " m behind, skill " << c.skill);
        CuWorld w;
        w.settings.catchUpKey = std::string(c.collection) == "default" ? 0 : CuKey(c.collection);
        AICatchUpRecord record(0.0f);
        AISkill s{c.skill, c.skill, 0.0f};
        // Two samples are enough here because the distances saturate the bias: 80 m over the floor
        // of 100 gives 1.6 and 900 m over 300 gives 6, both clamped to 1. The delta is then just
        // the gain times the skill curve.
        w.Trail(record, c.behind, 3, s);
        EXPECT_FLOAT_EQ(std::fabs(record.GetResults().bias), 1.0f);
        EXPECT_NEAR(record.GetResults().delta, c.delta, 1e-5f);
        EXPECT_NEAR(s.adjustedSkill, c.adjusted, 1e-5f);
        EXPECT_NEAR(s.surplus, c.surplus, 1e-5f);
        EXPECT_EQ(s.skill, c.skill) << "the base skill is left alone";
    }
}

TEST(AICatchUpUpdate, OnlyPointToPointCircuitOutRunAndHighwayBattleCatchUp)
{
    const struct {
        int type;
        bool catchesUp;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}, {6, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "race type " << c.type);
        CuWorld w;
        w.race.raceType = c.type;
        // Types 0 and 1 take their distance from the race shares, 1000 x (0.6 - 0.5) = 100 m,
        // while types 4 and 5 take it from the gap that Trail sets to the same 100 m. One call
        // thus covers both ways of measuring.
        w.playerRecord.pct = 60.0f; // 100 m ahead on a 1000 m race
        w.racerRecord.pct = 50.0f;
        AICatchUpRecord record(0.0f);
        AISkill s{0.5f, 0.5f, 0.0f};
        w.Trail(record, 100.0f, 4, s);
        if (c.catchesUp) {
            EXPECT_GT(record.GetResults().bias, 0.0f);
            EXPECT_GT(s.adjustedSkill, 0.5f);
            // Four one-second thinks give three samples, as the first only brings the clock to 1.
            EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 3);
        } else {
            EXPECT_EQ(record.GetResults().bias, 0.0f);
            EXPECT_EQ(record.GetResults().delta, 0.0f);
            EXPECT_EQ(s.adjustedSkill, 0.5f);
            EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 0);
            EXPECT_EQ(record.GetSampleTimer(), 0.0f) << "the sampling clock does not run";
        }
    }
}

TEST(AICatchUpUpdate, TheStrengthComesFromTheDifficultyLevelOrTheRacesBias)
{
    // cu_strength: G = 0.1 + 0.4 x strength; a constant 100 m gives bias 1 after any sample.
    const struct {
        int level;
        bool useBias;
        float raceBias, strength;
    } cases[] = {
        {0, false, 0.9f, 0.0f}, {1, false, 0.9f, 0.5f}, {2, false, -0.9f, 1.0f}, {7, false, 0.0f, 1.0f},
        {-2, false, 0.0f, 0.0f}, {0, true, 0.2f, 0.6f},  {2, true, -1.0f, 0.0f},  {0, true, 1.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << (c.useBias ? " with bias " : " bias ") << c.raceBias);
        CuWorld w;
        w.settings.catchUpKey = CuKey("cu_strength");
        w.settings.difficultyLevel = c.level;
        w.settings.useBias = c.useBias;
        w.race.bias = c.raceBias;
        AICatchUpRecord record(0.0f);
        EXPECT_EQ(record.GetResults().strength, 0.5f) << "before a race sets it";
        AISkill s{0.2f, 0.2f, 0.0f};
        // On a scale of 100, 150 m gives 3, clamped to 1, so the delta below equals the gain and
        // shows the strength directly.
        w.Trail(record, 150.0f, 3, s);
        // Levels 0, 1 and 2 map to 0, 0.5 and 1, and levels outside are clamped: 7 counts as 2 and
        // -2 as 0. With useBias the level is ignored and the race's bias is mapped from -1..1 to
        // 0..1, so 0.2 gives 0.6 and 1.5 is cut to 1.
        EXPECT_FLOAT_EQ(record.GetResults().strength, c.strength);
        EXPECT_FLOAT_EQ(record.GetResults().bias, 1.0f);
        EXPECT_NEAR(record.GetResults().delta, 0.1f + 0.4f * c.strength, 1e-6f);
    }
}

TEST(AICatchUpUpdate, EveryMissingNeighbourEndsTheUpdateWithoutCatchUp)
{
    struct Case {
        const char* name;
        std::function<void(CuWorld&)> setUp;
    } cases[] = {
        {"no player vehicle", [](CuWorld& w) { VehicleList::Remove(VEHICLE_LIST_HUMANS, &w.player.vehicle); }},
        {"held", [](CuWorld& w) { w.racer.vehicle.held = true; }},
        {"no vehicle AI", [](CuWorld& w) { w.racer.vehicle.ai = nullptr; }},
        {"no racer record", [](CuWorld& w) { w.race.racers.pop_back(); }},
        {"no race parameters", [](CuWorld& w) { w.race.parameters = nullptr; }},
        {"no race settings", [](CuWorld& w) { w.race.settings = nullptr; }},
        {"a catch-up collection the data lacks", [](CuWorld& w) { w.settings.catchUpKey = CuKey("cu_none"); }},
        {"neither race nor mission", [](CuWorld& w) { w.gameplay.race = nullptr; }},
        {"a mission without an encounter manager",
         [](CuWorld& w) {
             w.gameplay.race = nullptr;
             w.gameplay.mission = &w.mission;
             w.mission.hasDefault = true;
             // The record names a real collection, which leaves the absent encounter manager as
             // the only reason to stop.
             w.mission.defaultRecord.key2 = CuKey("default");
         }},
        {"a mission without a record",
         [](CuWorld& w) {
             w.gameplay.race = nullptr;
             w.gameplay.mission = &w.mission;
             w.ai.hasManager = true;
         }},
        {"a mission record naming no catch-up collection",
         [](CuWorld& w) {
             w.gameplay.race = nullptr;
             w.gameplay.mission = &w.mission;
             w.ai.hasManager = true;
             // The record exists but its collection key is left unset. Unlike a race, where key 0
             // stands for the default collection, a mission then gets no catch-up.
             w.mission.hasDefault = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CuWorld w;
        c.setUp(w);
        AICatchUpRecord record(0.25f);
        // The adjusted skill and surplus start at stale values, so the checks prove that an update
        // that stops early still resets them to the base skill and 0 and doesn't leave the last
        // think's result.
        AISkill s{0.6f, 0.1f, 0.3f};
        w.Trail(record, 200.0f, 4, s);
        EXPECT_EQ(record.GetResults().bias, 0.0f);
        EXPECT_EQ(record.GetResults().delta, 0.0f);
        EXPECT_EQ(s.adjustedSkill, 0.6f);
        EXPECT_EQ(s.surplus, 0.0f);
        EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 0);
        // The clock keeps its starting 0.25 after four seconds of thinks: time doesn't build up
        // while catch-up can't run, so no oversized sample is waiting when it can.
        EXPECT_EQ(record.GetSampleTimer(), 0.25f);
        // The list is shared beyond this world, so the membership that the case took away is put
        // back while the car still exists.
        if (std::string(c.name) == "no player vehicle")
            VehicleList::Add(VEHICLE_LIST_HUMANS, &w.player.vehicle);
    }
}

TEST(AICatchUpUpdate, PointToPointDistanceIsTheRaceLengthTimesThePlayersLead)
{
    const struct {
        int type;
        float own, players[2];
        bool secondRaces;
        float progress, distance;
    } cases[] = {
        {0, 30.0f, {60.0f, 40.0f}, true, 0.3f, 1000.0f * (0.5f - 0.3f)},
        {1, 30.0f, {60.0f, 40.0f}, false, 0.3f, 1000.0f * (0.6f - 0.3f)}, // the second car is no racer
        {0, 130.0f, {60.0f, 40.0f}, true, 1.0f, 1000.0f * (0.5f - 1.0f)}, // own share clamped
        {1, -10.0f, {20.0f, 20.0f}, true, 0.0f, 1000.0f * 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " own " << c.own);
        CuWorld w;
        CuCar second(true);
        CuRacer secondRecord;
        secondRecord.pct = c.players[1];
        // The player side is the average of the human cars that have a racer record. With both
        // racing, (60 + 40) / 2 = 50 % against 30 % gives 200 m; without the second record only
        // the 60 % counts and the distance is 300 m.
        if (c.secondRaces)
            w.race.racers.push_back({&second.simable, &secondRecord});
        w.race.raceType = c.type;
        w.playerRecord.pct = c.players[0];
        w.racerRecord.pct = c.own;
        AICatchUpRecord record(0.0f);
        AISkill s{0.5f, 0.5f, 0.0f};
        // Half a second is too short for a sample, yet progress and distance are filled in: they
        // are worked out on each update, not only when the clock runs over.
        w.Think(record, 0.5f, s);
        EXPECT_FLOAT_EQ(record.GetResults().progress, c.progress);
        EXPECT_NEAR(record.GetResults().distance, c.distance, 1e-3f);
    }
}

TEST(AICatchUpUpdate, OutRunProgressRunsOnTheTimeLimitOrOnTwoMinutes)
{
    const struct {
        int type;
        bool timeLimited;
        float limit, remaining, raceTime, progress;
    } cases[] = {
        {4, true, 200.0f, 50.0f, 10.0f, 0.75f}, {5, true, 200.0f, 250.0f, 10.0f, 0.0f},
        {4, false, 200.0f, 50.0f, 60.0f, 0.5f}, {5, false, 0.0f, 0.0f, 300.0f, 1.0f},
        // A time limit the parameters do not give (0) falls back on the race time.
        {4, true, 0.0f, 50.0f, 30.0f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " limit " << c.limit);
        CuWorld w;
        w.race.raceType = c.type;
        w.race.timeLimited = c.timeLimited;
        w.parameters.timeLimit = c.limit;
        w.race.remaining = c.remaining;
        w.race.raceTime = c.raceTime;
        w.racerRecord.gap = 35.0f; // leading
        AICatchUpRecord record(0.0f);
        AISkill s{0.5f, 0.5f, 0.0f};
        w.Think(record, 0.5f, s);
        // With a time limit, progress is 1 - remaining / limit: 50 s left of 200 gives 0.75, and
        // 250 left would give -0.25, clamped to 0. Otherwise it is race time over 120 s, so 60 s
        // gives 0.5 and 300 s is clamped to 1.
        EXPECT_FLOAT_EQ(record.GetResults().progress, c.progress);
        EXPECT_EQ(record.GetResults().distance, -35.0f);
    }
}

TEST(AICatchUpUpdate, ARatedPlayerCarWeightsTheSampleByItsThirdRating)
{
    const struct {
        bool rated;
        float third, latest;
    } cases[] = {{false, 0.2f, 40.0f}, {true, 0.2f, 40.0f * 1.4f}, {true, 1.0f, 40.0f}, {true, 0.0f, 60.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.rated ? "rated " : "unrated ") << c.third);
        CuWorld w;
        w.player.vehicle.rated = c.rated;
        // The first two ratings differ from the third, so reading the wrong one shows: 0.9 would
        // turn 40 m into 42 m.
        w.player.vehicle.ratings[0] = 0.9f;
        w.player.vehicle.ratings[1] = 0.8f;
        w.player.vehicle.ratings[2] = c.third;
        // Starting the clock at 0.5 makes the single one-second think reach 1.5 and take a sample
        // at once.
        AICatchUpRecord record(0.5f);
        AISkill s{0.5f, 0.5f, 0.0f};
        w.Trail(record, 40.0f, 1, s);
        EXPECT_FLOAT_EQ(record.GetTracker().GetLatest(), c.latest);
        EXPECT_EQ(record.GetResults().distance, 40.0f) << "the results keep the distance itself";
    }
}

TEST(AICatchUpUpdate, TheSamplingClockCarriesItsRemainder)
{
    CuWorld w;
    AICatchUpRecord record(0.3f);
    EXPECT_EQ(record.GetSampleTimer(), 0.3f);
    AISkill s{0.5f, 0.5f, 0.0f};
    w.racerRecord.gap = -10.0f;
    w.Think(record, 0.5f, s); // 0.8: no sample
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 0);
    w.Think(record, 0.5f, s); // 1.3: a sample of 1.3 s, 0.3 left
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 1);
    EXPECT_FLOAT_EQ(record.GetTracker().GetTimes().GetSum(), 1.3f);
    EXPECT_NEAR(record.GetSampleTimer(), 0.3f, 1e-6f);
    w.Think(record, 0.7f, s); // exactly 1.0: not above 1, no sample
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 1);
    w.Think(record, 2.5f, s); // 3.5: one sample, 2.5 left, and another on the next think
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 2);
    EXPECT_NEAR(record.GetSampleTimer(), 2.5f, 1e-5f);
    // A think of no time still samples, because the 2.5 s left on the clock is above 1. The
    // backlog drops by one second per think.
    w.Think(record, 0.0f, s);
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), 3);
    EXPECT_NEAR(record.GetSampleTimer(), 1.5f, 1e-5f);
}

TEST(AICatchUpUpdate, TheRecordRebindsWhenTheRaceNamesAnotherCollectionAndKeepsItsHistory)
{
    CuWorld w;
    AICatchUpRecord record(0.0f);
    EXPECT_FALSE(record.IsBound());
    EXPECT_EQ(record.GetCollectionKey(), 0u);
    AISkill s{0.5f, 0.5f, 0.0f};
    w.Trail(record, 20.0f, 3, s);
    EXPECT_EQ(record.GetCollectionKey(), Attrib::kDefaultCollectionKey) << "key 0 names \"default\"";
    // Counted before the switch: the tracker belongs to the record and not to the collection, so
    // binding another one must add to these samples and not clear them.
    const int samples = record.GetTracker().GetTimes().GetCount();
    w.settings.catchUpKey = CuKey("cu_lines");
    w.Trail(record, 20.0f, 1, s);
    EXPECT_TRUE(record.IsBound());
    EXPECT_EQ(record.GetCollectionKey(), CuKey("cu_lines"));
    EXPECT_EQ(record.GetTracker().GetTimes().GetCount(), samples + 1);
    // A collection without curves: R counts as 100 and G is 0, so the bias shows but nothing moves.
    w.settings.catchUpKey = CuKey("cu_empty");
    w.Trail(record, 20.0f, 1, s);
    EXPECT_EQ(record.GetCollectionKey(), CuKey("cu_empty"));
    // 20 m on the fallback scale of 100 gives 0.4, and the small positive integral and slope terms
    // lift it just above that.
    EXPECT_GT(record.GetResults().bias, 0.4f);
    EXPECT_EQ(record.GetResults().delta, 0.0f);
    // The adjusted skill is rebuilt from the base skill on each think, so the raise from the
    // earlier collections doesn't linger.
    EXPECT_EQ(s.adjustedSkill, 0.5f);
}

TEST(AICatchUpUpdate, AMissionCarCatchesUpByItsEncounterRecord)
{
    const struct {
        const char* name;
        bool constraints, ahead;
        float progress, distance;
    } cases[] = {
        {"constraints, trailing", true, false, 0.75f, 50.0f},
        {"no constraints, ahead", false, true, 0.0f, -50.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CuWorld w;
        w.gameplay.race = nullptr;
        w.gameplay.mission = &w.mission;
        w.ai.hasManager = true;
        w.ai.names = {{&w.racer.vehicle, "cu_encounter"}};
        GMissionDifficulty d{};
        // For a mission car the record supplies what the race settings supply otherwise: value1 is
        // the strength and key2 the collection. flag2 lets the constraints give the progress,
        // which is 0 without it, and a nonzero key3 turns the distance negative.
        d.value1 = 0.25f;
        d.key2 = CuKey("cu_lines");
        d.flag2 = c.constraints;
        d.key3 = c.ahead ? 7u : 0u;
        w.mission.records = {{"cu_encounter", d}};
        // The first constraint that applies with a goal above 0 gives the progress.
        w.mission.constraints[0] = {false, 1.0f, 10.0f};
        w.mission.constraints[1] = {true, 5.0f, 0.0f};
        // The first entry doesn't apply and the second has a goal of 0, which can't be divided by,
        // so this one gives 3 / 4 = 0.75. The fourth would give 1 and must not be reached.
        w.mission.constraints[2] = {true, 3.0f, 4.0f};
        w.mission.constraints[3] = {true, 1.0f, 1.0f};
        // The cars are 30 m apart in x and 40 m in z, at one height, which makes the distance 50
        // m.
        w.player.vehicle.position = {10.0f, 2.0f, -5.0f};
        w.racer.vehicle.position = {40.0f, 2.0f, 35.0f};
        AICatchUpRecord record(0.0f);
        AISkill s{0.5f, 0.5f, 0.0f};
        for (int i = 0; i < 3; ++i)
            w.Think(record, 1.0f, s);
        EXPECT_EQ(record.GetCollectionKey(), CuKey("cu_lines"));
        EXPECT_FLOAT_EQ(record.GetResults().strength, 0.25f);
        EXPECT_FLOAT_EQ(record.GetResults().progress, c.progress);
        EXPECT_FLOAT_EQ(record.GetResults().distance, c.distance);
        EXPECT_EQ(record.GetResults().bias > 0.0f, !c.ahead);
        EXPECT_NE(s.adjustedSkill, 0.5f);
    }
}

// The decisive check: seeded sequences of thinks (random time steps and distances, each race type
// that catches up, rated and unrated player cars, both ways of choosing the strength) through the
// update, against the model written from the rules.
TEST(AICatchUpUpdate, SeededDistanceSequencesFollowThePlainModel)
{
    CuWorld w;
    ASSERT_TRUE(w.vault.Loaded());
    const nrtools::DemoCatchUpSpec& lines = CuSpecs()[2];
    // Guards the index above: if the collections were reordered, the model would follow other
    // curves than the record.
    ASSERT_STREQ(lines.name, "cu_lines");
    w.settings.catchUpKey = CuKey("cu_lines");
    // A fixed seed, so a failing sequence and step can be run again.
    std::mt19937 rng(0x5EED89u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int types[] = {0, 1, 4};
    int saturated = 0, unclamped = 0, samples = 0;
    for (int sequence = 0; sequence < 60; ++sequence) {
        SCOPED_TRACE(testing::Message() << "sequence " << sequence);
        const int type = types[sequence % 3];
        w.race.raceType = type;
        // Changes every three sequences while the race type changes with each one, so each type
        // meets rated and unrated player cars ten times in the 60 sequences.
        w.player.vehicle.rated = (sequence / 3) % 2 == 1;
        w.player.vehicle.ratings[2] = unit(rng);
        w.settings.useBias = unit(rng) < 0.5f;
        w.settings.difficultyLevel = int(unit(rng) * 3.0f);
        w.race.bias = unit(rng) * 2.0f - 1.0f;
        w.race.timeLimited = unit(rng) < 0.5f;
        w.parameters.timeLimit = 180.0f;
        w.race.raceTime = 0.0f;
        w.race.length = 400.0f + 800.0f * unit(rng);
        float playerPct = 20.0f * unit(rng), ownPct = 20.0f * unit(rng), gap = 60.0f * unit(rng) - 30.0f;
        const float start = unit(rng);
        AICatchUpRecord record(start);
        CuModel model;
        // The model must start at the same clock phase as the record, or the two would sample on
        // different steps and drift apart at once.
        model.timer = start;
        const double strength = w.settings.useBias
                                    ? std::clamp((double(w.race.bias) + 1.0) * 0.5, 0.0, 1.0)
                                    : 0.5 * double(std::clamp(w.settings.difficultyLevel, 0, 2));
        for (int step = 0; step < 150; ++step) {
            // About one step in twenty lasts 1 to 2.5 s and leaves more than one sample on the
            // clock; the others are 0.05 to 0.65 s, so samples fall at uneven times.
            const float dt = unit(rng) < 0.05f ? 1.0f + 1.5f * unit(rng) : 0.05f + 0.6f * unit(rng);
            playerPct = std::clamp(playerPct + 1.2f * unit(rng), 0.0f, 100.0f);
            // May run past 100 so that the clamp on the racer's own share is reached; the player's
            // share stops at 100.
            ownPct = std::clamp(ownPct + 1.2f * unit(rng), 0.0f, 110.0f);
            gap += 8.0f * unit(rng) - 4.0f;
            // Time and distances move before the think, because the update reads them for its
            // progress and distance.
            w.race.raceTime += dt;
            w.race.remaining = std::max(0.0f, w.parameters.timeLimit - w.race.raceTime);
            w.playerRecord.pct = playerPct;
            w.racerRecord.pct = ownPct;
            w.racerRecord.gap = gap;
            const float skill = unit(rng);
            AISkill s{skill, skill, 0.0f};
            w.Think(record, dt, s);

            // The expected context is worked out here from the raw inputs, not read back from the
            // record, so an error in its progress or distance can't cancel itself out in the
            // model.
            double progress = 0.0, distance = 0.0;
            if (type == 4) {
                // At a race time of 45 s the limited race has 135 of 180 s left, which makes 0.25,
                // while the unlimited one counts 45 / 120 = 0.375.
                progress = w.race.timeLimited ? 1.0 - double(w.race.remaining) / 180.0 : double(w.race.raceTime) / 120.0;
                distance = -double(gap);
            } else {
                const double own = std::clamp(double(ownPct) / 100.0, 0.0, 1.0);
                progress = own;
                distance = double(w.race.length) * (double(playerPct) / 100.0 - own);
            }
            progress = std::clamp(progress, 0.0, 1.0);
            const CuModel::Out want = model.Update(lines, dt, distance, progress, strength, skill,
                                                   w.player.vehicle.rated, w.player.vehicle.ratings[2]);
            SCOPED_TRACE(testing::Message() << "step " << step);
            const AICatchUp& got = record.GetResults();
            // ASSERT and not EXPECT: the windows carry a difference on into later steps, so only
            // the first one that goes wrong is worth reading.
            ASSERT_NEAR(got.strength, strength, 1e-6);
            ASSERT_NEAR(got.progress, progress, 1e-5);
            // The tolerance grows with the distance, since float error does: at 500 m it is 0.001
            // + 0.005.
            ASSERT_NEAR(got.distance, distance, 1e-3 + 1e-5 * std::fabs(distance));
            ASSERT_NEAR(record.GetSampleTimer(), model.timer, 1e-4);
            ASSERT_NEAR(record.GetTracker().GetLatest(), model.latest, 1e-3 + 1e-5 * std::fabs(model.latest));
            ASSERT_NEAR(got.bias, want.bias, 1e-4);
            ASSERT_NEAR(got.delta, want.delta, 1e-4);
            ASSERT_NEAR(s.adjustedSkill, want.adjusted, 1e-4);
            ASSERT_NEAR(s.surplus, want.surplus, 1e-4);
            ASSERT_EQ(s.skill, skill);
            (std::fabs(want.bias) >= 1.0 ? saturated : unclamped) += 1;
        }
        // The times window holds at most 10, so a sequence adds no more than 10 here, however many
        // samples it took.
        samples += record.GetTracker().GetTimes().GetCount();
    }
    // The sequences reach both the clamped and the free range of the bias.
    EXPECT_GT(saturated, 100);
    // Out of 60 x 150 = 9000 steps. If new random ranges pushed the bias to its limits nearly all
    // the time, the comparison would say little about its three terms, and this would fail.
    EXPECT_GT(unclamped, 1000);
    EXPECT_GT(samples, 100);
}

} // namespace cu_test

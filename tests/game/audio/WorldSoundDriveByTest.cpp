// Drive-bys: the speeds that start roadside and passing-vehicle drive-bys, the allowance of each
// kind, refusal at the place of a playing drive-by of the same kind, kinds outside the table,
// and the whoosh each plays (family, speed step, round-robin variation).
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/car/Wind.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/DriveBy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Hands out fixed lists and records what it was asked. It does no distance check of its own, so
// whatever is in the lists is offered wherever the car is, and a refusal has to come from the
// manager.
class DriveByTestSource : public DriveBySource {
public:
    // Writes no more than max entries and returns the number written, so the caller's array cannot
    // be overrun by a longer list.
    int RoadsideAt(const bVector3& point, Roadside* out, int max) override
    {
        roadsideQueries.push_back(point);
        int n = 0;
        for (const Roadside& r : roadside)
            if (n < max)
                out[n++] = r;
        return n;
    }
    int VehiclesNear(const bVector3&, float radius, Vehicle* out, int max) override
    {
        vehicleRadius = radius;
        int n = 0;
        for (const Vehicle& v : vehicles)
            if (n < max)
                out[n++] = v;
        return n;
    }
    std::vector<Roadside> roadside;
    std::vector<Vehicle> vehicles;
    std::vector<bVector3> roadsideQueries;
    float vehicleRadius = 0.0f;
};

// A drive-by manager over states of a plain record (no objects).
class DriveByTestManager : public CSTATEMGR_DriveBy {
public:
    // Each state is pushed on the front of the list, so a walk from states meets the highest
    // stateIndex first: with a count of 3 the order is 2, 1, 0.
    explicit DriveByTestManager(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* s = new ("test drive-by state", false) CSTATE_DriveBy(&kRecord);
            s->manager = this;
            s->stateIndex = i;
            s->next = states;
            states = s;
            ++stateCount;
        }
        active = 1;
    }
    // Adds up the attached flags, which are 0 or 1, so the sum is the number of drive-bys playing.
    int Attached() const
    {
        int n = 0;
        for (CSTATE_Base* s = states; s != nullptr; s = s->next)
            n += s->attached;
        return n;
    }
    // The states are built with the address of this record, so it is static and shared rather than
    // a local of the constructor.
    static inline const SndTypeInfo kRecord{SndStateCode(6, 0), "CSTATE_DriveBy", nullptr, nullptr};
};

class WorldSoundDriveByTest : public ::testing::Test {
protected:
    // The listeners are global. Resetting them on both sides gives each test a clean start and
    // drops the pointer to playerState before the fixture is destroyed.
    void SetUp() override { Sound::ResetListeners(); }
    void TearDown() override { Sound::ResetListeners(); }
    // A state object to stand in for the player's car state (never run).
    CSTATE_Base playerState;
};

// The cases sit on both sides of each limit and show that 5 and 10 themselves are enough. The
// roadside object is kind 1 and the vehicle kind 9, so neither uses up the other's allowance, and
// the two expected flags simply add up.
TEST_F(WorldSoundDriveByTest, RoadsideNeedsFiveAndPassingVehiclesTen)
{
    struct Case {
        float speed;
        bool roadside, vehicles;
    } cases[] = {{4.9f, false, false}, {5.0f, true, false}, {9.9f, true, false}, {10.0f, true, true}};
    for (const Case& c : cases) {
        DriveByTestManager manager(8);
        DriveByTestSource source;
        source.roadside.push_back({0x001d5d4f, {30, 0, 0}, 2.0f, CSTATEMGR_DriveBy::kRoadsideType});
        // Its type, not its name key, must rule it out. If it were let in, the count would be one
        // too high from speed 5 upward.
        source.roadside.push_back({0x12345678, {40, 0, 0}, 2.0f, 0x10006}); // not a drive-by object
        DriveBySource::Vehicle v;
        v.Position = {5, 0, 0};
        v.SpeedValue = 1.0f;
        v.DriveByFlag = true;
        v.DriveByKind = 9;
        source.vehicles.push_back(v);
        Sound::ListenerState& l = Sound::Listener(0);
        l.CarState = reinterpret_cast<QvXCar*>(&playerState);
        l.CarSpeed = c.speed;
        l.CarVelocity = {c.speed, 0, 0};
        manager.Detect(1, source);
        EXPECT_EQ(manager.Attached(), int(c.roadside) + int(c.vehicles)) << c.speed;
        if (c.roadside) {
            ASSERT_EQ(source.roadsideQueries.size(), 1u);
            // The roadside is searched at a point 0.15 s of travel ahead of the car: x is 0.75 at
            // speed 5 and 1.5 at speed 10.
            EXPECT_FLOAT_EQ(source.roadsideQueries[0].x, c.speed * 0.15f);
            EXPECT_FLOAT_EQ(source.roadsideQueries[0].z, -999.0f);
        }
        if (c.vehicles) {
            EXPECT_FLOAT_EQ(source.vehicleRadius, 20.0f);
        }
    }
}

// Five requests are placed 10 apart, so the same-place rule never applies, and eight states are
// more than five requests can fill. Only the allowance can refuse: kind 9 gets three and loses
// two. Kinds 0, 20, -1 and 1000 get nothing, so an out-of-range kind is refused rather than used
// as an index.
TEST_F(WorldSoundDriveByTest, EachKindHasItsAllowance)
{
    struct Case {
        int kind, allowed;
    } cases[] = {{0, 0}, {1, 1}, {7, 1}, {8, 2}, {9, 3}, {10, 1}, {19, 1}, {20, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : cases) {
        DriveByTestManager manager(8);
        int taken = 0;
        for (int i = 0; i < 5; ++i)
            taken += manager.Request({c.kind, &playerState, 20.0f, {float(10 * i), 0, 0}, 0, 0});
        EXPECT_EQ(taken, c.allowed) << "kind " << c.kind;
    }
}

// Kind 9 is allowed three and there are four states, so only the place rule can refuse here. The
// limit is a squared distance strictly below 0.25.
TEST_F(WorldSoundDriveByTest, SamePlaceAndKindIsRefusedAndTheCopyIsTheOwner)
{
    DriveByTestManager manager(4);
    DriveByRequest r{9, &playerState, 20.0f, {1, 1, 0}, 77, 5};
    ASSERT_TRUE(manager.Request(r));
    r.Position = {1.4f, 1.0f, 0}; // 0.4 away: squared 0.16
    EXPECT_FALSE(manager.Request(r));
    r.Position = {1.5f, 1.0f, 0}; // 0.5 away: squared 0.25 is not closer
    EXPECT_TRUE(manager.Request(r));
    // Kind 8 goes exactly where the first kind 9 is playing and is taken, because places are
    // compared within one kind only.
    r.Kind = 8;
    r.Position = {1, 1, 0};
    EXPECT_TRUE(manager.Request(r));
    for (CSTATE_Base* s = manager.states; s != nullptr; s = s->next)
        if (s->attached) {
            auto* d = static_cast<CSTATE_DriveBy*>(s);
            // The request r was changed between calls, so a state has to own a copy. Its owner
            // pointer leads to that copy inside the state, not to the caller's variable.
            EXPECT_EQ(s->owner, &d->Request);
            EXPECT_EQ(d->Request.RequestTag, 77u);
        }
}

// The kinds all differ, so sharing one place is no obstacle and the first three fill the three
// states. The fourth is refused although no other drive-by of kind 2 is playing.
TEST_F(WorldSoundDriveByTest, AllStatesBusyRefuses)
{
    DriveByTestManager manager(3);
    EXPECT_TRUE(manager.Request({9, &playerState, 20, {0, 0, 0}, 0, 0}));
    EXPECT_TRUE(manager.Request({8, &playerState, 20, {0, 0, 0}, 0, 0}));
    EXPECT_TRUE(manager.Request({1, &playerState, 20, {0, 0, 0}, 0, 0}));
    EXPECT_FALSE(manager.Request({2, &playerState, 20, {0, 0, 0}, 0, 0}));
}

// Keys need not map one to one: two of them share kind 2, and 0xdeadbeef also gets 2 instead of
// being turned away.
TEST_F(WorldSoundDriveByTest, RoadsideNameKeysGiveKinds)
{
    struct Case {
        uint32_t key;
        int kind;
    } cases[] = {{0x001d5d4f, 1}, {0x72f66b23, 2}, {0xf40a48ef, 2}, {0xf6d173d2, 10}, {0x55e7408a, 13},
                 {0xb69d246e, 14}, {0xf33920ea, 15}, {0xb941cd50, 16}, {0xd1919b0c, 17}, {0xdeadbeef, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DriveBy::RoadsideKind(c.key), c.kind) << std::hex << c.key;
}

// An entry is First + step * Variations + variation. For kind 5, 10 mph maps to step 0 and gives
// 84 to 86; 60 mph maps to step 1 and gives 87 to 89. The variation is passed in, so the cycling
// itself is up to the caller.
TEST(WindWhooshEntry, KindFivePlaysItsStepsAndCyclesVariations)
{
    const WindSound::WhooshFamily f = WindSound::FamilyOf(5);
    EXPECT_EQ(f.First, 84);
    EXPECT_EQ(f.Steps, 2);
    EXPECT_EQ(f.Variations, 3);
    // Scales the speed value to the 0 to 127 range WhooshEntry takes. The top is 0.99 * 127 =
    // 125.73; a full 127 would give step 2 of a two-step family, one past its last.
    auto e = [](float mph) { return std::clamp(WindSound::WhooshSpeedMap()(mph), 0.0f, 0.99f) * 127.0f; };
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(WindSound::WhooshEntry(f, e(10.0f), v), 84 + v);
        EXPECT_EQ(WindSound::WhooshEntry(f, e(60.0f), v), 87 + v);
    }
    // At 18 or less the first step, at 45 or more the last (0.99 keeps it inside the count).
    const WindSound::WhooshFamily three = WindSound::FamilyOf(1);
    EXPECT_EQ(WindSound::WhooshEntry(three, e(18.0f), 0), 57);
    EXPECT_EQ(WindSound::WhooshEntry(three, e(45.0f), 0), 57 + 2 * 6);
    // A speed of 200 is clamped to the same step as 45, so only the variation moves the entry: 57
    // + 12 + 5 = 74.
    EXPECT_EQ(WindSound::WhooshEntry(three, e(200.0f), 5), 57 + 2 * 6 + 5);
}

TEST(WindWhooshEntry, MapsAndVolumeOutputs)
{
    EXPECT_FLOAT_EQ(WindSound::WeatherWindGain()(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(WindSound::WeatherWindGain()(70.0f), 0.25f);
    EXPECT_FLOAT_EQ(WindSound::WeatherWindGain()(140.0f), 0.25f);
    EXPECT_FLOAT_EQ(WindSound::WhooshSpeedMap()(18.0f), 0.0f);
    EXPECT_FLOAT_EQ(WindSound::WhooshSpeedMap()(45.0f), 1.0f);
    // Equal input bounds never divide by zero.
    SndLinearMap flat(0.0f, 1.0f, 3.0f, 3.0f);
    EXPECT_TRUE(std::isfinite(flat(3.0f)));
    // With both input bounds at 3, an input of 10 lies above them and gets the upper output, 1.
    EXPECT_FLOAT_EQ(flat(10.0f), 1.0f);
    // The output number is not the kind number, and some pairs cross: 3 gives 8 and 8 gives 3, 18
    // gives 19 and 19 gives 18. Kinds 1 and 13 share output 1.
    struct Case {
        int kind, output;
    } cases[] = {{2, 2}, {3, 8}, {8, 3}, {9, 16}, {11, 17}, {12, 10}, {18, 19}, {19, 18}, {1, 1}, {13, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(WindSound::WhooshVolumeOutput(c.kind), c.output) << c.kind;
}

} // namespace

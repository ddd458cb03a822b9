// The tunnel and pre-collision whooshes: the zone types tried and the height rule, entry and exit
// requests with their 3 s cooldowns, the mixer inputs naming the zone, and the barrier messages
// that arm the pre-collision whoosh, the hit that ends it and the 0.4 s that follows.
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/car/WhooshProducers.h"
#include "game/audio/car/Wind.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/engine/frame/UpdateEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Axis-aligned zones in the horizontal plane.
class WhooshZoneSource : public TunnelSource {
public:
    // The bounds are inclusive on every side, so a point exactly on x0 or y1 is inside. Boxes may
    // overlap, and several of one type can hold the same point.
    struct Box {
        int32_t type;
        float x0, x1, y0, y1;
        float height;
        int32_t flag;
        uint32_t id;
    };
    // The index counts matches, not boxes: only boxes of the wanted type that hold the point are
    // numbered, in list order. A caller can therefore walk overlapping zones with 0, 1, 2 until
    // the answer is false, and on false the out parameter is left untouched.
    bool ZoneAt(float x, float y, int32_t type, int index, Zone* out) override
    {
        int seen = 0;
        for (const Box& b : boxes) {
            if (b.type != type || x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1)
                continue;
            // The count goes up after the comparison, so index 0 takes the first match; with two
            // matches, index 2 falls through to false.
            if (seen++ == index) {
                *out = Zone{b.id, b.height, b.flag};
                return true;
            }
        }
        return false;
    }
    std::vector<Box> boxes;
};

class WhooshProducersTest : public ::testing::Test {
protected:
    // Setting a source hands back the one it replaces. It is kept and put back in TearDown,
    // because zones is a member of the fixture and the shared source must not point at it once the
    // fixture is gone.
    void SetUp() override { mPrevious = WhooshSound::SetTunnelSource(&zones); }
    void TearDown() override { WhooshSound::SetTunnelSource(mPrevious); }

    WhooshZoneSource zones;

private:
    TunnelSource* mPrevious = nullptr;
};

// The first three boxes cover the same square, so the order in which types are tried decides the
// answer. At height 5 zone 4 drops out (2 is below 5) and zone 5 counts (8 is not), ahead of zone
// 7. At height 9 zone 5 drops out too and zone 7 wins although its own height is 0, so the height
// rule does not hold for type 7.
TEST_F(WhooshProducersTest, ZoneTypesInOrderWithTheHeightRuleAndTheFlaggedType10)
{
    zones.boxes = {
        {7, 0, 10, 0, 10, 0.0f, 0, 70},
        {4, 0, 10, 0, 10, 2.0f, 0, 40},  // below the point: does not count
        {5, 0, 10, 0, 10, 8.0f, 0, 50},  // not below the point
        {10, 20, 30, 0, 10, 0.0f, 1, 100}, // flag 1: never counts
        {10, 40, 50, 0, 10, 0.0f, 2, 101},
    };
    TunnelSource::Zone z;
    EXPECT_EQ(SFXCTL_Tunnel::ZoneTypeAt(zones, bVector3{5, 5, 5}, &z), 5);
    EXPECT_EQ(z.id, 50u);
    EXPECT_EQ(SFXCTL_Tunnel::ZoneTypeAt(zones, bVector3{5, 5, 9}, &z), 7) << "above zone 5's height";
    EXPECT_EQ(SFXCTL_Tunnel::ZoneTypeAt(zones, bVector3{25, 5, 0}, &z), 0);
    EXPECT_EQ(SFXCTL_Tunnel::ZoneTypeAt(zones, bVector3{45, 5, 0}, &z), 10);
    EXPECT_EQ(SFXCTL_Tunnel::AheadZoneAt(zones, bVector3{5, 5, 9}, &z), 0) << "only types 3, 4 and 5 lie ahead";
    // At height 1 both zone 4 (height 2) and zone 5 (height 8) pass the height rule, so this also
    // fixes that 4 is tried before 5.
    EXPECT_EQ(SFXCTL_Tunnel::AheadZoneAt(zones, bVector3{5, 5, 1}, &z), 4);
}

TEST_F(WhooshProducersTest, TunnelEntryAndExitRequestsWithThreeSecondCooldowns)
{
    zones.boxes = {{3, 100, 200, -10, 10, 0.0f, 0, 3}};
    const SndTypeInfo record{SndObjectCode(0, 5), "SFXCTL_Tunnel", nullptr, nullptr};
    SFXCTL_Tunnel tunnel(&record);
    tunnel.InitSFX();
    QvX_CarState car(nullptr, 0, 1, 1);
    car.Velocity = bVector3{30.0f, 0, 0}; // 67 mph: the whoosh speed map's top
    car.Speed = 30.0f;
    car.Transform.v3.x = 90.0f; // 12 units look ahead: inside the tunnel
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.InZone, 0);
    EXPECT_EQ(tunnel.AheadZoneType, 3);
    EXPECT_EQ(tunnel.EntryRequested, 1);
    EXPECT_FLOAT_EQ(tunnel.EntryCooldown, 3.0f);
    // The request is placed at the point looked at, not at the car: 90 + 12 = 102 along x, and 10
    // above the car's height of 0.
    EXPECT_FLOAT_EQ(tunnel.RequestPosition.x, 102.0f);
    EXPECT_FLOAT_EQ(tunnel.RequestPosition.z, 10.0f);
    EXPECT_EQ(tunnel.EntryZone, 3u);
    // A request lasts for one Follow. This call clears the flag set by the last one, and with
    // about 2.9 s of cooldown left nothing sets it again.
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.EntryRequested, 0) << "the same zone waits for the cooldown";

    // Inside: the inputs name the tunnel; leaving it ahead asks for the exit whoosh.
    car.Transform.v3.x = 150.0f;
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.InZone, 1);
    EXPECT_EQ(tunnel.ExitRequested, 0) << "the tunnel still lies ahead";
    int32_t in[16] = {};
    uint32_t out[16] = {};
    Tabrel::DMixIO io;
    io.input = in;
    io.output = out;
    tunnel.mixIO = &io;
    tunnel.UpdateMixInputs();
    // In a type 3 zone inputs 0 and 3 go to full scale while input 1 stays at 0.
    EXPECT_EQ(in[0], 32767);
    EXPECT_EQ(in[3], 32767);
    EXPECT_EQ(in[1], 0);
    // The car is still inside at 195, but the point ahead is 207, past the end at 200, so the exit
    // is asked for before the car leaves.
    car.Transform.v3.x = 195.0f;
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.ExitRequested, 1);
    EXPECT_FLOAT_EQ(tunnel.ExitCooldown, 3.0f);
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.ExitRequested, 0) << "held off for 3 s";
    car.Transform.v3.x = 300.0f;
    tunnel.Follow(0.1f, car, nullptr);
    tunnel.UpdateMixInputs();
    EXPECT_EQ(in[0], 0);
    EXPECT_EQ(in[3], 0);
    // The tunnel object is declared before io and the arrays, so it is destroyed after them; the
    // pointer is cleared while they still exist.
    tunnel.mixIO = nullptr;
}

// Velocity and Speed disagree on purpose: 8 gives a speed value of 0 and 30 would give the top
// one, so the refusal shows that Velocity decides. The zone ahead is still found; only the request
// is held back.
TEST_F(WhooshProducersTest, SlowCarAsksForNoTunnelWhoosh)
{
    zones.boxes = {{4, 100, 200, -10, 10, 0.0f, 0, 4}};
    const SndTypeInfo record{SndObjectCode(0, 5), "SFXCTL_Tunnel", nullptr, nullptr};
    SFXCTL_Tunnel tunnel(&record);
    QvX_CarState car(nullptr, 0, 1, 1);
    car.Velocity = bVector3{8.0f, 0, 0}; // 17.9 mph: speed value 0
    car.Speed = 30.0f;
    car.Transform.v3.x = 90.0f;
    tunnel.Follow(0.1f, car, nullptr);
    EXPECT_EQ(tunnel.AheadZoneType, 4);
    EXPECT_EQ(tunnel.EntryRequested, 0);
}

// The same message serves for barriers and hits, but the key is matched differently: OnBarrier
// accepts 0 here, while OnBarrierHit wants 77, the number the car was built with. Handlers receive
// only the header yet read the distance, so the header passed must be the one inside a whole
// message, not a loose copy.
FrontBarrierMessage WhooshBarrier(uint32_t key, float distance)
{
    FrontBarrierMessage m{};
    m.header = Pellian::Message{FrontBarrierMessage::kTypeKey, 0, sizeof(FrontBarrierMessage), key};
    m.distance = distance;
    return m;
}

TEST(WhooshPreCollision, BarrierArmsHitEndsAndTheNextBarrierWaitsFourTenths)
{
    const SndTypeInfo stateRecord{SndStateCode(1, 0), "QvXTunerCar", nullptr, nullptr};
    QvXCar carState(&stateRecord);
    QvX_CarState car(nullptr, 0, 77, 77);
    carState.Car = &car;
    carState.attached = 1;
    carState.stateIndex = 0;
    const SndTypeInfo record{SndObjectCode(1, 9), "CARSFX_PreColWoosh", nullptr, nullptr};
    CARSFX_PreColWoosh woosh(&record);
    woosh.state = &carState;
    int32_t in[16] = {};
    uint32_t out[16] = {};
    Tabrel::DMixIO io;
    io.input = in;
    io.output = out;
    woosh.mixIO = &io;
    woosh.InitSFX();

    woosh.OnBarrier(WhooshBarrier(1, 6.0f).header);
    EXPECT_EQ(woosh.Armed, 0) << "another listener's barrier";
    const FrontBarrierMessage near = WhooshBarrier(0, 6.0f);
    woosh.OnBarrier(near.header);
    EXPECT_EQ(woosh.Armed, 1);
    EXPECT_FLOAT_EQ(woosh.Distance, 6.0f);
    woosh.UpdateParams(0.1f);
    EXPECT_EQ(in[2], 32767);

    const FrontBarrierMessage otherHit = WhooshBarrier(5, 0.0f);
    woosh.OnBarrierHit(otherHit.header);
    EXPECT_EQ(woosh.Armed, 1) << "a hit of another object";
    const FrontBarrierMessage hit = WhooshBarrier(77, 0.0f);
    woosh.OnBarrierHit(hit.header);
    EXPECT_EQ(woosh.Armed, 0);
    EXPECT_FLOAT_EQ(woosh.Cooldown, 0.4f);
    // This update drops the mixer input to 0 and also runs the cooldown from 0.4 down to about
    // 0.3, which is why the next barrier is refused.
    woosh.UpdateParams(0.1f);
    EXPECT_EQ(in[2], 0);

    woosh.OnBarrier(near.header);
    EXPECT_EQ(woosh.Armed, 0) << "within 0.4 s of the hit";
    // With the earlier 0.1 these two steps make 0.5 s since the hit, so rounding in the sums
    // cannot leave a sliver of cooldown.
    woosh.UpdateParams(0.2f);
    woosh.UpdateParams(0.2f);
    const FrontBarrierMessage unknown = WhooshBarrier(0, std::numeric_limits<float>::quiet_NaN());
    woosh.OnBarrier(unknown.header);
    EXPECT_EQ(woosh.Armed, 1) << "0.4 s after the hit";
    EXPECT_FLOAT_EQ(woosh.Distance, 10.0f) << "a distance that is not a number reads as 10";
    // Both woosh and carState outlive what they point at here, since io and car are declared after
    // them. The links are cut before the locals go.
    woosh.mixIO = nullptr;
    carState.Car = nullptr;
    carState.attached = 0;
}

} // namespace

// Two online cars in one process: one sends its states over a scripted channel (delay, loss,
// reordering, a clock the test steps), the other follows them with its driver; and a recorded
// position file plays the same states back.
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineReplay.h"

#include "../../engine/SimTestGameState.h"
#include "../../engine/events/EventTestSupport.h"

#include "OnlineCarStandIns.h"

#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Brings up the event system, the task list and the simulation before each test and takes them
// down in reverse, so tasks left by one test do not run on in the next. The tests share the
// sender's path and the packet type below.
class OnlineExchangeTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        Sim::FreeAllTasks();
        simtest::StartSimulation();
    }
    void TearDown() override
    {
        simtest::StopSimulation();
        Sim::FreeAllTasks();
        eventtest::EventSysFixture::TearDown();
    }

    // The sender's path: a circle of 120 m at 0.25 rad/s (30 m/s), facing along its motion.
    static void Drive(onlinestandin::Vehicle& v, float t)
    {
        // The velocity is the derivative of the position, so a state can be carried forward by its
        // own motion without leaving the path at once. At a = 0 the car is at (120, 2, 0) moving
        // at 30 m/s along +z.
        const float r = 120.0f, w = 0.25f, a = w * t;
        v.body.position[0] = r * std::cos(a);
        v.body.position[1] = 2.0f;
        v.body.position[2] = r * std::sin(a);
        v.body.velocity[0] = -r * w * std::sin(a);
        v.body.velocity[1] = 0.0f;
        v.body.velocity[2] = r * w * std::cos(a);
        // Going from +x towards +z is a negative turn about y, so the rate is -w and the yaw below
        // is -a. The two signs have to change together, or the heading would turn against its own
        // rate.
        v.body.angularVelocity[1] = -w;
        const float yaw = -a; // heading turns with the motion
        v.body.orientation[0] = v.body.orientation[2] = 0.0f;
        v.body.orientation[1] = std::sin(yaw / 2);
        v.body.orientation[3] = std::cos(yaw / 2);
        // Centripetal acceleration, 120 x 0.25 x 0.25 = 7.5 m/s2, with the unit direction on the
        // next line pointing from the car to the centre of the circle.
        v.scalarAcceleration = r * w * w;
        v.direction[0] = -std::cos(a), v.direction[1] = 0.0f, v.direction[2] = -std::sin(a);
    }

    // One message under way. It owns a copy of the bytes because the buffer they were written to
    // lasts for one frame, while the message may stay in the channel for several.
    struct Packet {
        float arrival;
        uint32_t order;
        std::vector<uint8_t> bytes;
    };
};

// Each frame sends one state, delivers what is due, updates the receiver's driver and steps its
// body. The distance to the true path is then measured, leaving out the settling time and the
// second after the knock.
TEST_F(OnlineExchangeTest, TheRemoteCarConvergesOnTheSendersPath)
{
    onlinestandin::World world;
    onlinestandin::Vehicle senderVehicle, receiverVehicle;
    ExtrapolatedCar sender, receiver;
    // The fixed seed repeats the same losses and delays from run to run, which the count limits at
    // the end rely on. An extra draw anywhere in the loop shifts everything drawn after it.
    std::mt19937 rng(20260);
    // The delays differ by up to 0.09 s, more than five frames of 1/60 s, so a later message can
    // overtake an earlier one.
    std::uniform_real_distribution<float> delay(0.03f, 0.12f), chance(0.0f, 1.0f);
    std::vector<Packet> channel;
    const float dt = 1.0f / 60.0f;
    Drive(receiverVehicle, 0.0f);
    receiverVehicle.body.position[0] += 25.0f; // starts off the path
    uint32_t sent = 0, lost = 0, reordered = 0, taken = 0;
    float lastArrival = 0.0f, worst = 0.0f, sum = 0.0f;
    int samples = 0;
    for (int frame = 1; frame <= 60 * 20; ++frame) {
        const float now = 1.0f + float(frame) * dt;
        Drive(senderVehicle, now);
        sender.CaptureLocal(senderVehicle, now);
        PacketBitBuffer out;
        sender.WriteForSend(out, CarState::kFullMessage);
        ++sent;
        if (chance(rng) < 0.1f) {
            ++lost;
        } else {
            Packet p{now + delay(rng), sent, std::vector<uint8_t>(out.Data(), out.Data() + out.ByteSize())};
            // Counts a message that arrives before the latest arrival so far, hence the running
            // maximum below instead of the previous message's arrival.
            if (p.arrival < lastArrival)
                ++reordered;
            lastArrival = std::max(lastArrival, p.arrival);
            channel.push_back(std::move(p));
        }
        // Deliver what has arrived, in order of arrival.
        std::stable_sort(channel.begin(), channel.end(),
                         [](const Packet& a, const Packet& b) { return a.arrival < b.arrival; });
        // Several messages can fall due in one frame, and none may. Those with a later arrival
        // stay in the channel for a coming frame.
        while (!channel.empty() && channel.front().arrival <= now) {
            PacketBitBuffer in;
            in.SetData(channel.front().bytes.data(), channel.front().bytes.size());
            ExtrapolatedCar::BodyView body;
            body.present = true;
            std::copy(receiverVehicle.body.orientation, receiverVehicle.body.orientation + 4, body.orientation);
            // A false result means the state was not taken. The check of taken against sent - lost
            // depends on it.
            if (receiver.Receive(in, body, CarState::kFullMessage, now, 0, 0.0f, 0.0f))
                ++taken;
            // Erased after Receive has finished with it, so the bytes given to SetData stay valid
            // for the whole read.
            channel.erase(channel.begin());
        }
        // Halfway a knock pushes the body 6 m off its path; the corrections bring it back.
        if (frame == 60 * 10)
            receiverVehicle.body.position[2] += 6.0f;
        // Update sets the velocities and Step moves the body by them, so new messages must be in
        // before both for this frame to use them.
        receiver.Update(receiverVehicle, dt, now, world);
        receiverVehicle.Step(dt);
        // Frames 301 to 599 and 661 to 1200 count. The first five seconds are for converging and
        // frames 600 to 660 for recovering from the knock.
        if (frame > 60 * 5 && (frame < 60 * 10 || frame > 60 * 11)) {
            onlinestandin::Vehicle truth;
            // Step has already moved the body to the end of the frame, so the truth is taken at
            // now + dt. Taken at now it would be off by 30 / 60 = 0.5 m, the whole limit for the
            // worst error.
            Drive(truth, now + dt);
            const float dx = truth.body.position[0] - receiverVehicle.body.position[0];
            const float dz = truth.body.position[2] - receiverVehicle.body.position[2];
            const float error = std::sqrt(dx * dx + dz * dz);
            worst = std::max(worst, error);
            sum += error;
            ++samples;
        }
    }
    // About 120 of the 1200 messages should be lost. The low limits here prove that the channel
    // did disturb the traffic.
    EXPECT_GT(lost, 50u);
    EXPECT_GT(reordered, 50u);
    EXPECT_LT(taken, sent - lost) << "late reordered states are dropped";
    EXPECT_EQ(receiver.snapCount, 1u) << "placed once, when it took remote control";
    EXPECT_LT(worst, 0.5f);
    EXPECT_LT(sum / float(samples), 0.1f);
}

// Records a local car and one online player, keeps what each would have sent at every written
// frame, then plays the file into fresh cars and compares.
TEST_F(OnlineExchangeTest, ARecordedFilePlaysBackTheSameStates)
{
    onlinestandin::World world;
    onlinestandin::Vehicle v;
    ExtrapolatedCar local, other;
    world.players = {&other};
    OnlineReplay recorder(world);
    recorder.recording[0] = true;
    std::vector<CarState> expected;
    std::vector<CarState> expectedOther;
    const float dt = 1.0f / 60.0f;
    for (int frame = 1; frame <= 90; ++frame) {
        world.simTime = float(frame) * dt;
        Drive(v, world.simTime);
        other.current.time = world.simTime;
        other.current.position[0] = float(frame);
        // RecordFrame may write nothing when its frame timer is not yet due. Such a call must add
        // no expected state, or index f would no longer match frame f of the file.
        const uint32_t before = recorder.frameCount[0];
        recorder.RecordFrame(local, &v, double(dt));
        if (recorder.frameCount[0] == before)
            continue;
        for (auto* list : {&expected, &expectedOther}) {
            ExtrapolatedCar& car = list == &expected ? local : other;
            PacketBitBuffer b;
            car.WriteCurrent(b, CarState::kFullMessage);
            CarState s;
            // The time stands ahead of the state in the message and Read takes it as an argument,
            // so it has to be read first.
            const float t = b.ReadFloat();
            s.Read(b, t, CarState::kFullMessage, CarStateCodec::Get());
            list->push_back(s);
        }
    }
    recorder.StopRecording();
    ASSERT_GE(expected.size(), 85u);

    ExtrapolatedCar played, playedOther;
    world.players = {&playedOther};
    OnlineReplay player(world);
    ASSERT_TRUE(player.OpenForPlayback());
    ASSERT_EQ(player.frameCount[0], expected.size());
    for (size_t f = 0; f < expected.size(); ++f) {
        ASSERT_TRUE(player.SeekFrame(uint32_t(f)));
        ASSERT_TRUE(player.PlayFrame(played, ExtrapolatedCar::BodyView()));
        // The cars' drivers follow the newest states, which keeps their rings from filling.
        for (ExtrapolatedCar* car : {&played, &playedOther})
            car->readIndex = (car->writeIndex + ExtrapolatedCar::kRingSize - 1) % ExtrapolatedCar::kRingSize;
        // Exact equality is right here: the expected states went through the same message coding,
        // so any rounding is the same on both sides.
        for (const auto& [got, want] : {std::pair<const CarState*, const CarState*>{&played.current, &expected[f]},
                                        {&playedOther.current, &expectedOther[f]}}) {
            ASSERT_EQ(got->time, want->time) << f;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(got->position[i], want->position[i]) << f;
                EXPECT_EQ(got->velocity[i], want->velocity[i]) << f;
                EXPECT_EQ(got->acceleration[i], want->acceleration[i]) << f;
            }
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(got->orientation[i], want->orientation[i]) << f;
            EXPECT_EQ(got->gear, want->gear);
        }
    }
    // No seek comes first, so this call goes on from the last frame played and finds nothing left.
    EXPECT_FALSE(player.PlayFrame(played, ExtrapolatedCar::BodyView())) << "the end of the file";
}

} // namespace

#include "game/render/cars/ExtrapolatedCar.h"

#include "../../engine/SimTestGameState.h"
#include "../../engine/events/EventTestSupport.h"

#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class ExtrapolatedCarTest : public eventtest::EventSysFixture {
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
    // A message of a car at x moving along x, sent at `time` by sender `sender`.
    static std::unique_ptr<PacketBitBuffer> Message(float time, float x, uint32_t sender = 1, bool upright = true)
    {
        CarState s;
        s.time = time;
        s.position[0] = x;
        s.velocity[0] = 10.0f;
        s.upright = upright;
        auto b = std::make_unique<PacketBitBuffer>();
        s.Write(*b, CarState::kFullMessage, sender, CarStateCodec::Get());
        b->WriteBits(1, 1); // trailing flag
        return b;
    }
    bool Receive(ExtrapolatedCar& car, float time, float x, float now, uint32_t sender = 1, bool upright = true)
    {
        auto m = Message(time, x, sender, upright);
        return car.Receive(*m, body, CarState::kFullMessage, now, 0, 0.0f, 0.0f);
    }
    ExtrapolatedCar::BodyView body;
};

TEST_F(ExtrapolatedCarTest, AMessageBecomesTheCurrentState)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    ASSERT_TRUE(Receive(*car, 1.0f, 50.0f, 1.02f, 2));
    EXPECT_NEAR(car->current.position[0], 50.0f, 0.01f);
    EXPECT_EQ(car->current.time, 1.0f);
    EXPECT_TRUE(car->newData);
    EXPECT_TRUE(car->trailingFlag);
    EXPECT_TRUE(car->changed) << "a new sender index";
    EXPECT_EQ(car->lastDecode, 2u);
    EXPECT_EQ(car->lastFullUpdate, 1.0f);
    EXPECT_EQ(car->Unread(), 1);
    // An older or equal message is ignored.
    EXPECT_FALSE(Receive(*car, 1.0f, 60.0f, 1.05f, 2));
    EXPECT_FALSE(Receive(*car, 0.5f, 60.0f, 1.05f, 2));
    EXPECT_NEAR(car->current.position[0], 50.0f, 0.01f);
    // Not while the simulation is not running.
    simtest::SetState(Sim::kStatePaused);
    EXPECT_FALSE(Receive(*car, 2.0f, 60.0f, 2.0f));
}

// A message cut short inside its state, or stamped far ahead of the receiver's clock, is refused
// and the car keeps the state it had: the next genuine message is taken.
TEST_F(ExtrapolatedCarTest, ACutOrFarFutureMessageIsRefusedAndTheCarKeepsItsState)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    ASSERT_TRUE(Receive(*car, 1.0f, 50.0f, 1.02f));
    auto whole = Message(1.1f, 70.0f);
    const int32_t bits = whole->WriteBitCount();
    for (int32_t cut : {40, bits / 2, bits - 1}) {
        SCOPED_TRACE(cut);
        PacketBitBuffer shortened;
        PacketBitBuffer source = *whole;
        for (int32_t at = 0; at < cut; ++at)
            shortened.WriteBits(source.ReadBits(1), 1);
        EXPECT_FALSE(car->Receive(shortened, body, CarState::kFullMessage, 1.12f, 0, 0.0f, 0.0f));
        EXPECT_EQ(car->Unread(), 1);
        EXPECT_NEAR(car->current.position[0], 50.0f, 0.01f);
        EXPECT_EQ(car->current.time, 1.0f);
    }
    EXPECT_FALSE(Receive(*car, 3e38f, 90.0f, 1.12f));
    EXPECT_FALSE(Receive(*car, 1.12f + 1.6f, 90.0f, 1.12f));
    EXPECT_EQ(car->current.time, 1.0f);
    EXPECT_TRUE(Receive(*car, 1.1f, 70.0f, 1.12f));
    EXPECT_NEAR(car->current.position[0], 70.0f, 0.01f);
}

// A full message's body read once and then taken answers as the message received whole does, and
// leaves the car as it does, message after message: a first one, an older one, a newer one with a
// clock offset, one far ahead, one cut short (which does not read, and is given to neither car), an
// upside-down one, one while the simulation is paused, and the states and counts of the statistics
// after each.
TEST_F(ExtrapolatedCarTest, AFullBodyReadOnceIsTakenAsTheWholeMessageIs)
{
    struct Step {
        float time, x;
        float now, offset;
        uint32_t sender;
        bool upright;
        int32_t cutBits; // 0: whole
        bool paused;
    };
    const Step steps[] = {
        {1.0f, 50.0f, 1.02f, 0.0f, 2, true, 0, false},  {0.5f, 40.0f, 1.05f, 0.0f, 2, true, 0, false},
        {1.1f, 60.0f, 1.20f, 0.05f, 3, true, 0, false}, {9.0f, 90.0f, 1.25f, 0.0f, 3, true, 0, false},
        {1.3f, 70.0f, 1.30f, 0.0f, 3, true, 60, false}, {1.4f, 75.0f, 1.45f, 0.0f, 3, false, 0, false},
        {1.5f, 80.0f, 1.50f, 0.0f, 3, true, 0, true},   {1.6f, 85.0f, 1.62f, 0.0f, 4, true, 0, false},
    };
    auto whole = std::make_unique<ExtrapolatedCar>();
    auto once = std::make_unique<ExtrapolatedCar>();
    ExtrapolatedCar::Statistics wholeCounts, onceCounts;
    whole->statistics = &wholeCounts;
    once->statistics = &onceCounts;
    int taken = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "message at " << step.time << " s");
        simtest::SetState(step.paused ? Sim::kStatePaused : Sim::kStateRunning);
        auto message = Message(step.time, step.x, step.sender, step.upright);
        PacketBitBuffer bits;
        if (step.cutBits > 0) {
            PacketBitBuffer source = *message;
            for (int32_t at = 0; at < step.cutBits; ++at)
                bits.WriteBits(source.ReadBits(1), 1);
        } else {
            bits = *message;
        }
        PacketBitBuffer first = bits, second = bits;
        ExtrapolatedCar::FullBody read;
        const bool readOnce = ExtrapolatedCar::ReadFullBody(second, &read);
        EXPECT_EQ(readOnce, step.cutBits == 0);
        // A body that does not read reaches no car (the whole message is refused too, though its
        // time joins the statistics).
        const bool tookWhole =
            readOnce ? whole->Receive(first, body, CarState::kFullMessage, step.now, 1, 0.01f, step.offset) : false;
        const bool tookOnce = readOnce && once->ReceiveFull(read, body, step.now, 1, 0.01f, step.offset);
        EXPECT_EQ(tookOnce, tookWhole);
        taken += tookWhole ? 1 : 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(once->current.position[i], whole->current.position[i]);
            EXPECT_EQ(once->current.velocity[i], whole->current.velocity[i]);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(once->current.orientation[i], whole->current.orientation[i]);
        EXPECT_EQ(once->current.time, whole->current.time);
        EXPECT_EQ(once->current.receivedTime, whole->current.receivedTime);
        EXPECT_EQ(once->current.upright, whole->current.upright);
        EXPECT_EQ(once->current.gear, whole->current.gear);
        EXPECT_EQ(once->lastFullUpdate, whole->lastFullUpdate);
        EXPECT_EQ(once->lastDecode, whole->lastDecode);
        EXPECT_EQ(once->trailingFlag, whole->trailingFlag);
        EXPECT_EQ(once->snapPending, whole->snapPending);
        EXPECT_EQ(once->Unread(), whole->Unread());
        EXPECT_EQ(onceCounts.count[1], wholeCounts.count[1]);
        EXPECT_EQ(onceCounts.latencySumMs[1], wholeCounts.latencySumMs[1]);
        EXPECT_EQ(onceCounts.late, wholeCounts.late);
        EXPECT_EQ(onceCounts.largestGapMs, wholeCounts.largestGapMs);
    }
    simtest::SetState(Sim::kStateRunning);
    // The first, the offset one, the upside-down one and the last.
    EXPECT_EQ(taken, 4);
    EXPECT_NEAR(once->current.position[0], 85.0f, 0.01f);
    EXPECT_EQ(once->current.time, 1.6f);
}

TEST_F(ExtrapolatedCarTest, TheRingKeepsThirtyOneUnreadStates)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    int taken = 0;
    for (int i = 1; i <= 40; ++i)
        taken += Receive(*car, float(i) * 0.01f, float(i), float(i) * 0.01f) ? 1 : 0;
    EXPECT_EQ(taken, ExtrapolatedCar::kRingSize - 1);
    EXPECT_EQ(car->Unread(), ExtrapolatedCar::kRingSize - 1);
    car->readIndex = 5;
    EXPECT_TRUE(Receive(*car, 1.0f, 1.0f, 1.0f));
}

TEST_F(ExtrapolatedCarTest, AStaleSlotIsResetBeforeTheMessageIsRead)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    ASSERT_TRUE(Receive(*car, 1.0f, 50.0f, 1.0f));
    car->current.gear = 4;
    // Within 1.5 s the slot starts from the current state; 1.5 s or more after the last full
    // update it starts from the reset state (gear 1) before the message is read.
    CarState s;
    s.time = 2.0f;
    PacketBitBuffer near;
    s.Write(near, CarState::kOrientation, 1, CarStateCodec::Get());
    near.WriteBits(0, 1);
    ASSERT_TRUE(car->Receive(near, body, CarState::kOrientation, 2.0f, 0, 0.0f, 0.0f));
    EXPECT_EQ(car->current.gear, 4);
    PacketBitBuffer far;
    s.time = 4.0f;
    s.Write(far, CarState::kOrientation, 1, CarStateCodec::Get());
    far.WriteBits(0, 1);
    ASSERT_TRUE(car->Receive(far, body, CarState::kOrientation, 4.0f, 0, 0.0f, 0.0f));
    EXPECT_EQ(car->current.gear, 1);
}

TEST_F(ExtrapolatedCarTest, AnUprightStateNearTheBodyClearsTheSnap)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    ASSERT_TRUE(Receive(*car, 1.0f, 0.0f, 1.0f, 1, false));
    EXPECT_TRUE(car->snapPending);
    body.present = true;
    body.speed = 5.0f;
    ASSERT_TRUE(Receive(*car, 1.1f, 0.0f, 1.1f));
    EXPECT_TRUE(car->snapPending) << "the body still moves";
    body.speed = 0.0f;
    ASSERT_TRUE(Receive(*car, 1.2f, 0.0f, 1.2f));
    EXPECT_FALSE(car->snapPending);
}

TEST_F(ExtrapolatedCarTest, WrittenForSendingTheStateBecomesCurrentAndReadsBack)
{
    auto sender = std::make_unique<ExtrapolatedCar>();
    sender->senderIndex = 3;
    sender->trailingFlag = true;
    sender->ring[0].time = 7.0f;
    sender->ring[0].position[1] = 12.0f;
    PacketBitBuffer b;
    sender->WriteForSend(b, CarState::kFullMessage);
    EXPECT_EQ(sender->current.position[1], 12.0f);
    auto receiver = std::make_unique<ExtrapolatedCar>();
    ASSERT_TRUE(receiver->Receive(b, body, CarState::kFullMessage, 7.0f, 1, 0.0f, 0.0f));
    EXPECT_NEAR(receiver->current.position[1], 12.0f, 0.01f);
    EXPECT_EQ(receiver->lastDecode, 3u);
    EXPECT_TRUE(receiver->trailingFlag);
    EXPECT_EQ(b.ReadBitPosition(), b.WriteBitCount()) << "the whole message was read";
}

TEST_F(ExtrapolatedCarTest, HistoryLookupInterpolatesBetweenSamples)
{
    auto car = std::make_unique<ExtrapolatedCar>();
    float p[3] = {-1, -1, -1}, q[4] = {0, 0, 0, 1}, v[3] = {}, w[3] = {};
    EXPECT_FALSE(car->LookupHistory(1.0f, p, q, v, w)) << "no samples";
    for (int i = 0; i < 3; ++i) {
        ExtrapolatedCar::HistorySample s{};
        s.time = 1.0f + float(i);
        s.position[0] = 10.0f * float(i);
        s.velocity[2] = float(i);
        s.orientation[3] = 1.0f;
        car->RecordHistory(s);
    }
    EXPECT_FALSE(car->LookupHistory(0.5f, p, q, v, w)) << "older than every sample";
    ASSERT_TRUE(car->LookupHistory(2.25f, p, q, v, w));
    EXPECT_FLOAT_EQ(p[0], 12.5f);
    EXPECT_FLOAT_EQ(v[2], 1.25f);
    p[0] = -1.0f;
    ASSERT_TRUE(car->LookupHistory(5.0f, p, q, v, w));
    EXPECT_EQ(p[0], -1.0f) << "after the newest sample the outputs keep their values";
    car->RotateHistory(1.0f, 2.0f, 0.5f); // a quarter turn
    ASSERT_TRUE(car->LookupHistory(2.0f, p, q, v, w));
    EXPECT_FLOAT_EQ(p[0], 11.0f);
    EXPECT_FLOAT_EQ(p[2], 2.0f);
    EXPECT_NEAR(v[0], 1.0f, 1e-5f) << "z turned onto x";
    EXPECT_NEAR(v[2], 0.0f, 1e-5f);
    car->Reset();
    EXPECT_FALSE(car->LookupHistory(3.0f, p, q, v, w));
}

} // namespace

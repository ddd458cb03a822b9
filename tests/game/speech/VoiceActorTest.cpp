/*
 * Checks how a speed becomes a speech class and unit, and which words a cop actor puts into the
 * lines it posts. The second test fills a table, starts the queues on it, lets one actor speak,
 * then reads the parameter bytes back from the posted queue. Return codes show refusals.
 */
#include "SpeechTestSupport.h"

#include "game/speech/VoiceActor.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(VoiceActorSpeed, SpeedClassesAndUnits)
{
    struct Case {
        float mph;
        bool metric;
        float draw;
        int cls;
        int unit;
    };
    // Each class is one bit: 1 below 100, then a bit higher for every 20 units, up to 2048 from
    // 300 on. 299 is nine whole steps past 100, so 2 << 9 = 1024. 100 mph in metric is about 160.9
    // km/h, three steps, so 16.
    const Case cases[] = {
        {99.9f, false, 0.9f, 1, 1},  {100.0f, false, 0.5f, 2, 2}, {100.0f, false, 0.51f, 2, 1},
        {100.0f, true, 0.2f, 16, 4}, {119.9f, false, 0.0f, 2, 2}, {120.0f, false, 0.0f, 4, 2},
        {299.0f, false, 0.0f, 1024, 2}, {300.0f, false, 0.0f, 2048, 2}, {900.0f, false, 0.0f, 2048, 2},
        {62.2f, true, 0.0f, 2, 4}, // 100.1 km/h
    };
    for (const Case& c : cases) {
        int unit = -1;
        EXPECT_EQ(Speech::VehicleSpeedClass(c.mph, c.metric, c.draw, &unit), c.cls) << c.mph;
        EXPECT_EQ(unit, c.unit) << c.mph;
    }
}

TEST(VoiceActorLines, BaseLinesCarryTheVoiceTypeFirst)
{
    Speech::SpeechDataTable table;
    ASSERT_TRUE(table.Add(SpeechTest::Record("Acknowledge", 0)));
    ASSERT_TRUE(table.Add(SpeechTest::Record("DriverHistory", 18)));
    ASSERT_TRUE(table.Add(SpeechTest::Record("HeatJump", 20)));
    ASSERT_TRUE(table.Add(SpeechTest::Record("StaticInterrupt", 74)));
    Speech::SpeechEventQueues q;
    q.Start(table);
    Speech::VoiceLineContext context;
    context.escalated = true;
    context.recordFigure = 50.0f;
    Speech::VoiceActor cop(q, context, 6);
    cop.SetDamaged(true);
    // Joins the whole 4-byte words of every posted event with this id; leftover bytes are dropped,
    // so a one-byte block yields nothing.
    auto words = [&](int32_t id) {
        std::vector<uint32_t> w;
        for (const Speech::ScheduledSpeechEvent* e : q.QueueAt(Speech::SpeechEventQueues::kPosted))
            if (e->speechId == id)
                for (uint32_t at = 0; at + 4 <= e->parameterBytes; at += 4) {
                    uint32_t v;
                    std::memcpy(&v, e->parameters + at, 4);
                    w.push_back(v);
                }
        return w;
    };
    EXPECT_EQ(cop.AcknowledgeEscalated(), Speech::kPosted);
    EXPECT_EQ(words(0), (std::vector<uint32_t>{6, 1, 2}));
    EXPECT_EQ(cop.DriverHistory(), Speech::kPosted);
    EXPECT_EQ(words(18), (std::vector<uint32_t>{6, 4}));
    EXPECT_EQ(cop.HeatJump(3), Speech::kPostRefused); // no activity
    EXPECT_EQ(cop.StaticInterrupt(), Speech::kPosted);
    EXPECT_EQ(q.QueueAt(Speech::SpeechEventQueues::kPosted).back()->parameterBytes, 1u);
    cop.SetInService(false);
    EXPECT_EQ(cop.Interrupt(2), Speech::kPostRefused);
    cop.Reset();
    EXPECT_TRUE(cop.IsInService());
    EXPECT_FALSE(cop.IsDamaged());
}

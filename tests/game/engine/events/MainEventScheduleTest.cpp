/*
 * Tests the list of main events that makes up a frame, and the registry through which those events
 * are found by name. RunFrameEvents posts the scheduled events into queue 3 and pumps, so whatever
 * they post into lower queues fires between them. A hook set by the fixture logs the name of each
 * main event as it fires, and the tests compare that log and the returned count with the schedule.
 * The registry tests at the end need no running event system.
 */
#include "EventTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/MainEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace eventtest;

namespace {

// Serves both as the schedule to add and as the log to expect, so the two cannot drift apart.
const char* const kFrameOrder[] = {"EMainIO",    "EMainSimulation", "EMainService",  "EMainUI",
                                   "EMainOnline", "EMainAudio",     "EMainStreamer", "EMainRender"};

std::vector<std::string>& MainLog()
{
    static std::vector<std::string> log;
    return log;
}

class MainEventSchedule : public EventSysFixture {
protected:
    // The event system starts first, then the log, schedule and quit flag are reset. They are
    // shared by the whole program, so they are cleared here and again in TearDown to keep tests
    // independent of their order.
    void SetUp() override
    {
        EventSysFixture::SetUp();
        MainLog().clear();
        ClearMainEventSchedule();
        SetQuitRequested(false);
        EventSys::SetMainEventHook([](const EventSys::Event& e, void*) { MainLog().push_back(e.GetName()); }, nullptr);
    }
    void TearDown() override
    {
        // Takes the hook off before the event system goes down, so nothing is logged during
        // shutdown.
        EventSys::SetMainEventHook(nullptr, nullptr);
        ClearMainEventSchedule();
        SetQuitRequested(false);
        EventSysFixture::TearDown();
    }
};

} // namespace

TEST_F(MainEventSchedule, AFrameFiresTheMainEventsInScheduleOrder)
{
    for (const char* name : kFrameOrder)
        ASSERT_TRUE(AddScheduledMainEvent(name));
    // Several frames in a row show that the schedule is kept from frame to frame and that no event
    // is left over for the next one.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        MainLog().clear();
        EXPECT_EQ(RunFrameEvents(), 8u);
        EXPECT_EQ(MainLog(), std::vector<std::string>(std::begin(kFrameOrder), std::end(kFrameOrder)));
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(IsEmptyAtStart(q));
    }
}

TEST_F(MainEventSchedule, WhatAMainEventPostsFiresBeforeTheNextMainEvent)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainIO"));
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    ASSERT_TRUE(AddScheduledMainEvent("EMainRender"));
    EventSys::SetMainEventHook(
        [](const EventSys::Event& e, void*) {
            MainLog().push_back(e.GetName());
            // Compares as std::string because GetName returns a char pointer, and == on that would
            // compare addresses.
            if (std::string(e.GetName()) == "EMainIO") {
                // An event for queue 0 that itself posts a simulation-loop event into queue 1.
                EventSys::Post<TagEvent>(0, 1, [](int) {
                    MainLog().push_back("q0");
                    EventSys::Post<TagEvent>(1, 2, [](int) { MainLog().push_back("q1"); });
                });
            }
        },
        nullptr);
    // The count includes events posted on the way: three main events plus one in queue 0 and one
    // in queue 1. Both of the latter fire before EMainSimulation, which has been waiting in queue
    // 3.
    EXPECT_EQ(RunFrameEvents(), 5u);
    EXPECT_EQ(MainLog(), (std::vector<std::string>{"EMainIO", "q0", "q1", "EMainSimulation", "EMainRender"}));
}

TEST_F(MainEventSchedule, MainEventsAreSixteenBytesInQueueThree)
{
    const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(UCrc32::HashString("EMainRender"));
    ASSERT_NE(type, nullptr);
    // The creation function places the event in queue 3 itself, which is why it is found at that
    // queue's read position and needs no separate post.
    EventSys::Event* event = type->create(nullptr, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetSize(), 16u);
    EXPECT_STREQ(event->GetName(), "EMainRender");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(event), EventSys::Internal::GetQueue(3)->read);
    EXPECT_EQ(EventSys::Internal::GetQueue(3)->count, 1);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, 0);
    // Creation only queues the event; the hook logs its name when the pump fires it.
    EXPECT_TRUE(EventSys::Pump(3));
    EXPECT_EQ(MainLog(), std::vector<std::string>{"EMainRender"});
}

TEST_F(MainEventSchedule, TheScheduleTakesOnlyKnownCreatableTypes)
{
    DiagnosticCapture diagnostics;
    EXPECT_FALSE(AddScheduledMainEvent("EMainNothing"));
    EXPECT_FALSE(AddScheduledMainEvent(nullptr));
    EXPECT_FALSE(AddScheduledMainEvent(""));
    EXPECT_TRUE(diagnostics.Contains("unknown event type"));
    EXPECT_EQ(ScheduledMainEventCount(), 0u);

    // The key matches the name, so the registry accepts the type. What it lacks is a creation
    // function, and that is refused only when it is scheduled.
    static const EventSys::EventTypeDescriptor kNoCreate[] = {
        {UCrc32::Constant("ETestNoCreate"), "ETestNoCreate", 0, nullptr, 0, nullptr, 4}};
    ASSERT_TRUE(EventSys::RegisterEventTypes(kNoCreate, 1));
    EXPECT_FALSE(AddScheduledMainEvent("ETestNoCreate"));
    EXPECT_TRUE(diagnostics.Contains("no creation function"));
}

TEST_F(MainEventSchedule, RemovingByNameTakesEveryCopyAndKeepsTheOrder)
{
    // EMainUI is in the list twice, and one removal must take both, leaving three of the five in
    // their old order. Removing an unknown or null name changes nothing.
    for (const char* name : {"EMainIO", "EMainUI", "EMainRender", "EMainUI", "EMainAudio"})
        ASSERT_TRUE(AddScheduledMainEvent(name));
    RemoveScheduledMainEvent("EMainUI");
    RemoveScheduledMainEvent("EMainNothing");
    RemoveScheduledMainEvent(nullptr);
    ASSERT_EQ(ScheduledMainEventCount(), 3u);
    EXPECT_STREQ(ScheduledMainEvent(0)->name, "EMainIO");
    EXPECT_STREQ(ScheduledMainEvent(1)->name, "EMainRender");
    EXPECT_STREQ(ScheduledMainEvent(2)->name, "EMainAudio");
    // An index equal to the count gives null, so a caller can detect the end of the schedule.
    EXPECT_EQ(ScheduledMainEvent(3), nullptr);
    EXPECT_EQ(RunFrameEvents(), 3u);
    EXPECT_EQ(MainLog(), (std::vector<std::string>{"EMainIO", "EMainRender", "EMainAudio"}));
}

TEST_F(MainEventSchedule, QuitStopsTheDrain)
{
    for (const char* name : kFrameOrder)
        ASSERT_TRUE(AddScheduledMainEvent(name));
    EventSys::SetMainEventHook(
        [](const EventSys::Event& e, void*) {
            MainLog().push_back(e.GetName());
            if (std::string(e.GetName()) == "EMainUI")
                SetQuitRequested(true);
        },
        nullptr);
    // EMainUI is the fourth of eight events. It still counts as fired, the drain stops right after
    // it, and the other four stay in queue 3.
    EXPECT_EQ(RunFrameEvents(), 4u);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(MainLog().back(), "EMainUI");
    EXPECT_EQ(EventSys::Internal::GetQueue(3)->count, 4);
}

TEST_F(MainEventSchedule, DuringBootTheFrameIsTheMinimalMainEvent)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainMinBoot"));
    EXPECT_EQ(RunFrameEvents(), 1u);
    // Adding to the schedule between frames extends it: the second frame runs EMainMinBoot again
    // and then EMainRender, so the log holds three names.
    ASSERT_TRUE(AddScheduledMainEvent("EMainRender"));
    EXPECT_EQ(RunFrameEvents(), 2u);
    EXPECT_EQ(MainLog(), (std::vector<std::string>{"EMainMinBoot", "EMainMinBoot", "EMainRender"}));
}

TEST(EventTypeRegistry, FindsEveryMainEventByItsNameKey)
{
    const char* const names[] = {"EMainIO",    "EMainSimulation", "EMainService",  "EMainUI",     "EMainOnline",
                                 "EMainAudio", "EMainStreamer",   "EMainRender",   "EMainMinBoot"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const EventSys::EventTypeDescriptor* type = EventSys::FindEventType(UCrc32::HashString(name));
        ASSERT_NE(type, nullptr);
        EXPECT_STREQ(type->name, name);
        EXPECT_EQ(type->nameKey, UCrc32::HashString(name));
        // The kind value is a set of flags, and this one has to agree with the creation pointer
        // checked next.
        EXPECT_TRUE(type->kind & EventSys::kEventHasCreate);
        EXPECT_NE(type->create, nullptr);
        EXPECT_EQ(type->fieldCount, 0u);
        EXPECT_EQ(type->recordSize, 4u);
    }
    EXPECT_EQ(EventSys::FindEventType(0), nullptr);
    // Differs from EMainIO only in letter case and is not found, so names must be spelled exactly.
    EXPECT_EQ(EventSys::FindEventType(UCrc32::HashString("EMainio")), nullptr);
}

TEST(EventTypeRegistry, RefusesBadDescriptors)
{
    DiagnosticCapture diagnostics;
    static const EventSys::EventTypeDescriptor kGood[] = {
        {UCrc32::Constant("ETestRegistryA"), "ETestRegistryA", 0, nullptr, 0, nullptr, 4},
        {UCrc32::Constant("ETestRegistryB"), "ETestRegistryB", 0, nullptr, 0, nullptr, 4},
    };
    static const EventSys::EventTypeDescriptor kBad[] = {
        {0x12345678, "ETestWrongKey", 0, nullptr, 0, nullptr, 4},
        {UCrc32::Constant("EMainIO"), "EMainIO", 0, nullptr, 0, nullptr, 4}, // a second EMainIO
        {0, nullptr, 0, nullptr, 0, nullptr, 4},
        {0, "", 0, nullptr, 0, nullptr, 4},
    };
    // Other tests may have registered types already, so the checks compare with this count and not
    // with a fixed number.
    uint32_t before = EventSys::EventTypeCount();
    EXPECT_TRUE(EventSys::RegisterEventTypes(kGood, 2));
    EXPECT_TRUE(EventSys::RegisterEventTypes(kGood, 2)); // the same descriptors again: nothing changes
    EXPECT_EQ(EventSys::EventTypeCount(), before + 2);
    // Registers the bad descriptors one at a time, so each must be refused for its own fault and
    // none can hide behind another.
    for (const EventSys::EventTypeDescriptor& bad : kBad)
        EXPECT_FALSE(EventSys::RegisterEventTypes(&bad, 1));
    EXPECT_EQ(EventSys::EventTypeCount(), before + 2);
    EXPECT_EQ(EventSys::FindEventType(0x12345678), nullptr);
    EXPECT_STREQ(EventSys::FindEventType(UCrc32::Constant("EMainIO"))->name, "EMainIO");
    // The refused second EMainIO had a null creation function, so finding the real one here shows
    // that the existing entry was not replaced.
    EXPECT_EQ(EventSys::FindEventType(UCrc32::Constant("EMainIO"))->create, &EMainIO::Create);
    EXPECT_TRUE(diagnostics.Contains("is taken by EMainIO"));
    EXPECT_TRUE(diagnostics.Contains("is not its name's key"));
}

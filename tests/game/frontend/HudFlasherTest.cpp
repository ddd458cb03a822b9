// The flasher element's message lists: the slot counts, refused modes, replacement by priority,
// looping messages and their hiding, checked against a model with seeded random operations; and
// the flasher events end to end through a player's HUD.
#include "HudTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/FlasherEvents.h"

#include <deque>
#include <random>

using namespace hudtest;

namespace {

// The lists as the rules say them, written apart from the element.
struct ListModel {
    // `shown` counts the seconds a message has stood at the front of its list. It takes part in no
    // comparison with the element, only in deciding when the message ends.
    struct M {
        std::string text;
        uint32_t mode, priority, timed, timer;
        float shown;
    };
    // The front of each deque is the message on display and the rest wait in order of arrival.
    // Only the front's time runs.
    std::deque<M> lists[3];

    // List numbers 1 and 2 have a deque of their own. Every other value, 0 included, falls to
    // index 2, so 0, 3 and 17 all fill the same deque.
    static int Index(uint32_t list) { return list == 1 ? 0 : list == 2 ? 1 : 2; }
    // The order of the checks matters: the mode is judged first, then replacement, and the slot
    // count last. So a full list still takes a message that replaces its front.
    bool Show(const std::string& text, uint32_t mode, uint32_t list, uint32_t priority, uint32_t timed, uint32_t timer)
    {
        if (mode != 1 && mode != 2)
            return false;
        std::deque<M>& l = lists[Index(list)];
        const size_t slots = Index(list) == 0 ? 3 : 10;
        const M m{text.substr(0, 511), mode, priority, timed, timer, 0.0f};
        // Only the front's priority is compared. With a front of priority 5, a new 5 takes its
        // place and the size stays the same, while a new 1 goes to the back, whatever the
        // priorities of those waiting.
        if (!l.empty() && priority >= l.front().priority) {
            l.front() = m;
            return true;
        }
        if (l.size() >= slots)
            return false;
        l.push_back(m);
        return true;
    }
    // Removes every mode 2 message of exactly this priority, waiting ones too. Mode 1 messages and
    // other priorities keep their order.
    void HideLooping(uint32_t list, uint32_t priority)
    {
        std::deque<M>& l = lists[Index(list)];
        // Must be worked out before the swap below, since afterwards the old front can no longer
        // be looked at.
        const bool frontGoes = !l.empty() && l.front().mode == 2 && l.front().priority == priority;
        std::deque<M> kept;
        for (const M& m : l)
            if (!(m.mode == 2 && m.priority == priority))
                kept.push_back(m);
        l.swap(kept);
        if (frontGoes && !l.empty())
            l.front().shown = 0.0f;
    }
    void Step(float s)
    {
        for (std::deque<M>& l : lists) {
            if (l.empty())
                continue;
            M& m = l.front();
            m.shown += s;
            // A nonzero `timed` makes `timer` the limit in seconds for either mode, so a timed
            // message with timer 0 ends at its first step. Without it mode 1 ends at 3 seconds and
            // mode 2 stays until hidden or replaced.
            if (m.timed != 0 ? m.shown >= float(m.timer) : (m.mode == 1 && m.shown >= 3.0f)) {
                // At most one message per list ends in a step, and time left over is not passed
                // on: a step of 1.5 s on a timer of 1 starts the next message at 0, not at 0.5.
                l.pop_front();
                if (!l.empty())
                    l.front().shown = 0.0f;
            }
        }
    }
};

void ExpectSame(const ListModel& model, const HudMessageLists& lists, int step)
{
    for (int i = 0; i < 3; ++i) {
        // The counts must agree before the slots are compared, as the loop below indexes the model
        // by the element's count. A failure here leaves only this function, so the caller has to
        // check for it.
        ASSERT_EQ(size_t(lists.Count(i)), model.lists[i].size()) << "list " << i << " at step " << step;
        for (int s = 0; s < lists.Count(i); ++s) {
            const HudMessageLists::Message* m = lists.At(i, s);
            EXPECT_EQ(m->text, model.lists[i][size_t(s)].text) << "list " << i << " slot " << s << " step " << step;
            EXPECT_EQ(m->priority, model.lists[i][size_t(s)].priority);
            EXPECT_EQ(m->mode, model.lists[i][size_t(s)].mode);
        }
    }
}

} // namespace

TEST(HudFlasherLists, SlotCountsModesAndPriority)
{
    HudMessageLists lists;
    // After the two zeros come mode, list, priority, timed and timer. Priority 5 at the front
    // makes the next two messages of priority 1 queue up instead of replacing it.
    EXPECT_TRUE(lists.Show("a", 0, 0, 1, 1, 5, 0, 0, 0));
    EXPECT_TRUE(lists.Show("b", 0, 0, 1, 1, 1, 0, 0, 0));
    EXPECT_TRUE(lists.Show("c", 0, 0, 1, 1, 1, 0, 0, 0));
    EXPECT_FALSE(lists.Show("d", 0, 0, 1, 1, 1, 0, 0, 0)) << "list 1 has 3 slots";
    // The list is full at this point, so this also shows that replacing needs no free slot.
    EXPECT_TRUE(lists.Show("e", 0, 0, 1, 1, 5, 0, 0, 0)) << "equal priority replaces the one showing";
    EXPECT_STREQ(lists.At(0, 0)->text, "e");
    EXPECT_EQ(lists.Count(0), 3);
    // Priority 9 would replace the front if the mode were accepted, so the refusal can only come
    // from the mode.
    EXPECT_FALSE(lists.Show("f", 0, 0, 0, 1, 9, 0, 0, 0)) << "mode 0 is refused";
    EXPECT_FALSE(lists.Show("f", 0, 0, 3, 1, 9, 0, 0, 0)) << "mode 3 is refused";
    // List 2 holds 10; lists 0, 3 and 99 share the third list of 10.
    struct Case {
        uint32_t list;
        int index;
    };
    for (const Case c : {Case{2, 1}, Case{0, 2}}) {
        // Priority 9 goes in first so that the nine fillers of priority 0 wait behind it: 1 + 9 =
        // 10 fills the list. For the third list the fillers alternate between numbers 0 and 3.
        EXPECT_TRUE(lists.Show("top", 0, 0, 1, c.list, 9, 0, 0, 0));
        for (int i = 1; i < 10; ++i)
            EXPECT_TRUE(lists.Show("w", 0, 0, 1, c.list == 2 ? 2u : (i % 2 ? 0u : 3u), 0, 0, 0, 0));
        EXPECT_EQ(lists.Count(c.index), 10);
        EXPECT_FALSE(lists.Show("full", 0, 0, 1, c.list == 0 ? 99 : 2, 0, 0, 0, 0));
    }
    // The front was shown through list 0 and is replaced through list 3, which shows again that
    // both numbers reach one list.
    EXPECT_TRUE(lists.Show("i", 0, 0, 1, 3, 9, 0, 0, 0)) << "equal priority replaces";
    EXPECT_STREQ(lists.At(2, 0)->text, "i");
}

TEST(HudFlasherLists, LoopingMessagesStayUntilHiddenAndTimedOnesEnd)
{
    HudMessageLists lists;
    ASSERT_TRUE(lists.Show("loop", 0, 0, 2, 1, 3, 0, 0, 0));
    ASSERT_TRUE(lists.Show("after", 0, 0, 1, 1, 1, 0, 0, 0));
    // Far beyond the 3 seconds of a one-shot message, yet the untimed looping one stays. The time
    // is not charged to "after", which waits behind it.
    lists.Update(100.0f);
    EXPECT_STREQ(lists.At(0, 0)->text, "loop");
    lists.HideLooping(1, 2);
    EXPECT_STREQ(lists.At(0, 0)->text, "loop") << "another priority stays";
    lists.HideLooping(2, 3);
    EXPECT_STREQ(lists.At(0, 0)->text, "loop") << "another list stays";
    lists.HideLooping(1, 3);
    EXPECT_STREQ(lists.At(0, 0)->text, "after");
    // The time of "after" starts when it reaches the front: 2.9 s is still below 3, and the 0.2 s
    // that follow bring it to 3.1.
    lists.Update(2.9f);
    EXPECT_EQ(lists.Count(0), 1);
    lists.Update(0.2f);
    EXPECT_EQ(lists.Count(0), 0) << "a one-shot message shows for 3 s";
    // Mode 2 with `timed` set: the timer of 5 s ends even a looping message, at 4.9 + 0.2 = 5.1 s.
    ASSERT_TRUE(lists.Show("timed", 0, 0, 2, 2, 1, 1, 5, 0));
    lists.Update(4.9f);
    EXPECT_EQ(lists.Count(1), 1);
    lists.Update(0.2f);
    EXPECT_EQ(lists.Count(1), 0) << "a timed message shows for its timer in seconds";
    const std::string longText(600, 'q');
    ASSERT_TRUE(lists.Show(longText.c_str(), 0, 0, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(std::strlen(lists.At(0, 0)->text), 511u);
}

TEST(HudFlasherLists, SeededRandomOperationsMatchTheModel)
{
    for (uint32_t seed : {1u, 7u, 1234u, 99991u}) {
        // The C++ standard fixes the sequence of `std::mt19937` for a seed, and the plain
        // remainders below keep it the same on each platform, so a reported seed and step can be
        // replayed.
        std::mt19937 random(seed);
        HudMessageLists lists;
        ListModel model;
        const uint32_t listValues[] = {0, 1, 2, 3, 17};
        for (int step = 0; step < 4000; ++step) {
            const uint32_t op = random() % 10;
            // Of ten values six show a message, two hide looping ones and two let time pass, so
            // lists fill up often enough to meet their slot limits.
            if (op < 6) {
                const std::string text = "m" + std::to_string(random() % 50);
                // Values 0 and 3 are refused modes, so about half of the calls test the refusal.
                const uint32_t mode = random() % 4;
                const uint32_t list = listValues[random() % 5];
                const uint32_t priority = random() % 4;
                const uint32_t timed = random() % 4 == 0 ? 1 : 0;
                const uint32_t timer = random() % 6;
                const bool got = lists.Show(text.c_str(), 0, 0, mode, list, priority, timed, timer, 0);
                ASSERT_EQ(got, model.Show(text, mode, list, priority, timed, timer)) << "seed " << seed << " step " << step;
            } else if (op < 8) {
                const uint32_t list = listValues[random() % 5];
                const uint32_t priority = random() % 4;
                lists.HideLooping(list, priority);
                model.HideLooping(list, priority);
            } else {
                // Steps run from 0 to 1.999 s. Both sides get the same float.
                const float s = float(random() % 2000) / 1000.0f;
                lists.Update(s);
                model.Step(s);
            }
            ExpectSame(model, lists, step);
            // An ASSERT inside the helper returns only from the helper. Without this check the run
            // would go on after the first mismatch and bury it under later ones.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(HudFlasherEvents, ServeTheFirstLocalPlayerOfTheIndexOnly)
{
    Events events;
    ASSERT_TRUE(events.started);
    HudSystem system;
    ScopedSeam<IHudSystem> seam(&system);
    FrontEnd frontEnd;
    frontEnd.strings[bStringHash("HUD_GPS_CONNECTION_LOST_RECONNECTING")] = "Reconnecting...";
    ScopedSeam<IFrontEnd> fe(&frontEnd);
    // Two local players share index 0 and the remote one has index 1. No player has index 5, which
    // one of the posts below uses.
    Player first(0, true), second(0, true), remote(1, false);
    FEngHud hudA(1, nullptr, first.Get(), 0), hudB(1, nullptr, second.Get(), 0), hudR(1, nullptr, remote.Get(), 1);
    first.hud = &hudA;
    second.hud = &hudB;
    remote.hud = &hudR;

    EventSys::Post<EFlasherGeneric>(0, 0, "hello", 1u, 0x775E35E4u, 1u, 1u, 3u);
    EventSys::Post<EFlasherGeneric>(0, 5, "nobody", 1u, 0x775E35E4u, 1u, 1u, 3u);
    EventSys::Post<EFlasherGeneric>(0, 1, "remote", 1u, 0x775E35E4u, 1u, 1u, 3u);
    EventSys::Post<EFlasherGenericWithTimer>(0, 0, "HUD_GPS_CONNECTION_LOST_RECONNECTING", 1u, 0u, 2u, 2u, 1u, 4u);
    // Posted events are delivered here, so the lists are checked only after it.
    Events::Drain();
    ASSERT_EQ(hudA.Messages().Count(0), 1);
    EXPECT_STREQ(hudA.Messages().At(0, 0)->text, "hello");
    EXPECT_EQ(hudB.Messages().Count(0), 0) << "a second local player of the same index is not served";
    EXPECT_EQ(hudR.Messages().Count(0), 0) << "remote players are not served";
    // The reconnecting text shows localised; both questions find it.
    IGenericMessage* message = FindOn<IGenericMessage>(&hudA);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->IsShowing(2, "HUD_GPS_CONNECTION_LOST_RECONNECTING"));
    EXPECT_TRUE(message->IsMessageShowing(2, bStringHash("HUD_GPS_CONNECTION_LOST_RECONNECTING")));
    EXPECT_FALSE(message->IsShowing(1, "HUD_GPS_CONNECTION_LOST_RECONNECTING"));
    // Hiding serves every local player of the index.
    EventSys::Post<EFlasherGeneric>(0, 0, "loop", 1u, 0u, 2u, 3u, 2u);
    Events::Drain();
    EXPECT_EQ(hudA.Messages().Count(2), 1);
    // The count is read with no drain in between, so the hiding must be done when this call
    // returns.
    HideLoopingFlashers(0, 3, 2);
    EXPECT_EQ(hudA.Messages().Count(2), 0);
    // Locals are destroyed in reverse order, the HUDs before the players, so the pointers are
    // cleared while both still exist.
    first.hud = second.hud = remote.hud = nullptr;
}

TEST(HudFlasherEvents, PlayerFlasherOnlyForALocalPlayerWhoseHudShows)
{
    Events events;
    ASSERT_TRUE(events.started);
    HudSystem system;
    ScopedSeam<IHudSystem> seam(&system);
    FrontEnd frontEnd;
    frontEnd.strings[0x1234u] = "Nice!";
    ScopedSeam<IFrontEnd> fe(&frontEnd);
    Player local(0, true), remote(1, false);
    FEngHud hud(1, nullptr, local.Get(), 0), remoteHud(1, nullptr, remote.Get(), 1);
    local.hud = &hud;
    remote.hud = &remoteHud;
    ShowPlayerFlasher(0x1234u, 0x026DED57u, 2u, remote.Get(), 0);
    // The first call was for a remote player. The next one is for the local player, but with the
    // HUD hidden, so neither may add a message.
    hud.Show(false);
    ShowPlayerFlasher(0x1234u, 0x026DED57u, 2u, local.Get(), 0);
    Events::Drain();
    EXPECT_EQ(hud.Messages().Count(0), 0);
    hud.Show(true);
    ShowPlayerFlasher(0x1234u, 0x026DED57u, 2u, local.Get(), 0);
    Events::Drain();
    // Exactly one message: the flasher asked for while the HUD was hidden was not kept for later.
    ASSERT_EQ(hud.Messages().Count(0), 1);
    EXPECT_STREQ(hud.Messages().At(0, 0)->text, "Nice!");
    EXPECT_EQ(hud.Messages().At(0, 0)->priority, 2u);
    EXPECT_EQ(hud.Messages().At(0, 0)->icon, 0x026DED57u);
    local.hud = remote.hud = nullptr;
}

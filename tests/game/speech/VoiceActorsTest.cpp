// The helicopter, dispatcher and moment actors and the shared slot pool.
#include "SpeechTestSupport.h"

#include "game/speech/VoiceActors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Shared set-up for the actor tests. Each test declares it before its actors or pool, so it
// outlives them.
struct HeliActorRig {
    HeliActorRig()
    {
        // The id is 40 plus the records already added, so the thirteen names get 40 to 52.
        // Distinct ids are what let Posted tell the lines apart.
        for (const char* name : {"HeliBailout", "HeliIntentToBail", "HeliSpotter", "HeliSwarming", "HeliQuadrent",
                                 "HeliQuadrentMoving", "NegativeRBReply", "SelfStrategy", "BullhornArrest", "Bailout",
                                 "Spotter", "UnitBUReply", "DispArrestReply"})
            EXPECT_TRUE(table.Add(SpeechTest::Record(name, 40 + int32_t(table.Records().size()))));
        queues.Start(table);
    }
    // The destructor body runs before the members are destroyed, so the queues stop while the
    // table still exists.
    ~HeliActorRig() { queues.Stop(); }
    // The words of the last posted line with this event name, empty when none.
    std::vector<uint32_t> Posted(const char* name)
    {
        // The table is searched by the key of the lower-cased name. A name without a record gives
        // null, and the result then stays empty.
        const Speech::SpeechDataRecord* r = table.Find(Attrib::StringToLowerCaseKey(name));
        std::vector<uint32_t> w;
        for (const Speech::ScheduledSpeechEvent* e : queues.QueueAt(Speech::SpeechEventQueues::kPosted))
            if (r && e->speechId == r->speechId) {
                // A later match replaces the words of an earlier one, which leaves the last in
                // queue order.
                w.clear();
                for (uint32_t at = 0; at + 4 <= e->parameterBytes; at += 4) {
                    uint32_t v;
                    std::memcpy(&v, e->parameters + at, 4);
                    w.push_back(v);
                }
            }
        return w;
    }
    Speech::SpeechDataTable table;
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
};

} // namespace

TEST(VoiceActorsHeli, IdentityAndOwnLines)
{
    HeliActorRig rig;
    Speech::HeliVoiceActor heli(rig.queues, rig.context);
    EXPECT_EQ(heli.GetVoiceType(), 2);
    EXPECT_EQ(heli.AreaCode(), 1);
    EXPECT_EQ(heli.UnitNumber(), 1);
    EXPECT_TRUE(heli.IsHelicopter());
    EXPECT_EQ(heli.Bailout(), Speech::kPosted);
    EXPECT_EQ(rig.Posted("HeliBailout"), (std::vector<uint32_t>{2, 2}));
    heli.SetLineVariant(true);
    EXPECT_EQ(heli.IntentToBail(), Speech::kPosted);
    EXPECT_EQ(rig.Posted("HeliIntentToBail"), (std::vector<uint32_t>{2, 1}));
    heli.SetHealth(0.5f);
    // Empties the queue of the first HeliBailout, so the words read next can only come from the
    // line spoken at half health. The second word goes from 2 to 4.
    rig.queues.ClearQueues();
    EXPECT_EQ(heli.Bailout(), Speech::kPosted);
    EXPECT_EQ(rig.Posted("HeliBailout"), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(heli.Swarming(), Speech::kPosted);
    EXPECT_EQ(heli.Quadrent(), Speech::kPosted);
    EXPECT_EQ(heli.QuadrentMoving(), Speech::kPosted);
    EXPECT_EQ(rig.Posted("HeliQuadrentMoving"), (std::vector<uint32_t>{2}));
}

TEST(VoiceActorsHeli, NeverSaysTheGroundUnitsRefusals)
{
    HeliActorRig rig;
    Speech::HeliVoiceActor heli(rig.queues, rig.context);
    Speech::CopVoiceActor car(rig.queues, rig.context, 4);
    // The car is the control: it posts the same names from the same table, so the refusal depends
    // on the kind of actor and not on a missing record. The helicopter has to go first, because
    // Posted searches by name only and would find the car's line.
    for (const char* name : {"NegativeRBReply", "SelfStrategy", "BullhornArrest"}) {
        EXPECT_EQ(heli.Line(name, {1}), Speech::kPostRefused) << name;
        EXPECT_TRUE(rig.Posted(name).empty()) << name;
        EXPECT_EQ(car.Line(name, {1}), Speech::kPosted) << name;
    }
    // A bail-out or spotter call asked of the helicopter is its own line.
    EXPECT_EQ(heli.Line("Bailout", {}), Speech::kPosted);
    // Bailout has a record of its own, so its absence here shows that the request was redirected
    // rather than posted twice.
    EXPECT_TRUE(rig.Posted("Bailout").empty());
    EXPECT_EQ(rig.Posted("HeliBailout"), (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(heli.Line("Spotter", {}), Speech::kPosted);
    EXPECT_EQ(rig.Posted("HeliSpotter"), (std::vector<uint32_t>{2}));
    // Not every ground unit line is refused or renamed; this one is accepted from the helicopter.
    EXPECT_EQ(heli.Line("UnitBUReply", {}), Speech::kPosted);
}

TEST(VoiceActorsDispatcher, ServiceFollowsTheBusyCountAndReportBits)
{
    HeliActorRig rig;
    Speech::DispatchVoiceActor dispatcher(rig.queues, rig.context);
    EXPECT_EQ(dispatcher.GetVoiceType(), 1);
    EXPECT_TRUE(dispatcher.IsInContact());
    // A busy count of 2 takes the dispatcher out of service and its reply is refused; a count of 0
    // brings it back, and the same call is posted.
    dispatcher.Update(true, 2);
    EXPECT_FALSE(dispatcher.IsInService());
    EXPECT_EQ(dispatcher.ArrestReply(), Speech::kPostRefused);
    dispatcher.Update(true, 0);
    EXPECT_TRUE(dispatcher.IsInService());
    EXPECT_EQ(dispatcher.ArrestReply(), Speech::kPosted);
    EXPECT_EQ(rig.Posted("DispArrestReply"), (std::vector<uint32_t>{1}));
    // Areas 1 and 4 with draw 0 give bits 1 and 2, areas 2 and 8 with draw 1 give 4 and 8. An area
    // outside those four, such as 3 or 0, or a draw of 2 falls to 16.
    const struct {
        int area, draw, bits;
    } cases[] = {{1, 0, 1}, {2, 1, 4}, {4, 0, 2}, {8, 1, 8}, {3, 0, 16}, {0, 1, 16}, {1, 2, 16}, {8, 2, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(Speech::DispatchVoiceActor::ReportBits(c.area, c.draw), uint32_t(c.bits)) << c.area << " " << c.draw;
}

TEST(VoiceActorsMoment, VoiceTypeEleven)
{
    HeliActorRig rig;
    Speech::MomentVOVoiceActor moment(rig.queues, rig.context);
    EXPECT_EQ(moment.GetVoiceType(), Speech::kVoiceTypeMoment);
    // The literal pins the number itself; the comparison with the constant alone would still hold
    // if the constant changed.
    EXPECT_EQ(moment.GetVoiceType(), 11);
}

TEST(VoiceActorsPool, MakesAHelicopterActorForTheHelicopter)
{
    HeliActorRig rig;
    Speech::SlotVoiceActorPool pool(rig.queues, rig.context);
    Speech::CopVoiceActor* heli = pool.Make(2, true);
    ASSERT_NE(heli, nullptr);
    // Make returns the base type for both kinds, so a dynamic cast is needed to see which class
    // was built.
    EXPECT_NE(dynamic_cast<Speech::HeliVoiceActor*>(heli), nullptr);
    EXPECT_EQ(heli->AreaCode(), 1);
    Speech::CopVoiceActor* car = pool.Make(5, false);
    EXPECT_EQ(dynamic_cast<Speech::HeliVoiceActor*>(car), nullptr);
    EXPECT_EQ(pool.Live(), 2);
    // Both kinds go back through the same Destroy call, and the live count has to drop from 2 to
    // 0.
    pool.Destroy(heli);
    pool.Destroy(car);
    EXPECT_EQ(pool.Live(), 0);
}

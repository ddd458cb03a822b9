// Race-flow and driving-feedback events.
#include "CatalogueTestSupport.h"

#include "game/engine/events/catalogue/RaceFeedbackEvents.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;
using EventSys::Post;

namespace {
// Needs nothing beyond World. State that a single case requires is set up in that case's own
// lambda.
class RaceFeedbackEvents : public World {};
} // namespace

// Feeds records in and compares the calls that come out, including cases that must stay silent,
// such as EAddSMS and a challenge while logged out.
TEST_F(RaceFeedbackEvents, RecordsReachTheirTargets)
{
    // Static, so the lambda below can name it without a capture and the players that point to it
    // do not outlive it during the cases.
    static rec::Hud secondHud;
    // Flags are reduced to 0 or 1: a brakes byte of 7 expects SetNoBrakes(1). The nitrous
    // modifiers must arrive in record order, which three different values make visible.
    const std::vector<RecordCase> cases = {
        {"countdown on every local HUD", "EShowRaceCountdown",
         [](Scene&) { return Record("EShowRaceCountdown").U32(3).Build(); }, {"ICountdown::Start(3)", "ICountdown::Start(3)"},
         [](World&, Scene&, DynamicData&) {
             // The players must still exist when the event fires, after this lambda has returned,
             // so their owners are static. Two Start calls are expected: one for the scene's own
             // player and one for the second. The remote player and the player without a HUD must
             // add none.
             static std::unique_ptr<rec::Player> second, remote, noHud;
             second = std::make_unique<rec::Player>(1, nullptr, true, &secondHud);
             // Shares the second player's HUD on purpose. If remote players were not left out, a
             // third Start(3) would appear in the log.
             remote = std::make_unique<rec::Player>(2, nullptr, false, &secondHud);
             noHud = std::make_unique<rec::Player>(3, nullptr, true, nullptr);
         }},
        {"nitrous modifiers in order", "ESetNOSModifers",
         [](Scene&) { return Record("ESetNOSModifers").F32(1.5f).F32(2).F32(0.25f).Build(); },
         {"IPlayer::SetNosRechargeModifier(1.5)", "IPlayer::SetNosTorqueModifier(2)", "IPlayer::SetNosThirdModifier(0.25)"}},
        {"no brakes", "ESetNoBrakesModifier", [](Scene&) { return Record("ESetNoBrakesModifier").U8(7).Build(); },
         {"IPlayer::SetNoBrakes(1)"}},
        {"brakes back", "ESetNoBrakesModifier", [](Scene&) { return Record("ESetNoBrakesModifier").U8(0).Build(); },
         {"IPlayer::SetNoBrakes(0)"}},
        {"inbox entry does nothing", "EAddSMS", [](Scene&) { return Record("EAddSMS").U32(4).Build(); }, {}},
        {"strategy flow", "EJumpToStrategyFlow", [](Scene&) { return Record("EJumpToStrategyFlow").Build(); },
         {"SoundAI::SetRequestedFlow(2)"}},
        {"challenge while logged in", "EZudoChallengeTrigger",
         [](Scene&) { return Record("EZudoChallengeTrigger").U32(12).Build(); }, {"Stats::Record(34,12,3,1,1)", "Stats::Submit"},
         [](World& w, Scene&, DynamicData&) { w.online.loggedIn = true; }},
        {"challenge while logged out", "EZudoChallengeTrigger",
         [](Scene&) { return Record("EZudoChallengeTrigger").U32(12).Build(); }, {}},
        {"cell call in another language", "ECellCall", [](Scene&) { return Record("ECellCall").I32(9).Build(); }, {},
         [](World& w, Scene&, DynamicData&) { w.frontEnd.language = 1; }},
    };
    RunCases(*this, cases);
}

// ECellCall answers by posting an EShowSMS, which makes no calls when it fires. The test therefore
// steps the queue by hand and looks at the waiting event instead of the call log.
TEST_F(RaceFeedbackEvents, CellCallRaisesAMessageInTheListedLanguages)
{
    // One language and message id, with the answer whether a message must be raised.
    struct Case {
        int language;
        int32_t id;
        bool raised;
    };
    // 5 to 7 and 17 to 18 are the languages that raise a message; 8 and 16 check the values just
    // outside. Id 0 is valid, while -1 raises nothing even in language 6.
    const Case cases[] = {{5, 9, true},  {6, 9, true},  {7, 0, true},  {17, 9, true}, {18, 9, true},
                          {0, 9, false}, {8, 9, false}, {16, 9, false}, {6, -1, false}};
    Scene s;
    // An index other than 0, so the check on fPlayerIndex can tell a copied index from a default
    // one.
    s.player.player.index = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        frontEnd.language = c.language;
        std::vector<uint8_t> record = Record("ECellCall").I32(c.id).Build();
        ASSERT_NE(EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), DynamicData{}), nullptr);
        // Fires a single event. Draining here would also consume the EShowSMS that ECellCall has
        // just posted, and there would be nothing left to inspect.
        ASSERT_TRUE(EventSys::Pump(0)); // fires ECellCall
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        if (c.raised) {
            // Has to be an ASSERT and come before the cast: with an empty queue the read position
            // does not point at an event.
            ASSERT_EQ(q->count, 1);
            auto* sms = reinterpret_cast<EShowSMS*>(q->read);
            // Confirms the type by name before the fields are compared, as the cast itself checks
            // nothing.
            EXPECT_STREQ(sms->GetName(), "EShowSMS");
            EXPECT_EQ(sms->fPlayerIndex, 2);
            EXPECT_EQ(sms->fMessage, c.id);
            EXPECT_EQ(sms->fFlags, 0u);
        } else {
            // The silent cases must leave nothing waiting, not merely make no calls.
            EXPECT_EQ(q->count, 0);
        }
        // Clears a raised message before the next round, whose count would otherwise start at 1.
        Drain();
    }
    // Covers all rounds together: neither ECellCall nor the drained EShowSMS may have called a
    // target directly.
    EXPECT_TRUE(Calls().empty());
}

// Posts the events from code with a car or player of the scene as subject. Many cases come in
// pairs that differ in one input, so the missing call can be put down to that input.
TEST_F(RaceFeedbackEvents, CodePostedEventsReachTheirTargets)
{
    // The race stores plain pointers to these racers, and lambdas without captures can reach them
    // because they are static. The engine-blown case uses the finished racer again.
    static RecRacer crashed, finished;
    // Shared by several cases. The ready flag set in the perfect-launch case stays set, and the
    // later cases here do not set it themselves, so the order of these cases matters.
    static rec::RecRenderConn conn;
    const std::vector<CodeCase> cases = {
        {"race over after a crash switches to the crash camera",
         [](World& w, Scene& s) {
             // 42 is 32 + 8 + 2, and these three bits together mark the crash. The additional
             // 0x100 shows that other bits may be set as well.
             crashed.flags = 42 | 0x100;
             // The racer is found through the car's simable, so it has to be registered under that
             // key in the race that is made current below.
             w.race.racers[s.car.simable.get()] = &crashed;
             w.gameplay.race = &w.race;
             Post<EShowRaceOverMessage>(0, &s.player.player, 1);
         },
         {"CameraAI::StartCrashCamera(0,2)", "IRaceOverMessage::Show(0,1)"}},
        {"race over without all crash bits",
         [](World& w, Scene& s) {
             // 40 is 32 + 8, so bit 2 is missing. The race-over message still appears, but without
             // the crash camera.
             finished.flags = 40;
             w.race.racers[s.car.simable.get()] = &finished;
             w.gameplay.race = &w.race;
             Post<EShowRaceOverMessage>(0, &s.player.player, 0);
         },
         {"IRaceOverMessage::Show(0,0)"}},
        {"race over without a simulation does nothing",
         [](World&, Scene& s) {
             // Must come before the post: the scene still has its player, yet neither the camera
             // nor the message may be reached.
             Sim::Stop();
             Post<EShowRaceOverMessage>(0, &s.player.player, 1);
         },
         {}},
        {"time extension",
         [](World&, Scene& s) { Post<EShowTimeExtension>(0, &s.player.player, 7.5f); },
         {"ITimeExtension::Show(0,7.5)", "MMiscSound@TimeCheckpoint(1)"}},
        {"perfect launch",
         [](World& w, Scene& s) {
             w.frontEnd.texts[0x881F8EFA] = "PERFECT";
             // The player's car finds its render connection under 0x1001, and the other car uses
             // 0x2002.
             w.carRender.conns[0x1001] = &conn;
             conn.ready = true;
             Post<EPerfectLaunch>(0, s.car.Handle(), 1.0f);
         },
         {"VehicleRenderConn::OnDriveEvent(2)", "IGenericMessage::Show(PERFECT,1,8AB83EDB,1,1,3)"}},
        {"perfect launch of an AI car",
         [](World& w, Scene& s) {
             // The other car does have a connection, so the silence comes from it not being the
             // player's car and not from a failed lookup.
             w.carRender.conns[0x2002] = &conn;
             Post<EPerfectLaunch>(0, s.other.Handle(), 1.0f);
         },
         {}},
        {"shift 4 to 3",
         [](World& w, Scene& s) {
             w.carRender.conns[0x1001] = &conn;
             // The last two arguments are the old and the new gear. Down from 4 to 3 expects drive
             // event 4, and up from 3 to 4 expects 3.
             Post<EPlayerShift>(0, s.car.Handle(), 0, 0, 4, 3);
         },
         {"VehicleRenderConn::OnDriveEvent(4)"}},
        {"shift 3 to 4",
         [](World& w, Scene& s) {
             w.carRender.conns[0x1001] = &conn;
             Post<EPlayerShift>(0, s.car.Handle(), 0, 0, 3, 4);
         },
         {"VehicleRenderConn::OnDriveEvent(3)"}},
        {"shift into gear 1",
         [](World& w, Scene& s) {
             w.carRender.conns[0x1001] = &conn;
             // Also a shift down, but into gear 1, which must trigger no drive event although the
             // connection is present.
             Post<EPlayerShift>(0, s.car.Handle(), 0, 0, 2, 1);
         },
         {}},
        {"nitrous pressed on an empty tank",
         [](World& w, Scene& s) {
             // The sound has to belong to the same car as the event. The next case keeps this id
             // and changes the tank to 0.5, so the amount of nitrous alone decides.
             w.sound.carId = 0x1001;
             s.car.engine->nitrous = 0.0f;
             Post<EPlayerTriggeredNOS>(0, s.car.Handle());
         },
         {"CarSound::SetEmptyNitrous"}},
        {"nitrous pressed with nitrous left",
         [](World& w, Scene& s) {
             w.sound.carId = 0x1001;
             s.car.engine->nitrous = 0.5f;
             Post<EPlayerTriggeredNOS>(0, s.car.Handle());
         },
         {}},
        {"airborne player car",
         [](World&, Scene& s) {
             Post<EPlayerAirborne>(0, s.car.Handle());
             // The second post is for the other car and must add nothing, so one camera call is
             // expected from two events.
             Post<EPlayerAirborne>(0, s.other.Handle());
         },
         {"CameraAI::TryJumpCamera(%car%)"}},
        {"engine blown on the player's car",
         [](World& w, Scene& s) {
             w.frontEnd.texts[0x881F8EFA] = "BLOWN";
             w.race.racers[s.car.simable.get()] = &finished;
             w.gameplay.race = &w.race;
             // Turned on so that the event has a breaker to end. The next case leaves it off and
             // expects no ToggleSpeedBreaker call.
             s.player.player.speedBreaker = true;
             Post<EEngineBlown>(0, s.car.Handle());
         },
         {"GRacerInfo::NotifyEngineBlown", "IPlayer::ToggleSpeedBreaker(0)", "IInputPlayer::BlockInput(1)",
          "IRaceStatus::NotifyRaceBonus(0,%car%)", "MNotifyEngineBlown@Gameplay(%car%)",
          "IGenericMessage::Show(BLOWN,1,A2B7D07C,1,1,3)"}},
        {"engine blown with the HUD hidden",
         [](World&, Scene& s) {
             // A hidden HUD suppresses the on-screen message. Blocking the input and notifying
             // gameplay must happen all the same.
             s.hud.hud.showing = false;
             Post<EEngineBlown>(0, s.car.Handle());
         },
         {"IInputPlayer::BlockInput(1)", "MNotifyEngineBlown@Gameplay(%car%)"}},
        {"GPS lost, reconnecting",
         [](World&, Scene&) { Post<EGPSLost>(0, 1u); },
         {"IGenericMessage::Show(HUD_GPS_CONNECTION_LOST_RECONNECTING,1,5230FAF6,1,1,2)"}},
        {"GPS lost",
         [](World&, Scene&) { Post<EGPSLost>(0, 0u); },
         {"IGenericMessage::Show(HUD_GPS_CONNECTION_LOST,1,5230FAF6,1,1,2)"}},
        {"messages read from the queue do nothing when fired",
         [](World&, Scene&) { Post<EShowSMS>(0, 0, -1, 0u); },
         {}},
    };
    RunCodeCases(*this, cases);
}

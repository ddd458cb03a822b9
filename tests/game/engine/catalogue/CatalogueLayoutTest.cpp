// Every event type of the catalogue: registered under its name key, with its kind and the exact
// byte size of its parameter record; made from data, it lands in queue 0 under its class name.
#include "CatalogueTestSupport.h"

#include "game/engine/events/catalogue/CopWorldEvents.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace rec;

namespace {

// Adds nothing to the shared world; the separate name groups these tests.
class CatalogueLayout : public World {};

// The values are bit sets compared directly with the descriptor's kind. Bit 1 is present in every
// kind that can be made from data, kData is 1 + 2, and kDataText adds 4 to that. Code-only events
// have no bits, which is what the create check and the skip in the second test rely on.
enum Made { kCode = 0, kData = 3, kDataText = 7, kDataOnly = 1 };

struct Layout {
    const char* name;
    Made kind;
    uint32_t recordSize; // 4 bytes of name key plus the fields; 4 for code-only events
};

// Sizes are packed, with no padding to a multiple of four: ELockMissionHeat is 4 bytes of key plus
// 1 byte of fields, so 5, and ESetMissionDifficulty is 4 + 33 = 37. Two tests walk this table, so
// a new event type is covered by them once it has a row here. A changed field in an event's record
// needs the matching size changed here too.
const Layout kLayouts[] = {
    // events without an action
    {"E911Call", kData, 4}, {"EDDayFlowDone", kData, 4}, {"EDebugPrint", kDataText, 8},
    {"EDebugScreenMessage", kDataText, 20}, {"EDismissAIFromRace", kData, 8}, {"EEnterEngagableTrigger", kData, 8},
    {"EEnterPreRaceMatchup", kData, 4}, {"EExampleEvent", kDataText, 56}, {"EFlasherGenericDebug", kCode, 4},
    {"EGPSFinished", kCode, 4}, {"ENISFakeFar", kData, 8}, {"ENISFlasherOn", kCode, 4}, {"ENISTimeOfDay", kData, 20},
    {"ENISWorldAnimTrigger", kDataText, 20}, {"EReloadHud", kData, 4}, {"ERollingCheck", kData, 8},
    {"ESelectEngagableTrigger", kData, 4}, {"ESetAIPlayerOffset", kData, 8}, {"ESetPlayerCollisionCache", kData, 4},
    {"ESetTrafficPattern", kDataText, 12}, {"EShowCanyonInstructionFlashers", kData, 4},
    {"EShowMessageScreen", kData, 8}, {"ESndGameState", kData, 12}, {"EVoipActivated", kCode, 4},
    {"EVoipDeactivated", kCode, 4}, {"EWorldMapOnInTrigger", kData, 4},
    // spawn, driver control, vehicle commands
    {"ESpawnAIVehicle", kDataText, 8}, {"ESpawnRoadblock", kDataText, 9}, {"ESetOpponentTargetVehicle", kDataText, 12},
    {"EBecomeAiCar", kData, 8}, {"EBecomePlayerCar", kData, 4}, {"EBecomePursuitCar", kData, 4},
    {"EEnableAIPhysics", kCode, 4}, {"ESetAIAvoidable", kData, 8}, {"EForceCarStop", kData, 8},
    {"EEndCarStop", kData, 8}, {"EBlockInput", kData, 8}, {"EUnBlockInput", kData, 8}, {"EAccelerate", kData, 24},
    {"EDriveSafely", kData, 16}, {"EResetPlayerCar", kData, 4}, {"EVehicleReset", kCode, 4},
    {"EDestroyVehicle", kData, 4}, {"EVehicleDestroyed", kCode, 4}, {"EGTriggerInternal", kDataOnly, 8},
    // pursuit, heat, infractions, speed breaker
    {"EBreakerStopCops", kData, 20}, {"EDisablePursuitVehicle", kData, 4}, {"ESetMissionHeat", kData, 8},
    {"ELockMissionHeat", kData, 5}, {"ESetMissionThreat", kData, 8}, {"EBountyPointsGained", kCode, 4},
    {"EReportInfraction", kCode, 4}, {"EReportMilestoneAtStake", kCode, 4}, {"ESpeedBreaker", kCode, 4},
    {"EEndSpeedBreaker", kData, 4}, {"EToggleSpeedbreakerImmunity", kDataText, 9},
    // race flow and driving feedback
    {"EShowRaceCountdown", kData, 8}, {"EShowRaceOverMessage", kCode, 4}, {"EShowTimeExtension", kCode, 4},
    {"EPerfectLaunch", kCode, 4}, {"EPlayerShift", kCode, 4}, {"EPlayerTriggeredNOS", kCode, 4},
    {"EPlayerAirborne", kCode, 4}, {"ESetNOSModifers", kData, 16}, {"ESetNoBrakesModifier", kData, 5},
    {"EEngineBlown", kCode, 4}, {"ECellCall", kData, 8}, {"EShowSMS", kCode, 4}, {"EAddSMS", kData, 8},
    {"EGPSLost", kCode, 4}, {"EJumpToStrategyFlow", kData, 4}, {"EZudoChallengeTrigger", kData, 8},
    // game flow, front end, HUD, saves
    {"EChangeGameMode", kData, 8}, {"EChangeState", kCode, 4}, {"EQueueFEFlow", kCode, 4}, {"EQuitToFE", kCode, 4},
    {"EReloadGame", kCode, 4}, {"EPause", kCode, 4}, {"EMessengerPause", kCode, 4}, {"EWorldMapOn", kData, 4},
    {"EShowResults", kData, 8}, {"EShowPostMission", kCode, 4}, {"EShowPostMissionFlow", kDataText, 12},
    {"EShowMissionSelectionSet", kDataText, 12}, {"EShowMilestones", kCode, 4}, {"EShowTotalledAnim", kData, 4},
    {"EDeleteChildManager", kCode, 4}, {"EAutoSave", kData, 4}, {"ECancelAutoSaveRequest", kData, 4},
    {"EServiceTeleports", kCode, 4}, {"ERefreshHud", kData, 4}, {"ESetShouldDeleteHuds", kCode, 4},
    {"EHudFadeOff", kCode, 4}, {"ELoadMinimapResources", kData, 4}, {"EMagicBlackCurtain", kCode, 4},
    {"EMagicBlackCurtainOff", kCode, 4}, {"ECommitAudioAssets", kCode, 4}, {"ECommitRenderAssets", kCode, 4},
    {"EResetProps", kData, 4}, {"EDynamicRegion", kData, 8},
    // race, mission, traffic, GPS, opponents
    {"EAbandonRace", kCode, 4}, {"EEndMission", kData, 4}, {"ERestartRace", kCode, 4}, {"ERestartMission", kData, 4},
    {"EMissionIsLoaded", kData, 4}, {"EProcessResults", kData, 5}, {"EAwardStylePoints", kCode, 4},
    {"ESetMissionDifficulty", kDataText, 37}, {"ESetMissionHighwayTrafficParameters", kDataText, 12},
    {"ESetMissionLeg", kDataText, 8}, {"ESetMissionTrafficDensity", kData, 8},
    {"ESetMissionTrafficPattern", kDataText, 8}, {"EToggleConstraint", kDataText, 9}, {"EEngageGPS", kDataText, 12},
    {"EDisengageGPS", kData, 4}, {"EGPSPathFound", kCode, 4}, {"EGPSPathRemoved", kCode, 4},
    {"EShowMinimapTarget", kDataText, 8}, {"EHideMinimapTarget", kData, 4}, {"EDespawnAIVehicle", kDataText, 8},
    {"EClearOpponentWaypoints", kDataText, 8}, {"ESetOpponentGoal", kDataText, 12},
    {"ESetOpponentTargetMarker", kDataText, 12}, {"ESetOpponentWaypoints", kDataText, 12},
    {"ESetAIVehicleDriverSubclass", kDataText, 12},
    // cops, pursuits, sequencer stimuli, world effects
    {"EForcePursuitStart", kData, 12}, {"EForcePursuitEnd", kData, 4}, {"EBailPursuit", kData, 12},
    {"ELockoutNonScriptedCops", kData, 5}, {"ESetCopAutoSpawnMode", kData, 8}, {"ESpawnCop", kDataText, 24},
    {"EToggleCopCam", kData, 5}, {"EPuddle", kData, 20}, {"ESurfaceEffect", kData, 8}, {"EFireEventTag", kData, 16},
    {"EProcessStimulus", kData, 16}, {"EProcessAreaStimulus", kData, 20}, {"EResetSequencer", kData, 4},
    {"EResetSystem", kData, 8},
};

} // namespace

TEST_F(CatalogueLayout, EveryEventTypeIsRegisteredWithItsKindAndRecordSize)
{
    // The registry's start-up registered the catalogue; registering again changes nothing.
    const uint32_t count = EventSys::EventTypeCount();
    // A second registration must find every type already there. If it added entries instead, the
    // count taken before would differ from the one after.
    EventSys::RegisterEventCatalogue();
    EXPECT_EQ(EventSys::EventTypeCount(), count);
    std::set<std::string> seen;
    for (const Layout& l : kLayouts) {
        // The loop runs through the whole table with the same checks, so the name is attached to
        // each failure message.
        SCOPED_TRACE(l.name);
        // The insertion reports false when the name is already in the set, which catches a row
        // copied without being renamed.
        EXPECT_TRUE(seen.insert(l.name).second) << "listed twice";
        // Lookup goes by the hash of the name, as it does for records, whose first four bytes hold
        // that key.
        const EventSys::EventTypeDescriptor* d = EventSys::FindEventType(UCrc32::HashString(l.name));
        // A missing type ends the test here, because all the checks below read the descriptor.
        ASSERT_NE(d, nullptr);
        // Finding an entry only proves that the key matches; comparing the text proves it is the
        // entry of this very name.
        EXPECT_STREQ(d->name, l.name);
        EXPECT_EQ(d->kind, uint32_t(l.kind));
        EXPECT_EQ(d->recordSize, l.recordSize);
        // Only events made from data need a create function. Code-only ones are built by Post with
        // constructor arguments, so theirs must be null.
        EXPECT_EQ(d->create != nullptr, l.kind != kCode);
        // Starts with the four bytes of the name key, which is not listed among the fields. A
        // code-only event without fields therefore stays at 4, the size its row gives.
        uint32_t sum = 4;
        for (uint32_t f = 0; f < d->fieldCount; ++f) {
            // The size stored with each field must agree with the size of its type, since the sum
            // below relies on the stored one.
            EXPECT_EQ(d->fields[f].size, EventSys::FieldSize(d->fields[f].typeKey));
            // Text fields are offsets; the events copy every text they keep.
            if (d->fields[f].typeKey == EventSys::kFieldText)
                EXPECT_EQ(d->fields[f].flags, EventSys::kFieldTextOffset | EventSys::kFieldCopiedText);
            else
                EXPECT_EQ(d->fields[f].flags, 0);
            sum += d->fields[f].size;
        }
        // The fields together must fill the record exactly. EAccelerate, with 24 bytes, needs
        // fields adding up to 20; a forgotten field or a wrong type makes the sum differ even when
        // the record size itself matches the table.
        EXPECT_EQ(sum, d->recordSize);
    }
    // The misspelt name is the one data uses.
    EXPECT_EQ(EventSys::FindEventType(UCrc32::HashString("ESetNOSModifiers")), nullptr);
    // Correcting the spelling in code would change the hash, and records carrying the old key
    // would no longer find their type.
    EXPECT_NE(EventSys::FindEventType(UCrc32::HashString("ESetNOSModifers")), nullptr);
}

TEST_F(CatalogueLayout, EveryDataEventIsMadeInQueueZeroUnderItsNameAndFiresSafelyFromZeroRecords)
{
    Messages();
    for (const Layout& l : kLayouts) {
        // These have no create function, so they cannot be made from a record; the next test posts
        // some of them directly.
        if (l.kind == kCode)
            continue;
        SCOPED_TRACE(l.name);
        const EventSys::EventTypeDescriptor* d = EventSys::FindEventType(UCrc32::HashString(l.name));
        // The descriptor supplies both the record's length and its key, so a missing one must stop
        // the test.
        ASSERT_NE(d, nullptr);
        // All-zero fields (null texts) and an all-zero context, with every service present.
        std::vector<uint8_t> record(d->recordSize, 0);
        const uint32_t key = d->nameKey;
        // The key is the one part that cannot stay zero, because it selects the type to create. It
        // is copied as bytes, since a byte vector is not an array of integers.
        std::memcpy(record.data(), &key, 4);
        // The table's name goes along so that the created event can be compared with it.
        CreateAndFire(record, EventSys::DynamicData{}, l.name);
    }
    // The speed breaker keeps its state in the class and not in an event, so what the events fired
    // above leave behind would carry over into later tests.
    ESpeedBreaker::ResetState();
}

TEST_F(CatalogueLayout, CodeEventsCarryTheirClassNames)
{
    // Declared before the events are posted, so it is still alive when they fire in the drain at
    // the end.
    Scene s;
    struct Named {
        EventSys::Event* event;
        const char* name;
    };
    static RecRacer racer;
    // Building this array already posts every event, so all of them sit in the queue before the
    // first name is checked. The arguments are mostly zero handles and values, because only the
    // class names matter here.
    const Named named[] = {
        {EventSys::Post<EEnableAIPhysics>(0, 0u, 0.0f, 0u), "EEnableAIPhysics"},
        {EventSys::Post<EVehicleDestroyed>(0, 0u), "EVehicleDestroyed"},
        {EventSys::Post<EReportInfraction>(0, 0.0f, 0u), "EReportInfraction"},
        {EventSys::Post<EPlayerShift>(0, 0u, 0, 0, 0, 0), "EPlayerShift"},
        {EventSys::Post<EShowSMS>(0, 0, 0, 0u), "EShowSMS"},
        {EventSys::Post<EPause>(0, 0u, uint8_t(0)), "EPause"},
        {EventSys::Post<EAbandonRace>(0), "EAbandonRace"},
        {EventSys::Post<EGPSPathFound>(0), "EGPSPathFound"},
        {EventSys::Post<EAwardStylePoints>(0, 0u, 1.0f, 0u, 0u), "EAwardStylePoints"},
    };
    // The names are read before the drain, while the queued events still exist; the pointers must
    // not be used after it.
    for (const Named& n : named) {
        ASSERT_NE(n.event, nullptr) << n.name;
        EXPECT_STREQ(n.event->GetName(), n.name);
    }
    // Fires and clears what was posted, so no event is left in the queue for the next test. It
    // also shows that these events cope with handles that name no vehicle.
    Drain();
}

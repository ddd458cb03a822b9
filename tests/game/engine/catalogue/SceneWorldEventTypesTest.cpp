// Every event class of the camera, HUD, scene, music, damage and world-object catalogues is
// registered under its name with its record layout, and creation from a record posts into queue 0.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/WorldObjectEvents.h"

#include <cstring>

using namespace sw;

namespace {

// Checks the event registry against a handwritten table of layouts, then creates chosen events
// from records and from script arguments. The first test walks the table, using KindOf to turn
// each registered field type into the letter the table uses. The other tests look at field names,
// at the queue a new event lands in, and at which records and script calls are accepted. Creation
// only queues an event; the fixture's Drain fires it, so checks on logged calls that follow an
// event's effect come after a drain.
class SceneWorldEventTypes : public SceneWorld {};

// Zero cannot serve as this marker, because it is a real size: ECameraShake has a record with a
// key and no fields.
constexpr int kCodeOnly = -1; // posted by code only: no creation function

// One expected registry entry. Sizes leave out the 4-byte key at the start of a record, so
// ECameraTrackCar with "tf" has 4 + 4 = 8 here and a registered record size of 12.
struct TypeLayout {
    const char* name;
    // Fields are packed without padding between them: "ttbb" is 4 + 4 + 1 + 1 = 10. A text field
    // counts 4 bytes whatever the length of its string.
    int bytesAfterKey; // kCodeOnly for events without a creation function
    // Not compared for code-only events. ESpawnSmackable is the row that has a creation function
    // and still must not be creatable from scripts.
    bool script;       // also creatable from scripts
    // The field kinds in record order: t text, f float, u unsigned 32, i signed 32, k name key,
    // b signed 8, B unsigned 8, h signed 16, 3 three floats, 4 four floats.
    const char* fields;
};

// An unlisted type gives '?', a letter no row uses, so a field of a new kind makes the layout
// comparison fail instead of passing unnoticed.
char KindOf(uint32_t type)
{
    switch (type) {
    case EventSys::kFieldText: return 't';
    case EventSys::kFieldFloat: return 'f';
    case EventSys::kFieldUInt32: return 'u';
    case EventSys::kFieldInt32: return 'i';
    case EventSys::kFieldNameKey: return 'k';
    case EventSys::kFieldInt8: return 'b';
    case EventSys::kFieldUInt8: return 'B';
    case EventSys::kFieldInt16: return 'h';
    case EventSys::kFieldVector3: return '3';
    case EventSys::kFieldVector4: return '4';
    default: return '?';
    }
}

// The test goes from this table to the registry and not the other way round, so a new event class
// is checked only once it has a row here. The order of letters matters, since it is compared with
// the registered field order.
const TypeLayout kTypeLayouts[] = {
    // camera
    {"ECameraCopCam", 0, true, ""}, {"ECameraHeliCopCam", 0, true, ""}, {"ECameraOpponentCopCam", 4, true, "t"},
    {"ECameraPhotoFinish", 0, true, ""}, {"ECameraShake", 0, true, ""}, {"ECameraTrackCar", 8, true, "tf"},
    {"ECinematicMoment", 12, true, "tii"}, {"EDoCrashCam", kCodeOnly, false, ""},
    // HUD messages
    {"EFlasherGeneric", kCodeOnly, false, ""}, {"EFlasherGenericWithSound", kCodeOnly, false, ""},
    {"EFlasherGenericWithTimer", kCodeOnly, false, ""}, {"EFlasherGenericExtended", kCodeOnly, false, ""},
    {"EHideLoopingFlasherGeneric", kCodeOnly, false, ""}, {"EMissionFlasher", 20, true, "tiiii"},
    {"ETogglePushButtonOverlay", 8, true, "ti"},
    // HUD toggles
    {"EToggleHudTimer", 6, true, "tbb"}, {"EToggleHudDistanceBar", 5, true, "tb"}, {"EToggleHudCostToStatePoints", 5, true, "tb"},
    {"EToggleHudFlasherTimer", 10, true, "ttbb"}, {"EToggleHudWorldDamage", 5, true, "tb"}, {"EToggleHudDamage", 9, true, "ttb"},
    {"EToggleHudDistanceToLocation", 9, true, "ttb"}, {"EToggleHudOpponentIcon", 5, true, "tb"},
    {"EToggleHudPursuitBar", 1, true, "b"}, {"EToggleHudRVM", 1, true, "b"}, {"EToggleHudMinimap", 1, true, "b"},
    {"EHudFadeToBlackOn", 4, true, "i"}, {"EHudFadeToBlackOff", 4, true, "i"},
    // in-game scenes
    {"EPlayNIS", 28, true, "kttiitt"}, {"ENISCarDamage", 0, true, ""}, {"ENISCarDamageReset", 0, true, ""},
    {"ENISReleaseCarControl", 0, true, ""}, {"ENISCarWindowDamage", 8, true, "ii"}, {"ENISLights", 8, true, "ii"},
    {"ENISNitro", 4, true, "i"}, {"ENISDetach", 4, true, "f"}, {"ENISReattach", 4, true, "i"}, {"ENISCarHidePart", 8, true, "ti"},
    {"ENISCarSmokeOverride", 12, true, "ffi"},
    // scene presentation
    {"ENISScreenFlash", 8, true, "ff"}, {"ENISOverlayOn", 4, true, "t"}, {"ENISOverlayOff", 0, true, ""},
    {"ENISOverlayMessage", 8, true, "tt"}, {"ENISPixelate", 4, true, "i"}, {"ENISShowHud", 4, true, "i"}, {"ENISRain", 4, true, "f"},
    {"ENISDetail", 4, true, "u"}, {"ENISLightRigs", 36, true, "iiuffffff"}, {"ENISPlayEffect", 32, true, "tffffffu"}, {"ENISNukeSmack", 16, true, "ffff"},
    {"ENISHideCharacter", 8, true, "tu"}, {"ENISWorldGeometry", 8, true, "tu"}, {"ENISCarSmokeKill", 0, true, ""},
    {"ENISStopEffects", 0, true, ""}, {"ENISSpotLight", 8, true, "fi"}, {"ENISLastScene", 0, true, ""},
    {"ENISSoundEvent", 4, true, "u"}, {"ECameraKillICE", 0, true, ""}, {"EICECameraPause", 0, true, ""},
    {"EICECameraUnPause", 0, true, ""}, {"EICECarAttach", 0, true, ""}, {"EPlayMissionNIS", 16, true, "tttt"},
    // music, speech, moments, movies
    {"EPlayRaceMusic", 0, true, ""}, {"EPlayAuditionBreakerMusic", 0, true, ""}, {"EStopCustomMusic", 0, true, ""},
    {"EPlayCustomMusic", 4, true, "t"}, {"ETerminateMusic", 4, true, "u"}, {"EVoiceOverMoment", 9, true, "kuB"},
    {"EPlayMissionVoiceOver", 9, true, "ttB"}, {"EPlayMomentByKey", 9, true, "tkB"}, {"EPlayMomentByPosition", 0, true, ""},
    {"EPlayRaceMovie", 4, true, "t"}, {"EPlayMissionFMV", 4, true, "t"}, {"EQueueMovie", 4, true, "t"},
    // damage and collisions
    {"ECollision", kCodeOnly, false, ""}, {"ETelepoleLaunchCar", kCodeOnly, false, ""}, {"EDamageLights", 4, true, "k"},
    {"ETireBlown", kCodeOnly, false, ""}, {"ETirePunctured", kCodeOnly, false, ""}, {"EToggleHitpointDamage", 5, true, "tB"},
    {"EShockObject", 4, true, "f"}, {"EFlashHeadlights", kCodeOnly, false, ""}, {"ELoadLost", kCodeOnly, false, ""},
    {"EJointDetached", kCodeOnly, false, ""}, {"EKillJoint", 0, true, ""},
    // world objects
    {"EHideObject", 0, true, ""}, {"EHidePart", 4, true, "k"}, {"EKillObject", 0, true, ""}, {"EWakeObject", 0, true, ""},
    {"EProcessObjectStimulus", kCodeOnly, false, ""}, {"EEnableCollisionGeometry", 8, true, "ku"}, {"EEnableModeling", 4, true, "u"},
    {"EPlayObjectEffect", 20, true, "kkfkhh"}, {"EStopObjectEffect", 4, true, "k"}, {"EStopObjectEffects", 0, true, ""},
    {"ESpawnExplosion", 24, true, "kfffBBBBB"}, {"ESpawnWorldExplosion", 44, true, "ffffffuuuuu"}, {"ESpawnFragment", 32, true, "kkkkufBBBBBBBB"},
    {"ESpawnSmackable", 32, false, "3u4"},
};

} // namespace

TEST_F(SceneWorldEventTypes, EveryClassIsRegisteredWithItsRecordLayout)
{
    for (const TypeLayout& l : kTypeLayouts) {
        SCOPED_TRACE(l.name);
        const EventSys::EventTypeDescriptor* d = EventSys::FindEventType(UCrc32::HashString(l.name));
        // This must be an ASSERT because the descriptor is dereferenced next. It ends the whole
        // test, so the rows after a missing class are not checked in that run.
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->name, l.name);
        // For these events the null function and the cleared flag must agree. The row stops here,
        // as its size, script and field columns describe no record.
        if (l.bytesAfterKey == kCodeOnly) {
            EXPECT_EQ(d->create, nullptr);
            EXPECT_EQ(d->kind & EventSys::kEventHasCreate, 0u);
            continue;
        }
        ASSERT_NE(d->create, nullptr);
        // The 4 is the key: ECinematicMoment has 12 bytes of fields and a record of 16.
        EXPECT_EQ(d->recordSize, uint32_t(4 + l.bytesAfterKey));
        EXPECT_NE(d->kind & EventSys::kEventHasCreate, 0u);
        // The masked bit is turned into a bool first, because the flag's own value need not be 1.
        EXPECT_EQ((d->kind & EventSys::kEventScriptCreatable) != 0, l.script);
        bool hasText = false;
        uint32_t fieldBytes = 0;
        std::string kinds;
        for (uint32_t i = 0; i < d->fieldCount; ++i) {
            // Collects letter, text flag and byte total in one pass, so that one string comparison
            // covers the number, order and kind of the fields.
            kinds += KindOf(d->fields[i].typeKey);
            hasText = hasText || d->fields[i].typeKey == EventSys::kFieldText;
            fieldBytes += d->fields[i].size;
        }
        EXPECT_EQ(kinds, l.fields);
        // The text flag must follow from the fields themselves: set if at least one is text, clear
        // otherwise.
        EXPECT_EQ((d->kind & EventSys::kEventHasTextFields) != 0, hasText);
        // ESpawnExplosion is the exception to the sum: its fields take 4 + 12 + 5 = 21 bytes, 25
        // with the key, while its record size is 28.
        if (std::strcmp(l.name, "ESpawnExplosion") != 0) {
            EXPECT_EQ(fieldBytes + 4, d->recordSize);
        }
    }
}

// Names are registered as hashes, so changing one letter gives a different key. The spelling
// "fHeirarchyName" is the expected one, and tidying it on either side alone would break the match.
TEST_F(SceneWorldEventTypes, FieldNamesKeepTheirSpelling)
{
    const EventSys::EventTypeDescriptor* fragment = EventSys::FindEventType(UCrc32::HashString("ESpawnFragment"));
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->fields[0].nameKey, UCrc32::HashString("fHeirarchyName"));
    const EventSys::EventTypeDescriptor* track = EventSys::FindEventType(UCrc32::HashString("ECameraTrackCar"));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->fields[0].nameKey, UCrc32::HashString("fAIOpponentName"));
    EXPECT_EQ(track->fields[0].typeKey, EventSys::kFieldText);
    EXPECT_EQ(track->fields[1].typeKey, EventSys::kFieldFloat);
}

TEST_F(SceneWorldEventTypes, CreationPostsIntoQueueZero)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    // The records range from a bare key of 4 bytes, ECameraShake, to eleven fields in 48 bytes,
    // ESpawnWorldExplosion. Values must be appended in field order with matching widths.
    const Case cases[] = {
        {"ECameraShake", Record("ECameraShake").Build()},
        {"EMissionFlasher", Record("EMissionFlasher").Text("t").I32(0).I32(1).I32(1).I32(1).Build()},
        {"EToggleHudMinimap", Record("EToggleHudMinimap").I8(1).Build()},
        {"ENISPixelate", Record("ENISPixelate").I32(0).Build()},
        {"EQueueMovie", Record("EQueueMovie").Text("m").Build()},
        {"EShockObject", Record("EShockObject").F32(1).Build()},
        {"ESpawnWorldExplosion",
         Record("ESpawnWorldExplosion").F32(1).F32(2).F32(3).F32(1).F32(2).F32(0).U32(0).U32(0).U32(0).U32(0).U32(0).Build()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Queue 0 is compared with its count before creation, and at least one more event is
        // required, not exactly one. Queues 1 and 3 are checked for being empty outright.
        const int before = EventSys::Internal::GetQueue(0)->count;
        EventSys::Event* event = EventSys::CreateFromRecord(c.record.data(), uint32_t(c.record.size()), Context());
        ASSERT_NE(event, nullptr);
        EXPECT_STREQ(event->GetName(), c.name);
        EXPECT_GE(EventSys::Internal::GetQueue(0)->count, before + 1);
        EXPECT_EQ(EventSys::Internal::GetQueue(1)->count, 0);
        EXPECT_EQ(EventSys::Internal::GetQueue(3)->count, 0);
        // Fires what this case queued before the next one takes its count.
        Drain();
    }
}

TEST_F(SceneWorldEventTypes, ExplosionRecordsShorterThanTheirLayoutAreRefused)
{
    // Five flags end at byte 25; the record keeps three more bytes, 28 in all.
    const std::vector<uint8_t> shortRecord =
        Record("ESpawnExplosion").U32(0).F32(10).F32(20).F32(1).U8(1).U8(0).U8(1).U8(0).U8(0).Build();
    // The size passed is that of the short record, 25 bytes, so creation has to measure it against
    // the registered 28 and not against the sum of the fields.
    EXPECT_EQ(EventSys::CreateFromRecord(shortRecord.data(), uint32_t(shortRecord.size()), Context()), nullptr);
    EXPECT_TRUE(Calls().empty());
}

// A script call fills the five flags and leaves the three spare bytes behind them zero, so the
// explosion that the registry lists as script-creatable is made from a script.
TEST_F(SceneWorldEventTypes, AScriptMadeExplosionIsAccepted)
{
    // The values follow the field order: a key, three floats, then the five flags as 1, 0, 1, 0,
    // 1. Distinct floats show a shifted argument.
    const EventSys::ScriptValue args[] = {
        EventSys::ScriptValue::Number(0), EventSys::ScriptValue::Number(10), EventSys::ScriptValue::Number(20),
        EventSys::ScriptValue::Number(1), EventSys::ScriptValue::Number(1), EventSys::ScriptValue::Number(0),
        EventSys::ScriptValue::Number(1), EventSys::ScriptValue::Number(0), EventSys::ScriptValue::Number(1)};
    // The 9 is the length of args and must change with it.
    EventSys::Event* event = EventSys::CreateFromScript(UCrc32::HashString("ESpawnExplosion"), args, 9);
    ASSERT_NE(event, nullptr);
    // The static_cast below checks nothing at run time, so a wrong event type has to end the test
    // here.
    ASSERT_STREQ(event->GetName(), "ESpawnExplosion");
    const auto* explosion = static_cast<const ESpawnExplosion*>(event);
    EXPECT_EQ(explosion->fSpeed, 10.0f);
    EXPECT_EQ(explosion->fRadius, 20.0f);
    EXPECT_EQ(explosion->fStartRadius, 1.0f);
    EXPECT_EQ(explosion->fEffectThis, 1);
    EXPECT_EQ(explosion->fIncludePlayers, 1);
    EXPECT_EQ(explosion->fExcludeSmackables, 1);
    EXPECT_EQ(explosion->fModel, 0u); // a script's context names no model: nothing explodes
    // The event is only queued until this point. The fields are read before the drain, and the
    // empty call list means something only after it.
    Drain();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(SceneWorldEventTypes, ScriptCallsCreateWithAnAllZeroContext)
{
    const EventSys::ScriptValue args[] = {EventSys::ScriptValue::Number(1)};
    ASSERT_NE(EventSys::CreateFromScript(UCrc32::HashString("ENISPixelate"), args, 1), nullptr);
    // The scene is set after creation and before the drain, so the expected call shows that the
    // event looks for the scene when it fires, not when it is made.
    cameras.scene = &scene;
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"INIS::SetPixelation(1)"}));
    // Data-only: a script cannot create a smackable.
    const EventSys::ScriptValue none[] = {EventSys::ScriptValue::Number(0)};
    // The refusal comes back as a null event, although the table above expects this class to have
    // a creation function for records.
    EXPECT_EQ(EventSys::CreateFromScript(UCrc32::HashString("ESpawnSmackable"), none, 1), nullptr);
}

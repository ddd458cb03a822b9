// Creation of events from parameter records, creation contexts, script calls, text copies, and the
// events without an action.
#include "RecordByName.h"
#include "RecordingServices.h"

#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/engine/events/records/EventRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

using namespace rec;
using EventSys::EventRecordBuilder;

namespace {

// Adds nothing to World: every test here starts with the services that World::SetUp resets and
// installs, and with an empty call log.
class RecordCreation : public World {};

using cataloguetest::Record;

// A trigger whose answers are plain fields, so a test can change one and build a context or frame
// again. The defaults give the numbers the tests expect: position y 20 and height 4 put the
// lowered frame at 20 - 4 / 2 = 18.
struct TestTrigger : WTrigger {
    bVector3 GetPosition() const override { return position; }
    // Any index other than 0 gives the second axis, so an index out of range is not noticed here.
    bVector3 GetAxis(int axis) const override { return axis == 0 ? axis0 : axis1; }
    bool IsOriented() const override { return oriented; }
    float GetHeight() const override { return height; }
    bVector3 position{10, 20, 30};
    bVector3 axis0{1, 0, 0};
    bVector3 axis1{0, 0, 1};
    bool oriented = true;
    float height = 4.0f;
};

} // namespace

TEST_F(RecordCreation, RecordBytesAreTheNameKeyAndThePackedFields)
{
    // An 8-bit field gives a 5-byte record; a text field is 4 bytes whose text follows the record.
    EventRecordBuilder b = Record("ESetNoBrakesModifier");
    b.U8(1);
    std::vector<uint8_t> bytes = b.Build();
    // Four bytes of name key plus one byte of field: the record is not padded to a multiple of 4.
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(EventSys::RecordNameKey(bytes.data()), UCrc32::Constant("ESetNoBrakesModifier"));
    EXPECT_EQ(bytes[4], 1);

    EventRecordBuilder t = Record("EDebugPrint");
    t.Text("hi");
    std::vector<uint8_t> withText = t.Build();
    // RecordSize counts the key and the fields (4 + 4), while the built bytes also hold the text:
    // "hi" and its terminator add 3.
    ASSERT_EQ(t.RecordSize(), 8u);
    ASSERT_EQ(withText.size(), 8u + 3u);
    int32_t offset;
    // Copied out because a byte vector gives no typed int32_t to read. The field starts at byte 4,
    // right behind the key.
    std::memcpy(&offset, withText.data() + 4, 4);
    EXPECT_EQ(offset, 4); // from the field to the text right behind the record
    // The reader is given the start of the whole record and its first read returns the first
    // field, so it steps over the name key itself.
    EventSys::RecordReader r(withText.data());
    EXPECT_STREQ(r.Text(), "hi");

    EventRecordBuilder n = Record("EDebugPrint");
    // A null text has to stay distinct from an empty one through building and reading.
    n.Text(nullptr);
    std::vector<uint8_t> nullText = n.Build();
    EventSys::RecordReader rn(nullText.data());
    EXPECT_EQ(rn.Text(), nullptr);
}

TEST_F(RecordCreation, UnknownNamesShortRecordsAndCodeOnlyClassesCreateNothing)
{
    // Collects the diagnostics of the refusals below, so that the test can look for the event's
    // name in them.
    eventtest::DiagnosticCapture diagnostics;
    const EventSys::DynamicData zero{};
    std::vector<uint8_t> unknown = Record("ENoSuchEvent").U32(1).Build();
    EXPECT_EQ(EventSys::CreateFromRecord(unknown.data(), uint32_t(unknown.size()), zero), nullptr);
    // This class is posted by code, as RecDamageable::Destroy does, and its name is known, yet a
    // record with that name must not create it.
    std::vector<uint8_t> codeOnly = Record("EVehicleDestroyed").U32(1).Build();
    EXPECT_EQ(EventSys::CreateFromRecord(codeOnly.data(), uint32_t(codeOnly.size()), zero), nullptr);
    // EDriveSafely needs 16 bytes; 12 are refused rather than read past.
    std::vector<uint8_t> shortRecord = Record("EDriveSafely").U32(0).F32(1).Build();
    // The size passed is the real one: key 4, integer 4 and float 4 make 12 bytes.
    EXPECT_EQ(EventSys::CreateFromRecord(shortRecord.data(), uint32_t(shortRecord.size()), zero), nullptr);
    EXPECT_TRUE(diagnostics.Contains("EDriveSafely"));
    // Three bytes cannot even hold the 4-byte name key, so the size has to be checked before the
    // key is used.
    EXPECT_EQ(EventSys::CreateFromRecord(shortRecord.data(), 3, zero), nullptr);
    // One check for all the refusals above: none of them may leave an entry behind in the queue.
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, 0);
}

TEST_F(RecordCreation, TextsOutsideTheRecordBytesAreRefused)
{
    eventtest::DiagnosticCapture diagnostics;
    // 14 bytes: the key at 0, the text offset at 4, and "hello" with its terminator at 8 to 13.
    // Offsets count from the field, so 4 leads to byte 8, 100 to byte 104, -8 to four bytes before
    // the record and -4 to byte 0.
    std::vector<uint8_t> good = Record("EDebugPrint").Text("hello").Build();
    // One variation of the good record: the offset written into its text field, the size claimed
    // for it, and whether an event must come out.
    struct Case {
        const char* what;
        int32_t offset;
        uint32_t size;
        bool created;
    };
    const Case cases[] = {
        {"the text as built", 4, uint32_t(good.size()), true},
        {"cut before its terminator", 4, uint32_t(good.size() - 1), false},
        {"pointing past the end", 100, uint32_t(good.size()), false},
        {"pointing before the record", -8, uint32_t(good.size()), false},
        {"pointing at the name key", -4, uint32_t(good.size()), true}, // inside and terminated further on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that an offset written for one cannot carry over into the
        // next.
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 4, &c.offset, 4);
        EventSys::Event* e = EventSys::CreateFromRecord(bytes.data(), c.size, EventSys::DynamicData{});
        EXPECT_EQ(e != nullptr, c.created);
        // Empties the queue after each case, so created events do not pile up while the others are
        // tried.
        Drain();
    }
    // Looked up once after the loop: it shows that at least one refusal was reported this way, not
    // that each was.
    EXPECT_TRUE(diagnostics.Contains("a text lies outside"));
}

TEST_F(RecordCreation, AFailedAllocationGivesNoEvent)
{
    EventSys::ResetQueue(-1);
    // Fill queue 0 so the next event does not fit.
    while (EventSys::Post<EDDayFlowDone>(0) != nullptr) {
    }
    eventtest::DiagnosticCapture diagnostics;
    // Taken when the queue is already full, so an equal count afterwards proves that the failed
    // creation left no partial entry.
    const int count = EventSys::Internal::GetQueue(0)->count;
    // The filling loop stops at the first post that does not fit, which leaves less room than that
    // event needs. The event made here must therefore need no less room than EDDayFlowDone, or it
    // could still fit.
    std::vector<uint8_t> record = Record("EForceCarStop").U32(1).Build();
    EXPECT_EQ(EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), EventSys::DynamicData{}), nullptr);
    EXPECT_EQ(EventSys::Internal::GetQueue(0)->count, count);
    // Clears the filler events with a reset instead of firing them one by one in TearDown.
    EventSys::ResetQueue(-1);
}

TEST_F(RecordCreation, TextsAreCopiedIntoTheQueueNullStaysNullEmptyIsOneByte)
{
    struct Case {
        const char* text;
        bool null;
        uint32_t extraBytes; // queue bytes behind the event
    };
    // The event grows by the text and its terminator, rounded up to 16: one byte for "" and six
    // for "hello" both become 16. A null text takes no room.
    const Case cases[] = {{nullptr, true, 0}, {"", false, 16}, {"hello", false, 16}};
    for (const Case& c : cases) {
        std::vector<uint8_t> record = Record("EDebugPrint").Text(c.text).Build();
        // The cast is unchecked. It is right because the name key in the record selects this
        // class, so the two must be changed together.
        auto* e = static_cast<EDebugPrint*>(
            EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), EventSys::DynamicData{}));
        ASSERT_NE(e, nullptr);
        // The size of the event covers its text as well, which keeps both in one queue entry.
        EXPECT_EQ(e->GetSize(), EventSys::RoundUp16(sizeof(EDebugPrint)) + c.extraBytes);
        if (c.null) {
            EXPECT_EQ(e->fText, nullptr);
        } else {
            ASSERT_NE(e->fText, nullptr);
            EXPECT_STREQ(e->fText, c.text);
            // The copy lives behind the event in its queue, not in the record.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(e->fText), reinterpret_cast<const uint8_t*>(e) + 
                      EventSys::RoundUp16(sizeof(EDebugPrint)));
        }
        std::memset(record.data(), 0xEE, record.size()); // the record may vanish before firing
        Drain();
    }
}

TEST_F(RecordCreation, AnOverlongTextIsCutAndTerminated)
{
    // Started again with 0x4000, that is 16384, well above the 6000 characters used below. This
    // has to happen before the event is created, as the restart replaces the running event system.
    EventSys::Shutdown();
    Start(0x4000);
    std::string longText(6000, 'x');
    std::vector<uint8_t> record = Record("EDebugPrint").Text(longText.c_str()).Build();
    auto* e = static_cast<EDebugPrint*>(
        EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), EventSys::DynamicData{}));
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->fText, nullptr);
    // The limit counts characters without the terminator, and strlen can only give this value if a
    // terminator was written after the cut. The 6000 characters must stay above the limit for the
    // test to mean anything.
    EXPECT_EQ(std::strlen(e->fText), EventSys::kMaxEventTextLength);
    Drain();
}

TEST_F(RecordCreation, ContextFieldsReachTheEvent)
{
    // Each context field gets its own value, so a field copied from the wrong place shows up as a
    // wrong number.
    EventSys::DynamicData context{};
    context.activator = 77;
    context.worldValue = 0x1234;
    context.vector2 = bVector4{1, 2, 3, 4};
    context.vector3 = bVector4{5, 6, 7, 8};
    std::vector<uint8_t> r1 = Record("EDismissAIFromRace").U32(9).Build();
    auto* dismiss = static_cast<EDismissAIFromRace*>(EventSys::CreateFromRecord(r1.data(), uint32_t(r1.size()), context));
    ASSERT_NE(dismiss, nullptr);
    // The target comes from the context's activator and the value from the record: 77 and 9 show
    // that the two sources are not mixed up.
    EXPECT_EQ(dismiss->fTarget, 77u);
    EXPECT_EQ(dismiss->fValue, 9u);
    // The record is nothing but its 4-byte key, so the event's value can only come from the
    // context's worldValue.
    std::vector<uint8_t> r2 = Record("ESetPlayerCollisionCache").Build();
    auto* cache = static_cast<ESetPlayerCollisionCache*>(EventSys::CreateFromRecord(r2.data(), 4, context));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->fValue, 0x1234u);

    EventRecordBuilder b = Record("EExampleEvent");
    // Thirteen fields of 4 bytes and the key give 4 + 13 * 4 = 56. Two texts and a null are spread
    // among the numbers, so a misread field would shift the ones behind it.
    b.Text("a").U32(1).F32(2.5f).U32(3).I32(-4).Text("b").U32(5).U32(6).F32(7.5f).I32(-8).Text(nullptr).U32(9).U32(10);
    std::vector<uint8_t> r3 = b.Build();
    ASSERT_EQ(b.RecordSize(), 56u);
    auto* ex = static_cast<EExampleEvent*>(EventSys::CreateFromRecord(r3.data(), uint32_t(r3.size()), context));
    ASSERT_NE(ex, nullptr);
    EXPECT_STREQ(ex->fFields.text1, "a");
    EXPECT_EQ(ex->fFields.int1, -4);
    EXPECT_STREQ(ex->fFields.text2, "b");
    EXPECT_EQ(ex->fFields.float2, 7.5f);
    EXPECT_EQ(ex->fFields.int2, -8);
    EXPECT_EQ(ex->fFields.text3, nullptr);
    EXPECT_EQ(ex->fFields.key4, 10u);
    EXPECT_EQ(ex->fVector2.w, 4.0f);
    EXPECT_EQ(ex->fVector3.x, 5.0f);
    // All three events stay queued until here, since their pointers are read up to this point and
    // firing would end their use.
    Drain();
}

TEST_F(RecordCreation, TriggerPathBuildsItsContext)
{
    TestTrigger trigger;
    EventSys::DynamicData d = EventSys::MakeTriggerContext(trigger, 5, 6);
    EXPECT_EQ(d.position.x, 10.0f);
    EXPECT_EQ(d.position.z, 30.0f);
    // A w of 1 marks the position as a point for matrix use; the trigger itself supplies x, y and
    // z only.
    EXPECT_EQ(d.position.w, 1.0f);
    // The context holds the trigger's address, so the trigger has to live as long as the context
    // is used.
    EXPECT_EQ(d.trigger, &trigger);
    EXPECT_EQ(d.worldValue, 5u);
    EXPECT_EQ(d.activator, 6u);
    EXPECT_EQ(d.vector1.x, 0.0f);
    EXPECT_EQ(d.engine, 0u);
    EXPECT_EQ(d.model, 0u);

    // The event of a fired trigger gets that context: EDismissAIFromRace takes the activator.
    std::vector<uint8_t> record = Record("EDismissAIFromRace").U32(1).Build();
    auto* e = static_cast<EDismissAIFromRace*>(
        EventSys::CreateFromTrigger(record.data(), uint32_t(record.size()), trigger, 5, 6));
    ASSERT_NE(e, nullptr);
    // Of the last two arguments, 5 is the world value and 6 the activator, so 6 here shows they
    // were not swapped.
    EXPECT_EQ(e->fTarget, 6u);
    Drain();
}

TEST_F(RecordCreation, TriggerFrameRowsFollowTheTriggerAxes)
{
    // The axes are set again although they equal the defaults, so the cross product can be
    // followed within the test.
    TestTrigger t;
    t.axis0 = bVector3{1, 0, 0};
    t.axis1 = bVector3{0, 0, 1};
    bMatrix4 m = EventSys::TriggerFrame(t, true, true);
    // Row 1 = axis1 x axis0 = (0,0,1) x (1,0,0) = (0,1,0).
    EXPECT_EQ(m.v1.x, 0.0f);
    EXPECT_EQ(m.v1.y, 1.0f);
    EXPECT_EQ(m.v1.z, 0.0f);
    EXPECT_EQ(m.v2.z, 1.0f);
    // Moved back by half the height (4) along row 1.
    EXPECT_EQ(m.v3.x, 10.0f);
    // y is 20 - 4 / 2 = 18, while x keeps the trigger's 10.
    EXPECT_EQ(m.v3.y, 18.0f);
    EXPECT_EQ(m.v3.w, 1.0f);

    t.oriented = false;
    t.axis0 = bVector3{0, 0, 1};
    t.axis1 = bVector3{-1, 0, 0};
    // Called with false, the frame has no position: x is 0 below although the trigger stands at
    // 10. The rows still follow the axes: (-1,0,0) x (0,0,1) = (0,1,0).
    bMatrix4 n = EventSys::TriggerFrame(t, false);
    EXPECT_EQ(n.v1.y, 1.0f);
    EXPECT_EQ(n.v3.x, 0.0f);
    EXPECT_EQ(n.v3.w, 1.0f);
    bVector3 v{1, 0, 0}, out;
    bRotateVector(&v, &n, &out);
    EXPECT_EQ(out.z, 1.0f); // x of the trigger is its first axis
}

TEST_F(RecordCreation, DynamicContextCopiesTheContextBackOut)
{
    EventSys::DynamicData d{};
    d.activator = 42;
    d.system = 7;
    EventSequencer::DynamicContext context(d);
    // Zeroed first, so 42 and 7 can only have come out of the context.
    EventSys::DynamicData out{};
    EXPECT_TRUE(context.GetDynamicData(&out));
    EXPECT_EQ(out.activator, 42u);
    EXPECT_EQ(out.system, 7u);
    EXPECT_FALSE(context.GetDynamicData(nullptr));
}

namespace {
// A script-creatable test class whose record is too big for a script call.
uint32_t gBigCreated = 0;
// Counts its calls, so the test can tell a call refused beforehand from one that got here and gave
// null.
EventSys::Event* CreateBig(const void*, const EventSys::DynamicData*)
{
    ++gBigCreated;
    return nullptr;
}
// Built at compile time: 64 equal fields of 4 bytes, which with the key make a record of 260
// bytes. With 63 fields it would be exactly 256 and no longer above the limit.
constexpr auto MakeBigFields()
{
    std::array<EventSys::EventFieldDescriptor, 64> f{};
    for (auto& d : f)
        d = EventSys::EventFieldDescriptor{EventSys::kFieldUInt32, 1, 0, 4};
    return f;
}
constexpr auto kBigFields = MakeBigFields();
// This table and its field array have static storage, so pointers kept after registration stay
// valid when the test has ended.
const EventSys::EventTypeDescriptor kBigType[] = {
    {UCrc32::Constant("ETestBigRecord"), "ETestBigRecord", 3, &CreateBig, 64, kBigFields.data(), 4 + 64 * 4}};
} // namespace

TEST_F(RecordCreation, ScriptCallsConvertArgumentsAndRefuseBadCalls)
{
    using EventSys::ScriptValue;
    // Numbers truncated, texts hashed for name keys and copied for texts.
    ScriptValue nos[] = {ScriptValue::Number(1.75), ScriptValue::Number(2.5), ScriptValue::Number(-3)};
    auto* nosEvent = EventSys::CreateFromScript(UCrc32::HashString("ESetNOSModifers"), nos, 3);
    ASSERT_NE(nosEvent, nullptr);
    // The integer field turns 1.9 into 1, while the float fields of the event before keep 1.75 and
    // 2.5; both show in the expected calls.
    ScriptValue roadblock[] = {ScriptValue::Text("rb"), ScriptValue::Number(1.9)};
    ASSERT_NE(EventSys::CreateFromScript(UCrc32::HashString("ESpawnRoadblock"), roadblock, 2), nullptr);
    ScriptValue trigger[] = {ScriptValue::Text("node")};
    // EGTriggerInternal is data only: not creatable from scripts.
    EXPECT_EQ(EventSys::CreateFromScript(UCrc32::HashString("EGTriggerInternal"), trigger, 1), nullptr);
    // Wrong argument count.
    EXPECT_EQ(EventSys::CreateFromScript(UCrc32::HashString("ESetNOSModifers"), nos, 2), nullptr);
    // A text for a number field.
    ScriptValue wrongKind[] = {ScriptValue::Text("x")};
    EXPECT_EQ(EventSys::CreateFromScript(UCrc32::HashString("ERollingCheck"), wrongKind, 1), nullptr);
    // A record above 256 bytes.
    ASSERT_TRUE(EventSys::RegisterEventTypes(kBigType, 1));
    // 64 arguments match the 64 fields, so the argument count cannot be the reason for the
    // refusal.
    std::vector<ScriptValue> many(64, ScriptValue::Number(1));
    EXPECT_EQ(EventSys::CreateFromScript(UCrc32::Constant("ETestBigRecord"), many.data(), 64), nullptr);
    EXPECT_EQ(gBigCreated, 0u);

    IPlayer* none = nullptr;
    (void)none;
    // The targets are made only now: the two events already wait in the queue and look for a
    // player and a car when they fire.
    rec::Car car;
    rec::Player player(0, &car);
    VehicleList::Add(VEHICLE_PLAYERS, car.vehicle.get());
    // Drops whatever was logged during creation and setup, so that the list compared below holds
    // just what firing does.
    Calls().clear();
    Drain();
    const Calls_t expected = {"IPlayer::SetNosRechargeModifier(1.75)", "IPlayer::SetNosTorqueModifier(2.5)",
                              "IPlayer::SetNosThirdModifier(-3)",
                              "ICopMgr::RequestRoadblock(" + std::to_string(car.Handle()) + "," +
                                  [] {
                                      char k[16];
                                      // Has to print the key as RecAI::RequestRoadblock logs it,
                                      // with eight upper-case digits.
                                      std::snprintf(k, sizeof k, "%08X", UCrc32::HashString("rb"));
                                      return std::string(k);
                                  }() +
                                  ",1)"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordCreation, FiringAnEventWithoutActionChangesNothing)
{
    rec::Car car;
    rec::Hud hud;
    rec::Player player(0, &car, true, &hud);
    // Called for its effect: from here on messages are logged too, so an event that only sends a
    // message would also fail the test.
    Messages();
    EventSys::DynamicData context{};
    context.activator = car.Handle();
    for (uint32_t i = 0; i < Catalogue::kNoActionEventTypeCount; ++i) {
        const EventSys::EventTypeDescriptor& d = Catalogue::kNoActionEventTypes[i];
        // Types without a create function cannot come from a record.
        if (d.create == nullptr)
            continue;
        SCOPED_TRACE(d.name);
        // A record of the right size: texts "t", numbers 1.
        EventRecordBuilder b(d.nameKey);
        for (uint32_t f = 0; f < d.fieldCount; ++f) {
            switch (d.fields[f].size) {
            case 1: b.U8(1); break;
            case 2: b.U16(1); break;
            case 4:
                if (d.fields[f].typeKey == EventSys::kFieldText)
                    b.Text("t");
                else
                    b.U32(1);
                break;
            // FAIL leaves the whole test, so a field of another size has to be handled here before
            // the types after it are checked.
            default: FAIL() << "unexpected field size";
            }
        }
        // The fields in order must add up to the declared size, which also shows that the record
        // has no gaps.
        ASSERT_EQ(b.RecordSize(), d.recordSize);
        CreateAndFire(b.Build(), context, d.name);
    }
    // Code-posted ones too.
    EventSys::Post<EGPSFinished>(0);
    EventSys::Post<ENISFlasherOn>(0, uint8_t(0));
    EventSys::Post<EVoipActivated>(0, 1u);
    EventSys::Post<EVoipDeactivated>(0, 1u);
    EventSys::Post<EFlasherGenericDebug>(0, 0, "Recording...", 0u, 0x9847B3E3u, 2u, 2u);
    Drain();
    // The streamed front() is evaluated only when the check fails, so it is never reached with an
    // empty log.
    EXPECT_TRUE(Calls().empty()) << Calls().front();
}

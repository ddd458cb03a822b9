/*
 * Turns data records into queued events that carry values and do nothing when fired. A Create
 * function reads its record front to back, adds what only the creation context knows, such as the
 * activator, and posts the finished event to kQueue. Constructors that receive text copy it, so
 * the event does not lean on the record afterwards. The table at the end ties each type to its
 * field descriptors, which have to agree with the reads in Create in order and kind. A change on
 * one side therefore needs the same change on the other.
 */
#include "game/engine/events/catalogue/NoActionEvents.h"

using namespace Catalogue;

// Neither the record nor the context is looked at, so both may be null for these types. The type
// itself needs a default constructor.
#define NIGHTRUN_CREATE_NO_FIELDS(Name) \
    Event* Name::Create(const void*, const DynamicData*) { return Post<Name>(kQueue); }
NIGHTRUN_CREATE_NO_FIELDS(E911Call)
NIGHTRUN_CREATE_NO_FIELDS(EDDayFlowDone)
NIGHTRUN_CREATE_NO_FIELDS(EEnterPreRaceMatchup)
NIGHTRUN_CREATE_NO_FIELDS(EReloadHud)
NIGHTRUN_CREATE_NO_FIELDS(ESelectEngagableTrigger)
NIGHTRUN_CREATE_NO_FIELDS(EShowCanyonInstructionFlashers)
NIGHTRUN_CREATE_NO_FIELDS(EWorldMapOnInTrigger)
#undef NIGHTRUN_CREATE_NO_FIELDS

EDebugPrint::EDebugPrint(const char* text) : Event(sizeof(EDebugPrint)), fText(CopyEventText(this, text)) {}
Event* EDebugPrint::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* text = r.Text();
    return Post<EDebugPrint>(kQueue, text);
}

// C++ initialises the base before the members, so CopyEventText is handed an event whose Event
// part already knows its full size.
EDebugScreenMessage::EDebugScreenMessage(const char* text, float time, uint32_t value1, uint32_t value2)
    : Event(sizeof(EDebugScreenMessage)), fText(CopyEventText(this, text)), fTime(time), fValue1(value1),
      fValue2(value2)
{
}
Event* EDebugScreenMessage::Create(const void* record, const DynamicData*)
{
    // Each read goes into its own local because the reader moves on with every call and C++ leaves
    // the evaluation order of function arguments open. Reading inside the Post call could swap the
    // fields.
    RecordReader r(record);
    const char* text = r.Text();
    float time = r.F32();
    uint32_t v1 = r.U32();
    uint32_t v2 = r.U32();
    return Post<EDebugScreenMessage>(kQueue, text, time, v1, v2);
}

// The target comes from the context, not the record, so the context must not be null here and
// kValueFields lists fValue alone.
Event* EDismissAIFromRace::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t value = r.U32();
    return Post<EDismissAIFromRace>(kQueue, context->activator, value);
}
Event* ESetAIPlayerOffset::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    uint32_t value = r.U32();
    return Post<ESetAIPlayerOffset>(kQueue, context->activator, value);
}

Event* EEnterEngagableTrigger::Create(const void* record, const DynamicData*)
{
    return Post<EEnterEngagableTrigger>(kQueue, RecordReader(record).U32());
}
Event* ENISFakeFar::Create(const void* record, const DynamicData*)
{
    return Post<ENISFakeFar>(kQueue, RecordReader(record).F32());
}
Event* ERollingCheck::Create(const void* record, const DynamicData*)
{
    return Post<ERollingCheck>(kQueue, RecordReader(record).U32());
}
// The event's one value is the context's worldValue. The record stays unread, which is why the
// table lists this type without fields although it carries one.
Event* ESetPlayerCollisionCache::Create(const void*, const DynamicData* context)
{
    return Post<ESetPlayerCollisionCache>(kQueue, context->worldValue);
}
Event* EShowMessageScreen::Create(const void* record, const DynamicData*)
{
    return Post<EShowMessageScreen>(kQueue, RecordReader(record).I32());
}

EExampleEvent::EExampleEvent(const Fields& fields, const bVector4& vector2, const bVector4& vector3)
    : Event(sizeof(EExampleEvent)), fFields(fields), fVector2(vector2), fVector3(vector3)
{
    // The member copy above took over the caller's pointers; these lines replace them with copies
    // made for this event. A text added to Fields needs its own line here, or the event would keep
    // the caller's pointer.
    fFields.text1 = CopyEventText(this, fields.text1);
    fFields.text2 = CopyEventText(this, fields.text2);
    fFields.text3 = CopyEventText(this, fields.text3);
}
Event* EExampleEvent::Create(const void* record, const DynamicData* context)
{
    RecordReader r(record);
    // Thirteen reads in the order of kExampleFields. Name keys are read as plain 32-bit values;
    // only the descriptors mark them as kFieldNameKey.
    Fields f;
    f.text1 = r.Text();
    f.key1 = r.U32();
    f.float1 = r.F32();
    f.uint1 = r.U32();
    f.int1 = r.I32();
    f.text2 = r.Text();
    f.key2 = r.U32();
    f.uint2 = r.U32();
    f.float2 = r.F32();
    f.int2 = r.I32();
    f.text3 = r.Text();
    f.key3 = r.U32();
    f.key4 = r.U32();
    // The two vectors come from the context and therefore have no descriptors.
    return Post<EExampleEvent>(kQueue, f, context->vector2, context->vector3);
}

Event* ENISTimeOfDay::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    float a = r.F32();
    float b = r.F32();
    float c = r.F32();
    float d = r.F32();
    return Post<ENISTimeOfDay>(kQueue, a, b, c, d);
}

ENISWorldAnimTrigger::ENISWorldAnimTrigger(const char* name, float value, uint32_t v1, uint32_t v2)
    : Event(sizeof(ENISWorldAnimTrigger)), fName(CopyEventText(this, name)), fFloat(value), fValue1(v1), fValue2(v2)
{
}
Event* ENISWorldAnimTrigger::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    const char* name = r.Text();
    float value = r.F32();
    uint32_t v1 = r.U32();
    uint32_t v2 = r.U32();
    return Post<ENISWorldAnimTrigger>(kQueue, name, value, v1, v2);
}

ESetTrafficPattern::ESetTrafficPattern(float value, const char* pattern)
    : Event(sizeof(ESetTrafficPattern)), fValue(value), fPattern(CopyEventText(this, pattern))
{
}
Event* ESetTrafficPattern::Create(const void* record, const DynamicData*)
{
    // The number precedes the text here, while the other records with a text begin with it.
    RecordReader r(record);
    float value = r.F32();
    const char* pattern = r.Text();
    return Post<ESetTrafficPattern>(kQueue, value, pattern);
}

Event* ESndGameState::Create(const void* record, const DynamicData*)
{
    RecordReader r(record);
    uint32_t v1 = r.U32();
    uint32_t v2 = r.U32();
    return Post<ESndGameState>(kQueue, v1, v2);
}

namespace Catalogue {
namespace {
constexpr EventFieldDescriptor kDebugPrintFields[] = {CopiedText("fText")};
constexpr EventFieldDescriptor kDebugScreenMessageFields[] = {
    CopiedText("fText"), Field(kFieldFloat, "fTime"), Field(kFieldUInt32, "fValue1"), Field(kFieldUInt32, "fValue2")};
// Shared by the four types whose record is a single unsigned value. Two of them also hold a
// target, which is not in the record and so not listed.
constexpr EventFieldDescriptor kValueFields[] = {Field(kFieldUInt32, "fValue")};
constexpr EventFieldDescriptor kFloatFields[] = {Field(kFieldFloat, "fValue")};
constexpr EventFieldDescriptor kIntFields[] = {Field(kFieldInt32, "fValue")};
constexpr EventFieldDescriptor kExampleFields[] = {
    CopiedText("fText1"),          Field(kFieldNameKey, "fKey1"), Field(kFieldFloat, "fFloat1"),
    Field(kFieldUInt32, "fUInt1"), Field(kFieldInt32, "fInt1"),   CopiedText("fText2"),
    Field(kFieldNameKey, "fKey2"), Field(kFieldUInt32, "fUInt2"), Field(kFieldFloat, "fFloat2"),
    Field(kFieldInt32, "fInt2"),   CopiedText("fText3"),          Field(kFieldNameKey, "fKey3"),
    Field(kFieldNameKey, "fKey4")};
constexpr EventFieldDescriptor kTimeOfDayFields[] = {Field(kFieldFloat, "fValue0"), Field(kFieldFloat, "fValue1"),
                                                     Field(kFieldFloat, "fValue2"), Field(kFieldFloat, "fValue3")};
constexpr EventFieldDescriptor kWorldAnimFields[] = {CopiedText("fName"), Field(kFieldFloat, "fFloat"),
                                                     Field(kFieldUInt32, "fValue1"), Field(kFieldUInt32, "fValue2")};
constexpr EventFieldDescriptor kTrafficPatternFields[] = {Field(kFieldFloat, "fValue"), CopiedText("fPattern")};
constexpr EventFieldDescriptor kTwoValueFields[] = {Field(kFieldUInt32, "fValue1"), Field(kFieldUInt32, "fValue2")};

} // namespace

// Data rows name a type that has a Create; code rows are for the five types without one, which are
// constructed directly by code. Rows stand in name order.
const EventSys::EventTypeDescriptor kNoActionEventTypes[] = {
    NIGHTRUN_DATA_EVENT_NO_FIELDS(E911Call),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EDDayFlowDone),
    NIGHTRUN_DATA_EVENT(EDebugPrint, kDebugPrintFields),
    NIGHTRUN_DATA_EVENT(EDebugScreenMessage, kDebugScreenMessageFields),
    NIGHTRUN_DATA_EVENT(EDismissAIFromRace, kValueFields),
    NIGHTRUN_DATA_EVENT(EEnterEngagableTrigger, kValueFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EEnterPreRaceMatchup),
    NIGHTRUN_DATA_EVENT(EExampleEvent, kExampleFields),
    NIGHTRUN_CODE_EVENT(EFlasherGenericDebug),
    NIGHTRUN_CODE_EVENT(EGPSFinished),
    NIGHTRUN_DATA_EVENT(ENISFakeFar, kFloatFields),
    NIGHTRUN_CODE_EVENT(ENISFlasherOn),
    NIGHTRUN_DATA_EVENT(ENISTimeOfDay, kTimeOfDayFields),
    NIGHTRUN_DATA_EVENT(ENISWorldAnimTrigger, kWorldAnimFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EReloadHud),
    NIGHTRUN_DATA_EVENT(ERollingCheck, kValueFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ESelectEngagableTrigger),
    NIGHTRUN_DATA_EVENT(ESetAIPlayerOffset, kValueFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(ESetPlayerCollisionCache),
    NIGHTRUN_DATA_EVENT(ESetTrafficPattern, kTrafficPatternFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EShowCanyonInstructionFlashers),
    NIGHTRUN_DATA_EVENT(EShowMessageScreen, kIntFields),
    NIGHTRUN_DATA_EVENT(ESndGameState, kTwoValueFields),
    NIGHTRUN_CODE_EVENT(EVoipActivated),
    NIGHTRUN_CODE_EVENT(EVoipDeactivated),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EWorldMapOnInTrigger),
};
// Counted here, where the array's size is known. The header declares the array without a bound, so
// other files depend on this number.
const uint32_t kNoActionEventTypeCount = uint32_t(std::size(kNoActionEventTypes));

} // namespace Catalogue

/*
 * Declares event types that are plain carriers: the constructor hands its own size to the base and
 * stores the arguments. Macros stamp out the types that share a shape, and the remaining ones are
 * written out. Types with a Create can be built from a record, while the others are constructed
 * directly by code. Text pointers come in two kinds, copies made for the event and one that still
 * belongs to the poster, and the difference decides how long the poster's text must live.
 */
#pragma once
// Events without an action: firing them runs the base destructor only. They are registered, created
// from data, scripts or code, and carried through the queues with their fields; what reads them
// does so while they wait in their queue.
#include "game/engine/events/catalogue/CatalogueSupport.h"

#include <cstdint>

// The size has to be that of the final type, which the base cannot work out for itself; inside a
// constructor the class counts as complete, so sizeof(Name) compiles. The expansion ends in a
// semicolon, so uses carry none.
#define NIGHTRUN_NO_FIELD_EVENT(Name)                                  \
    class Name final : public EventSys::Event {                        \
    public:                                                            \
        Name() : EventSys::Event(sizeof(Name)) {}                      \
        NIGHTRUN_EVENT_NO_ACTION(Name)                                 \
        NIGHTRUN_EVENT_CREATE                                          \
    };

NIGHTRUN_NO_FIELD_EVENT(E911Call)
NIGHTRUN_NO_FIELD_EVENT(EDDayFlowDone)
NIGHTRUN_NO_FIELD_EVENT(EEnterPreRaceMatchup)
NIGHTRUN_NO_FIELD_EVENT(EReloadHud)
NIGHTRUN_NO_FIELD_EVENT(ESelectEngagableTrigger)
NIGHTRUN_NO_FIELD_EVENT(EShowCanyonInstructionFlashers)
NIGHTRUN_NO_FIELD_EVENT(EWorldMapOnInTrigger)

// Posted by the route guidance when the route is finished.
class EGPSFinished final : public EventSys::Event {
public:
    // Written out because the macro above would also declare a Create, which this type does not
    // have.
    EGPSFinished() : EventSys::Event(sizeof(EGPSFinished)) {}
    NIGHTRUN_EVENT_NO_ACTION(EGPSFinished)
};

class EDebugPrint final : public EventSys::Event {
public:
    // The text is copied during construction, so the caller's buffer may go away afterwards.
    explicit EDebugPrint(const char* text);
    NIGHTRUN_EVENT_NO_ACTION(EDebugPrint)
    NIGHTRUN_EVENT_CREATE
    const char* fText; // copy in the queue, or null
};

class EDebugScreenMessage final : public EventSys::Event {
public:
    EDebugScreenMessage(const char* text, float time, uint32_t value1, uint32_t value2);
    NIGHTRUN_EVENT_NO_ACTION(EDebugScreenMessage)
    NIGHTRUN_EVENT_CREATE
    const char* fText; // copy in the queue, or null
    float fTime;
    uint32_t fValue1;
    uint32_t fValue2;
};

// Two 32-bit fields: a handle from the context (or 0) and a value.
#define NIGHTRUN_HANDLE_VALUE_EVENT(Name)                                                                   \
    class Name final : public EventSys::Event {                                                             \
    public:                                                                                                 \
        Name(HSIMABLE target, uint32_t value) : EventSys::Event(sizeof(Name)), fTarget(target), fValue(value) {} \
        NIGHTRUN_EVENT_NO_ACTION(Name)                                                                      \
        NIGHTRUN_EVENT_CREATE                                                                               \
        HSIMABLE fTarget;                                                                                   \
        uint32_t fValue;                                                                                    \
    };
// Create fills fTarget from the context's activator and fValue from the record, so only fValue has
// a descriptor.
NIGHTRUN_HANDLE_VALUE_EVENT(EDismissAIFromRace)
NIGHTRUN_HANDLE_VALUE_EVENT(ESetAIPlayerOffset)

// One 32-bit value.
#define NIGHTRUN_VALUE_EVENT(Name, Type, create)                                                            \
    class Name final : public EventSys::Event {                                                             \
    public:                                                                                                 \
        explicit Name(Type value) : EventSys::Event(sizeof(Name)), fValue(value) {}                        \
        NIGHTRUN_EVENT_NO_ACTION(Name)                                                                      \
        create                                                                                              \
        Type fValue;                                                                                        \
    };
NIGHTRUN_VALUE_EVENT(EEnterEngagableTrigger, uint32_t, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_VALUE_EVENT(ENISFakeFar, float, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_VALUE_EVENT(ERollingCheck, uint32_t, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_VALUE_EVENT(ESetPlayerCollisionCache, uint32_t, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_VALUE_EVENT(EShowMessageScreen, int32_t, NIGHTRUN_EVENT_CREATE)
NIGHTRUN_VALUE_EVENT(ENISFlasherOn, uint8_t, )
NIGHTRUN_VALUE_EVENT(EVoipActivated, uint32_t, )
NIGHTRUN_VALUE_EVENT(EVoipDeactivated, uint32_t, )

class EExampleEvent final : public EventSys::Event {
public:
    // Groups the thirteen record values so that the constructor takes one argument for them.
    // Members stand in record order. The text pointers are the caller's until the constructor
    // swaps them for copies.
    struct Fields {
        const char* text1;
        uint32_t key1;
        float float1;
        uint32_t uint1;
        int32_t int1;
        const char* text2;
        uint32_t key2;
        uint32_t uint2;
        float float2;
        int32_t int2;
        const char* text3;
        uint32_t key3;
        uint32_t key4;
    };
    EExampleEvent(const Fields& fields, const bVector4& vector2, const bVector4& vector3);
    NIGHTRUN_EVENT_NO_ACTION(EExampleEvent)
    NIGHTRUN_EVENT_CREATE
    Fields fFields; // texts copied into the queue
    // Copied by value from the context's vector2 and vector3, not from the record.
    bVector4 fVector2;
    bVector4 fVector3;
};

class EFlasherGenericDebug final : public EventSys::Event {
public:
    // Unlike the text events built from records, this one stores the pointer as given. The text
    // must outlive the event's wait in the queue, which a string literal does and a local buffer
    // does not.
    EFlasherGenericDebug(int playerIndex, const char* text, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
        : EventSys::Event(sizeof(EFlasherGenericDebug)), fPlayerIndex(playerIndex), fText(text),
          fValues{v1, v2, v3, v4}
    {
    }
    NIGHTRUN_EVENT_NO_ACTION(EFlasherGenericDebug)
    int fPlayerIndex;
    const char* fText; // a constant text of the poster
    uint32_t fValues[4];
};

class ENISTimeOfDay final : public EventSys::Event {
public:
    // The arguments keep record order: a lands in fValues[0] and d in fValues[3], matching the
    // descriptors fValue0 to fValue3.
    ENISTimeOfDay(float a, float b, float c, float d) : EventSys::Event(sizeof(ENISTimeOfDay)), fValues{a, b, c, d} {}
    NIGHTRUN_EVENT_NO_ACTION(ENISTimeOfDay)
    NIGHTRUN_EVENT_CREATE
    float fValues[4];
};

class ENISWorldAnimTrigger final : public EventSys::Event {
public:
    ENISWorldAnimTrigger(const char* name, float value, uint32_t v1, uint32_t v2);
    NIGHTRUN_EVENT_NO_ACTION(ENISWorldAnimTrigger)
    NIGHTRUN_EVENT_CREATE
    const char* fName; // copy in the queue, or null
    float fFloat;
    uint32_t fValue1;
    uint32_t fValue2;
};

class ESetTrafficPattern final : public EventSys::Event {
public:
    // The argument order follows the record, number first.
    ESetTrafficPattern(float value, const char* pattern);
    NIGHTRUN_EVENT_NO_ACTION(ESetTrafficPattern)
    NIGHTRUN_EVENT_CREATE
    float fValue;
    const char* fPattern; // copy in the queue, or null
};

class ESndGameState final : public EventSys::Event {
public:
    // Takes the values in record order. Both are unsigned 32-bit, so swapped arguments would
    // compile without complaint.
    ESndGameState(uint32_t v1, uint32_t v2) : EventSys::Event(sizeof(ESndGameState)), fValue1(v1), fValue2(v2) {}
    NIGHTRUN_EVENT_NO_ACTION(ESndGameState)
    NIGHTRUN_EVENT_CREATE
    uint32_t fValue1;
    uint32_t fValue2;
};

#undef NIGHTRUN_NO_FIELD_EVENT
#undef NIGHTRUN_HANDLE_VALUE_EVENT
#undef NIGHTRUN_VALUE_EVENT

namespace Catalogue {
// The array type is incomplete here, so sizeof and std::size do not work on it; walk it with the
// count below.
extern const EventSys::EventTypeDescriptor kNoActionEventTypes[];
extern const uint32_t kNoActionEventTypeCount;
} // namespace Catalogue

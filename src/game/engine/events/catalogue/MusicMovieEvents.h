#pragma once
// Music, speech, moment and movie events: music flows steered by MNotifyMusicFlow messages to the
// port named after the flow, moment voice-overs and world-sound moments, and movies played at once
// or queued with the career. All are in queue 0; texts marked copied are copied behind the event.
#include "game/engine/events/catalogue/EventTargets.h"
#include "game/frontend/public/IFrontEnd.h"

#define NIGHTRUN_MUSIC_EVENT(ClassName)                                                    \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        ClassName() : EventSys::Event(sizeof(ClassName)) {}                                \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
    }
NIGHTRUN_MUSIC_EVENT(EPlayRaceMusic);            // 1 to "ForceRaceMusic"
NIGHTRUN_MUSIC_EVENT(EPlayAuditionBreakerMusic); // 1 to "Audition"
NIGHTRUN_MUSIC_EVENT(EStopCustomMusic);          // 0 to "StopCustom"
#undef NIGHTRUN_MUSIC_EVENT

// A text-only event: the name (copied), and its action.
#define NIGHTRUN_NAMED_EVENT(ClassName)                                                    \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        explicit ClassName(const char* name);                                              \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData*);  \
        const char* fName;                                                                 \
    }
NIGHTRUN_NAMED_EVENT(EPlayCustomMusic); // firing: the collection's music value to "Custom"
NIGHTRUN_NAMED_EVENT(EPlayRaceMovie);   // constructor: asks the front end to play the movie
NIGHTRUN_NAMED_EVENT(EPlayMissionFMV);  // constructor: posts EPlayRaceMovie
NIGHTRUN_NAMED_EVENT(EQueueMovie);      // firing: queues the movie with the career
#undef NIGHTRUN_NAMED_EVENT

class ETerminateMusic final : public EventSys::Event {
public:
    explicit ETerminateMusic(uint32_t value) : EventSys::Event(sizeof(ETerminateMusic)), fValue(value) {}
    NIGHTRUN_EVENT(ETerminateMusic)
    NIGHTRUN_EVENT_CREATE
    uint32_t fValue;
};

class EVoiceOverMoment final : public EventSys::Event {
public:
    EVoiceOverMoment(uint32_t momentKey, uint32_t lineIndex, uint8_t flag)
        : EventSys::Event(sizeof(EVoiceOverMoment)), fMomentKey(momentKey), fLineIndex(lineIndex), fFlag(flag)
    {
    }
    NIGHTRUN_EVENT(EVoiceOverMoment)
    NIGHTRUN_EVENT_CREATE
    uint32_t fMomentKey;
    uint32_t fLineIndex;
    uint8_t fFlag;
};

// Acts in its constructor: picks one line of the number list at random and posts EVoiceOverMoment.
class EPlayMissionVoiceOver final : public EventSys::Event {
public:
    // Characters of the list that are read, and numbers kept.
    static constexpr int kMaxListLength = 255;
    static constexpr int kMaxNumbers = 18;

    EPlayMissionVoiceOver(const char* momentName, const char* numberList, uint8_t flag);
    NIGHTRUN_EVENT_NO_ACTION(EPlayMissionVoiceOver)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

    // Reads the decimal numbers of `list` (separated by any non-digit characters) from its first
    // kMaxListLength characters, keeping at most `capacity`; returns how many were kept. A number
    // too large for 32 bits stays at 0xFFFFFFFF.
    static int ParseNumberList(const char* list, uint32_t* numbers, int capacity);

    const char* fMomentName; // copied
    const char* fNumberList; // used in the constructor only
    uint8_t fFlag;
};

class EPlayMomentByKey final : public EventSys::Event {
public:
    EPlayMomentByKey(const bVector4& position, const char* momentName, uint32_t momentKey, uint8_t worldSound);
    NIGHTRUN_EVENT(EPlayMomentByKey)
    NIGHTRUN_EVENT_CREATE
    bVector4 fPosition; // from the context
    const char* fMomentName; // copied
    uint32_t fMomentKey;
    uint8_t fWorldSound;
};

class EPlayMomentByPosition final : public EventSys::Event {
public:
    explicit EPlayMomentByPosition(const bVector4& position)
        : EventSys::Event(sizeof(EPlayMomentByPosition)), fPosition(position)
    {
    }
    NIGHTRUN_EVENT(EPlayMomentByPosition)
    NIGHTRUN_EVENT_CREATE
    bVector4 fPosition; // from the context
};

namespace EventSys {
extern const EventTypeDescriptor kMusicMovieEventTypes[];
extern const uint32_t kMusicMovieEventTypeCount;
} // namespace EventSys

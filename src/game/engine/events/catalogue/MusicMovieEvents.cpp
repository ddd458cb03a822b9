/*
 * Turns data records into events that steer music, play voice-overs and sound moments, and request
 * movies. Create reads the record and posts the event to EventTargets::kQueue. Music flows,
 * moments and the career movie act in the destructor, when the event fires, while EPlayRaceMovie,
 * EPlayMissionFMV and EPlayMissionVoiceOver act in the constructor. Two of those hand on to a
 * second event: the mission movie posts EPlayRaceMovie and the mission voice-over posts
 * EVoiceOverMoment. Names are copied with the event before use, and the tables at the end describe
 * the record fields.
 */
#include "game/engine/events/catalogue/MusicMovieEvents.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bString.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/EventAttributes.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/speech/public/ISpeech.h"

#include <iterator>

namespace {

// Posts MNotifyMusicFlow with `value` to the port named after the music flow.
void NotifyMusicFlow(const char* port, uint32_t value)
{
    // The port alone selects the flow: "ForceRaceMusic" and "Audition" both get the value 1 and
    // differ just in where it is delivered.
    MNotifyMusicFlow message;
    message.fValue = value;
    Catalogue::Send(message, UCrc32::HashString(port));
}

} // namespace

EPlayRaceMusic::~EPlayRaceMusic() { NotifyMusicFlow("ForceRaceMusic", 1); }
EPlayAuditionBreakerMusic::~EPlayAuditionBreakerMusic() { NotifyMusicFlow("Audition", 1); }
EStopCustomMusic::~EStopCustomMusic() { NotifyMusicFlow("StopCustom", 0); }

ETerminateMusic::~ETerminateMusic()
{
    // This message goes out through SendNow, while the other music flows here use Send.
    MNotifyMusicFlow message;
    message.fValue = fValue;
    Catalogue::SendNow(message, Catalogue::PortKey("Terminate"));
}

EPlayCustomMusic::EPlayCustomMusic(const char* name) : EventSys::Event(sizeof(EPlayCustomMusic)), fName(nullptr)
{
    // The name is read again in the destructor, when the caller's text may be gone, so the event
    // keeps its own copy.
    fName = EventSys::CopyEventText(this, name);
}
EPlayCustomMusic::~EPlayCustomMusic()
{
    if (EventSys::IsEmptyText(fName))
        return;
    // The copied name is hashed to a key, and the key selects the collection that holds the music
    // value.
    const Attrib::Collection* music =
        Attrib::FindCollection(EventAttributes::kCustomMusicClass, Attrib::StringToKey(fName));
    uint32_t value = 0;
    // A failed lookup sends nothing, so the initial 0 does not reach the port as if it were a real
    // value.
    if (EventAttributes::GetCustomMusicValue(music, &value))
        NotifyMusicFlow("Custom", value);
}

EPlayRaceMovie::EPlayRaceMovie(const char* name) : EventSys::Event(sizeof(EPlayRaceMovie)), fName(nullptr)
{
    fName = EventSys::CopyEventText(this, name);
    // The message is the front end's once handed over.
    auto* message = new FE::FEPlayMovieMessage();
    message->type = UCrc32::Constant("FEPlayMovieMessage");
    // The size covers the whole structure, including the fixed name buffer, whatever the length of
    // the name.
    message->size = uint32_t(sizeof *message);
    message->kind = 1;
    // The copy is bounded by the size of the message's own buffer. The message therefore does not
    // depend on the event's text, which goes away with the event.
    bSafeStrCpy(message->movieName, fName, int(FE::FEPlayMovieMessage::kNameSize));
    message->flag = 0;
    // The request is made while the event is being built, so the movie does not wait for the event
    // to fire; the destructor has nothing left to do.
    Seam<IFrontEnd>::Get().OnPauseRequest(18, 1, 0, message);
}
EPlayRaceMovie::~EPlayRaceMovie() = default;

EPlayMissionFMV::EPlayMissionFMV(const char* name) : EventSys::Event(sizeof(EPlayMissionFMV)), fName(nullptr)
{
    fName = EventSys::CopyEventText(this, name);
    // EPlayRaceMovie makes its own copy of the name, so the two events can end in either order.
    EventSys::Post<EPlayRaceMovie>(EventTargets::kQueue, fName);
}
EPlayMissionFMV::~EPlayMissionFMV() = default;

EQueueMovie::EQueueMovie(const char* name) : EventSys::Event(sizeof(EQueueMovie)), fName(nullptr)
{
    fName = EventSys::CopyEventText(this, name);
}
EQueueMovie::~EQueueMovie()
{
    Seam<IGameplay>::Get().QueueCareerMovie(fName, 10, 2);
}

EVoiceOverMoment::~EVoiceOverMoment()
{
    Seam<ISpeech>::Get().PlayMoment(fMomentKey, fLineIndex, fFlag != 0);
}

// Walks the text once, building the current number digit by digit and storing it when a non-digit
// or the end is met. For "3,,12" it stores 3 at the first comma, nothing at the second and 12 at
// the end, and returns 2. A minus sign is just a separator, so "-5" gives 5.
int EPlayMissionVoiceOver::ParseNumberList(const char* list, uint32_t* numbers, int capacity)
{
    int count = 0;
    if (list == nullptr || numbers == nullptr)
        return 0;
    uint32_t value = 0;
    bool inNumber = false;
    auto finish = [&]() {
        // inNumber tells a real 0 from no digits at all, so "0" is kept while a run of separators
        // adds nothing. Numbers beyond the capacity are dropped.
        if (inNumber && count < capacity)
            numbers[count++] = value;
        inNumber = false;
        value = 0;
    };
    // The length test comes before the read, so no character past the limit is touched even when
    // the list has no terminator there.
    for (int i = 0; i < kMaxListLength && list[i] != '\0'; ++i) {
        const char c = list[i];
        if (c >= '0' && c <= '9') {
            const uint32_t digit = uint32_t(c - '0');
            // The test runs before multiplying, so the sum cannot wrap. For 4294967296 the value
            // is 429496729 when the digit 6 arrives, the limit is 429496728, and the result sticks
            // at 0xFFFFFFFF for this and further digits.
            value = value > (0xFFFFFFFFu - digit) / 10u ? 0xFFFFFFFFu : value * 10u + digit;
            inNumber = true;
        } else {
            finish();
        }
    }
    // A number that ends with the text has no separator after it and would be lost without this
    // call.
    finish();
    return count;
}

EPlayMissionVoiceOver::EPlayMissionVoiceOver(const char* momentName, const char* numberList, uint8_t flag)
    : EventSys::Event(sizeof(EPlayMissionVoiceOver)), fMomentName(nullptr), fNumberList(numberList), fFlag(flag)
{
    fMomentName = EventSys::CopyEventText(this, momentName);
    if (EventSys::IsEmptyText(fMomentName))
        return;
    const uint32_t momentKey = Attrib::StringToKey(fMomentName);
    uint32_t numbers[kMaxNumbers];
    // The list is parsed here because its text is not copied; the stored pointer is the caller's.
    const int count = ParseNumberList(fNumberList, numbers, kMaxNumbers);
    // A list without a number names no line: nothing is played.
    if (count == 0)
        return;
    const int pick = bRandom(count);
    const uint32_t line = numbers[(pick >= 0 && pick < count) ? pick : 0];
    EventSys::Post<EVoiceOverMoment>(EventTargets::kQueue, momentKey, line, fFlag);
}

EPlayMomentByKey::EPlayMomentByKey(const bVector4& position, const char* momentName, uint32_t momentKey,
                                   uint8_t worldSound)
    : EventSys::Event(sizeof(EPlayMomentByKey)), fPosition(position), fMomentName(nullptr), fMomentKey(momentKey),
      fWorldSound(worldSound)
{
    fMomentName = EventSys::CopyEventText(this, momentName);
}
EPlayMomentByKey::~EPlayMomentByKey()
{
    IAudio& audio = Seam<IAudio>::Get();
    // A nonzero key from the record wins; the name is hashed only when that key is 0.
    uint32_t key = fMomentKey != 0 ? fMomentKey : Attrib::StringToKey(fMomentName);
    // The world sound has to be queued first, because the key it returns replaces the one given to
    // the moment event.
    if (fWorldSound != 0)
        key = audio.QueueWorldSound(key);
    audio.QueueMomentEvent(key, fPosition);
}

EPlayMomentByPosition::~EPlayMomentByPosition()
{
    Seam<IAudio>::Get().TriggerMomentAtPosition(fPosition);
}

// Creation from records.

namespace {
bVector4 ContextPosition(const EventSys::DynamicData* context)
{
    // Without a context the position is all zeros, so the moment is still posted, at the origin.
    return context != nullptr ? context->position : bVector4{0.0f, 0.0f, 0.0f, 0.0f};
}
} // namespace

#define NIGHTRUN_CREATE_EMPTY(ClassName)                                            \
    EventSys::Event* ClassName::Create(const void*, const EventSys::DynamicData*)   \
    {                                                                               \
        return EventSys::Post<ClassName>(EventTargets::kQueue);                                       \
    }
NIGHTRUN_CREATE_EMPTY(EPlayRaceMusic)
NIGHTRUN_CREATE_EMPTY(EPlayAuditionBreakerMusic)
NIGHTRUN_CREATE_EMPTY(EStopCustomMusic)
#undef NIGHTRUN_CREATE_EMPTY

#define NIGHTRUN_CREATE_NAMED(ClassName)                                                    \
    EventSys::Event* ClassName::Create(const void* record, const EventSys::DynamicData*)    \
    {                                                                                       \
        EventSys::RecordReader r(record);                                                   \
        return EventSys::Post<ClassName>(EventTargets::kQueue, r.Text());                                     \
    }
NIGHTRUN_CREATE_NAMED(EPlayCustomMusic)
NIGHTRUN_CREATE_NAMED(EPlayRaceMovie)
NIGHTRUN_CREATE_NAMED(EPlayMissionFMV)
NIGHTRUN_CREATE_NAMED(EQueueMovie)
#undef NIGHTRUN_CREATE_NAMED

EventSys::Event* ETerminateMusic::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    return EventSys::Post<ETerminateMusic>(EventTargets::kQueue, r.U32());
}

EventSys::Event* EVoiceOverMoment::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    // The reader advances with each call, and C++ does not fix the order in which arguments are
    // evaluated. Reading into locals keeps the record order: key, line, flag.
    const uint32_t key = r.U32();
    const uint32_t line = r.U32();
    const uint8_t flag = r.U8();
    return EventSys::Post<EVoiceOverMoment>(EventTargets::kQueue, key, line, flag);
}

EventSys::Event* EPlayMissionVoiceOver::Create(const void* record, const EventSys::DynamicData*)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const char* list = r.Text();
    const uint8_t flag = r.U8();
    return EventSys::Post<EPlayMissionVoiceOver>(EventTargets::kQueue, name, list, flag);
}

EventSys::Event* EPlayMomentByKey::Create(const void* record, const EventSys::DynamicData* context)
{
    EventSys::RecordReader r(record);
    const char* name = r.Text();
    const uint32_t key = r.U32();
    const uint8_t worldSound = r.U8();
    // The position comes from the context rather than the record, which is why the field table has
    // no entry for it.
    return EventSys::Post<EPlayMomentByKey>(EventTargets::kQueue, ContextPosition(context), name, key, worldSound);
}

EventSys::Event* EPlayMomentByPosition::Create(const void*, const EventSys::DynamicData* context)
{
    return EventSys::Post<EPlayMomentByPosition>(EventTargets::kQueue, ContextPosition(context));
}

namespace EventSys {
namespace {
// Each table lists its fields in the order in which Create reads them; change both together.
const EventFieldDescriptor kCustomMusicFields[] = {CopiedText("fName")};
const EventFieldDescriptor kTerminateFields[] = {Field(kFieldUInt32, "fValue")};
const EventFieldDescriptor kVoiceOverMomentFields[] = {Field(kFieldNameKey, "fMomentKey"),
                                                       Field(kFieldUInt32, "fLineIndex"), Field(kFieldUInt8, "fFlag")};
// fNumberList is plain text, not copied text, since the event keeps just the pointer.
const EventFieldDescriptor kMissionVoiceOverFields[] = {CopiedText("fMomentName"), Field(kFieldText, "fNumberList"),
                                                        Field(kFieldUInt8, "fFlag")};
const EventFieldDescriptor kMomentByKeyFields[] = {CopiedText("fMomentName"), Field(kFieldNameKey, "fMomentKey"),
                                                   Field(kFieldUInt8, "fWorldSound")};
const EventFieldDescriptor kMovieFields[] = {CopiedText("fMovieName")};
} // namespace

const EventTypeDescriptor kMusicMovieEventTypes[] = {
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EPlayRaceMusic),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EPlayAuditionBreakerMusic),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EStopCustomMusic),
    NIGHTRUN_DATA_EVENT(EPlayCustomMusic, kCustomMusicFields),
    NIGHTRUN_DATA_EVENT(ETerminateMusic, kTerminateFields),
    NIGHTRUN_DATA_EVENT(EVoiceOverMoment, kVoiceOverMomentFields),
    NIGHTRUN_DATA_EVENT(EPlayMissionVoiceOver, kMissionVoiceOverFields),
    NIGHTRUN_DATA_EVENT(EPlayMomentByKey, kMomentByKeyFields),
    NIGHTRUN_DATA_EVENT_NO_FIELDS(EPlayMomentByPosition),
    NIGHTRUN_DATA_EVENT(EPlayRaceMovie, kMovieFields),
    NIGHTRUN_DATA_EVENT(EPlayMissionFMV, kMovieFields),
    NIGHTRUN_DATA_EVENT(EQueueMovie, kMovieFields),
};
// Derived from the array, so a new entry is counted without further edits.
const uint32_t kMusicMovieEventTypeCount = uint32_t(std::size(kMusicMovieEventTypes));
} // namespace EventSys

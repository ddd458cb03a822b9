/*
 * Keeps a ring of play requests that complete without producing sound. HandleEvent hands out a
 * handle and appends a play or stop command; the executed command fills or clears the ring;
 * Service then walks it from currentIndex, publishes the handle and length of the request it meets
 * and frees it. Completion is not stored per request: the done query compares a handle with the
 * published attributes and the two last-handle fields. The ring lives in the tail of Instance, so
 * GetSize and Construct have to agree on its length.
 */
#include "packages/audiocore/players/HwPlayer.h"

#include "packages/audiocore/Request.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiocore/plugins/SndPlayer1.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {
namespace {

enum RequestState : uint8_t { kFree = 0, kAccepted = 1, kDone = 4, kLost = 5 };

// An entry is in use whenever its state is not kFree. sampleRate stays 0 when no header could be
// read, and Service then publishes a length of 0.
struct HwRequest {
    float handle;
    float sampleRate;
    uint32_t sampleCount;
    int32_t loopStart;
    uint8_t state;
    uint8_t channels;
    uint8_t codec;
    uint8_t expelMode;
    const uint8_t* data; // after the header
};

// The header must stay first, because PlugIn pointers are cast to Instance, and the table last,
// because its entries run past the declared one. currentIndex is the request Service looks at
// next, tailIndex the slot the next play takes; when they are equal the ring is either empty or
// full, and the slot's state tells which.
struct Instance {
    PlugIn header;
    Value attributes[18];
    Request service;
    float handleCounter;
    float lastProcessedHandle;
    float lastAcceptedHandle;
    float playPosition;
    uint8_t tableSize;
    uint8_t currentIndex;
    uint8_t tailIndex;
    uint8_t serviceRegistered;
    HwRequest table[1]; // tableSize of them

    HwRequest* Table() { return table; }
};

struct PlayCommand {
    CommandHandler handler;
    Instance* player;
    const uint8_t* resident;
    uint64_t residentBytes;
    uint16_t size;
    uint8_t expelMode;
    uint8_t reserved;
    float handle;
};
struct StopCommand {
    CommandHandler handler;
    Instance* player;
};

uint32_t ExecutePlay(void* record)
{
    auto* c = static_cast<PlayCommand*>(record);
    Instance* s = c->player;
    // Set before the full-table test so that a dropped play still counts as processed. With two
    // slots taken by handles 1 and 2 and no service in between, play 3 leaves this at 3 and
    // lastAcceptedHandle at 2.
    s->lastProcessedHandle = c->handle;
    HwRequest& r = s->Table()[s->tailIndex];
    if (r.state != kFree)
        return sizeof(PlayCommand); // the table is full: dropped
    r = HwRequest{c->handle, 0.0f, 0, -1, kAccepted, 0, 0, c->expelMode, nullptr};
    SampleHeader h;
    // A missing, empty or unreadable header does not reject the request: it stays accepted with a
    // rate and sample count of 0 and completes like the others.
    if (c->resident && c->residentBytes && ReadSampleHeader(c->resident, size_t(c->residentBytes), &h)) {
        r.sampleRate = float(h.sampleRate);
        r.sampleCount = h.sampleCount;
        r.loopStart = h.loopStart;
        r.channels = h.channels;
        r.codec = h.codec;
        r.data = c->resident + h.headerBytes;
    }
    s->tailIndex = uint8_t((s->tailIndex + 1) % s->tableSize);
    s->lastAcceptedHandle = c->handle;
    return sizeof(PlayCommand);
}

void Finalise(Instance* s, HwRequest& r)
{
    // Read before the entry is overwritten, since that resets expelMode.
    const bool expel = r.expelMode == EXPELMODE_DIE;
    r = HwRequest{0.0f, 0.0f, 0, -1, kFree, 0, 0, 0, nullptr};
    if (expel && s->header.voice)
        Voice::Release(s->header.voice);
}

// Only the current request goes through Finalise and can release the voice; those queued behind it
// are wiped whatever their expelMode.
uint32_t ExecuteStop(void* record)
{
    Instance* s = static_cast<StopCommand*>(record)->player;
    HwRequest& current = s->Table()[s->currentIndex];
    if (current.state != kFree)
        Finalise(s, current);
    for (int i = 0; i < s->tableSize; ++i)
        s->Table()[i] = HwRequest{0.0f, 0.0f, 0, -1, kFree, 0, 0, 0, nullptr};
    s->currentIndex = s->tailIndex = 0;
    // With the newest handle published as current, lower handles pass the first test of the done
    // query.
    s->attributes[HwPlayer::ATTRIBUTE_GETCURRENTREQUEST] = Value::Float(s->handleCounter);
    return sizeof(StopCommand);
}

void Service(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    if (s->header.voice && s->header.voice->state == kVoiceStopped)
        return;
    // One turn per slot at most. When a full table is finished in one pass, no free slot is met,
    // so the attributes still describe the last request until the next service takes the branch
    // below.
    for (int guard = 0; guard < s->tableSize; ++guard) {
        HwRequest& r = s->Table()[s->currentIndex];
        // An idle player publishes the newest handle together with a length of 0, the pair that
        // the done query reads as finished.
        if (r.state == kFree) {
            s->attributes[HwPlayer::ATTRIBUTE_GETCURRENTREQUEST] = Value::Float(s->handleCounter);
            s->attributes[HwPlayer::ATTRIBUTE_GETSAMPLEPOSITION] = Value::Double(0.0);
            s->attributes[HwPlayer::ATTRIBUTE_GETSAMPLELENGTH] = Value::Double(0.0);
            return;
        }
        s->attributes[HwPlayer::ATTRIBUTE_GETCURRENTREQUEST] = Value::Float(r.handle);
        s->attributes[HwPlayer::ATTRIBUTE_GETSAMPLEPOSITION] =
            Value::Double(r.sampleRate > 0.0f ? double(s->playPosition) / r.sampleRate : 0.0);
        // 96000 samples at 48000 Hz publish 2.0 seconds; a rate of 0 publishes 0 instead of
        // dividing by it.
        s->attributes[HwPlayer::ATTRIBUTE_GETSAMPLELENGTH] =
            Value::Double(r.sampleRate > 0.0f ? double(r.sampleCount) / r.sampleRate : 0.0);
        if (r.state == kAccepted)
            r.state = kDone; // no hardware voice on this platform: done at once
        if (r.state == kLost) {
            Finalise(s, r);
            if (s->header.voice)
                Voice::Stop(s->header.voice, 4);
            return;
        }
        if (r.state != kDone)
            return;
        Finalise(s, r);
        s->currentIndex = uint8_t((s->currentIndex + 1) % s->tableSize);
    }
}

// The service was registered with a pointer to this instance, so it has to be cancelled before the
// instance goes away. The flag is still 0 if registration failed in Construct.
void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->serviceRegistered) {
        p->system->CancelRequest(&s->service);
        s->serviceRegistered = 0;
    }
    HwRequest& current = s->Table()[s->currentIndex];
    if (current.state != kFree)
        current = HwRequest{0.0f, 0.0f, 0, -1, kFree, 0, 0, 0, nullptr};
}

void HandleEvent(PlugIn* p, int eventIndex, Value* v)
{
    auto* s = reinterpret_cast<Instance*>(p);
    switch (eventIndex) {
    case HwPlayer::EVENT_PLAY: {
        s->handleCounter += 1.0f;
        // Handles run from 1 to 4194304 and then start again at 1, so 0 is never handed out. A
        // float holds whole numbers of this size exactly, so adding 1 is not lost to rounding.
        if (s->handleCounter > HwPlayer::kHandleLimit)
            s->handleCounter = 1.0f;
        const double bytes = v[3].Number();
        // A negative size becomes 0, because converting a negative double to an unsigned type is
        // undefined; ExecutePlay then reads no header.
        PlayCommand record{&ExecutePlay, s, static_cast<const uint8_t*>(v[0].AsPointer()),
                           bytes > 0.0 ? uint64_t(bytes) : 0, uint16_t(sizeof(PlayCommand)),
                           uint8_t(std::nearbyint(v[1].Number())), 0, s->handleCounter};
        p->system->AppendCommand(&record, sizeof record);
        v[2] = Value::Float(s->handleCounter);
        return;
    }
    case HwPlayer::EVENT_STOP: {
        StopCommand record{&ExecuteStop, s};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    case HwPlayer::EVENT_ISREQUESTDONE: {
        const float h = float(v[0].Number());
        const float current = s->attributes[HwPlayer::ATTRIBUTE_GETCURRENTREQUEST].LowFloat();
        const bool lengthZero = s->attributes[HwPlayer::ATTRIBUTE_GETSAMPLELENGTH].AsDouble() == 0.0;
        // The last clause covers dropped plays, which never become current through a slot: with 2
        // accepted and 3 processed, handle 3 is done once the published length is 0.
        const bool done = current > h || (lengthZero && (current == h || (h > s->lastAcceptedHandle &&
                                                                           h <= s->lastProcessedHandle)));
        v[1] = Value::Integer(done ? 1 : 0);
        return;
    }
    default: return;
    }
}

uint32_t GetRequestTicks(PlugIn*) { return 0; }

const PlugInMethods kMethods = {&Release, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

// Rounds and clamps the requested count to what the uint8_t size and indices can hold: 2.6 gives
// 3, 0 gives 1 and 300 gives 255.
int TableSize(const Value* constructorValues)
{
    if (!constructorValues)
        return 1;
    const double n = std::nearbyint(constructorValues[0].Number());
    return n < 1.0 ? 1 : n > 255.0 ? 255 : int(n);
}

uint32_t GetSize(const PlugInSpec* spec)
{
    const int n = TableSize(spec ? static_cast<const Value*>(spec->constructorValues) : nullptr);
    // Instance already contains one entry, so a table of 4 adds three more.
    return uint32_t(sizeof(Instance) + sizeof(HwRequest) * size_t(n - 1));
}

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->tableSize = uint8_t(TableSize(values));
    for (int i = 0; i < s->tableSize; ++i)
        s->Table()[i] = HwRequest{0.0f, 0.0f, 0, -1, kFree, 0, 0, 0, nullptr};
    s->handleCounter = 0.0f;
    s->lastProcessedHandle = s->lastAcceptedHandle = 0.0f;
    s->playPosition = 0.0f;
    s->currentIndex = s->tailIndex = 0;
    s->serviceRegistered = 0;
    s->service.Init();
    // Submitted last, since Service reads the table, indices and attributes set above.
    if (p->system->SubmitRequest(&s->service, &Service, s, "HwPlayer", 1, 1) != 0)
        return false;
    s->serviceRegistered = 1;
    return true;
}

int GetInputSamples(PlugIn*, MixContext*, bool, int) { return 0; }
int Process(PlugIn*, MixContext*, bool) { return 0; }

// The order is fixed: 1 constructor parameter, 18 attributes in the order of the Attribute enum,
// then the event parameters in the order HandleEvent indexes v. A row added in one group also
// changes the counts in the descriptor or in kEvents.
ValueDef gDefs[] = {
    MakeDef(kValueInput, kValueFloat, 1.0, 1.0, 255.0),      // CONSTRUCTORPARAM_MAXREQUESTS
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),         // SETPAUSECONTROL
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 32.0),       // SETPITCH
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1.0),        // SETGAIN
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1.0),        // SETDRY
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),        // SETWETMONO0
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),        // SETWETMONO7
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 3.0),         // SETFILTERTYPE
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0),    // SETFILTERFREQUENCY
    MakeDef(kValueInput, kValueFloat, 192000.0, 0.0, 192000.0), // SETFILTERBANDWIDTH
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0), // GETCURRENTREQUEST
    MakeDef(kValueOutput, kValueDouble, 0.0, 0.0, 1e300),    // GETSAMPLEPOSITION
    MakeDef(kValueOutput, kValueDouble, 0.0, -1.0, 1e300),   // GETSAMPLELENGTH
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),      // PLAYPARAM_RAMDATA
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),         // PLAYPARAM_EXPELMODE
    MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 4194304.0), // PLAYPARAM_REQUESTHANDLE
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e300),     // resident data bytes
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 4194304.0),  // ISREQUESTDONEPARAM_REQUESTHANDLE
    MakeDef(kValueOutput, kValueInteger, 0.0, 0.0, 1.0),     // ISREQUESTDONEPARAM_ISREQUESTDONE
};
// The first numbers are parameter counts by event index; 4 + 0 + 2 match the last six rows of
// gDefs.
const EventDef kEvents[] = {{4, 0}, {0, 0}, {2, 0}};
const int8_t kChannels[] = {0, kChannelsStandard, kChannelsEnd};

} // namespace

PlugInDescriptor gHwPlayerDescriptor = {
    "HwPlayer", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, kEvents,
    FourCc("HPl0"), PLUGINTYPE_INPUT_SOURCE, 1, 18, 3, {0, 1}, 0,
};

PlugInDescriptor* HwPlayer::GetDescriptor() { return &gHwPlayerDescriptor; }

} // namespace zt::audio::core

/*
 * Sums the signals of several voices into shared mix buffers and starts other voices from those
 * sums. Each sender embeds a link that sits in its SubMix's sender list and caches that SubMix's
 * buffer and channel count. Connections and registrations are queued as command records, and the
 * Execute functions change the lists when the records run. During a frame senders add into the
 * buffer and raise the SubMix's input count; the SubMix then copies the sum out, zeroes the buffer
 * and resets the count. A sender that leaves hands over its last sample levels, which the SubMix
 * fades out so that the signal does not jump to zero.
 */
#include "packages/audiocore/plugins/SubMix.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Voice.h"

#include <cstring>

namespace zt::audio::core {
namespace {

// Channels tracked for de-clicking. It matches the widest layout in the send matrix; channels from
// index 6 upward get no fade when a sender leaves.
constexpr int kLevels = 6;
constexpr float kSendRampStep = 0.015384615398943424f; // 1/65 of the change per sample

struct SubMixInstance;

// The link a Send or Route holds to its SubMix.
struct SenderLink {
    // The list is intrusive: the nodes live inside the Send and Route instances, so connecting
    // allocates nothing, but a sender must unlink before its memory goes away.
    SenderLink* next;
    SenderLink* previous;
    // Borrowed from the SubMix, which owns and frees it. SubMixRelease clears every link before
    // the free, so a connected link never holds a stale buffer.
    float* buffer;
    SubMixInstance* subMix;
    uint8_t channels;
};

struct SubMixInstance {
    // Must stay the first member, because the code casts between PlugIn pointers and instance
    // pointers in both directions.
    PlugIn header;
    // Planar: channel k occupies kFrameSamples floats starting at k * kFrameSamples. It is all
    // zero whenever no sender has added since the last SubMixProcess.
    float* mixBuffer;
    SenderLink* senders;
    // Links of the system-wide list headed by System::subMixList, which connecting by name
    // searches. They mean something only while registered is set.
    SubMixInstance* registryNext;
    SubMixInstance* registryPrevious;
    // Sum of the last output levels of senders that left since the last processed frame, one per
    // SubMix channel.
    float declick[kLevels];
    char name[kSubMixNameCharacters + 1];
    // Number of sender passes since SubMixProcess last ran. Zero means the mix buffer holds
    // nothing worth copying.
    uint16_t inputCount;
    uint8_t registered;
    uint8_t declickPending;
    void* registerCommand; // the queued register command until it runs
};

struct SendInstance {
    PlugIn header;
    Value attributes[1];
    SenderLink link;
    // Last sample of each input channel with the send gain applied, taken before the channel
    // matrix. SendDisconnect applies the matrix when it needs SubMix channels.
    float lastLevels[kLevels];
    float previousGain;
    // Set while the Send runs unconnected, so the first connected frame starts at the current gain
    // instead of ramping from an old one.
    uint8_t resetGain;
};

struct RouteInstance {
    PlugIn header;
    SenderLink link;
    // Indexed by SubMix channel, unlike the Send's levels, so they can go to the de-click without
    // any mapping.
    float lastLevels[kLevels];
    uint8_t firstSource;
    uint8_t firstTarget;
    uint8_t count;
};

// ---- the Send's channel matrix ----

#define S(o, i, g) SendRoute{o, i, g}
// Each table is named for inputs to outputs, and its entries are output, input, gain. Mono to
// stereo uses 0.707 on both sides, which keeps the total power close to that of the source (2 *
// 0.707 * 0.707 is about 1).
const SendRoute k1to1[] = {S(0, 0, 1.0f)};
const SendRoute k1to2[] = {S(0, 0, kSend707), S(1, 0, kSend707)};
const SendRoute k1to4[] = {S(0, 0, kSend707), S(1, 0, kSend707)};
// Mono goes to output 1 alone at full gain. The 6-channel layout keeps its left and right at 0 and
// 2, which is why the tables into 6 channels skip index 1 for stereo and 4-channel input.
const SendRoute k1to6[] = {S(1, 0, 1.0f)};
const SendRoute k2to1[] = {S(0, 0, 1.0f), S(0, 1, 1.0f)};
const SendRoute k2to2[] = {S(0, 0, 1.0f), S(1, 1, 1.0f)};
const SendRoute k2to4[] = {S(0, 0, 1.0f), S(1, 1, 1.0f)};
const SendRoute k2to6[] = {S(0, 0, 1.0f), S(2, 1, 1.0f)};
const SendRoute k4to1[] = {S(0, 0, 1.0f), S(0, 1, 1.0f), S(0, 2, 1.0f), S(0, 3, 1.0f)};
const SendRoute k4to2[] = {S(0, 0, 1.0f), S(1, 1, 1.0f), S(0, 2, 1.0f), S(1, 3, 1.0f)};
const SendRoute k4to4[] = {S(0, 0, 1.0f), S(1, 1, 1.0f), S(2, 2, 1.0f), S(3, 3, 1.0f)};
const SendRoute k4to6[] = {S(0, 0, 1.0f), S(2, 1, 1.0f), S(3, 2, 1.0f), S(4, 3, 1.0f)};
// Input 5 has no route here or in the folds to 2 and 4 channels, so it is heard only when the
// SubMix also has 6 channels.
const SendRoute k6to1[] = {S(0, 0, 1.0f), S(0, 1, 1.0f), S(0, 2, 1.0f), S(0, 3, 1.0f), S(0, 4, 1.0f)};
const SendRoute k6to2[] = {S(0, 0, 1.0f), S(0, 1, kSend707), S(0, 3, 1.0f),
                           S(1, 2, 1.0f), S(1, 1, kSend707), S(1, 4, 1.0f)};
const SendRoute k6to4[] = {S(0, 0, 1.0f), S(0, 1, kSend707), S(1, 2, 1.0f), S(1, 1, kSend707),
                           S(2, 3, 1.0f), S(3, 4, 1.0f)};
const SendRoute k6to6[] = {S(0, 0, 1.0f), S(1, 1, 1.0f), S(2, 2, 1.0f), S(3, 3, 1.0f), S(4, 4, 1.0f), S(5, 5, 1.0f)};
#undef S

struct SendRouteList {
    const SendRoute* routes;
    int count;
};
// Takes the route count from the array type, so a table can gain or lose entries without a
// separate count to keep in step.
template <size_t N>
constexpr SendRouteList L(const SendRoute (&r)[N])
{
    return SendRouteList{r, int(N)};
}
// The first index is the input layout and the second the output layout, both from LayoutIndex. A
// 4-channel signal into a stereo SubMix reads [2][1], the four routes of k4to2.
const SendRouteList kSendMatrix[4][4] = {
    {L(k1to1), L(k1to2), L(k1to4), L(k1to6)},
    {L(k2to1), L(k2to2), L(k2to4), L(k2to6)},
    {L(k4to1), L(k4to2), L(k4to4), L(k4to6)},
    {L(k6to1), L(k6to2), L(k6to4), L(k6to6)},
};

int LayoutIndex(int channels)
{
    switch (channels) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 6: return 3;
    default: return -1;
    }
}

// Channel i to i for layouts outside the matrix.
SendRoute gIdentityRoutes[kMaxChannels];
// Returns the smaller channel count, limited to 0 through kMaxChannels, and points the caller at a
// shared table. Eight inputs into six outputs give six routes, and inputs 6 and 7 are dropped.
int IdentityRoutes(int inputs, int outputs, const SendRoute** routes)
{
    // The static initializer fills the table once, on the first call; later calls only read it.
    static const bool filled = [] {
        for (int i = 0; i < kMaxChannels; ++i)
            gIdentityRoutes[i] = SendRoute{uint8_t(i), uint8_t(i), 1.0f};
        return true;
    }();
    (void)filled;
    *routes = gIdentityRoutes;
    int n = inputs < outputs ? inputs : outputs;
    return n < 0 ? 0 : (n > kMaxChannels ? kMaxChannels : n);
}

// ---- links ----

bool Connected(const SenderLink& link)
{
    return link.subMix != nullptr;
}

void ClearLink(SenderLink* link)
{
    link->next = link->previous = nullptr;
    link->buffer = nullptr;
    link->subMix = nullptr;
    link->channels = 0;
}

// Pushes the link at the head of the SubMix's list. The link must be disconnected beforehand,
// since its old pointers are overwritten without being unhooked.
void ConnectLink(SenderLink* link, SubMixInstance* subMix)
{
    link->subMix = subMix;
    link->buffer = subMix->mixBuffer;
    link->channels = subMix->header.outputChannels;
    link->previous = nullptr;
    link->next = subMix->senders;
    if (subMix->senders)
        subMix->senders->previous = link;
    subMix->senders = link;
}

// Unlinks from the SubMix; with levels (one per SubMix channel) hands them to its de-click.
void DisconnectLink(SenderLink* link, const float* levels)
{
    if (Connected(*link)) {
        SubMixInstance* m = link->subMix;
        if (link->previous)
            link->previous->next = link->next;
        else if (m->senders == link)
            m->senders = link->next;
        if (link->next)
            link->next->previous = link->previous;
        if (levels) {
            // Levels are added, not stored, so several senders leaving between two frames fade out
            // as one sum.
            for (int k = 0; k < m->header.outputChannels && k < kLevels; ++k)
                m->declick[k] += levels[k];
            // Makes SubMixProcess produce a frame even if no sender is left, so the fade is still
            // heard.
            m->declickPending = 1;
        }
    }
    // Runs for unconnected links too, which makes disconnecting twice harmless.
    ClearLink(link);
}

// Identifies a SubMix by the address of its descriptor. The pointer must be null or refer to a
// live plug-in instance, because the descriptor is read through it.
bool IsSubMix(const void* instance)
{
    return instance && static_cast<const PlugIn*>(instance)->descriptor == &gSubMixDescriptor;
}

// ---------------- SubMix ----------------

struct RegisterCommand {
    CommandHandler handler;
    SubMixInstance* subMix;
};

// Puts the SubMix at the head of the registry. Of two SubMixes with the same name, the one
// registered last is therefore found first by ExecuteConnectName.
uint32_t ExecuteRegister(void* record)
{
    SubMixInstance* m = static_cast<RegisterCommand*>(record)->subMix;
    System* s = m->header.system;
    // The record is being consumed, so SubMixRelease must no longer try to cancel it.
    m->registerCommand = nullptr;
    m->registryPrevious = nullptr;
    m->registryNext = reinterpret_cast<SubMixInstance*>(s->subMixList);
    if (m->registryNext)
        m->registryNext->registryPrevious = m;
    s->subMixList = &m->header;
    m->registered = 1;
    return sizeof(RegisterCommand);
}

void SubMixRelease(PlugIn* p)
{
    auto* m = reinterpret_cast<SubMixInstance*>(p);
    // A voice that failed to build releases its SubMix before the register command has run: the
    // command must not reach the freed instance.
    if (m->registerCommand) {
        System::CancelCommand(m->registerCommand, sizeof(RegisterCommand));
        m->registerCommand = nullptr;
    }
    // Detaches the senders without de-click levels, since this SubMix will output nothing more.
    // Their next Process sees an unconnected link and passes the signal on. This has to precede
    // freeing the buffer they point to.
    while (m->senders) {
        SenderLink* link = m->senders;
        m->senders = link->next;
        ClearLink(link);
    }
    if (m->registered) {
        if (m->registryPrevious)
            m->registryPrevious->registryNext = m->registryNext;
        else if (p->system->subMixList == p)
            p->system->subMixList = reinterpret_cast<PlugIn*>(m->registryNext);
        if (m->registryNext)
            m->registryNext->registryPrevious = m->registryPrevious;
        m->registered = 0;
    }
    p->system->Free(m->mixBuffer);
    m->mixBuffer = nullptr;
}

const PlugInMethods kSubMixMethods = {&SubMixRelease, kDefaultPlugInMethods.HandleEvent,
                                      kDefaultPlugInMethods.GetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t SubMixSize(const PlugInSpec*)
{
    return sizeof(SubMixInstance);
}

// Prepares the instance and queues its registration instead of editing the registry directly. It
// fails if either the buffer or the command record cannot be obtained. Until the command runs, the
// SubMix cannot be found by name, though connecting by pointer does not depend on the registry.
bool SubMixConstruct(PlugIn* p, const Value* values)
{
    auto* m = reinterpret_cast<SubMixInstance*>(p);
    p->methods = &kSubMixMethods;
    m->senders = nullptr;
    m->registryNext = m->registryPrevious = nullptr;
    m->registerCommand = nullptr;
    m->name[0] = 0;
    // Names longer than the field are cut to its 63 characters.
    if (values && values[0].AsString()) {
        std::strncpy(m->name, values[0].AsString(), kSubMixNameCharacters);
        m->name[kSubMixNameCharacters] = 0;
    }
    m->inputCount = 0;
    m->registered = 0;
    m->declickPending = 0;
    for (float& l : m->declick)
        l = 0.0f;
    int channels = p->outputChannels ? p->outputChannels : 1;
    size_t bytes = size_t(channels) * kFrameSamples * sizeof(float);
    m->mixBuffer = static_cast<float*>(p->system->Alloc(bytes, "zt::audio::core::SubMix::mpSubMixBuffer", 128));
    if (!m->mixBuffer)
        return false;
    std::memset(m->mixBuffer, 0, bytes);
    RegisterCommand record{&ExecuteRegister, m};
    m->registerCommand = p->system->AppendCommandRecord(&record, sizeof record);
    return m->registerCommand != nullptr;
}

// Returns 0 without touching the context when nothing was added and no fade is due. Otherwise it
// emits one full frame, then clears the buffer and the count so the next frame's senders start
// from zero.
int SubMixProcess(PlugIn* p, MixContext* c, bool)
{
    auto* m = reinterpret_cast<SubMixInstance*>(p);
    const int channels = p->outputChannels;
    if (m->inputCount == 0 && !m->declickPending)
        return 0;
    c->SwapBuffers();
    for (int k = 0; k < channels; ++k) {
        float* dst = c->current->Channel(k);
        if (m->inputCount)
            std::memcpy(dst, m->mixBuffer + k * kFrameSamples, kFrameSamples * sizeof(float));
        else
            ClearSamples(dst, kFrameSamples);
    }
    m->inputCount = 0;
    if (m->declickPending) {
        for (int k = 0; k < channels && k < kLevels; ++k) {
            float level = m->declick[k];
            float* dst = c->current->Channel(k);
            // Fades the departed level to zero over 16 samples, in steps of 1/17. A level of 0.34
            // adds 0.32 to the first sample, 0.30 to the second and 0.02 to the sixteenth.
            for (int i = 0; i < 16; ++i)
                dst[i] += level * (float(16 - i) / 17.0f);
            m->declick[k] = 0.0f;
        }
        m->declickPending = 0;
    }
    // Must follow the copy above. Senders accumulate, so without it each frame would be added on
    // top of all earlier ones.
    std::memset(m->mixBuffer, 0, size_t(channels) * kFrameSamples * sizeof(float));
    c->channelCount = uint8_t(channels);
    c->passSamples = kFrameSamples;
    return 1;
}

const int8_t kSubMixConfigs[] = {0, kChannelsStandard, kChannelsEnd};
ValueDef gSubMixDefs[1] = {MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0)}; // CONSTRUCTORPARAMETER_NAME

// ---------------- Send ----------------

int SignalChannels(const PlugIn* p, const MixContext* c)
{
    int channels = c->channelCount ? c->channelCount : p->inputChannels;
    return channels > kMaxChannels ? kMaxChannels : channels;
}

// Tries the matrix first and falls back to channel i to channel i when either count is not 1, 2, 4
// or 6.
int RoutesFor(int inputs, int outputs, const SendRoute** routes)
{
    int n = SendRoutes(inputs, outputs, routes);
    return n ? n : IdentityRoutes(inputs, outputs, routes);
}

// Maps per-input-channel levels to the SubMix's channels (gain 1) and disconnects with de-click.
void SendDisconnect(SendInstance* s)
{
    if (Connected(s->link)) {
        float levels[kMaxChannels] = {};
        const SendRoute* routes;
        // SendProcess stores the channel count it last mixed in the header, so the same routes are
        // chosen here as for that frame, up to kLevels inputs.
        int inputs = s->header.inputChannels < kLevels ? s->header.inputChannels : kLevels;
        int n = RoutesFor(inputs, s->link.channels, &routes);
        for (int r = 0; r < n; ++r)
            if (routes[r].in < kLevels)
                levels[routes[r].out] += s->lastLevels[routes[r].in] * routes[r].gain;
        DisconnectLink(&s->link, levels);
    } else {
        DisconnectLink(&s->link, nullptr);
    }
    for (float& l : s->lastLevels)
        l = 0.0f;
}

struct ConnectPointerCommand {
    CommandHandler handler;
    SendInstance* send;
    void* subMix;
};

uint32_t ExecuteConnectPointer(void* record)
{
    auto* r = static_cast<ConnectPointerCommand*>(record);
    // The old connection goes first in all cases, so a null pointer or one to another kind of
    // plug-in acts as a plain disconnect.
    SendDisconnect(r->send);
    if (IsSubMix(r->subMix))
        ConnectLink(&r->send->link, static_cast<SubMixInstance*>(r->subMix));
    return sizeof(ConnectPointerCommand);
}

struct ConnectNameHead {
    CommandHandler handler;
    SendInstance* send;
    // Total bytes of the record including the name behind the head. It is stored because the
    // length varies and ExecuteConnectName must return it.
    uint32_t size;
    uint32_t pad;
};

uint32_t ExecuteConnectName(void* record)
{
    auto* head = static_cast<ConnectNameHead*>(record);
    const char* name = reinterpret_cast<const char*>(head + 1);
    SendInstance* s = head->send;
    // Happens before the search, so a name that matches no registered SubMix leaves the Send
    // unconnected.
    SendDisconnect(s);
    for (auto* m = reinterpret_cast<SubMixInstance*>(s->header.system->subMixList); m; m = m->registryNext) {
        if (std::strcmp(m->name, name) == 0) {
            ConnectLink(&s->link, m);
            break;
        }
    }
    return head->size;
}

void SendHandleEvent(PlugIn* p, int eventIndex, Value* params)
{
    auto* s = reinterpret_cast<SendInstance*>(p);
    if (eventIndex == EVENT_CONNECTBYPOINTER) {
        ConnectPointerCommand record{&ExecuteConnectPointer, s, params ? params[0].AsPointer() : nullptr};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    // The name travels inside the record; a name longer than a SubMix name can hold is cut one
    // character past it, so it matches no SubMix.
    const char* name = params ? params[0].AsString() : nullptr;
    if (!name)
        name = "";
    size_t length = strnlen(name, kSubMixNameCharacters + 1);
    uint8_t record[sizeof(ConnectNameHead) + kSubMixNameCharacters + 2 + 8];
    // Head, characters and terminator are rounded up to a multiple of 8. With a 24-byte head, a
    // 5-character name needs 30 bytes and takes 32.
    uint32_t size = uint32_t((sizeof(ConnectNameHead) + length + 1 + 7) & ~size_t(7));
    // Zeroing the record also supplies the name's terminator, since the copy below leaves it out.
    std::memset(record, 0, sizeof record);
    ConnectNameHead head{&ExecuteConnectName, s, size, 0};
    std::memcpy(record, &head, sizeof head);
    std::memcpy(record + sizeof head, name, length);
    p->system->AppendCommand(record, size);
}

void SendRelease(PlugIn* p)
{
    SendDisconnect(reinterpret_cast<SendInstance*>(p));
}

const PlugInMethods kSendMethods = {&SendRelease, &SendHandleEvent, kDefaultPlugInMethods.GetRequestTicks,
                                    kDefaultPlugInMethods.Destroy};

uint32_t SendSize(const PlugInSpec*)
{
    return sizeof(SendInstance);
}

bool SendConstruct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<SendInstance*>(p);
    p->methods = &kSendMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    ClearLink(&s->link);
    for (float& l : s->lastLevels)
        l = 0.0f;
    s->previousGain = s->attributes[0].LowFloat();
    s->resetGain = 0;
    return true;
}

// Adds the input into the SubMix's buffer through the channel matrix and leaves the voice's own
// signal untouched. A gain change is ramped across the frame; a restart or a spell without
// connection jumps straight to the current gain.
int SendProcess(PlugIn* p, MixContext* c, bool restart)
{
    auto* s = reinterpret_cast<SendInstance*>(p);
    const float gain = s->attributes[0].LowFloat();
    if (restart || s->resetGain) {
        s->previousGain = gain;
        s->resetGain = 0;
    }
    if (!Connected(s->link)) {
        s->resetGain = 1;
        return 1;
    }
    SubMixInstance* m = s->link.subMix;
    // Without this count SubMixProcess would treat the buffer as empty and skip it.
    ++m->inputCount;
    const int inputs = SignalChannels(p, c);
    const SendRoute* routes;
    const int n = RoutesFor(inputs, s->link.channels, &routes);
    const float from = s->previousGain;
    const float step = gain == from ? 0.0f : (gain - from) * kSendRampStep;
    for (int r = 0; r < n; ++r) {
        const SendRoute& route = routes[r];
        // The ramp start and step are both scaled by the route gain, so all routes follow the same
        // curve in proportion.
        RampedScaledAccumulate(s->link.buffer + route.out * kFrameSamples, c->current->Channel(route.in),
                               from * route.gain, step * route.gain, kFrameSamples);
    }
    // The next frame starts at the exact target, so the small remainder of the 1/65 steps does not
    // build up.
    s->previousGain = gain;
    // Keeps what SendDisconnect needs if the link is cut before the next frame. Channels beyond
    // the input are zeroed so that an earlier, wider signal leaves no stale level.
    for (int k = 0; k < kLevels; ++k)
        s->lastLevels[k] = k < inputs ? c->current->Channel(k)[kFrameSamples - 1] * gain : 0.0f;
    p->inputChannels = uint8_t(inputs);
    return 1;
}

const int8_t kSendConfigs[] = {kChannelsStandard, kChannelsSameAsInput, kChannelsEnd};
// The attribute comes first, followed by the single parameter of each event in the order of
// gSendEvents.
ValueDef gSendDefs[3] = {
    MakeDef(kValueInput, kValueFloat, 1.0, -100000.0, 100000.0), // ATTRIBUTE_SETGAIN
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),          // CONNECTBYPOINTERPARAM_SUBMIX
    MakeDef(kValueInput, kValueString, 0.0, 0.0, 0.0),           // CONNECTBYNAMEPARAM_NAME
};
const EventDef gSendEvents[2] = {{1, 0}, {1, 0}};

// ---------------- Route ----------------

void RouteDisconnect(RouteInstance* r)
{
    DisconnectLink(&r->link, Connected(r->link) ? r->lastLevels : nullptr);
    for (float& l : r->lastLevels)
        l = 0.0f;
}

struct RouteConnectCommand {
    CommandHandler handler;
    RouteInstance* route;
    uint32_t count;
    uint32_t pad;
    Value params[4];
};

// Rounds to the nearest integer, then limits to 0 through high, so out-of-range parameters are
// pulled to the edge rather than refused.
int32_t ClampChannel(const Value& v, int32_t high)
{
    int32_t x = RoundToInt(v.Number());
    return x < 0 ? 0 : (x > high ? high : x);
}

uint32_t ExecuteRouteConnect(void* record)
{
    auto* cmd = static_cast<RouteConnectCommand*>(record);
    RouteInstance* r = cmd->route;
    RouteDisconnect(r);
    void* target = cmd->params[0].AsPointer();
    if (IsSubMix(target)) {
        auto* m = static_cast<SubMixInstance*>(target);
        // The run is clamped to both channel counts: the SubMix's and the routed signal's.
        const int targetChannels = m->header.outputChannels < kLevels ? m->header.outputChannels : kLevels;
        const int sourceChannels = r->header.inputChannels ? r->header.inputChannels : kMaxChannels;
        int32_t source = ClampChannel(cmd->params[1], kMaxChannels - 1);
        int32_t first = ClampChannel(cmd->params[2], kLevels - 1);
        int32_t count = ClampChannel(cmd->params[3], kLevels);
        // With 6 channels on both sides, source 4, first target 2 and count 6, this cuts the count
        // to 4 and the next check cuts it to 2, giving 4 to 2 and 5 to 3. The limit also keeps
        // targets inside lastLevels.
        if (first + count > targetChannels)
            count = targetChannels - first;
        if (source + count > sourceChannels)
            count = sourceChannels - source;
        // A first target beyond the SubMix makes the count negative: target 4 on a stereo SubMix
        // gives -2. The Route then stays linked but adds nothing.
        if (count < 0)
            count = 0;
        ConnectLink(&r->link, m);
        r->firstSource = uint8_t(source);
        r->firstTarget = uint8_t(first);
        r->count = uint8_t(count);
    }
    return sizeof(RouteConnectCommand);
}

void RouteHandleEvent(PlugIn* p, int, Value* params)
{
    auto* r = reinterpret_cast<RouteInstance*>(p);
    RouteConnectCommand record{&ExecuteRouteConnect, r, 4, 0, {}};
    // The parameters are copied into the record because it runs later, when the caller's array may
    // be gone.
    if (params)
        std::memcpy(record.params, params, sizeof record.params);
    else
        PlugInDescriptor::GetEventParamDefaults(p->system, p->descriptor, 0, record.params);
    p->system->AppendCommand(&record, sizeof record);
}

void RouteRelease(PlugIn* p)
{
    RouteDisconnect(reinterpret_cast<RouteInstance*>(p));
}

const PlugInMethods kRouteMethods = {&RouteRelease, &RouteHandleEvent, kDefaultPlugInMethods.GetRequestTicks,
                                     kDefaultPlugInMethods.Destroy};

uint32_t RouteSize(const PlugInSpec*)
{
    return sizeof(RouteInstance);
}

bool RouteConstruct(PlugIn* p, const Value*)
{
    auto* r = reinterpret_cast<RouteInstance*>(p);
    p->methods = &kRouteMethods;
    ClearLink(&r->link);
    for (float& l : r->lastLevels)
        l = 0.0f;
    r->firstSource = r->firstTarget = r->count = 0;
    return true;
}

// Adds the chosen run of channels at gain 1. The run is checked again here because the signal can
// have fewer channels than the count known when the connection was made.
int RouteProcess(PlugIn* p, MixContext* c, bool)
{
    auto* r = reinterpret_cast<RouteInstance*>(p);
    if (!Connected(r->link))
        return 1;
    ++r->link.subMix->inputCount;
    const int signal = SignalChannels(p, c);
    for (int i = 0; i < r->count; ++i) {
        int source = r->firstSource + i;
        int target = r->firstTarget + i;
        if (source >= signal || target >= r->link.channels)
            break;
        const float* src = c->current->Channel(source);
        ScaledAccumulate(r->link.buffer + target * kFrameSamples, src, 1.0f, kFrameSamples);
        r->lastLevels[target] = src[kFrameSamples - 1];
    }
    return 1;
}

const int8_t kRouteConfigs[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};
ValueDef gRouteDefs[4] = {
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0), // CONNECTBYPOINTERPARAM_SUBMIX
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 63.0),  // CONNECTBYPOINTERPARAM_SOURCECHANNEL
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 5.0),   // CONNECTBYPOINTERPARAM_TARGETCHANNEL
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 6.0),   // CONNECTBYPOINTERPARAM_NUMCHANNELS
};
const EventDef gRouteEvents[1] = {{4, 0}};

} // namespace

// Leaves a null table and returns 0 for layouts outside the matrix; the identity fallback belongs
// to RoutesFor, not to this function.
int SendRoutes(int inputs, int outputs, const SendRoute** routes)
{
    int a = LayoutIndex(inputs), b = LayoutIndex(outputs);
    if (a < 0 || b < 0) {
        *routes = nullptr;
        return 0;
    }
    *routes = kSendMatrix[a][b].routes;
    return kSendMatrix[a][b].count;
}

// The returned pointer refers to the instance's own storage and is valid only as long as the
// SubMix exists.
const char* SubMixName(const PlugIn* subMix)
{
    return IsSubMix(subMix) ? reinterpret_cast<const SubMixInstance*>(subMix)->name : "";
}

PlugInDescriptor gSubMixDescriptor = {
    "SubMix", &SubMixSize, &SubMixConstruct, nullptr, &SubMixProcess, kSubMixConfigs, gSubMixDefs, nullptr,
    FourCc("Sub0"), PLUGINTYPE_STANDARD, 1, 0, 0, {0, 0}, 0,
};

PlugInDescriptor gSendDescriptor = {
    "Send", &SendSize, &SendConstruct, nullptr, &SendProcess, kSendConfigs, gSendDefs, gSendEvents,
    FourCc("Sen0"), PLUGINTYPE_STANDARD, 0, 1, 2, {0, 0}, 0,
};

PlugInDescriptor gRouteDescriptor = {
    "Route", &RouteSize, &RouteConstruct, nullptr, &RouteProcess, kRouteConfigs, gRouteDefs, gRouteEvents,
    FourCc("Rou0"), PLUGINTYPE_STANDARD, 0, 0, 1, {0, 0}, 0,
};

} // namespace zt::audio::core

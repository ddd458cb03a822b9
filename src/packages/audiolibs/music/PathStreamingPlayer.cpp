#include "packages/audiolibs/music/PathStreamingPlayer.h"

#include "packages/audiocore/Registry.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/audiolibs/music/PathAudioBinding.h"
#include "packages/audiolibs/music/PathFileReader.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamHeader.h"

#include <cmath>
#include <cstring>

namespace raru {

using zt::audio::core::PlugIn;
using zt::audio::core::PlugInSpec;
using zt::audio::core::SndPlayer1;
using zt::audio::core::System;
using zt::audio::core::Voice;

namespace {

// Recipe positions: SndPlayer1, Rechannel, Resample, the send slot's Send, the final Send.
constexpr int kSamplePlayerAt = 0;
constexpr int kResampleAt = 2;
constexpr int kFirstSendAt = 3;
constexpr int kRecipeLength = 5;
constexpr uint8_t kMusicMixOrder = 16;

// The audio core lock for the scope.
struct CoreLock {
    explicit CoreLock(System* s) : system(s)
    {
        if (system)
            system->Lock();
    }
    ~CoreLock()
    {
        if (system)
            system->Unlock();
    }
    System* system;
};

// The SubMix a send of this library connects to: the voice's first plug-in, or the master.
PlugIn* SubMixOf(System* system, Voice* voice)
{
    if (voice && voice->plugInCount > 0 && voice->instances[0])
        return voice->instances[0];
    return system ? system->GetMasterSubMix() : nullptr;
}

void Connect(PlugIn* send, PlugIn* subMix)
{
    if (send)
        send->SendEvent(zt::audio::core::EVENT_CONNECTBYPOINTER, &subMix);
}

} // namespace

PathStreamingPlayer::PathStreamingPlayer(System* system, PathAudioBinding* binding, int queueLength)
    : m_system(system), m_binding(binding), m_queueLength(queueLength < 1 ? 1 : queueLength)
{
    m_queue = static_cast<Entry*>(PathAlloc(sizeof(Entry) * size_t(m_queueLength)));
    if (m_queue)
        for (int i = 0; i < m_queueLength; ++i)
            m_queue[i] = Entry{0, -1.0f, 0, -1, -1};
    m_status[kStatusAccept] = 1;
}

namespace {

struct FreeHeaderCommand {
    zt::audio::core::CommandHandler handler;
    void* block;
};

uint32_t ExecuteFreeHeader(void* record)
{
    PathFree(static_cast<FreeHeaderCommand*>(record)->block);
    return sizeof(FreeHeaderCommand);
}

} // namespace

PathStreamingPlayer::~PathStreamingPlayer()
{
    CoreLock lock(m_system);
    const bool hadVoice = m_voice != nullptr;
    DestroyVoiceSet();
    // Play commands still queued for the voice read the header: an owned header is freed by a
    // command after the voice's destruction, not before it.
    // (When the command buffer is full the header is left allocated rather than freed under a
    // queued read.)
    if (m_headerOwned && m_header) {
        FreeHeaderCommand record{&ExecuteFreeHeader, m_header};
        if (!hadVoice)
            PathFree(m_header);
        else
            m_system->AppendCommand(&record, sizeof record);
    }
    if (m_pool)
        m_pool->Release();
    PathFree(m_queue);
}

PlugIn* PathStreamingPlayer::SamplePlayer() const { return m_voice ? m_instances[kSamplePlayerAt] : nullptr; }
PlugIn* PathStreamingPlayer::Resampler() const { return m_voice ? m_instances[kResampleAt] : nullptr; }
PlugIn* PathStreamingPlayer::FinalSend() const
{
    return m_voice && m_finalSendIndex >= 0 ? m_instances[m_finalSendIndex] : nullptr;
}

bool PathStreamingPlayer::CreateVoiceSet()
{
    if (m_voice)
        return true;
    if (!m_system)
        return false;
    CoreLock lock(m_system);
    zt::audio::core::PlugInRegistry* registry = m_system->GetPlugInRegistry();
    if (!registry)
        return false;
    // SndPlayer1 keeps as many requests as the queue holds.
    const float maxRequests = float(m_queueLength);
    const uint8_t channels = kDefaultChannels;
    // The recipe's plug-ins, registered when the registry lacks them.
    PlugInSpec recipe[kRecipeLength] = {
        {&maxRequests, registry->Register(&zt::audio::core::gSndPlayer1Descriptor), channels},
        {nullptr, registry->Register(&zt::audio::core::gRechannelDescriptor), channels},
        {nullptr, registry->Register(&zt::audio::core::gResampleDescriptor), channels},
        {nullptr, registry->Register(&zt::audio::core::gSendDescriptor), channels},
        {nullptr, registry->Register(&zt::audio::core::gSendDescriptor), channels},
    };
    for (const PlugInSpec& s : recipe)
        if (!s.descriptor)
            return false;
    m_voice = Voice::Create(kMusicMixOrder, kRecipeLength, recipe, &m_instances, m_system);
    if (!m_voice)
        return false;
    m_voice->name = "PathStreamingPlayer";
    m_finalSendIndex = kRecipeLength - 1;
    for (SendSlot& s : m_slots)
        s = SendSlot{-1, -1};
    Connect(FinalSend(), SubMixOf(m_system, m_binding ? m_binding->GetOutputVoice() : nullptr));
    Connect(m_instances[kFirstSendAt], nullptr);
    // The player's settings onto the new voice.
    ApplyOutputGain();
    ApplyRate();
    const int level = m_sendLevel;
    SetSend(m_sendKey, level);
    return true;
}

void PathStreamingPlayer::DestroyVoiceSet()
{
    if (!m_voice)
        return;
    Voice::Destroy(m_voice);
    m_voice = nullptr;
    m_instances = nullptr;
    m_finalSendIndex = -1;
}

void PathStreamingPlayer::ApplyOutputGain()
{
    if (PlugIn* send = FinalSend())
        send->SetParameterDeferred(zt::audio::core::SEND_ATTRIBUTE_SETGAIN,
                                   m_gain * float(m_outputLevel) / 127.0f * float(m_volume) / 127.0f);
}

void PathStreamingPlayer::ApplyRate()
{
    if (PlugIn* resample = Resampler())
        resample->SetParameterDeferred(zt::audio::core::Resample::ATTRIBUTE_SETPITCH, float(m_rate) / 4096.0f);
}

uint32_t PathStreamingPlayer::HeaderSizeOfRecord() const
{
    if (!m_record)
        return 0;
    uint32_t size;
    std::memcpy(&size, m_record + 0x0C, 4);
    return size;
}

void PathStreamingPlayer::SetHeaderBuffer(void* buffer, int32_t size)
{
    if (size < 0) {
        if (m_headerOwned && m_header && m_header != buffer)
            PathFree(m_header);
        m_header = static_cast<uint8_t*>(buffer);
        m_headerSize = 0;
        m_headerOwned = false;
        return;
    }
    if (!buffer) {
        PathFileReader* reader = State().reader;
        if (m_pendingRead != kNoRead || !reader)
            return;
        uint32_t id = kNoRead;
        void* read = reader->ReadFile(m_path, &id, size);
        if (!read)
            return;
        m_pendingRead = id;
        m_headerOwned = true;
        buffer = read;
    } else {
        m_headerOwned = false;
    }
    m_header = static_cast<uint8_t*>(buffer);
    m_headerSize = size;
}

void PathStreamingPlayer::TakeHeaderBuffer(void** buffer, int32_t* size, int take)
{
    *buffer = m_header;
    *size = m_headerSize;
    if (take)
        m_headerOwned = false;
}

void PathStreamingPlayer::PollHeader()
{
    PathFileReader* reader = State().reader;
    if (m_pendingRead == kNoRead || !reader)
        return;
    if (reader->Poll(m_pendingRead, m_header) == 0)
        return;
    m_pendingRead = kNoRead;
    // A failed read leaves no header: the next Play reads again.
    if (reader->LastReadFailed() && m_headerOwned) {
        PathFree(m_header);
        m_header = nullptr;
        m_headerSize = 0;
        m_headerOwned = false;
    }
}

int PathStreamingPlayer::Play(int node, uint32_t position, int, int, uint32_t lengthMs)
{
    CoreLock lock(m_system);
    if (!m_queue)
        return -13;
    // While the header is being read the next timing refresh polls the read.
    if (m_pendingRead != kNoRead) {
        m_dirty = true;
        return PATH_BUSY;
    }
    if (!m_header) {
        SetHeaderBuffer(nullptr, int32_t(HeaderSizeOfRecord()));
        m_dirty = true;
        return PATH_BUSY;
    }
    PathStreamSegment segment{};
    if (m_headerSize <= 0 || !FindStreamSegment(m_header, uint32_t(m_headerSize), position, &segment))
        return -8;
    if (!CreateVoiceSet())
        return -13;
    SndPlayer1::PlayParams play;
    play.startTime = 0.001;
    play.streamFileOffset = double(uint32_t(segment.streamOffset));
    play.streamFilePath = m_path;
    play.residentData = m_header + segment.sampleHeaderOffset;
    play.residentBytes = double(uint32_t(m_headerSize) - segment.sampleHeaderOffset);
    play.streamPoolId = uint32_t(m_poolId);
    play.expelMode = float(zt::audio::core::EXPELMODE_LIVE);
    play.requestHandle = -1.0f;
    SamplePlayer()->SendEvent(SndPlayer1::EVENT_PLAY, &play);
    if (play.requestHandle >= 0.0f) {
        for (int i = m_queueLength - 1; i > 0; --i)
            m_queue[i] = m_queue[i - 1];
        m_queue[0] = Entry{int32_t(lengthMs), play.requestHandle, 0, node, -1};
        m_status[kStatusAccept] = 0;
    }
    m_dirty = true;
    ApplyOutputGain();
    return int(play.requestHandle);
}

int PathStreamingPlayer::Stop()
{
    CoreLock lock(m_system);
    if (PlugIn* p = SamplePlayer())
        p->SendEvent(SndPlayer1::EVENT_STOP, nullptr);
    m_status[kStatusAccept] = 1;
    if (m_queue)
        m_queue[0] = Entry{0, -1.0f, 0, -1, -1};
    m_dirty = true;
    return 0;
}

int PathStreamingPlayer::Pause(int flag)
{
    if (m_rate > 0)
        m_rememberedRate = m_rate;
    return SetRate(flag ? 0 : m_rememberedRate);
}

int PathStreamingPlayer::SetRate(int rate)
{
    if (rate > 0x4000)
        return -8;
    if (rate == m_rate || m_rate < 0)
        return -1;
    CoreLock lock(m_system);
    m_rate = rate;
    ApplyRate();
    return 0;
}

int PathStreamingPlayer::SetGain(float gain)
{
    if (!(gain >= 0.0f && gain <= 1.0f))
        return -8;
    if (gain == m_gain)
        return 0;
    CoreLock lock(m_system);
    m_gain = gain;
    ApplyOutputGain();
    return 0;
}

int PathStreamingPlayer::SetVolume(int volume)
{
    if (volume < 0 || volume > 127)
        return -8;
    if (volume == m_volume)
        return 0;
    if (m_volume < 0)
        return -1;
    CoreLock lock(m_system);
    m_volume = volume;
    ApplyOutputGain();
    return 0;
}

int PathStreamingPlayer::SetOutputLevel(int level)
{
    if (level < 0 || level > 127)
        return -8;
    if (level == m_outputLevel)
        return 0;
    if (m_outputLevel < 0)
        return -1;
    CoreLock lock(m_system);
    m_outputLevel = level;
    ApplyOutputGain();
    return 0;
}

int PathStreamingPlayer::FindSendSlot(int key, bool create)
{
    for (int i = 0; i < kSendSlots; ++i)
        if (m_slots[i].key == key && key != -1)
            return i;
    return create ? AssignSendSlot(key) : -1;
}

int PathStreamingPlayer::AssignSendSlot(int key)
{
    for (int i = 0; i < kSendSlots; ++i)
        if (m_slots[i].key == key && key != -1)
            return i;
    int free = -1;
    for (int i = 0; i < kSendSlots && free < 0; ++i)
        if (m_slots[i].key == -1)
            free = i;
    if (free < 0 || !m_binding)
        return free;
    if (Voice* target = m_binding->GetSendTarget(key)) {
        SendSlot& s = m_slots[free];
        s.key = key;
        if (s.level < 0)
            s.level = 0;
        PlugIn* send = m_instances[kFirstSendAt + free];
        Connect(send, SubMixOf(m_system, target));
        send->SetParameterDeferred(zt::audio::core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
    }
    return free;
}

void PathStreamingPlayer::ReleaseSendSlot(int slot)
{
    Connect(m_instances[kFirstSendAt + slot], nullptr);
    m_slots[slot] = SendSlot{-1, -1};
}

int PathStreamingPlayer::SetSend(int key, int level)
{
    CoreLock lock(m_system);
    m_sendKey = key;
    m_sendLevel = level;
    if (!m_voice)
        return 0;
    const int slot = FindSendSlot(key, level > 0);
    // A slot is usable once it is connected to the key's target.
    if (slot < 0 || m_slots[slot].key != key)
        return level > 0 ? -8 : 0;
    m_slots[slot].level = level;
    m_instances[kFirstSendAt + slot]->SetParameterDeferred(zt::audio::core::SEND_ATTRIBUTE_SETGAIN,
                                                           m_gain * float(level) / 127.0f);
    if (level <= 0)
        ReleaseSendSlot(slot);
    return 0;
}

void PathStreamingPlayer::SetName(const char* name)
{
    // 16 bytes of the display name, not necessarily ending in NUL.
    std::memset(m_name, 0, sizeof m_name);
    if (name)
        std::memcpy(m_name, name, strnlen(name, sizeof m_name));
}

void PathStreamingPlayer::SetPath(const char* path)
{
    std::memset(m_path, 0, sizeof m_path);
    if (path)
        std::strncpy(m_path, path, sizeof m_path - 1);
}

void PathStreamingPlayer::RefreshTiming()
{
    PollHeader();
    Refresh();
}

void PathStreamingPlayer::Refresh()
{
    CoreLock lock(m_system);
    if (m_voice && m_voice->state == zt::audio::core::kVoiceStopped)
        DestroyVoiceSet();
    std::memset(m_status, 0, sizeof m_status);
    m_status[kStatusPlayingNode] = -1;
    m_status[kStatusNewestNode] = -1;
    float minusOne = -1.0f;
    std::memcpy(&m_status[kStatusNewestHandle], &minusOne, 4);
    m_status[kStatusAccept] = 1;
    m_inUse = 0;
    if (m_voice && m_queue) {
        float h = -1.0f;
        double position = 0.0;
        double length = 0.0;
        SamplePlayer()->GetAttributeFloat(SndPlayer1::ATTRIBUTE_GETCURRENTREQUEST, &h);
        SamplePlayer()->GetAttributeDouble(SndPlayer1::ATTRIBUTE_GETSAMPLEPOSITION, &position);
        SamplePlayer()->GetAttributeDouble(SndPlayer1::ATTRIBUTE_GETSAMPLELENGTH, &length);
        int32_t total = 0;
        for (int i = 0; i < m_queueLength; ++i) {
            Entry& e = m_queue[i];
            // Every entry walked counts as in use, the empty one that ends the walk included:
            // a queue of 3 then takes a segment while one plays and none waits.
            e.remainingMs = 0;
            ++m_inUse;
            if (e.handle < 0.0f)
                break;
            int32_t remaining = 0;
            if (h > e.handle)
                remaining = 0;
            else if (h == e.handle)
                remaining = int32_t(std::trunc((length - position) * 1000.0));
            else
                remaining = e.lengthMs;
            if (remaining <= 0) {
                e = Entry{0, -1.0f, 0, -1, -1};
                break;
            }
            e.remainingMs = remaining;
            total += remaining;
            m_status[kStatusRemaining] = remaining;
            m_status[12] = 0;
            if (e.node >= 0) {
                m_status[kStatusPlayingNode] = e.node;
                m_status[kStatusBeat] = e.beat;
            }
        }
        m_status[kStatusTotalQueued] = total;
    }
    if (m_queue) {
        m_status[kStatusNewestNode] = m_queue[0].node;
        std::memcpy(&m_status[kStatusNewestHandle], &m_queue[0].handle, 4);
        m_status[kStatusNewestLength] = m_queue[0].lengthMs;
    }
    if (m_inUse >= m_queueLength)
        m_status[kStatusAccept] = 0;
    m_dirty = false;
}

bool PathStreamingPlayer::AcceptsSegment()
{
    if (m_dirty)
        RefreshTiming();
    return m_status[kStatusAccept] != 0;
}

int32_t PathStreamingPlayer::QueuedTime(int i)
{
    if (m_dirty)
        RefreshTiming();
    if (i < 0)
        return m_status[kStatusTotalQueued];
    if (i < m_queueLength && m_queue && m_queue[i].handle >= 0.0f)
        return m_queue[i].remainingMs;
    return -8;
}

int PathStreamingPlayer::GetStatus(int32_t* out)
{
    if (m_dirty)
        RefreshTiming();
    uint32_t* w = reinterpret_cast<uint32_t*>(out);
    std::memcpy(out, m_status, sizeof m_status);
    const uint32_t length = w[kStatusNewestLength];
    const uint32_t remaining = w[kStatusRemaining];
    uint32_t bars = 0;
    uint32_t beatsPerBar = 0;
    PathMapState* map = State().current;
    PathNode n{};
    if (map && map->map.Node(out[kStatusPlayingNode], &n)) {
        bars = n.bars;
        beatsPerBar = n.beatsPerBar;
    }
    uint32_t barDivisor = length;
    uint32_t beatDivisor = length;
    if (bars != 0) {
        barDivisor = length / bars;
        w[kStatusBarLength] = barDivisor;
        if (beatsPerBar != 0) {
            beatDivisor = length / (bars * beatsPerBar);
            w[kStatusBeatLength] = beatDivisor;
        }
    }
    w[kStatusBeat] = w[kStatusBeatLength] != 0 ? (length - remaining) / w[kStatusBeatLength] + 1 : 0;
    w[kStatusToNextBar] = barDivisor > 0 ? (remaining + 1) % barDivisor : 0;
    w[kStatusToNextBeat] = beatDivisor > 0 ? (remaining + 1) % beatDivisor : 0;
    if (m_rate != 4096) {
        // The handed-out copy runs at the player's rate; the stored record stays unscaled.
        const double u = m_rate == 0 ? 0.0 : 4096.0 / m_rate;
        for (int k = kStatusNewestLength; k <= kStatusTotalQueued; ++k) {
            if (u == 0.0)
                w[k] = 0x7FFFFFFF;
            else if (k <= kStatusToNextBeat)
                w[k] = uint32_t(double(w[k]) * u);
            else
                out[k] = int32_t(double(out[k]) * u);
        }
    }
    return 1;
}

int PathStreamingPlayer::AttachPool(int32_t id)
{
    if (m_poolId != -1)
        return PATH_POOLATTACHED;
    CoreLock lock(m_system);
    m_poolId = id;
    m_dirty = true;
    return 0;
}

int PathStreamingPlayer::DetachPool(int32_t* out)
{
    if (m_poolId == -1)
        return PATH_NOPOOL;
    const int32_t id = m_poolId;
    m_poolId = -1;
    if (out)
        *out = 0;
    return id;
}

} // namespace raru

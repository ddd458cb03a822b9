/*
 * Drives the music library from the audio core's frames: each frame adds its duration to a running
 * time, and that time triggers the timer pass and, on a stepped sound clock, the service turn. It
 * also builds streaming players under the core lock and keeps a linked list of voices by send key.
 * PATH_vectortoztaudiocore installs the object in the library state, where PATH_createstreamimp
 * looks for it.
 */
#include "packages/audiolibs/music/PathAudioBinding.h"

#include "host/SoundClock.h"
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamingPlayer.h"
#include "packages/audiocore/StreamPool.h"

#include <new>

namespace raru {

PathAudioBinding::PathAudioBinding() : m_system(zt::audio::core::System::GetSingleton())
{
    if (m_system) {
        m_system->Lock();
        m_system->AddFrameListener(this);
        m_system->Unlock();
    }
}

PathAudioBinding::~PathAudioBinding()
{
    while (m_sends) {
        SendTarget* next = m_sends->next;
        PathFree(m_sends);
        m_sends = next;
    }
    // Frames run with the core lock held, so once the listener is removed under it no OnFrame is
    // still using this object.
    if (m_system) {
        m_system->Lock();
        m_system->RemoveFrameListener(this);
        m_system->Unlock();
    }
}

// Clearing a key stores a null voice and keeps the entry, so the list grows only with new keys. If
// no memory is left the new entry is dropped silently.
void PathAudioBinding::SetSendTarget(int key, zt::audio::core::Voice* voice)
{
    for (SendTarget* s = m_sends; s; s = s->next)
        if (s->key == key) {
            s->voice = voice;
            return;
        }
    void* memory = PathAlloc(sizeof(SendTarget));
    if (!memory)
        return;
    m_sends = new (memory) SendTarget{key, voice, m_sends};
}

namespace {
// Ids of the players' own stream pools: "PTHO", "PTHP", ...
uint32_t gNextPoolId = 0x5054484Fu;
} // namespace

int PathAudioBinding::CreateStreamingPlayer(PathStreamingPlayer** out, int queueLength, float seconds, int rate)
{
    *out = nullptr;
    if (m_system)
        m_system->Lock();
    int result = PATH_NOMEMORY;
    void* memory = PathAlloc(sizeof(PathStreamingPlayer));
    auto* player = memory ? new (memory) PathStreamingPlayer(m_system, this, queueLength) : nullptr;
    if (player && player->Valid()) {
        result = 0;
        if (seconds != 0.0f) {
            // A quarter of a second at rate 44 gives 11000 bytes, which the next line rounds up to
            // 11008.
            const double bytes = double(seconds) * 1000.0 * double(rate == 0 ? 48 : rate);
            const uint32_t size = uint32_t(uint64_t(15 + uint64_t(bytes)) & ~uint64_t(15));
            const uint32_t id = gNextPoolId++;
            zt::audio::core::StreamPool* pool =
                m_system ? zt::audio::core::StreamPool::Create(id, 1, size, uint32_t(player->QueueLength()), m_system, nullptr)
                         : nullptr;
            if (pool) {
                player->SetPool(pool);
                player->AttachPool(int32_t(id));
            } else {
                result = PATH_NOMEMORY;
            }
        }
    }
    // The player sits in library memory, so it is destroyed by hand before its block is freed.
    if (result != 0 && player) {
        player->~PathStreamingPlayer();
        PathFree(memory);
    } else if (result != 0) {
        PathFree(memory);
    } else {
        *out = player;
    }
    if (m_system)
        m_system->Unlock();
    return result;
}

zt::audio::core::Voice* PathAudioBinding::GetSendTarget(int key) const
{
    for (SendTarget* s = m_sends; s; s = s->next)
        if (s->key == key)
            return s->voice;
    return nullptr;
}

void PathAudioBinding::OnFrame(float frameDuration)
{
    // At most one pass runs per frame, and the time is advanced after the tests. With frames of
    // 5.33 ms the first pass comes on the third frame, at 10.67 ms.
    if (m_time > m_lastTick + 0.01) {
        PATHI_servicetimer();
        m_lastTick = m_time;
    }
    // On a stepped sound clock the reader has no service thread: its 50 ms service turn runs here,
    // on the frames' sound time.
    if (host::IsSoundClockStepped() && m_time > m_lastServiceTurn + 0.05) {
        ServiceTaskTurn();
        m_lastServiceTurn = m_time;
    }
    m_time += frameDuration;
}

} // namespace raru

using namespace raru;

int PATH_vectortoztaudiocore()
{
    PathState& s = State();
    if (s.binding) {
        PathAudioBinding* old = s.binding;
        s.binding = nullptr;
        old->~PathAudioBinding();
        PathFree(old);
    }
    if (!PathLock("PATH_vectortoztaudiocore"))
        return PATH_NOLOCK;
    PathUnlock();
    void* memory = PathAlloc(sizeof(PathAudioBinding));
    if (!memory)
        return PATH_NOMEMORY;
    s.binding = new (memory) PathAudioBinding();
    return 0;
}

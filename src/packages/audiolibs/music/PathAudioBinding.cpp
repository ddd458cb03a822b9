#include "packages/audiolibs/music/PathAudioBinding.h"

#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathInternal.h"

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
    if (m_system) {
        m_system->Lock();
        m_system->RemoveFrameListener(this);
        m_system->Unlock();
    }
}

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

zt::audio::core::Voice* PathAudioBinding::GetSendTarget(int key) const
{
    for (SendTarget* s = m_sends; s; s = s->next)
        if (s->key == key)
            return s->voice;
    return nullptr;
}

void PathAudioBinding::OnFrame(float frameDuration)
{
    if (m_time > m_lastTick + 0.01) {
        PATHI_servicetimer();
        m_lastTick = m_time;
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

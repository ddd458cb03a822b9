#pragma once
// What the camera, scene and music events reach of the game audio and the police-radio speech
// beside QvXSound and SoundAI: moment voice-overs, the moment state manager,
// world sounds, the start of a scene's speech, and the music value of custom-music collections.
// The service is a global instance, null while game audio does not exist.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

class IAudioMoments : public Targets::GlobalInstance<IAudioMoments> {
public:
    virtual ~IAudioMoments() = default;
    // Speech::PlayMoment: a moment voice-over line.
    virtual void PlayMoment(uint32_t momentKey, uint32_t lineIndex, bool flag) = 0;
    // SoundAI::OnNisStart: the path-finder music message "NisStart".
    virtual void OnNisStart() = 0;
    // Sound::QueueWorldSound: the key the moment plays under.
    virtual uint32_t QueueWorldSound(uint32_t momentKey) = 0;
    // CSTATEMGR_Moment::QueueEvent.
    virtual void QueueMomentEvent(uint32_t momentKey, const bVector4& position) = 0;
    // CSTATEMGR_Moment::TriggerAtPosition: the moment entry nearest the position.
    virtual void TriggerMomentAtPosition(const bVector4& position) = 0;
    // The music value of a custom-music collection (class 0x565465F8): the third 32-bit word of its
    // data; false when it cannot be read.
    virtual bool GetCustomMusicValue(const Attrib::Collection* collection, uint32_t* value) = 0;
};

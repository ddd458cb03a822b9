#pragma once
// Events that ask the camera directors for special shots: the cop camera, the helicopter camera, a
// shot of a named opponent, the photo-finish flash, a shake, tracking a named car, a cinematic
// moment and the crash camera. All are allocated in queue 0.
#include "game/engine/events/catalogue2/EventTargets.h"

class ECameraCopCam final : public EventSys::Event {
public:
    ECameraCopCam() : EventSys::Event(sizeof(ECameraCopCam)) {}
    ~ECameraCopCam() override;
    NIGHTRUN_EVENT_NAME(ECameraCopCam)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);
};

class ECameraHeliCopCam final : public EventSys::Event {
public:
    ECameraHeliCopCam() : EventSys::Event(sizeof(ECameraHeliCopCam)) {}
    ~ECameraHeliCopCam() override;
    NIGHTRUN_EVENT_NAME(ECameraHeliCopCam)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);
};

class ECameraOpponentCopCam final : public EventSys::Event {
public:
    explicit ECameraOpponentCopCam(const char* aiOpponentName);
    ~ECameraOpponentCopCam() override;
    NIGHTRUN_EVENT_NAME(ECameraOpponentCopCam)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

    const char* fAIOpponentName; // copied behind the event
};

class ECameraPhotoFinish final : public EventSys::Event {
public:
    ECameraPhotoFinish() : EventSys::Event(sizeof(ECameraPhotoFinish)) {}
    ~ECameraPhotoFinish() override;
    NIGHTRUN_EVENT_NAME(ECameraPhotoFinish)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);
};

class ECameraShake final : public EventSys::Event {
public:
    ECameraShake() : EventSys::Event(sizeof(ECameraShake)) {}
    ~ECameraShake() override;
    NIGHTRUN_EVENT_NAME(ECameraShake)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);
};

class ECameraTrackCar final : public EventSys::Event {
public:
    ECameraTrackCar(const char* aiOpponentName, float time);
    ~ECameraTrackCar() override;
    NIGHTRUN_EVENT_NAME(ECameraTrackCar)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

    const char* fAIOpponentName;
    float fTime; // seconds
};

class ECinematicMoment final : public EventSys::Event {
public:
    ECinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind);
    ~ECinematicMoment() override;
    NIGHTRUN_EVENT_NAME(ECinematicMoment)
    static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);

    const char* fMomentName;
    int32_t fGenericTrackIndex;
    int32_t fMomentKind;
};

// Raised by the AI racer behaviour when a racer crashes; no creation function.
class EDoCrashCam final : public EventSys::Event {
public:
    EDoCrashCam(HSIMABLE handle, float seconds)
        : EventSys::Event(sizeof(EDoCrashCam)), fHandle(handle), fSeconds(seconds)
    {
    }
    ~EDoCrashCam() override;
    NIGHTRUN_EVENT_NAME(EDoCrashCam)

    HSIMABLE fHandle;
    float fSeconds;
};

namespace EventSys {
extern const EventTypeDescriptor kCameraEventTypes[];
extern const uint32_t kCameraEventTypeCount;
} // namespace EventSys

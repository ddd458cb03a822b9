#pragma once
// Events that ask the camera directors for special shots: the cop camera, the helicopter camera, a
// shot of a named opponent, the photo-finish flash, a shake, tracking a named car, a cinematic
// moment and the crash camera. All are allocated in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"

class ECameraCopCam final : public EventSys::Event {
public:
    ECameraCopCam() : EventSys::Event(sizeof(ECameraCopCam)) {}
    NIGHTRUN_EVENT(ECameraCopCam)
    NIGHTRUN_EVENT_CREATE
};

class ECameraHeliCopCam final : public EventSys::Event {
public:
    ECameraHeliCopCam() : EventSys::Event(sizeof(ECameraHeliCopCam)) {}
    NIGHTRUN_EVENT(ECameraHeliCopCam)
    NIGHTRUN_EVENT_CREATE
};

class ECameraOpponentCopCam final : public EventSys::Event {
public:
    explicit ECameraOpponentCopCam(const char* aiOpponentName);
    NIGHTRUN_EVENT(ECameraOpponentCopCam)
    NIGHTRUN_EVENT_CREATE

    const char* fAIOpponentName; // copied behind the event
};

class ECameraPhotoFinish final : public EventSys::Event {
public:
    ECameraPhotoFinish() : EventSys::Event(sizeof(ECameraPhotoFinish)) {}
    NIGHTRUN_EVENT(ECameraPhotoFinish)
    NIGHTRUN_EVENT_CREATE
};

class ECameraShake final : public EventSys::Event {
public:
    ECameraShake() : EventSys::Event(sizeof(ECameraShake)) {}
    NIGHTRUN_EVENT(ECameraShake)
    NIGHTRUN_EVENT_CREATE
};

class ECameraTrackCar final : public EventSys::Event {
public:
    ECameraTrackCar(const char* aiOpponentName, float time);
    NIGHTRUN_EVENT(ECameraTrackCar)
    NIGHTRUN_EVENT_CREATE

    const char* fAIOpponentName;
    float fTime; // seconds
};

class ECinematicMoment final : public EventSys::Event {
public:
    ECinematicMoment(const char* momentName, int32_t genericTrackIndex, int32_t momentKind);
    NIGHTRUN_EVENT(ECinematicMoment)
    NIGHTRUN_EVENT_CREATE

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
    NIGHTRUN_EVENT(EDoCrashCam)

    HSIMABLE fHandle;
    float fSeconds;
};

namespace EventSys {
extern const EventTypeDescriptor kCameraEventTypes[];
extern const uint32_t kCameraEventTypeCount;
} // namespace EventSys

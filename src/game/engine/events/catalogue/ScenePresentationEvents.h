#pragma once
// Scene presentation and cinematic-camera events: screen flashes, overlays and their texts,
// pixelation, HUD visibility, rain, light rigs, detail level, effects, hidden characters, scenery
// groups, smacks, the scene's mixer state, the cinematic-camera (ICE) player, and starting a
// mission's scene. Scene data uses the game's axes: (x, y, z) becomes (-y, z, x) in the world.
// Many act in their constructor, when the scene line creates them, and do nothing when fired.
// All are created from data or scripts, in queue 0.
#include "game/engine/events/catalogue/EventTargets.h"

// Declares an event class with the given constructor parameters and fields.
#define NIGHTRUN_SCENE_EVENT_BEGIN(ClassName)                                              \
    class ClassName final : public EventSys::Event {                                       \
    public:                                                                                \
        NIGHTRUN_EVENT(ClassName)                                                          \
        static EventSys::Event* Create(const void* record, const EventSys::DynamicData* context);
#define NIGHTRUN_SCENE_EVENT_END };

NIGHTRUN_SCENE_EVENT_BEGIN(ENISScreenFlash) // constructor
    ENISScreenFlash(float target, float duration);
    float fTarget;
    float fDuration;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISOverlayOn) // constructor; the text is used there only
    explicit ENISOverlayOn(const char* text);
    const char* fText;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISOverlayOff) // constructor
    ENISOverlayOff();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISOverlayMessage) // constructor
    ENISOverlayMessage(const char* message, const char* style);
    const char* fMessage;
    const char* fStyle;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISPixelate) // firing
    explicit ENISPixelate(int32_t mode);
    int32_t fMode;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISShowHud) // firing
    explicit ENISShowHud(int32_t show);
    int32_t fShow;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISRain) // constructor
    explicit ENISRain(float rain);
    float fRain;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISDetail) // firing
    explicit ENISDetail(uint32_t level);
    uint32_t fLevel;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISLightRigs) // firing
    ENISLightRigs(int32_t table, int32_t row, uint32_t on, const float values[6]);
    int32_t fTable;
    int32_t fRow;
    uint32_t fOn;
    float fValues[6];
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISPlayEffect) // firing
    ENISPlayEffect(const char* effectName, const bVector3& position, const bVector3& direction, uint32_t inScene);
    const char* fEffectName; // copied
    bVector3 fPosition;
    bVector3 fDirection;
    uint32_t fInScene;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISNukeSmack) // firing
    ENISNukeSmack(const bVector3& position, float radius);
    bVector3 fPosition;
    float fRadius;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISHideCharacter) // constructor
    ENISHideCharacter(const char* characterName, uint32_t hide);
    const char* fCharacterName;
    uint32_t fHide;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISWorldGeometry) // constructor
    ENISWorldGeometry(const char* groupName, uint32_t on);
    const char* fGroupName; // copied
    uint32_t fOn;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISCarSmokeKill) // constructor
    ENISCarSmokeKill();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISStopEffects) // constructor
    ENISStopEffects();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISSpotLight) // the creation function stores the values; no action
    ENISSpotLight(float value, int32_t mode);
    float fValue;
    int32_t fMode;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISLastScene) // constructor
    ENISLastScene();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ENISSoundEvent) // firing
    explicit ENISSoundEvent(uint32_t value);
    uint32_t fValue; // not read
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(ECameraKillICE) // firing
    ECameraKillICE();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(EICECameraPause) // firing
    EICECameraPause();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(EICECameraUnPause) // firing
    EICECameraUnPause();
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(EICECarAttach) // firing
    explicit EICECarAttach(HSIMABLE activator);
    HSIMABLE fActivator;
NIGHTRUN_SCENE_EVENT_END

NIGHTRUN_SCENE_EVENT_BEGIN(EPlayMissionNIS) // constructor: posts EPlayNIS
    EPlayMissionNIS(const char* sceneName, const char* startMarkerName, const char* introText, const char* outroText);
    const char* fSceneName;
    const char* fStartMarkerName;
    const char* fIntroText;
    const char* fOutroText;
NIGHTRUN_SCENE_EVENT_END

#undef NIGHTRUN_SCENE_EVENT_BEGIN
#undef NIGHTRUN_SCENE_EVENT_END

namespace EventSys {
extern const EventTypeDescriptor kScenePresentationEventTypes[];
extern const uint32_t kScenePresentationEventTypeCount;
} // namespace EventSys

#pragma once
// Messages the scene, music, damage and world events send. Each starts with the message header
// (type key, port 0, size, filter word 0) followed by its payload in order.
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"

#include <cstdint>

#define NIGHTRUN_SCENE_MESSAGE_HEADER(Name)                    \
    static constexpr uint32_t kType = UCrc32::Constant(#Name); \
    Pellian::Message header{kType, 0, sizeof(Name), 0};

// A racer the scene hands back, to "Gameplay".
struct MCommandRacerStart {
    NIGHTRUN_SCENE_MESSAGE_HEADER(MCommandRacerStart)
    uint32_t fVehicle; // handle
    uint32_t fValue;
};
static_assert(sizeof(MCommandRacerStart) == 24);

// Stops a traffic car, to "AIAction".
struct MSetTrafficSpeed {
    NIGHTRUN_SCENE_MESSAGE_HEADER(MSetTrafficSpeed)
    uint32_t fWorldID;
    uint32_t fValue1;
    uint32_t fValue2;
    uint32_t fValue3;
};
static_assert(sizeof(MSetTrafficSpeed) == 32);

// A gameplay sound moment at a point ("TireBlo").
struct MGamePlayMoment {
    NIGHTRUN_SCENE_MESSAGE_HEADER(MGamePlayMoment)
    bVector3 fPosition;
    float fIntensity;
    uint32_t fObject; // handle
};
static_assert(sizeof(MGamePlayMoment) == 36);

// Gives the cinematic camera a car, to "CameraMessagePort".
struct MICECarAttach {
    NIGHTRUN_SCENE_MESSAGE_HEADER(MICECarAttach)
    uint32_t fVehicle; // handle
};
static_assert(sizeof(MICECarAttach) == 20);

// The scene's mixer state, to "SFXCTL_GameFlow".
struct MSetMixerInput {
    NIGHTRUN_SCENE_MESSAGE_HEADER(MSetMixerInput)
    uint32_t fValue1;
    uint32_t fValue2;
    uint32_t fValue3;
};
static_assert(sizeof(MSetMixerInput) == 28);

#undef NIGHTRUN_SCENE_MESSAGE_HEADER

namespace SceneWorldMessages {
// Posts a copy of the message in queue 0 to the port named `port`.
template <class M>
void Send(M& message, const char* port)
{
    Pellian::PortMessage::Send(&message.header, UCrc32::HashString(port), 0);
}
// Delivers the message to the port named `port` at once.
template <class M>
void SendNow(M& message, const char* port)
{
    Pellian::PortMessage::SendNow(&message.header, UCrc32::HashString(port));
}
} // namespace SceneWorldMessages

#pragma once
// The per-frame update events (queue 0), posted at the end of the simulated frame (or straight by
// EMainSimulation while there is no simulation system), the car-audio barrier test, and the event
// that runs loading frames until a vehicle has loaded.
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

#define NIGHTRUN_DECLARE_UPDATE_EVENT(ClassName)                                                 \
    class ClassName final : public EventSys::Event {                                             \
    public:                                                                                      \
        explicit ClassName(float dt) : EventSys::Event(sizeof(ClassName)), dt(dt) {}             \
        ~ClassName() override;                                                                   \
        const char* GetName() const override { return #ClassName; }                             \
        float dt;                                                                                \
    }

NIGHTRUN_DECLARE_UPDATE_EVENT(EAnimUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(ECameraUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(ECrowdUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(EICEUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(ERenderUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(ESoundUpdate);
NIGHTRUN_DECLARE_UPDATE_EVENT(EWorldUpdate);

#undef NIGHTRUN_DECLARE_UPDATE_EVENT

// Casts a short segment ahead of every audio player's car and tells the front-barrier port when it
// meets a wall facing the car.
class EAudioWorldTest final : public EventSys::Event {
public:
    EAudioWorldTest() : EventSys::Event(sizeof(EAudioWorldTest)) {}
    ~EAudioWorldTest() override;
    const char* GetName() const override { return "EAudioWorldTest"; }
};

// The message EAudioWorldTest delivers at once to the port "FRONT_BARRIER": the header, whose
// filter word is the car index, then the hit's distance value and a flag that is always 0.
struct FrontBarrierMessage {
    static constexpr uint32_t kTypeKey = 0x307CA021;
    Pellian::Message header; // header.filter: the car index (signed)
    float distance;
    uint8_t flag;
    uint8_t pad[7];
};
static_assert(sizeof(FrontBarrierMessage) == 28, "the front-barrier message is 28 bytes");

constexpr float kAudioBarrierReachFactor = 0.4f;
constexpr float kAudioBarrierMaxReach = 20.0f;
constexpr float kAudioBarrierMinReach = 4.0f;
constexpr float kAudioBarrierFacing = 0.2f;
constexpr int kAudioBarrierCastKind = 2;

class IVehicle;

// The most loading frames one vehicle is waited for (each blocking frame lasts at least 8 ms, so
// well over a minute): far above any model that loads at all.
constexpr int kMaxVehicleLoadingFrames = 10000;

// While the vehicle is loading: registers a loading request with the screen key, then runs loading
// frames (a wait for the render thread and one blocking frame each) until it has loaded, and
// removes the request. Returns the loading frames run. A vehicle still loading after `maxFrames`
// frames is given up with an error on stderr, and the result is minus the frames run.
int RunVehicleLoadingFrames(IVehicle* vehicle, uint32_t loadingScreen, int maxFrames = kMaxVehicleLoadingFrames);

// Blocks the pump, running whole loading frames, until the vehicle has loaded.
class EWaitForVehicleLoad final : public EventSys::Event {
public:
    static constexpr uint32_t kDefaultLoadingScreen = 0xE469857C;
    EWaitForVehicleLoad(HSIMABLE vehicle, uint32_t loadingScreen)
        : EventSys::Event(sizeof(EWaitForVehicleLoad)), vehicle(vehicle),
          loadingScreen(loadingScreen != 0 ? loadingScreen : kDefaultLoadingScreen)
    {
    }
    ~EWaitForVehicleLoad() override;
    const char* GetName() const override { return "EWaitForVehicleLoad"; }

    HSIMABLE vehicle;
    uint32_t loadingScreen;
};

#pragma once
// Car sound states and their managers. Up to 30 cars have a car state, but only a handful sound at
// once: one state for the player's car, four for AI racers and police cars, six for traffic and
// police cars, one for the helicopter. Each frame the three non-player managers hand their states
// to the cars nearest the first player's car, take them back from cars that left the scene and,
// when all are busy, move the state of the farthest car to a nearer one. The AI and traffic states
// also notice fast pass-bys near a player's car and hand them to the drive-by manager.
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <string>

class QvX_CarState;
struct SndTypeInfo;
namespace Attrib {
class Collection;
}

// ---- states ----

class QvXCar : public CSTATE_Base {
public:
    explicit QvXCar(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    using CSTATE_Base::AsCar;
    QvXCar* AsCar() override { return this; }

    // `newOwner` is the car state.
    void Attach(void* newOwner) override;
    void Update(float dt) override;
    void ProcessObjects() override;
    void Detach() override;
    virtual int32_t OnNotify(int32_t type, int32_t a, int32_t b);
    virtual void UpdateCameraView();

    QvX_CarState* Car = nullptr;
    int32_t DrivingCameraView = 0;
    bool DrivingCameraActive = false;
    const Attrib::Collection* AudioRecord = nullptr;
    const Attrib::Collection* EngineRecord = nullptr;
    const Attrib::Collection* ExhaustRecord = nullptr;

private:
    const SndTypeInfo* mRecord;
};

class QvXTunerCar : public QvXCar {
public:
    using QvXCar::QvXCar;
    void Update(float dt) override;
    int32_t OnNotify(int32_t type, int32_t a, int32_t b) override;
    void UpdateCameraView() override;

    bool Note5Received = false;
    int32_t Note5Value = 0;
    bool Note6Received = false;
    float Note6Value = 0.0f;
    bool FirstUpdate = true;
};

class QvXAITunerCar : public QvXCar {
public:
    using QvXCar::QvXCar;
    void Update(float dt) override;
    int32_t OnNotify(int32_t type, int32_t a, int32_t b) override;
    bool Note1Received = false;
};

class CSTATE_TrafficCar : public CSTATE_Base {
public:
    explicit CSTATE_TrafficCar(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    using CSTATE_Base::AsTrafficCar;
    CSTATE_TrafficCar* AsTrafficCar() override { return this; }
    void Attach(void* newOwner) override;
    void Detach() override;
    void Update(float dt) override;
    // |(player car's velocity - this car's velocity).xy|; with `other` null the nearer player's
    // car (0 when there is none).
    float HorizontalRelativeSpeed(const QvX_CarState* other) const;

    QvX_CarState* Car = nullptr;
    float LastDriveByTime = 0.0f;

private:
    const SndTypeInfo* mRecord;
};

class CSTATE_Helicopter : public CSTATE_Base {
public:
    explicit CSTATE_Helicopter(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void Attach(void* newOwner) override;
    void Detach() override;
    QvX_CarState* Car = nullptr;

private:
    const SndTypeInfo* mRecord;
};

// ---- managers ----

class CSTATEMGR_PlayerCar : public CSTATEMGR_Base {
public:
    static constexpr uint32_t kObjectMask = 0x3E7F;
    void Start(int gameMode) override;
};

class CSTATEMGR_CarState : public CSTATEMGR_Base {
public:
    static constexpr int kMaxPairs = 30;
    explicit CSTATEMGR_CarState(uint32_t kindMask) : KindMask(kindMask) {}
    // Nearest-first recycling.
    CSTATE_Base* GetFreeState(void* owner) override;
    // The assignment pass, then the states' updates.
    void Update(float dt) override;
    virtual int GetStateBudget() { return stateCount; }
    virtual bool ShouldRelease(const QvX_CarState* car);

    uint32_t KindMask;
    uint32_t binds = 0; // states attached by the update pass
};

class CSTATEMGR_AICar : public CSTATEMGR_CarState {
public:
    static constexpr uint32_t kObjectMask = 0x409;
    CSTATEMGR_AICar() : CSTATEMGR_CarState(0x06) {}
    void Start(int gameMode) override;
    int GetStateBudget() override;
};

class CSTATEMGR_TrafficCar : public CSTATEMGR_CarState {
public:
    static constexpr uint32_t kObjectMask = 0x0D;
    CSTATEMGR_TrafficCar() : CSTATEMGR_CarState(0x2C) {}
    void Start(int gameMode) override;
};

class CSTATEMGR_Helicopter : public CSTATEMGR_CarState {
public:
    static constexpr uint32_t kObjectMask = 0x01;
    CSTATEMGR_Helicopter() : CSTATEMGR_CarState(0x80) {}
    void Start(int gameMode) override;
    bool ShouldRelease(const QvX_CarState* car) override;
};

// A pass-by handed to the drive-by manager (its GetFreeState, then the state's Attach, both
// with the request). The request stays valid until eight later requests have been made.
struct CarDriveByRequest {
    int32_t type = 0;                     // 2 traffic, 8 AI car
    const Attrib::Collection* collection = nullptr;
    CSTATE_Base* playerState = nullptr;   // type 2: player 0's player-car state
    CSTATE_Base* state = nullptr;         // type 8: the AI car's state
    uint32_t requestNumber = 0;
    float relativeSpeed = 0.0f;
    bVector3 position{};
};

namespace CarSoundStates {
constexpr int kMaxEnginePairs = 24;
struct EnginePair {
    const Attrib::Collection* engineRecord;
    QvX_CarState* car;
};
// Detaches the states of the player-car, AI, traffic, siren and helicopter managers bound to the
// car, then removes its engine pairs.
void DetachCar(QvX_CarState* car);
// The commit's first step: rebuilds the engine-to-car list, binds waiting player cars and
// force-loads 1 to 8 waiting AI engines.
void CollectWaitingEngines();
int EnginePairCount();
const EnginePair& EnginePairAt(int i);
// Each car state of sound kind 0 not yet bound takes a free player-car state until as many cars
// as there are players are bound; the number bound now.
int BindPlayerCars(int players);
// The car of the player-car state `player` (0 or 1), or null.
QvX_CarState* PlayerCar(int player);
QvXCar* PlayerCarState(int player);
// The nearer player's car to the point (by car or camera position of the listener records), its
// player index in `player`; null with no player.
QvX_CarState* NearestPlayerCar(const bVector3& point, bool useCamera, int* player, int players);
// The hook force-loading the waiting AI engines (the asset manager's queue); null: nothing.
using ForceLoadHook = void (*)(const EnginePair* pairs, int count);
void SetForceLoadHook(ForceLoadHook hook);
// The number of players the managers use (the sound system's neighbours' count unless set).
int PlayerCount();
// Hands a drive-by request to the drive-by manager (slot 6); true when a state took it.
bool HandToDriveBy(const CarDriveByRequest& request);
const CarDriveByRequest* LastDriveByRequest();
uint32_t DriveByRequestCount();
// Sends "BlewByCop" for a police car that passed the player (tests hook the port).
void SendBlewByCop(uint32_t carKey);
// One clause for the program's run report ("; cars: ...").
std::string Describe();
} // namespace CarSoundStates

// The create function of a car sound state record by its class name ("QvXCar", "QvXTunerCar",
// "QvXAITunerCar", "CSTATE_TrafficCar", "CSTATE_Helicopter"), or null; and the creators of the
// player-car, AI-car, traffic-car and helicopter managers.
SndCreateFunc CarSoundStateCreateFor(const char* className);
CSTATEMGR_Base* CreateCarSoundStateManager(int slot);

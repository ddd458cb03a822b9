#pragma once
// Police sirens: the siren manager picks up to six police cars every frame and gives each a
// siren state, whose controller measures the car's distance and speed and runs the siren state
// machine, and whose sound object plays the "FX_Siren" event with the chosen pattern and the
// mixer's values. A car that no longer qualifies loses its siren at once, unless its siren is
// shutting down, which runs its course first.
#include "game/audio/car/SoundEvent.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/SndBase.h"
#include "game/audio/siren/SirenLogic.h"
#include "game/core/math/bVector.h"

#include <cstdint>
#include <memory>

class QvX_CarState;
class SFXCTL_3DObjPos;
namespace Pellian {
struct Message;
}

// What the sirens see of the game around the sound side.
class SirenSource {
public:
    virtual ~SirenSource() = default;
    // The race status's race type; false without a race status. The built-in source asks the
    // gameplay's race status.
    virtual bool RaceType(int* type);
    // The racer of the vehicle `owner` reports an opponent lap of one more than the current event's
    // lap value.
    virtual bool RacerOnChaseLap(uint32_t owner) { (void)owner; return false; }
    // The simulation position (its own axes) of the object a handle names; false when none.
    virtual bool ObjectPosition(int32_t handle, bVector3* position) { (void)handle, (void)position; return false; }
    // The vehicle is rendered, or its pursuit AI reports it close (query below 0.05).
    virtual bool VisibleOrClose(uint32_t owner) { (void)owner; return false; }
    // The speech activity's current pursuit is in view or holds an engagement index of 0 or more.
    virtual bool PursuitEngaged() { return false; }
    // The handle the online player `player` reports; false when the player is not known.
    virtual bool PlayerHandle(uint32_t player, int32_t* handle) { (void)player, (void)handle; return false; }
    // The event id of the speech record a speech-status message carries.
    virtual bool SpeechEventId(const void* record, int32_t* id) { (void)record, (void)id; return false; }
};

// The state, manager and controller classes of the siren are final: the code finds them by
// comparing a pointer's dynamic type with theirs instead of casting.
class CSTATE_Siren final : public CSTATE_Base {
public:
    explicit CSTATE_Siren(const SndTypeInfo* record) : mRecord(record) {}
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    // The owner is the car state served.
    void Attach(void* newOwner) override;
    void Detach() override;
    // The siren logic of this state's controller, or null.
    Sound::SirenLogic* Logic() const;

    QvX_CarState* Car = nullptr;

private:
    const SndTypeInfo* mRecord;
};

class CSTATEMGR_Siren final : public CSTATEMGR_Base {
public:
    static constexpr int kMaxSirens = 6;
    static constexpr uint32_t kObjectMask = 0x1;
    static constexpr uint32_t kGameplayPort = 0x20D60DBFu;
    static constexpr int kCopsAndRobbersRace = 3;

    ~CSTATEMGR_Siren() override;
    void Start(int gameMode) override;
    void Update(float dt) override;

    // Steps 1-5 of the frame: mode, candidates, retiring, attaching and the pattern counts.
    void Select();
    // Sirens whose logic held `flag` (0x10, 0x100 or 0x80) at the last count.
    int Count(uint16_t flag) const;

    uint8_t PriorityCount = 0;
    uint8_t YelpCount = 0;
    uint8_t WailCount = 0;
    uint8_t CopsAndRobbers = 0;
    int32_t TargetHandle = -1;

private:
    void OnPickUp(const Pellian::Message& message);
    void OnDropOff(const Pellian::Message& message);
    uint32_t mPickUpHandler = 0;
    uint32_t mDropOffHandler = 0;
};

class SFXCTL_Siren final : public SFXCTL, public Sound::SirenContext {
public:
    // The controller type the siren's sound object asks for (its second controller).
    static constexpr int kTypeIndex = 1;

    explicit SFXCTL_Siren(const SndTypeInfo* record);
    ~SFXCTL_Siren() override;
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    void InitSFX() override;
    void UpdateParams(float dt) override;
    void StopAll() override;

    // SirenContext.
    float Distance() const override { return DistanceToListener; }
    float SpeedMph() const override { return Speed; }
    bool CopsAndRobbers() const override;
    bool Destroyed() const override;
    bool SirenSwitchedOn() const override;
    float SecondsSinceCivilianHit() const override;
    int SirensWith(uint16_t flag) const override;
    bool PursuitEngaged() const override;
    void SetMixInput(int word, int32_t value) override;

    QvX_CarState* Car() const;
    Sound::SirenLogic* Logic() const { return mLogic.get(); }

    static constexpr float kMphPerUnit = 2.236989974975586f;

    uint32_t ReadyTime = 0;
    float DistanceToListener = 0.0f;
    float Speed = 0.0f;
    uint32_t LastCivilianHit = 0;
    bool CivilianHitSeen = false;

private:
    void OnCivilianHit(const Pellian::Message& message);
    void OnSpeechStarted(const Pellian::Message& message);
    void OnSpeechMissing(const Pellian::Message& message);
    bool SirenSpeech(const Pellian::Message& message) const;

    const SndTypeInfo* mRecord;
    std::unique_ptr<Sound::SirenLogic> mLogic;
    uint32_t mHandlers[3] = {};
};

class SFXOBJ_Siren : public SFX_Base {
public:
    static constexpr int kWords = 15;

    explicit SFXOBJ_Siren(const SndTypeInfo* record);
    const SndTypeInfo& GetStaticTypeInfo() const override { return *mRecord; }
    int GetControllerType(int i) override { return i == 0 ? 0 : i == 1 ? SFXCTL_Siren::kTypeIndex : -1; }
    void AttachController(SndBase* controller) override;
    void InitSFX() override;
    void ReleaseAssets() override;
    void ProcessUpdate() override;
    void StopAll() override { ReleaseAssets(); }

    // Fills the parameter words from mixer outputs, the pattern and the squared distance.
    void FillWords(const uint16_t outputs[7], int32_t pattern, float distanceSquare);
    // The distance fade: 0 inside the near distance, 32767 beyond the far one.
    static int32_t DistanceFade(float distanceSquare, float nearDistance, float farDistance);

    SFXCTL_3DObjPos* PositionController = nullptr;
    SFXCTL_Siren* SirenController = nullptr;
    bool HasBlock = false;
    uint32_t Words[kWords + 1] = {}; // 1-based, as the event's block
    int32_t CloseStartVariant = 1;
    int32_t ShutDownVariant = 14;

private:
    const SndTypeInfo* mRecord;
    Sound::SoundEvent mEvent;
};

namespace SirenSound {
SirenSource& GetSource();
// Installs the game's source (null: the built-in one that sees nothing); returns the previous.
SirenSource* SetSource(SirenSource* source);
// The sirens' clock word (1/4000-s ticks), advanced by the siren manager's frame.
const uint32_t& Clock();
void AdvanceClock(float dt);
SndCreateFunc CreateFor(const char* className);
CSTATEMGR_Base* CreateManager();
// For the run report, since the program began: siren states attached, the most attached at
// once, state-frames whose siren sounded (any pattern but off) and siren events started.
int Attached();
int MostAtOnce();
int FramesSounding();
int EventsStarted();
} // namespace SirenSound

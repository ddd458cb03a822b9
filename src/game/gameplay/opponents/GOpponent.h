#pragma once
// The participants of an event: the person at this machine, the people on other machines of an
// online game and the AI drivers. Each is one UCOM object whose interfaces tell what it is: callers
// ask for GIHumanOpponent, GIArtificalOpponent, GILocalOpponent, GIRemoteOpponent ... and never
// test the class. An opponent owns the participant's identity (racer key, name, team, online user
// id), its life state, and the binding to the vehicle that represents it (a simulation handle).
//
// Opponents live in the pool of the opponent manager (GOpponentManager.h), which constructs them in
// place and zeroes the slot when it destroys one. Only the four classes at the bottom of the tree
// are made: GLocalHumanOpponent, GRemoteHumanOpponent, GLocalArtificalOpponent and
// GRemoteArtificalOpponent.
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstddef>
#include <cstdint>

class ISimable;
class IVehicle;
class IRacerInfo;
class GRuntimeInstance;
namespace Sim {
class IEntity;
}

// The car customisation record as the front-end car database and the peers keep it (raw bytes).
struct GOpponentCustomization {
    static constexpr size_t kSize = 2540;
    uint8_t bytes[kSize];
};
static_assert(sizeof(GOpponentCustomization) == 2540);

enum GOpponentState : int32_t {
    kOpponentDestroyed = 0,
    kOpponentCreated = 1,
    kOpponentInHub = 2,
    kOpponentInEvent = 3,
    kOpponentQuitInEvent = 4,
    kOpponentGone = 5,
};

// ---- the interfaces (ids are the interface names) ----

class GIOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIOpponent"; }
    explicit GIOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GIOpponent>()) {}

    virtual int32_t GetKey() const = 0;
    virtual void SpawnVehicle(bVector3 position, bVector3 direction) = 0;
    virtual void RegisterRacer() = 0;
    virtual void ReleaseVehicle() = 0;
    virtual void SetStateQuitInEvent() = 0;
    virtual void SetStateGone() = 0;
    virtual const char* GetName() const = 0;
    virtual bool IsInOnlineGame() = 0;
    virtual GOpponentState GetState() const = 0;
    virtual void SetStateInHub() = 0;
    virtual void SetStateInEvent() = 0;
    virtual int32_t GetTeam() const = 0;
    virtual void SetTeam(int32_t team) = 0;
    virtual HSIMABLE GetSimableHandle() const = 0;
    virtual ISimable* GetSimable() = 0;
    virtual uint32_t GetVehicleKey() = 0;
    virtual float Hook17(int value) { (void)value; return 0.0f; }
    virtual void Hook18() {}
    virtual void Hook19() {}
    virtual float GetValue1() const = 0;
    virtual void SetValue1(float value) = 0;
    virtual float GetValue2() const = 0;
    virtual void SetValue2(float value) = 0;
    virtual void Hook24() {}
    virtual void Hook25() {}
    virtual void ResetEngineDamage() = 0;
    virtual float GetValue3() const = 0;
    virtual void SetValue3(float value) = 0;
    virtual void* Hook29() { return nullptr; }
    virtual int32_t GetRacerIndex() const = 0;
    virtual void SetRacerIndex(int32_t index) = 0;
    int32_t GetRacerIndexForward() const { return GetRacerIndex(); }
    void SetRacerIndexForward(int32_t index) { SetRacerIndex(index); }
    virtual bool IsGhost() const = 0;
    virtual void SetGhost(bool ghost) = 0;
    virtual void Hook36() {}
    virtual void Hook37() {}
    virtual int32_t GetPoolIndex() const = 0;
    virtual void SetKey(int32_t key) = 0;
    virtual bool IsCop() = 0;
    virtual uint32_t GetCopCarPreset() = 0;
    virtual void SetSimable(ISimable* object) = 0;
    // The AI classes only: the vehicle of `vehicleKey` for `driverClass`, and the character's
    // vehicle; null for the human classes.
    virtual IVehicle* CreateVehicle(uint32_t vehicleKey, int driverClass)
    {
        (void)vehicleKey, (void)driverClass;
        return nullptr;
    }
    virtual IVehicle* CreateCharacterVehicle(int driverClass)
    {
        (void)driverClass;
        return nullptr;
    }
};

class GIHumanOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIHumanOpponent"; }
    explicit GIHumanOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GIHumanOpponent>()) {}
    virtual GOpponentCustomization* GetCustomization() = 0;
    virtual int64_t GetOnlineUserId() const = 0;
};

class GIArtificalOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIArtificalOpponent"; }
    explicit GIArtificalOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GIArtificalOpponent>()) {}
    // The character runtime instance (type 3) of the character key, or null.
    virtual GRuntimeInstance* GetCharacter() = 0;
    virtual uint32_t GetCharacterKey() const = 0;
};

class GILocalOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GILocalOpponent"; }
    explicit GILocalOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GILocalOpponent>()) {}
};

class GIRemoteOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIRemoteOpponent"; }
    explicit GIRemoteOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GIRemoteOpponent>()) {}
    virtual bool IsVehicleSpawned() const = 0;
};

class GIRemoteHumanOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIRemoteHumanOpponent"; }
    explicit GIRemoteHumanOpponent(UCOM::Object* owner)
        : UCOM::IUnknown(owner, UCOM::IdOf<GIRemoteHumanOpponent>())
    {
    }
    virtual void SetVehicleKey(uint32_t key) = 0;
    virtual void SetCustomization(const GOpponentCustomization& record) = 0;
};

class GIRemoteArtificalOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GIRemoteArtificalOpponent"; }
    explicit GIRemoteArtificalOpponent(UCOM::Object* owner)
        : UCOM::IUnknown(owner, UCOM::IdOf<GIRemoteArtificalOpponent>())
    {
    }
};

class GILocalHumanOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GILocalHumanOpponent"; }
    explicit GILocalHumanOpponent(UCOM::Object* owner) : UCOM::IUnknown(owner, UCOM::IdOf<GILocalHumanOpponent>()) {}
    virtual void SetPlayerEntity(Sim::IEntity* entity) = 0;
    virtual Sim::IEntity* GetPlayerEntity() const = 0;
    // The player index of the player entity; -1 without one.
    virtual int GetPlayerIndex() const = 0;
    virtual int32_t GetCarHandle() const = 0;
    virtual void SetCarHandle(int32_t handle) = 0;
    virtual void SetCustomization(const GOpponentCustomization& record) = 0;
    virtual void SetVehicleOverride(uint32_t key) = 0;
    virtual uint32_t GetVehicleOverride() const = 0;
    virtual void AttachOnlineRacer() = 0;
    virtual void ResetToOffline() = 0;
    virtual void SetName(const char* name) = 0;
    // The online user id of the person at this machine (the online game's room set-up gives it).
    virtual void SetOnlineUserId(int64_t id) { (void)id; }
};

class GILocalArtificalOpponent : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "GILocalArtificalOpponent"; }
    explicit GILocalArtificalOpponent(UCOM::Object* owner)
        : UCOM::IUnknown(owner, UCOM::IdOf<GILocalArtificalOpponent>())
    {
    }
};

// ---- the classes ----

class GOpponent : public UCOM::Object, public GIOpponent {
public:
    static constexpr int kNameSize = 32;

    // `extraInterfaces`: how many interfaces the subclasses add to the UCOM table.
    GOpponent(int32_t poolIndex, int32_t racerKey, int extraInterfaces);
    ~GOpponent() override;
    GOpponent(const GOpponent&) = delete;
    GOpponent& operator=(const GOpponent&) = delete;

    int32_t GetKey() const override { return mRacerKey; }
    void SetStateQuitInEvent() override { mState = kOpponentQuitInEvent; }
    void SetStateGone() override { mState = kOpponentGone; }
    const char* GetName() const override { return mName; }
    bool IsInOnlineGame() override;
    GOpponentState GetState() const override { return mState; }
    void SetStateInHub() override { mState = kOpponentInHub; }
    void SetStateInEvent() override { mState = kOpponentInEvent; }
    int32_t GetTeam() const override { return mTeam; }
    void SetTeam(int32_t team) override { mTeam = team; }
    HSIMABLE GetSimableHandle() const override { return mVehicleHandle; }
    ISimable* GetSimable() override;
    float GetValue1() const override { return mValue1; }
    void SetValue1(float value) override { mValue1 = value; }
    float GetValue2() const override { return mValue2; }
    void SetValue2(float value) override { mValue2 = value; }
    void ResetEngineDamage() override;
    float GetValue3() const override { return mValue3; }
    void SetValue3(float value) override { mValue3 = value; }
    int32_t GetRacerIndex() const override { return mRacerIndex; }
    void SetRacerIndex(int32_t index) override { mRacerIndex = index; }
    bool IsGhost() const override { return mGhost; }
    void SetGhost(bool ghost) override { mGhost = ghost; }
    int32_t GetPoolIndex() const override { return mPoolIndex; }
    void SetKey(int32_t key) override { mRacerKey = key; }
    bool IsCop() override;
    uint32_t GetCopCarPreset() override;
    void SetSimable(ISimable* object) override;

    // The shared release step: drops the driving entity's online racer (releaseRacer), resets its
    // player and releases it (releaseEntity), kills and unbinds the vehicle (kill); in every case
    // clears the racer record at the racer index (opponent key -1) and the racer index.
    void DetachVehicle(bool releaseRacer, bool releaseEntity, bool kill);
    // The racer record at the racer index gets opponent key -1; racer index := -1.
    void ClearRacerRecord();
    // Collision with the local player's car follows the ghost flag.
    void ApplyCollision(ISimable* vehicle);
    // The creation flags with the ghost bit (0x200) when the opponent is a ghost.
    uint32_t GhostFlags(uint32_t flags) const { return mGhost ? (flags | 0x200u) : flags; }
    // Copies at most 31 characters of `name` (the name stays terminated).
    void CopyName(const char* name);

protected:
    HSIMABLE mVehicleHandle = 0;
    GOpponentState mState = kOpponentCreated;
    char mName[kNameSize] = {};
    int32_t mRacerKey = 0;
    int32_t mTeam = 0;
    int32_t mPoolIndex = 0;
    float mValue1 = 0.0f;
    float mValue2 = 0.0f;
    float mValue3 = 0.0f;
    int32_t mRacerIndex = -1;
    bool mGhost = false;
};

class GHumanOpponent : public GOpponent, public GIHumanOpponent {
public:
    GHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name, int extraInterfaces);
    int64_t GetOnlineUserId() const override { return mOnlineUserId; }

protected:
    int64_t mOnlineUserId = -1;
};

class GArtificalOpponent : public GOpponent, public GIArtificalOpponent {
public:
    GArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey, int extraInterfaces);
    GRuntimeInstance* GetCharacter() override;
    uint32_t GetCharacterKey() const override { return mCharacterKey; }
    // The character's vehicle key (a preset's "CarType" when the character drives a preset).
    uint32_t GetVehicleKey() override;
    void ReleaseVehicle() override;
    IVehicle* CreateVehicle(uint32_t vehicleKey, int driverClass) override;
    IVehicle* CreateCharacterVehicle(int driverClass) override;

protected:
    // Clears the vehicle AI's state record and the vehicle's mode word.
    void ClearAIState(ISimable* vehicle);
    uint32_t mCharacterKey = 0;
    // The preset customisation handed to CreateVehicle while CreateCharacterVehicle runs.
    GOpponentCustomization* mPendingCustomization = nullptr;
};

class GLocalHumanOpponent : public GHumanOpponent, public GILocalOpponent, public GILocalHumanOpponent {
public:
    GLocalHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name);
    ~GLocalHumanOpponent() override;

    ISimable* GetSimable() override;
    uint32_t GetVehicleKey() override;
    void SpawnVehicle(bVector3 position, bVector3 direction) override;
    void RegisterRacer() override;
    void ReleaseVehicle() override;
    GOpponentCustomization* GetCustomization() override { return &mCustomization; }
    void SetPlayerEntity(Sim::IEntity* entity) override { mPlayerEntity = entity; }
    Sim::IEntity* GetPlayerEntity() const override { return mPlayerEntity; }
    int GetPlayerIndex() const override;
    int32_t GetCarHandle() const override { return mCarHandle; }
    void SetCarHandle(int32_t handle) override;
    void SetCustomization(const GOpponentCustomization& record) override { mCustomization = record; }
    void SetVehicleOverride(uint32_t key) override { mVehicleOverride = key; }
    uint32_t GetVehicleOverride() const override { return mVehicleOverride; }
    void AttachOnlineRacer() override;
    void ResetToOffline() override;
    void SetName(const char* name) override { CopyName(name); }
    void SetOnlineUserId(int64_t id) override { mOnlineUserId = id; }

private:
    Sim::IEntity* mPlayerEntity = nullptr;
    uint32_t mVehicleOverride = 0;
    // The car last spawned online was the cop car of a round: the player's own car is the one it
    // drove before it (mOwnCarKey, the car the room was told of), not the car it drives.
    bool mDroveCopCar = false;
    // The model of the player's own car as it left it for the cop car (0 before that).
    uint32_t mOwnCarKey = 0;
    GOpponentCustomization mCustomization{};
    int32_t mCarHandle = 0;
};

class GRemoteHumanOpponent : public GHumanOpponent, public GIRemoteOpponent, public GIRemoteHumanOpponent {
public:
    GRemoteHumanOpponent(int32_t poolIndex, int32_t racerKey, const char* name);
    ~GRemoteHumanOpponent() override;

    uint32_t GetVehicleKey() override { return mVehicleKey; }
    void SpawnVehicle(bVector3 position, bVector3 direction) override;
    void RegisterRacer() override;
    void ReleaseVehicle() override;
    GOpponentCustomization* GetCustomization() override { return &mCustomization; }
    bool IsVehicleSpawned() const override { return mVehicleSpawned; }
    void SetVehicleKey(uint32_t key) override { mVehicleKey = key; }
    void SetCustomization(const GOpponentCustomization& record) override { mCustomization = record; }

private:
    uint32_t mVehicleKey = 0;
    GOpponentCustomization mCustomization{};
    bool mVehicleSpawned = false;
};

class GLocalArtificalOpponent : public GArtificalOpponent, public GILocalOpponent, public GILocalArtificalOpponent {
public:
    GLocalArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey, int32_t ordinal);
    ~GLocalArtificalOpponent() override;

    void SpawnVehicle(bVector3 position, bVector3 direction) override;
    void RegisterRacer() override;
    void ReleaseVehicle() override;
    IVehicle* CreateCharacterVehicle(int driverClass) override;
    int32_t GetOrdinal() const { return mOrdinal; }

    // Binds the vehicle, sets its collision and, online, gives it an "OnlineLocalAI" entity with an
    // online racer (handed to the car-state layer too when `toCarStateLayer`).
    void BindVehicle(IVehicle* vehicle, bool toCarStateLayer);
    // Opponent key, name, the vehicle's perpetrator and the vehicle handle into the record.
    void FillRacerRecord(IRacerInfo* record, IVehicle* vehicle);

private:
    int32_t mOrdinal = 0;
};

class GRemoteArtificalOpponent : public GArtificalOpponent, public GIRemoteOpponent, public GIRemoteArtificalOpponent {
public:
    GRemoteArtificalOpponent(int32_t poolIndex, uint32_t characterKey, int32_t racerKey);
    ~GRemoteArtificalOpponent() override;

    void SpawnVehicle(bVector3 position, bVector3 direction) override;
    void RegisterRacer() override;
    void ReleaseVehicle() override;
    bool IsVehicleSpawned() const override { return mVehicleSpawned; }

private:
    bool mVehicleSpawned = false;
};

// The attribute key of "cop_car_mid_05": the AI car that stands for a player's cop car.
uint32_t GetPlayerCopAICarKey();

// Interface look-ups on an opponent (null when the opponent lacks the interface or is null).
template <class I>
I* OpponentInterface(GIOpponent* opponent)
{
    I* out = nullptr;
    if (opponent != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(opponent), &out);
    return out;
}

#pragma once
// The runtime instance of a character: a scripted driver whose record names the car it drives.
// Spawned by a script, it obtains a vehicle (lent by the gameplay manager, made by the vehicle
// factory, or any spare one), places it at a spawn point once the ground there is known and sends
// it towards a destination at a cruise speed; unspawned, it gives the vehicle up at once when the
// car is out of view, or leaves that to the gameplay manager, which releases it once the car has
// been out of view for half a second and no player's car is near or has it ahead.
//
// What a character needs of the world (the vehicle factory, the ground, the AI, the players' cars,
// the preset customisation) it asks through GCharacterWorld; the default answers through the
// game's seams, and tests install a recording one.
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/gameplay/public/GRuntimeInstance.h"

#include <cstdint>
#include <memory>

class IVehicle;
class ISimable;

class GCharacterWorld {
public:
    virtual ~GCharacterWorld() = default;
    // The run-mode switches that restrict spawning: while the first is on, a car other than
    // "copmidsize" spawns only while the second is on, "copmidsize" only while the third is.
    virtual bool SpawnRestricted() { return false; }
    virtual bool AllowRestrictedCars() { return false; }
    virtual bool AllowRestrictedCops() { return false; }
    // The vehicle factory ("PVehicle"): a new vehicle of that car, owned by the gameplay manager's
    // vehicle cache, with the driver class, or null.
    virtual ISimable* CreateVehicle(const char* carName, uint32_t vehicleKey, int driverClass, const bVector3& position,
                                    const bVector3& direction);
    // The ground near a point; false without a hit.
    virtual bool FindGround(const bVector3& position, float* height);
    // The AI of the vehicle: its destination, the "AIAction" message with the speed in miles per
    // hour, the cruise speed (m/s), and clearing its route.
    virtual void SetDestination(IVehicle* vehicle, const bVector3& position, const bVector3& direction);
    virtual void SendAIAction(IVehicle* vehicle, float milesPerHour);
    virtual void SetCruiseSpeed(IVehicle* vehicle, float metresPerSecond);
    virtual void ClearRoute(IVehicle* vehicle);
    // Tells a lent vehicle to drop its driver.
    virtual void DropDriver(IVehicle* vehicle);
    // The cars of the local human players that have a rigid body: position and forward vector.
    struct PlayerCar {
        bVector3 position;
        bVector3 forward;
    };
    virtual int GetPlayerCars(PlayerCar* out, int capacity);
    // Applies a preset's customisation to the car record instance: the garage's customisation of
    // the preset, written into a ride information of the car, whose installed parts' physics go
    // into the car instance (rebinding it to a private collection). Without car render data to
    // make a ride information of, the customisation's own parts blend the car's physics; without
    // a customisation the car is left as it is.
    virtual void ApplyPreset(const Attrib::Instance& preset, Attrib::Instance* car);
    // The corrected performance rating of a car record (three values, in the reverse of their
    // stored order); false when it cannot be computed.
    virtual bool RateCar(const Attrib::Instance& car, float out[3]);
};

class GCharacter : public GRuntimeInstance, public UCOM::Object, public IAttachable {
public:
    static constexpr int kTypeCode = GRuntimeInstance::kCharacter;
    static constexpr const char* kTemplateName = "character";

    // Spawn states.
    enum SpawnState : uint8_t {
        kIdle = 1,
        kVehicleObtained = 2,
        kPlaced = 3,
        kDriving = 4,
        kUnspawnPending = 5,
    };
    // Flag bits.
    static constexpr uint8_t kLentVehicle = 0x1;
    static constexpr uint8_t kInCharacterList = 0x2;

    // Driver classes given to the vehicle: 4 for "copmidsize", 1 otherwise.
    static constexpr int kCopDriverClass = 4;
    static constexpr int kOtherDriverClass = 1;
    // Unspawn release rules.
    static constexpr float kDespawnHiddenSeconds = 0.5f;
    static constexpr float kDespawnPlayerDistance = 100.0f;
    static constexpr float kMphToMetresPerSecond = 0.44703f;
    static constexpr float kMetresPerSecondToMph = 2.23699f;

    // Attribute keys of the character record and of the car record.
    static uint32_t CarTypeKey();     // "CarType"
    static uint32_t PresetRideKey();  // "PresetRide"
    static constexpr uint32_t kWaitForPendingKey = 0xA1009A23u;
    // The spawn-AI-vehicle event's goal index (into its goal table) and driver value.
    static constexpr uint32_t kSpawnAttributeAKey = 0x4853C461u;
    static constexpr uint32_t kSpawnAttributeBKey = 0xFB84BE75u;
    static uint32_t CarTypeOverrideKey(); // "CarTypeOverride": a car that replaces CarType's
    static uint32_t SpawnMarkerKey();     // "SpawnMarker": the marker an encounter's car starts at
    static constexpr uint32_t kCarFlagKey = 0xF31E1CD5u;
    static constexpr uint32_t kPVehicleClassKey = 0x4A97EC8Fu;

    explicit GCharacter(const uint32_t& collectionKey);
    ~GCharacter() override;
    GCharacter(const GCharacter&) = delete;
    GCharacter& operator=(const GCharacter&) = delete;
    int GetType() const override { return kTypeCode; }

    // ---- what scripts and the manager call ----
    // Reset, then store the spawn, speed (mph -> m/s) and the destination marker's position and
    // direction, run one Update and join the manager's character list. A null destination leaves
    // the destination at the origin.
    void Spawn(const bVector3& position, const bVector3& direction, const GRuntimeInstance* destination,
               float milesPerHour);
    // Advances the spawn states; true while driving (state 4).
    bool Update();
    void Unspawn();
    // Whether the character may give its vehicle up now (see the header comment).
    bool CanDespawn();
    // Leaves the character list, releases the vehicle, state 1.
    void Reset();
    // Binds `car` to the record of the character's car (its preset's, else its CarType's); the
    // preset's ride-information word goes to `rideInfo` when given. False when no car is bound.
    bool ResolveVehicle(Attrib::Instance* car, uint32_t* rideInfo) const;
    // Releases the vehicle: a lent vehicle is only detached, any other is detached and killed.
    void ReleaseVehicle();

    // ---- the runtime-instance operations ----
    void SpawnCharacter(const bVector3& position, const bVector3& direction, float speed, const bVector3& destination,
                        const bVector3& destinationDirection) override;
    void UnspawnCharacter() override { Unspawn(); }
    ISimable* GetCharacterVehicle() override;
    // What the spawn-AI-vehicle event places: the override car (CarTypeOverride, null when empty),
    // the default car (CarType, null when empty), the spawn marker's key (0 when none), the goal
    // index and the driver value.
    bool GetCharacterSpawn(GCharacterSpawn* out) const override;

    // ---- IAttachable ----
    bool Attach(UCOM::IUnknown* object) override;
    bool Detach(UCOM::IUnknown* object) override;
    bool IsAttached(const UCOM::IUnknown* object) const override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;
    const Sim::Attachments* GetAttachments() const override { return mAttachments.get(); }

    // The generated accessors read by the spawn-AI-vehicle event: element 0 of the attribute, or 4
    // zero bytes when the record lacks it.
    uint32_t GetSpawnAttributeA() const;
    uint32_t GetSpawnAttributeB() const;
    const char* GetCarType() const;
    const char* GetPresetRide() const;

    // ---- state ----
    uint8_t GetSpawnState() const { return mSpawnState; }
    uint8_t GetCharacterFlags() const { return mCharacterFlags; }
    IVehicle* GetVehicle() const { return mVehicle; }
    const float* GetCarRating() const { return mCarRating; }
    uint8_t GetCarFlag() const { return mCarFlag; }
    uint32_t GetCarValue() const { return mCarValue; }
    float GetSpeed() const { return mSpeed; }
    const bVector3& GetSpawnPosition() const { return mSpawnPosition; }
    const bVector3& GetSpawnDirection() const { return mSpawnDirection; }
    const bVector3& GetDestinationPosition() const { return mDestinationPosition; }
    const bVector3& GetDestinationDirection() const { return mDestinationDirection; }

    // The world every character asks (null restores the default).
    static void SetWorld(GCharacterWorld* world);
    static GCharacterWorld& World();

private:
    void ReadCarRating();
    void LeaveCharacterList();

    float mCarRating[3] = {};
    bVector3 mSpawnPosition{0.0f, 0.0f, 0.0f};
    uint8_t mSpawnState = kIdle;
    uint8_t mCharacterFlags = 0;
    uint16_t mReserved = 0;
    bVector3 mSpawnDirection{0.0f, 0.0f, 0.0f};
    float mSpeed = 0.0f;
    bVector3 mDestinationPosition{0.0f, 0.0f, 0.0f};
    IVehicle* mVehicle = nullptr;
    bVector3 mDestinationDirection{0.0f, 0.0f, 0.0f};
    std::unique_ptr<Sim::Attachments> mAttachments;
    uint8_t mCarFlag = 0;
    uint32_t mCarValue = 0;
};

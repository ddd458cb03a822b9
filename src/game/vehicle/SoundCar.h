#pragma once
// The vehicle's sound behaviours (mechanic BEHAVIOR_MECHANIC_AUDIO): the vehicle's end of its car
// sound connection. At construction the behaviour opens the connection with an open packet naming
// the kind of car sound; whenever the sound side services the connection the behaviour fills its
// packet with what the engine, gearbox, driver, chassis, wheels and damage report.
//
//   SoundRacer       kind 0 for the local human's car, else 1; engine failure, cop lights, health, tyres
//   SoundCop         kind 2; cop lights, health
//   SoundTraffic     kind 5 for a tractor, 6 for a trailer, else 3; the towed vehicle's handle
//   SoundHelicopter  kind 7
#include "game/audio/CarSoundPackets.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

#include <cstdint>

class IHumanAI;
class INISCarControl;

// What the rest of the vehicle reads of its sound behaviour: the rpm at which the sound's engine
// range ends.
class ICarAudio : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ICarAudio)
    virtual float GetAudioRpmLimit() const = 0;
};

class SoundCar : public VehicleBehavior, public ICarAudio, public IAudible {
public:
    static constexpr float kAirborneEngineSpeedCap = 0.98f;

    SoundCar(const BehaviorParams& params, int32_t soundKind, size_t extraInterfaces = 0);
    ~SoundCar() override;

    // ---- Behavior ----
    void Reset() override {}
    void OnBehaviorChange(uint32_t mechanic) override;
    bool OnService(Sim::Connection* connection, Sim::Packet* packet) override;

    // Fills the sound side's packet.
    virtual void FillServicePacket(SoundConn::Pkt_Car_Service& packet);
    // Per wheel after the common wheel values: nothing here.
    virtual void FillWheelExtra(SoundConn::Pkt_Car_Service& packet, int wheel, int entry)
    {
        (void)packet, (void)wheel, (void)entry;
    }

    // ---- ICarAudio, IAudible ----
    float GetAudioRpmLimit() const override { return fAudioRpmLimit; }
    bool IsSoundReady() const override;

    int32_t GetSoundKind() const { return fSoundKind; }
    Sim::Connection* GetService() const { return fService; }

protected:
    void SetSoundKind(int32_t kind) { fSoundKind = kind; }
    // The cop-light bits: 1 lit, 2 broken.
    static uint8_t CopLightBits(IVehicle* vehicle, IDamageableVehicle* damage);

    IEngine* fEngine = nullptr;
    IVehicleInput* fInput = nullptr;
    ITransmission* fTransmission = nullptr;
    IChassis* fChassis = nullptr;
    IVehicleAI* fVehicleAI = nullptr;
    IHumanAI* fHumanAI = nullptr;
    INISCarControl* fCinematicControl = nullptr;

private:
    void ReadEngine();

    Sim::Connection* fService = nullptr;
    float fAudioRpmLimit = 0.0f;
    float fIdleRpm = 0.0f;
    float fRedLine = 0.0f;
    float fMaxRpm = 0.0f;
    int32_t fSoundKind = 0;
};

class SoundRacer final : public SoundCar {
public:
    explicit SoundRacer(const BehaviorParams& params);
    ~SoundRacer() override;
    void OnBehaviorChange(uint32_t mechanic) override;
    void FillServicePacket(SoundConn::Pkt_Car_Service& packet) override;
    void FillWheelExtra(SoundConn::Pkt_Car_Service& packet, int wheel, int entry) override;
    // A car damaged or repaired: the car sound object of the vehicle the message names takes the
    // overall damage of that vehicle's damage system (a third of it after a repair); nothing when
    // the vehicle has no sound object or no damage system.
    static void OnCarDamaged(uint32_t vehicle, bool repaired);

private:
    void ReadDamage();
    uint32_t fDamageHandler = 0;
    uint32_t fRepairHandler = 0;
    IEngineDamage* fEngineDamage = nullptr;
    IWheelDamage* fWheelDamage = nullptr;
    ISpikeable* fSpikeable = nullptr;
    IDamageable* fDamageable = nullptr;
    IDamageableVehicle* fDamageableVehicle = nullptr;
};

class SoundCop final : public SoundCar {
public:
    explicit SoundCop(const BehaviorParams& params);
    void OnBehaviorChange(uint32_t mechanic) override;
    void FillServicePacket(SoundConn::Pkt_Car_Service& packet) override;

private:
    IDamageable* fDamageable = nullptr;
    IDamageableVehicle* fDamageableVehicle = nullptr;
};

class SoundTraffic final : public SoundCar {
public:
    explicit SoundTraffic(const BehaviorParams& params);
    ~SoundTraffic() override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // The sound kind of a traffic vehicle of that class key.
    static int32_t KindOf(uint32_t vehicleClass);
    // The handle of the vehicle it tows (0 for none), as of its last rigid-body change.
    HSIMABLE GetTrailerHandle() const { return fTrailer; }

private:
    void ReadTrailer();
    HSIMABLE fTrailer = 0;
    uint32_t fActionHandler = 0;
};

class SoundHelicopter final : public SoundCar {
public:
    explicit SoundHelicopter(const BehaviorParams& params) : SoundCar(params, SoundConn::kSoundHelicopter) {}
};

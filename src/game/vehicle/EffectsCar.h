#pragma once
// The collision effects of simulated objects (mechanic BEHAVIOR_MECHANIC_EFFECTS): impacts play
// one-shot effects (sparks, debris, dust) and scraping contacts keep two continuous effects alive
// while they last. Which effects play is data: the owner's attributes hold, per kind of contact, a
// table of rows keyed by surface, each naming two effect collections with an intensity range each.
//
//   Effects, EffectsVehicle   the common behaviour
//   EffectsCar, EffectsPlayer  a car: contacts under the car play their own rows, tinted by the car
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/Behavior.h"

#include <cstdint>

class Effects : public Behavior, public Sim::Collision::IListener {
public:
    // Contact keys of the effect tables.
    static constexpr uint32_t kObjectImpact = 0x18915735, kObjectScrape = 0xDACB1C11;
    static constexpr uint32_t kBarrierImpact = 0xE3167336, kBarrierScrape = 0x7100960C;
    static constexpr uint32_t kGroundImpact = 0xD9C6CDFD, kGroundScrape = 0xDB823931;
    static constexpr uint32_t kUnderCarImpact = 0x31047EBC, kUnderCarScrape = 0xFC03AD6A;
    static constexpr float kKeepAlive = 0.2f;

    // The rows chosen for one kind of contact on one surface.
    struct Selection {
        const Attrib::Collection* a = nullptr;
        const Attrib::Collection* b = nullptr;
        uint32_t ownerKey = 0, contactKey = 0, surfaceKey = 0;
        bool cached = false;
        float lowA = 0, highA = 0, lowB = 0, highB = 0;
    };

    explicit Effects(const BehaviorParams& params);
    ~Effects() override;

    // ---- Behavior ----
    void Reset() override { StopScrapes(); }
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    void OnPause() override { StopScrapes(); }
    // ---- the collision listener ----
    void OnCollision(const Sim::Collision::Info& collision) override;

    virtual void OnBarrierImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                                 const bVector3& normal);
    virtual void OnBarrierScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal);
    virtual void OnObjectImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                                const bVector3& normal, HSIMABLE other);
    virtual void OnObjectScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal,
                                HSIMABLE other);
    virtual void OnGroundImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                                const bVector3& normal);
    virtual void OnGroundScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal);

    // Plays the impact rows; true when an effect was fired.
    bool PlayImpact(uint32_t surface, float x, const bVector3& position, const bVector3& relative, const bVector3& normal,
                    uint32_t contactKey, HSIMABLE other);
    void PlayScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal,
                    uint32_t contactKey, HSIMABLE other);
    // Chooses the rows of a contact key for a surface (cached while the keys stay the same).
    void SelectEffects(Selection* selection, uint32_t contactKey, uint32_t surface) const;

    const Sim::Effect& GetScrapeA() const { return fScrapeA; }
    const Sim::Effect& GetScrapeB() const { return fScrapeB; }
    bool AreScrapesPlaying() const { return fScrapeA.GetAttributes() != nullptr || fScrapeB.GetAttributes() != nullptr; }
    const bVector4& GetTint() const { return fTint; }

protected:
    void StopScrapes();
    bVector4 fTint{1.0f, 1.0f, 1.0f, 1.0f};
    ICollisionBody* fCollisionBody = nullptr;

private:
    Selection fImpact;
    Selection fScrape;
    Sim::Effect fScrapeA;
    Sim::Effect fScrapeB;
    float fKeepAlive = 0.0f;
};

class EffectsVehicle : public Effects {
public:
    using Effects::Effects;
};

class EffectsCar : public EffectsVehicle {
public:
    explicit EffectsCar(const BehaviorParams& params);
    void OnBehaviorChange(uint32_t mechanic) override;
    void OnGroundImpact(uint32_t surface, float impulse, const bVector3& position, const bVector3& relative,
                        const bVector3& normal) override;
    void OnGroundScrape(uint32_t surface, const bVector3& position, const bVector3& sliding, const bVector3& normal) override;

private:
    // Whether a ground contact with that normal is under the car; the point under the car if so.
    bool UnderCar(const bVector3& normal, bVector3* point) const;
    IChassis* fChassis = nullptr;
};

class EffectsPlayer final : public EffectsCar {
public:
    using EffectsCar::EffectsCar;
};

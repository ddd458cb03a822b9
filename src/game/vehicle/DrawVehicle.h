#pragma once
// The vehicle's drawing behaviours (mechanic BEHAVIOR_MECHANIC_DRAW): the vehicle's model in the
// simulation. A car's drawing opens its render connection with an open packet naming the car and
// how to draw it, and fills the render side's packet each time the connection is serviced: lights,
// broken lights and windows, wheels, damage zones and the deformable body, cinematic body motion.
//
//   DrawTraffic         draw kind 4
//   DrawCopCar          draw kind 3, with gear, nitrous, rev and power fractions
//   DrawNISCar          draw kind 6, likewise
//   DrawRaceCar         draw kind 0 (human), 1 (driver class 6), 7 (driver class 8) or 2; engine blown
//   DrawHeli            a helicopter's render connection and its rotor wash on the ground below
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/Behavior.h"
#include "game/render/public/CarRenderPackets.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class INISCarControl;

class DrawVehicle : public VehicleBehavior, public IRenderable, public IModel {
public:
    DrawVehicle(const BehaviorParams& params, size_t extraInterfaces = 0);
    ~DrawVehicle() override;

    // The string hash of the vehicle's model name (of "" when it has none).
    uint32_t GetVehicleKey() const;

    // ---- Behavior ----
    void Reset() override {}

    // ---- IRenderable ----
    bool IsRenderReady() const override { return false; }

    // ---- IModel ----
    uint32_t GetWorldID() const override;
    UCOM::Object* GetModelOwner() const override;
    bool IsHidden() const override;
    void Hide() override;
    void GetLinearVelocity(bVector3* out) const override;
    void GetAngularVelocity(bVector3* out) const override;
    void GetTransform(bMatrix4* out) const override;
    const AttachPoints* GetAttachPoints() const override { return nullptr; }
    uint32_t* GetKey() override { return &fKey; }
    const DetachedPart* GetDetachedPart(uint32_t) const override { return nullptr; }
    UCOM::Object* CreatePartObject(uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void HidePart(uint32_t) override {}
    void HideAltPart(uint32_t) override {}
    bool HasPart(uint32_t) const override { return true; }
    bool HasAltPart(uint32_t) const override { return true; }
    void AttachEffect(uint32_t effectId, const Attrib::Collection* collection, const bVector3& position,
                      const bVector3& direction, bool local) override;
    void StopEffect(uint32_t effectId) override;
    void StopAllEffects() override { fEffects.clear(); }
    EventSequencer::IEngine* GetEngine() const override { return nullptr; }
    HMODEL GetModelHandle() const override { return fHandle; }
    void SetInherited(int32_t value, float amount) override { fInheritedId = value, fInheritedValue = amount; }
    int32_t GetInheritedInt() const override { return fInheritedId; }
    float GetInheritedFloat() const override { return fInheritedValue; }
    ISimable* GetModelSimable() const override { return GetOwnerSimable(); }
    void GetPosition(bVector3* out) const override;
    void Release() override { ReleaseAttachments(); }
    void ReleaseChildren() override { ReleaseAttachments(); }
    // A piece of the car that came off (a VehicleFragment of the car's collision geometry).
    IModel* SpawnFragment(uint32_t flags, uint32_t partKey, uint32_t collisionKey) override;
    virtual void ReleaseAttachments() {}
    void SetPartner(HSIMABLE handle, float time) override
    {
        fPartner = handle;
        fPartnerTime = time;
    }
    HSIMABLE GetPartnerHandle() const override { return fPartner; }
    float GetPartnerTime() const override { return fPartnerTime; }

    // Whether an effect of that key plays on the model.
    bool HasEffect(uint32_t key) const;
    size_t CountEffects() const { return fEffects.size(); }

private:
    HMODEL fHandle = 0;
    uint32_t fKey = 0;
    int32_t fInheritedId = 0;
    float fInheritedValue = 0.0f;
    HSIMABLE fPartner = 0;
    float fPartnerTime = 0.0f;
    std::vector<std::pair<uint32_t, std::unique_ptr<Sim::Effect>>> fEffects;
};

class DrawCar : public DrawVehicle {
public:
    DrawCar(const BehaviorParams& params, uint32_t drawKind, size_t extraInterfaces = 0);
    ~DrawCar() override;

    void OnBehaviorChange(uint32_t mechanic) override;
    bool OnService(Sim::Connection* connection, Sim::Packet* packet) override;
    virtual void FillServicePacket(RenderConn::Pkt_Car_Service& packet);
    // The mission's damage bar over the car and the damage arrow over a rival or the mission's
    // target.
    static void FillHudMarker(RenderConn::Pkt_Car_Service& packet, ISimable* owner);

    bool IsRenderReady() const override;
    // What the render side reported at the last fill: whether it drew the car, and how far away.
    bool IsInView() const override { return fReportedByte != 0; }
    float GetViewDistance() const override { return fReportedFloat; }
    bool IsHidden() const override;
    void Hide() override;
    void Release() override;
    void ReleaseAttachments() override { fHiddenParts.clear(); }
    // Hiding counts: a part hidden twice needs two ShowPart calls.
    void HidePart(uint32_t key) override;
    void HideAltPart(uint32_t key) override { HidePart(key); }
    void ShowPart(uint32_t key) override;
    bool IsPartShown(uint32_t key) const { return fHiddenParts.find(key) == fHiddenParts.end(); }
    bool HasPart(uint32_t key) const override { return IsPartShown(key); }
    bool HasAltPart(uint32_t key) const override { return IsPartShown(key); }

    Sim::Connection* GetService() const { return fService; }
    uint32_t GetDrawKind() const { return fDrawKind; }
    // What the render side reported back at the last fill.
    uint8_t GetReportedByte() const { return fReportedByte; }
    float GetReportedFloat() const { return fReportedFloat; }

protected:
    IVehicle* fVehicle = nullptr;
    IChassis* fChassis = nullptr;
    IDamageable* fDamageable = nullptr;
    IDamageableVehicle* fDamageableVehicle = nullptr;
    IRBVehicle* fRBVehicle = nullptr;
    INISCarControl* fCinematicControl = nullptr;
    ISpikeable* fSpikeable = nullptr;

private:
    void ReadInterfaces();

    Sim::Connection* fService = nullptr;
    uint32_t fDrawKind;
    std::map<uint32_t, int32_t> fHiddenParts;
    uint8_t fReportedByte = 0;
    float fReportedFloat = 0.0f;
    bool fHidden = false;
};

class DrawTraffic final : public DrawCar {
public:
    explicit DrawTraffic(const BehaviorParams& params) : DrawCar(params, RenderConn::kDrawTraffic) {}
};

class DrawPerformanceCar : public DrawCar {
public:
    DrawPerformanceCar(const BehaviorParams& params, uint32_t drawKind);
    void OnBehaviorChange(uint32_t mechanic) override;
    void FillServicePacket(RenderConn::Pkt_Car_Service& packet) override;

private:
    ITransmission* fTransmission = nullptr;
    IEngine* fEngine = nullptr;
};

class DrawCopCar final : public DrawPerformanceCar {
public:
    explicit DrawCopCar(const BehaviorParams& params) : DrawPerformanceCar(params, RenderConn::kDrawCop) {}
};

class DrawNISCar final : public DrawPerformanceCar {
public:
    explicit DrawNISCar(const BehaviorParams& params) : DrawPerformanceCar(params, RenderConn::kDrawNIS) {}
};

class DrawRaceCar final : public DrawPerformanceCar {
public:
    explicit DrawRaceCar(const BehaviorParams& params);
    // The draw kind of a race car of that driver class.
    static uint32_t KindOf(int driverClass);
    void OnBehaviorChange(uint32_t mechanic) override;
    void FillServicePacket(RenderConn::Pkt_Car_Service& packet) override;

private:
    IEngineDamage* fEngineDamage = nullptr;
};

class DrawHeli final : public DrawVehicle {
public:
    static constexpr uint32_t kEffectsClassKey = 0xEBCEE74C; // "effects"

    explicit DrawHeli(const BehaviorParams& params);
    ~DrawHeli() override;

    // Wash strength at a height above the ground: full up to 5 m, none from 30 m.
    static float WashStrength(float altitude);

    void OnBehaviorChange(uint32_t mechanic) override;
    bool OnService(Sim::Connection* connection, Sim::Packet* packet) override;
    bool OnTask(int32_t task, float dt) override;
    bool IsRenderReady() const override;
    bool IsInView() const override { return fReportedByte != 0; }
    float GetViewDistance() const override { return fReportedFloat; }

    Sim::Connection* GetService() const { return fService; }
    int32_t GetWashTask() const { return fWashTask; }
    const Sim::Effect& GetWash() const { return fWash; }
    // The strength of the wash at its last update, 0 while stopped.
    float GetWashLevel() const { return fWashLevel; }

private:
    Sim::Connection* fService = nullptr;
    Sim::Effect fWash;
    const Attrib::Collection* fWashAttributes = nullptr;
    int32_t fWashTask = 0;
    uint8_t fReportedByte = 0;
    float fReportedFloat = 0.0f;
    float fWashLevel = 0.0f;
    IVehicle* fVehicle = nullptr;
    ICollisionBody* fCollisionBody = nullptr;
};

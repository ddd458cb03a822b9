#pragma once
// RBTractor: the rigid body of a truck that tows a trailer (factory name "RBTractor"). It makes the
// trailer its vehicle data names, joins the two bodies at their fifth wheels through the game's
// joint solver, lines the trailer up behind it, passes its brakes on to the trailer every tenth of
// a second and lets the trailer go when either vehicle tips or the two twist apart. It is the
// trailer's vehicle cache, so a trailer the vehicle factory takes back is forgotten here.
#include "game/engine/services/ComponentRegistries.h"
#include "game/vehicle/RBVehicle.h"

class RBTractor : public RBVehicle, public IArticulatedVehicle, public IVehicleCache {
public:
    static constexpr int kMaxArticulated = 30;
    // The vehicle attribute naming the trailer's vehicle collection ("Trailer").
    static constexpr uint32_t kTrailerKey = 0x9A5537FEu;
    static constexpr int32_t kHitchTaskPhase = 8;
    static constexpr float kHitchTaskRate = 0.1f;

    RBTractor(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs = nullptr);
    ~RBTractor() override;

    // ---- IArticulatedVehicle ----
    ISimable* GetTractor() override { return GetOwnerSimable(); }
    IVehicle* GetTrailer() override { return fTrailer; }
    void SetConnected(bool on) override;
    bVector3 GetMountPosition(bool trailerSide) const override { return trailerSide ? fTrailerMount : fTractorMount; }
    bool PlaceTrailer() override;
    bool IsConnected() const override { return fConnected != 0; }

    // ---- IVehicleCache ----
    const char* GetName() const override { return "RBTractor"; }
    // Any vehicle but the trailer may be taken back.
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override { return IsTrailer(vehicle) ? 0 : 1; }
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;

    // ---- behaviour ----
    void OnOwnerDetached(IAttachable* other) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // The hitch task; other tasks are the behaviour's.
    bool OnTask(int32_t task, float dt) override;
    // A warped truck takes its trailer along.
    void Warp(const bMatrix4& orientation, const bVector3& position) override;
    // The trailer of a hitched truck shares its no-collide window.
    void SetTimedMode(int mode, float seconds) override;

    // Tows `trailer` (a vehicle made elsewhere) in place of the current one, without hitching.
    void SetTrailer(IVehicle* trailer) { fTrailer = trailer; }
    int32_t GetHitchTask() const { return fHitchTask; }
    // The trailer update the hitch task runs with the task's dt.
    void UpdateTrailer(float dt);

private:
    bool IsTrailer(const UCOM::IUnknown* vehicle) const;
    void LookUpInput();

    IVehicle* fTrailer = nullptr;
    IVehicleInput* fInput = nullptr;
    int32_t fHitchTask = 0;
    uint8_t fConnected = 0;
    bVector3 fTractorMount{0, 0, 0};
    bVector3 fTrailerMount{0, 0, 0};
};

// The truck towing `trailer` (two vehicles are the same when they have the same owner), or null.
IArticulatedVehicle* FindArticulatedVehicle(const IVehicle* trailer);

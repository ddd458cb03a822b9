#pragma once
#include "game/physics/ICollidableOwner.h"
#include "game/world/public/WTrigger.h"
#include "physics/dynamics/phantom/hkpPhantom.h"

// A trigger's phantom in the physics world. Bodies (owner kind 0 entities) that overlap it are
// kept by the phantom; a proxy with overlaps sits on the active-proxy list.
class WTriggerRudarProxy final : public hkpAabbPhantom, public ICollidableOwner {
public:
    static constexpr uint32_t kFilterInfo = 7;
    WTriggerRudarProxy(WTrigger* trigger, const hkAabb& box);
    ~WTriggerRudarProxy() override;

    void addOverlap(const hkpCollidable* collidable) override;
    void removeOverlap(const hkpCollidable* collidable) override;

    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kTrigger; }

    WTrigger* GetTrigger() const { return fTrigger; }
    bool IsActive() const { return fNext != nullptr; }

    // The active-proxy list in order of joining.
    static WTriggerRudarProxy* FirstActive();
    WTriggerRudarProxy* NextActive() const;

private:
    void JoinActive();
    void LeaveActive();
    WTrigger* fTrigger;
    WTriggerRudarProxy* fPrev = nullptr;
    WTriggerRudarProxy* fNext = nullptr;
};


#pragma once
// A highway traffic pattern: a frame of reference that rides the lanes ahead of the player at the
// highway traffic speed. It owns a road navigator in pattern mode (cookie spacing 4.2 m) whose
// cookie trail carries the slots: slot index i uses the cookies newest - i - 3 .. newest - i - 6,
// blended by the pattern's progress between its two newest usable cookies. The traffic manager
// makes one per highway formation, its cars join it as their spawn requests are served, and it is
// released (deleting itself) when it falls far from the player or the traffic is flushed.
//
// Main thread only.
#include "game/ai/ITrafficPattern.h"
#include "game/core/math/bVector.h"

#include <memory>
#include <vector>

class WRoadNav;
struct WRoadCookie;

class AITrafficPattern final : public ITrafficPattern {
public:
    // The most slots a trail offers, and the trail cookies a slot needs ahead of it.
    static constexpr int kMaxSlots = 50;
    static constexpr int kSlotLead = 3;
    // Takes the navigator (placed on the road): switches its cookie trail on in mode 3, resets it
    // and fills it by advancing, then runs the frame ahead by 3 x slots / speed + 2 seconds.
    AITrafficPattern(std::unique_ptr<WRoadNav> nav, float speed);
    ~AITrafficPattern() override;
    AITrafficPattern(const AITrafficPattern&) = delete;
    AITrafficPattern& operator=(const AITrafficPattern&) = delete;

    void Release() override;
    void Update(float dt) override { Advance(dt, true); }
    WRoadNav* GetNav() override { return mNav.get(); }
    bVector3 GetHeadPosition() const override;
    bVector3 GetTailPosition() const override;
    bVector3 GetHeadHeading() const override;
    bVector3 GetSlotPosition(int lane, int index) const override;
    bVector3 GetSlotHeading(int lane, int index) const override;
    bool IsSlotReversed(int index) const override;
    float GetAge() const override { return mAge; }
    int GetLaneCountAt(int index) const override;
    int GetSlotTotal() const override;
    bool IsSlotInTransit(int lane, int index) const override;
    float GetSpeed() const override { return mSpeed; }
    void SetSpeed(float speed) override { mSpeed = speed; }
    void CheckVehicle(IVehicleAI* ai) override;
    void RemoveVehicle(IVehicle* vehicle) override;
    void AddVehicle(IVehicle* vehicle) override;
    int GetSlotSegment(int index) const override;
    // 19: the two ends of the segment under the slot have different lane counts.
    bool LaneCountChangesAt(int index) const;

    // Moves the frame: with `ageing`, the age grows and the speed follows the player's; progress
    // grows by speed x dt / spacing, and past 1 the navigator advances until it drops a cookie.
    void Advance(float dt, bool ageing);

    float GetProgress() const { return mProgress; }
    const bVector3& GetPosition() const { return mPosition; }
    const bVector3& GetHeading() const { return mHeading; }
    const std::vector<IVehicle*>& GetVehicles() const { return mVehicles; }

private:
    // The cookie `back` places behind the newest (null without a trail).
    const WRoadCookie* CookieBack(int back) const;
    // The cookie `extra` places behind the one under slot `index` (null for a negative index or
    // one that reaches past the trail).
    const WRoadCookie* SlotCookie(int index, int extra) const;
    // The point of the lane between a newer and an older cookie, blended by progress (not raised).
    bVector3 LanePoint(const WRoadCookie& newer, const WRoadCookie& older, int lane) const;

    bVector3 mPosition{0.0f, 0.0f, 0.0f};
    bVector3 mHeading{0.0f, 0.0f, 0.0f};
    float mProgress = 0.0f;
    float mAge = 0.0f;
    float mSpeed = 0.0f;
    std::unique_ptr<WRoadNav> mNav;
    std::vector<IVehicle*> mVehicles;
};

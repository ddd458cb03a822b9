/*
 * Keeps no state, so nothing passed in is remembered: a speed given to SetSpeed still reads back
 * as 0, and an added vehicle is not held.
 */
#pragma once
// A traffic pattern for tests: every operation answers nothing; a test overrides what it needs.
#include "game/ai/ITrafficPattern.h"

namespace aitest {

struct StubTrafficPattern : ITrafficPattern {
    // Does not delete the object, so whoever created the stub still owns it afterwards.
    void Release() override {}
    void Update(float) override {}
    WRoadNav* GetNav() override { return nullptr; }
    bVector3 GetHeadPosition() const override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bVector3 GetTailPosition() const override { return bVector3{0.0f, 0.0f, 0.0f}; }
    // Unit length along +z, not zero like the positions, so it can be used as a direction.
    bVector3 GetHeadHeading() const override { return bVector3{0.0f, 0.0f, 1.0f}; }
    bVector3 GetSlotPosition(int, int) const override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bVector3 GetSlotHeading(int, int) const override { return bVector3{0.0f, 0.0f, 1.0f}; }
    bool IsSlotReversed(int) const override { return false; }
    float GetAge() const override { return 0.0f; }
    int GetLaneCountAt(int) const override { return 0; }
    int GetSlotTotal() const override { return 0; }
    bool IsSlotInTransit(int, int) const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    void CheckVehicle(IVehicleAI*) override {}
    void RemoveVehicle(IVehicle*) override {}
    void AddVehicle(IVehicle*) override {}
    // Matches the slot total of 0: no index has a road segment, so even slot 0 gives -1.
    int GetSlotSegment(int) const override { return -1; }
};

} // namespace aitest

#pragma once
// The world simulation as the rest of the game reaches it (Seam<IWorld>): the world object, the
// collision packs, ground and ray queries, colliders and, beside them, the road network.
#include "game/world/public/IWorld.h"

class WorldSimulation : public IWorld {
public:
    std::string DescribeRun() override;
    // The car type registry's record of a vehicle collection.
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t vehicleKey) override;

    // ---- set-up and teardown ----
    bool LoadWorldDataChunk(void* chunk) override;
    bool UnloadWorldDataChunk(void* chunk) override;
    void CreateWorldAttributes() override;
    void BindWorldAttributeClass() override;
    void FreeWorldStore() override;

    // ---- queries ----
    bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit) override;
    bool FindGround(const bVector3& point, float* height, bVector3* normal) override;
    bool FindGroundSurface(const bVector3& point, float* height, bVector3* normal, uint32_t* surfaceKey) override;
    bool QueryRoadGroundHeight(const bVector3& position, float* height) override;

    // ---- road network ----
    void RefreshRoadNetwork() override;
    // The road network holds a set-up pack.
    bool IsRoadNetworkLoaded() override;

    // ---- triggers ----
    // The trigger set's per-tick pass (nothing while no region has made one).
    void UpdateTriggers(float dt) override;
    void AddTriggerFlags(const WTrigger* trigger, uint32_t bits) override;
    bool RegisterTrigger(WTrigger* trigger) override;
    void UnregisterTrigger(WTrigger* trigger) override;
    void MoveTrigger(WTrigger* trigger) override;
    void ReleaseTrigger(WTrigger* trigger) override;
    bool IsPointInTrigger(const WTrigger& trigger, IRigidBody* body, uint32_t handle, const bVector3& offset) override;

    // ---- props ----
    // The animation update: animated props follow their animators.
    void ServiceAnimatedProps() override;
    // Prop groups of the mask switched on (their props rebuilt) / off.
    void EnablePropGroups(uint32_t mask) override;
    void DisablePropGroup(uint32_t group) override;
    void ResetProps() override;

    // ---- dynamic surfaces ----
    // The puddle event's patches on the ground.
    void AddPuddle(const bVector3& point, const bVector3& normal, const Attrib::Collection* attributes) override;

    // ---- world connections ----
    // The body connections' frame (before the effect connections).
    void UpdateWorldConn(float dt) override;
    void StartConnectionServer() override;
    void StopConnectionServer() override;
};

// Installs the world simulation into Seam<IWorld> (done at program start; tests call it).
void InstallWorldSimulation();

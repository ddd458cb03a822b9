#pragma once
// AIRoadBlock: a line of police cars, sawhorses and spike strips set across the road ahead of a
// pursued suspect. The simulation activity (class name "AIRoadBlock", made by the activity
// factory) holds the block's cars (attached to it) and props while it stands; it adds no task.
// Every live block is in the global road-block list (at most 8); a ninth is refused (Create
// answers null and says why).
//
// The cop manager builds blocks (BuildRoadBlock, with an IRoadBlockSupplier for the cars it
// spawns and the list it keeps), runs the dodge check on them each update (CheckDodge, then
// Dissolve for a block that ShouldDissolve) and flushes them (RemoveProps, Release). The pursuit
// asks CheckDistance each tick. The message "MReqRoadBlock" is in CatalogueMessages.h.
// Main simulation thread only.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/sim/SimActivity.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class AIPursuit;
class AIRoadBlock;
class IAttachable;
class IPursuit;
class IPlaceableScenery;
class IVehicle;

// One piece of a road-block layout (16 bytes): type (0 end, 1 police car, 2 sawhorse, 3 spike
// strip), lateral offset x across the road and z along it (metres), heading in degrees relative to
// the road direction.
struct RoadBlockPiece {
    enum Type : int32_t { End = 0, PoliceCar = 1, Sawhorse = 2, SpikeStrip = 3 };
    int32_t type = End;
    float x = 0.0f;
    float z = 0.0f;
    float heading = 0.0f;
};
static_assert(sizeof(RoadBlockPiece) == 16);

// A road-block layout as the attribute array 0x87ef23dd stores it (112 bytes): the road width it
// needs, the police cars it uses, its heat range and up to six pieces (a piece of type 0 ends them).
struct RoadBlockLayout {
    static constexpr int32_t kMaxPieces = 6;
    float width = 0.0f;
    int32_t cars = 0;
    float minHeat = 0.0f;
    float maxHeat = 0.0f;
    RoadBlockPiece pieces[kMaxPieces];
};
static_assert(sizeof(RoadBlockLayout) == 112);
static_assert(offsetof(RoadBlockLayout, pieces) == 16);

namespace AIRoadBlockKeys {
constexpr uint32_t kLayoutClass = 0x05d25ecau;
constexpr uint32_t kLayoutArray = 0x87ef23ddu;
constexpr const char* kCollection = "road_block_collection";
constexpr const char* kSpikesCollection = "road_block_spikes_collection";
constexpr const char* kSawhorseModel = "XOs_Sawhorse_1a_00";
constexpr const char* kSawhorseKey = "sawhorse";
constexpr const char* kSpikeStripModel = "XOs_SpikeBelt_1a_00";
constexpr const char* kSpikeStripKey = "spikestrip";
constexpr const char* kStatDodged = "roadblocks_dodged";
constexpr const char* kStatSpikesDodged = "tire_spikes_dodged";
// Ports of "MReqRoadBlock".
constexpr const char* kPortCreated = "Created";
constexpr const char* kPortPosition = "Position";
constexpr const char* kPortDodged = "Dodged";
} // namespace AIRoadBlockKeys

// Where a road block can stand: the two road-edge points and the road direction there.
struct RoadBlockSite {
    bVector3 left{0.0f, 0.0f, 0.0f};
    bVector3 right{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 1.0f};
};

// What the road-block builder asks of the cop manager that supplies the cars and keeps the blocks.
class IRoadBlockSupplier {
public:
    virtual ~IRoadBlockSupplier() = default;
    // The static road-block cops spawned so far (spawn kind 256), oldest first.
    virtual const std::vector<IVehicle*>& GetRoadBlockCops() const = 0;
    // The mark that the cars of the first attempt were ordered.
    virtual bool AreRoadBlockCarsOrdered() const = 0;
    virtual void SetRoadBlockCarsOrdered(bool ordered) = 0;
    // Queues one static road-block cop of the model ChooseCopModel picks (under the queueing limits).
    virtual void QueueRoadBlockCop() = 0;
    // Whether a static road-block cop is requested and still has no vehicle.
    virtual bool HasPendingRoadBlockCop() const = 0;
    // The collection a script named for its road block (0 for none), and dropping it.
    virtual uint32_t GetRoadBlockCollection() const = 0;
    virtual void DropRoadBlockCollection() = 0;
    // The flag the script request carried; taking it clears it.
    virtual bool TakeRoadBlockFlag() = 0;
    // A car the block does not use (a spare road-block cop, or a car no piece of the layout could
    // take): it leaves the road-block cops, goes back to the dealer and is detached.
    virtual void ReturnRoadBlockCop(IVehicle* cop) = 0;
    // The road-block cops list is emptied (its used cars now belong to the block).
    virtual void ClearRoadBlockCops() = 0;
    // A vehicle that is not yet active is about to be put into the world: count it (car or
    // helicopter).
    virtual void CountSpawned(IVehicle* vehicle) = 0;
    // The manager lists and attaches a new block; false when it cannot keep it.
    virtual bool AdoptRoadBlock(AIRoadBlock* block) = 0;
};

class AIRoadBlock final : public Sim::Activity {
public:
    static constexpr const char* kClassName = "AIRoadBlock";
    static constexpr int32_t kMaxRoadBlocks = 8;
    static constexpr float kFarDistance = 300.0f;  // the suspect is "near" the block within this
    static constexpr float kStaleTime = 20.0f;     // lingering near it longer makes it stale
    static constexpr float kDodgeDistance = 10.0f; // past the centre by more than this: dodged
    static constexpr float kNoSuspectDistance = 200.0f;

    struct Fields {
        std::vector<IVehicle*> cars;
        std::vector<IPlaceableScenery*> props;
        AIPursuit* pursuit = nullptr;
        bool done = false;
        uint16_t damagedCops = 0;
        uint16_t destroyedCops = 0;
        uint16_t spikeStrips = 0;
        bVector3 centre{0.0f, 0.0f, 0.0f};
        bVector3 direction{0.0f, 0.0f, 0.0f};
        bVector3 lastFarPosition{0.0f, 0.0f, 0.0f};
        float nearTime = 0.0f;
        bool stale = false;
    };

    // A new block through the activity factory's path: null, with a diagnostic, when eight blocks
    // live already or the activity table is full.
    static AIRoadBlock* Create();
    ~AIRoadBlock() override;

    // ---- the activity (no task, no service: the defaults answer false) ----
    // A vehicle joins cars.
    void OnAttached(IAttachable* other) override;
    // The pursuit leaving sends every car away; a vehicle leaving leaves cars.
    void OnDetached(IAttachable* other) override;

    // ---- building ----
    // Attaches the vehicle, starts its road-block goal and records the block in its AI.
    void AddCar(IVehicle* vehicle);
    // Detaches from the old pursuit, attaches to the new one.
    void SetPursuit(AIPursuit* pursuit);
    void AddProp(IPlaceableScenery* prop, bool isSpikeStrip);
    void SetPlace(const bVector3& centre, const bVector3& direction);
    void SetDone(bool done) { f.done = done; }

    // ---- what the pursuit asks ----
    IAttachable* AsAttachable() { return this; }
    // The first of cars whose simable is the object, or null.
    IVehicle* FindCar(const UCOM::IUnknown* object) const;
    // The straight-line distance of the nearest active, intact car to the suspect (200 without a
    // pursuit or suspect); its car goes to *nearestCar, the smallest horizontal distance among cars
    // within 1.5 m of the suspect's height to *nearestHorizontal (3.4e38 for none). Cars closer
    // than 300 m are marked near the target. With dt > 0 it also keeps the stale watch. Cars whose
    // AI already chases in `passOver` (when given) are left out.
    float CheckDistance(float dt, float* nearestHorizontal, IVehicle** nearestCar, const IPursuit* passOver = nullptr);
    float CheckDistance(float dt, IVehicle** nearest, const IPursuit* passOver = nullptr);
    bool IsDodged() const { return f.done; }
    bool IsStale() const { return f.stale; }
    // Whether the vehicle is one of its cars.
    bool Holds(const IVehicle* vehicle) const;
    int32_t GetDamagedCount() const { return f.damagedCops; }
    int32_t GetDestroyedCount() const { return f.destroyedCops; }
    void CountDamaged();
    void CountDestroyed();

    // ---- the cop manager's dodge check and dissolving ----
    // For a block not yet done with a pursuit and suspect: true when the suspect has just got past
    // it (counted and reported).
    bool CheckDodge();
    // No cars are left, or the block is done.
    bool ShouldDissolve() const { return f.cars.empty() || f.done; }
    // A done block's cars leave it and join its pursuit; the props are removed; the block is
    // released (the manager detaches it afterwards).
    void Dissolve();
    // Every prop leaves the world and is let go; spikeStrips := 0.
    void RemoveProps();

    const Fields& Data() const { return f; }

    // ---- the builder ----
    // Police cars a road of the width w (road width + 1) wants: 2, 2, 3, 3, 4, 4, 5 by w / 4.
    static int32_t CarsWanted(float w);
    // The site 250 m down the road ahead of the pursuit's suspect; false when there is none.
    static bool FindRoadBlockSite(const AIPursuit& pursuit, RoadBlockSite* site);
    // The best fitting layout of the spike or plain collection (smallest positive surplus of width,
    // enough cars, heat + 1 within its range); false without one.
    static bool ChooseLayout(const AIPursuit& pursuit, float width, int32_t carsAvailable, bool spikes,
                             RoadBlockLayout* out);
    // Builds a road block for the pursuit from the support cars (null: the supplier's static
    // road-block cops); true when the block stands.
    static bool BuildRoadBlock(AIPursuit* pursuit, const std::vector<IVehicle*>* supportCars,
                               IRoadBlockSupplier& supplier);

private:
    AIRoadBlock();

    Fields f;
};

enum eRoadBlockList { ROADBLOCK_ACTIVE = 0 };
using RoadBlockList = UTL::ListableSet<AIRoadBlock, AIRoadBlock::kMaxRoadBlocks, eRoadBlockList, 1>;

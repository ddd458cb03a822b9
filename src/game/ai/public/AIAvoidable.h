#pragma once
// Avoidance records: every object AI cars must steer around (each AI vehicle, each avoidable prop)
// owns an AIAvoidable. The records live in one global list in construction order. The avoidance
// manager (a simulation activity whose task runs every fourth tick) gives each record whose shape
// is valid a sweep record: the square around its avoidance circle, as two endpoints on each of two
// global sorted axis lists (world x and z). Each update re-sorts the lists by insertion, sweeps the
// less crowded axis and tests the other, and so rebuilds every record's neighbour list: the
// records whose squares overlap its own on the ground plane.
//
// Everything runs on the simulation thread; the vehicle AI reads the neighbour lists between
// updates, so they are at most four ticks old. The manager and the vehicle queries are the AI's
// own (game/ai/AIAvoidable.h); an object outside the AI only derives its record from AIAvoidable.
#include "game/core/math/bVector.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace UCOM {
class IUnknown;
}
class IVehicle;
class AIAvoidable;
struct AvoidSweepRecord;

// One end of a record's interval on a sweep axis: a node of that axis's sorted list.
struct AvoidEndpoint {
    AvoidEndpoint* previous = nullptr;
    AvoidEndpoint* next = nullptr;
    float value = 0.0f;
    // A min endpoint's copy of its record's interval on the other axis, so the sweep tests a
    // candidate without leaving the node it walks.
    float otherMin = 0.0f, otherMax = 0.0f;
    AvoidSweepRecord* record = nullptr;
    bool isMin = false;
};

// A record's four endpoints (per axis: min, max) while its shape is valid.
struct AvoidSweepRecord {
    enum Axis : int { kX = 0, kZ = 1 };
    AvoidEndpoint ends[2][2];
    AIAvoidable* owner = nullptr;
    AvoidSweepRecord* nextFree = nullptr; // link of the pool of spare records
    int32_t slot = 0; // the sweep's place for the record's min endpoint while it runs
};

// A sweep axis's endpoints, sorted by value.
struct AvoidAxisList {
    AvoidEndpoint* head = nullptr;
    AvoidEndpoint* tail = nullptr;
};

// What every record shares: the global list with its count, the two axis lists and the spare
// sweep records. A record whose shape turns invalid gives its sweep record back to the spares and
// one whose shape turns valid takes one from there, so a warm game allocates none. The records
// themselves are defined here in the header, so that the objects that own them (props, vehicles)
// need only this header; the manager that sorts and sweeps is the AI's.
struct AvoidShared {
    constexpr AvoidShared() = default;
    ~AvoidShared()
    {
        while (spare != nullptr) {
            AvoidSweepRecord* r = spare;
            spare = r->nextFree;
            delete r;
        }
    }
    AIAvoidable* first = nullptr;
    AIAvoidable* last = nullptr;
    int count = 0;
    AvoidAxisList axes[2];
    AvoidSweepRecord* spare = nullptr;

    static void Unlink(AvoidAxisList& list, AvoidEndpoint* e)
    {
        (e->previous != nullptr ? e->previous->next : list.head) = e->next;
        (e->next != nullptr ? e->next->previous : list.tail) = e->previous;
        e->previous = e->next = nullptr;
    }
    // Takes the record's endpoints off the axis lists and keeps the record as a spare.
    void Free(AvoidSweepRecord* r)
    {
        for (int axis = 0; axis < 2; ++axis) {
            Unlink(axes[axis], &r->ends[axis][0]);
            Unlink(axes[axis], &r->ends[axis][1]);
        }
        r->owner = nullptr;
        r->nextFree = spare;
        spare = r;
    }
};
inline AvoidShared gAvoidShared;

class AIAvoidable {
public:
    // Links the record at the end of the global list; no neighbours, no sweep record yet.
    explicit AIAvoidable(const UCOM::IUnknown* owner) : fOwner(owner)
    {
        fPrevious = gAvoidShared.last;
        (gAvoidShared.last != nullptr ? gAvoidShared.last->fNext : gAvoidShared.first) = this;
        gAvoidShared.last = this;
        ++gAvoidShared.count;
    }
    // Leaves every neighbour's list, the global list and the axis lists.
    virtual ~AIAvoidable()
    {
        for (AIAvoidable* n : fNeighbours) {
            std::vector<AIAvoidable*>& theirs = n->fNeighbours;
            theirs.erase(std::remove(theirs.begin(), theirs.end(), this), theirs.end());
        }
        (fPrevious != nullptr ? fPrevious->fNext : gAvoidShared.first) = fNext;
        (fNext != nullptr ? fNext->fPrevious : gAvoidShared.last) = fPrevious;
        --gAvoidShared.count;
        if (fSweep != nullptr)
            gAvoidShared.Free(fSweep);
    }
    AIAvoidable(const AIAvoidable&) = delete;
    AIAvoidable& operator=(const AIAvoidable&) = delete;

    // The circle to keep out of (world frame, the ground plane is x-z); false while the object is
    // not to be avoided.
    virtual bool GetShape(bVector3* position, float* radius) const = 0;

    // The records whose squares overlapped this one's at the last update.
    const std::vector<AIAvoidable*>& GetNeighbours() const { return fNeighbours; }
    // The object the record stands for (the vehicle's simable, the prop or what it is attached to).
    const UCOM::IUnknown* GetAvoidableOwner() const { return fOwner; }
    void SetAvoidableOwner(const UCOM::IUnknown* owner) { fOwner = owner; }
    // Whether the record is on the axis lists (its shape was valid at the last update).
    bool HasSweepRecord() const { return fSweep != nullptr; }

    // The global list, in construction order.
    static AIAvoidable* First() { return gAvoidShared.first; }
    AIAvoidable* Next() const { return fNext; }
    static int Count() { return gAvoidShared.count; }

private:
    friend class AIAvoidableManager;

    AvoidSweepRecord* fSweep = nullptr;
    std::vector<AIAvoidable*> fNeighbours;
    const UCOM::IUnknown* fOwner;
    AIAvoidable* fPrevious = nullptr;
    AIAvoidable* fNext = nullptr;
};

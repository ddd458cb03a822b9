#pragma once
// AITarget: what a vehicle drives toward or chases, another vehicle or a fixed point, refreshed
// every simulation tick with its position and with its distance and direction from the owner.
// Every target is a node of one global list; the vehicles a target may follow are kept in the
// targetable registry (every physics vehicle joins it at construction and leaves at destruction).
// The operations are inline so that code outside the AI library (scripts, events) can use them.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

class AITarget {
public:
    // All fields zero, not valid; the node joins the end of the global list.
    explicit AITarget(ISimable* owner) : fOwner(owner)
    {
        List& l = Targets();
        fPrevious = l.tail;
        if (l.tail != nullptr)
            l.tail->fNext = this;
        else
            l.head = this;
        l.tail = this;
    }
    virtual ~AITarget()
    {
        List& l = Targets();
        (fPrevious != nullptr ? fPrevious->fNext : l.head) = fNext;
        (fNext != nullptr ? fNext->fPrevious : l.tail) = fPrevious;
    }
    AITarget(const AITarget&) = delete;
    AITarget& operator=(const AITarget&) = delete;

    // Not valid, no target vehicle, every vector and the distance zero, user flag clear.
    virtual void Clear() { ClearFields(); }
    // Follows `vehicle`: nothing when it is the target already; otherwise cleared, and the vehicle
    // becomes the target when it is in the targetable registry.
    virtual void SetTarget(ISimable* vehicle)
    {
        if (vehicle != nullptr && vehicle == fVehicle)
            return;
        Clear();
        if (vehicle == nullptr || !IsTargetable(vehicle))
            return;
        fVehicle = vehicle;
        fValid = true;
        Update();
    }
    virtual void SetTargetPosition(const bVector3& point) { SetTargetPoint(point, bVector3{0.0f, 0.0f, 0.0f}, false); }
    virtual void SetTargetPoint(const bVector3& point, const bVector3& heading, bool userFlag)
    {
        Clear();
        fPosition = point;
        fHeading = heading;
        fUserFlag = userFlag;
        fValid = true;
        Update();
    }

    // Only while valid: a target vehicle's position and forward vector are copied, then the
    // distance and direction from the owner are recomputed.
    void Update()
    {
        if (!fValid)
            return;
        if (fVehicle != nullptr)
            if (IRigidBody* body = fVehicle->GetRigidBody()) {
                fPosition = *body->GetPosition();
                body->GetForwardVector(&fHeading);
            }
        if (fOwner == nullptr)
            return;
        IRigidBody* own = fOwner->GetRigidBody();
        if (own == nullptr)
            return;
        const bVector3 d = fPosition - *own->GetPosition();
        fDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        fDirection = fDistance > 0.0f ? d * (1.0f / fDistance) : bVector3{0.0f, 0.0f, 0.0f};
    }

    ISimable* GetOwner() const { return fOwner; }
    const bVector3& GetPosition() const { return fPosition; }
    ISimable* GetTargetVehicle() const { return fVehicle; }
    const bVector3& GetHeading() const { return fHeading; }
    bool IsValid() const { return fValid; }
    const bVector3& GetDirection() const { return fDirection; }
    float GetDistance() const { return fDistance; }
    bool GetUserFlag() const { return fUserFlag; }

    // ---- every target ----
    static void UpdateAll()
    {
        for (AITarget* t = Targets().head; t != nullptr; t = t->fNext)
            t->Update();
    }
    // Every target that follows `vehicle` or belongs to it.
    static void UpdateFor(ISimable* vehicle)
    {
        for (AITarget* t = Targets().head; t != nullptr; t = t->fNext)
            if (t->fVehicle == vehicle || t->fOwner == vehicle)
                t->Update();
    }
    static AITarget* First() { return Targets().head; }
    AITarget* Next() const { return fNext; }

    // ---- the targetable registry ----
    static void RegisterTargetable(ISimable* vehicle)
    {
        if (vehicle != nullptr && !IsTargetable(vehicle))
            Registry().push_back(vehicle);
    }
    // The vehicle leaves the registry, and every target that followed it is cleared (its owner
    // and its place in the list stay).
    static void UnregisterTargetable(ISimable* vehicle)
    {
        std::vector<ISimable*>& r = Registry();
        r.erase(std::remove(r.begin(), r.end(), vehicle), r.end());
        if (vehicle == nullptr)
            return;
        for (AITarget* t = Targets().head; t != nullptr; t = t->fNext)
            if (t->fVehicle == vehicle)
                t->ClearFields();
    }
    static bool IsTargetable(const ISimable* vehicle)
    {
        const std::vector<ISimable*>& r = Registry();
        return std::find(r.begin(), r.end(), vehicle) != r.end();
    }
    static int GetTargetableCount() { return int(Registry().size()); }
    static constexpr int kTargetableRoom = 30;

private:
    struct List {
        AITarget* head = nullptr;
        AITarget* tail = nullptr;
    };
    static List& Targets()
    {
        static List list;
        return list;
    }
    static std::vector<ISimable*>& Registry()
    {
        // Room for as many vehicles as a vehicle list holds before it grows. Never destroyed: a
        // vehicle that outlives the program's static objects still leaves it safely.
        static std::vector<ISimable*>* registry = [] {
            auto* v = new std::vector<ISimable*>;
            v->reserve(kTargetableRoom);
            return v;
        }();
        return *registry;
    }
    // What Clear empties, and what a destroyed target vehicle empties in every target following it
    // (the owner and the place in the list stay).
    void ClearFields()
    {
        fValid = false;
        fVehicle = nullptr;
        fPosition = fHeading = fDirection = bVector3{0.0f, 0.0f, 0.0f};
        fDistance = 0.0f;
        fUserFlag = false;
    }

    ISimable* fOwner;
    bVector3 fPosition{0.0f, 0.0f, 0.0f};
    ISimable* fVehicle = nullptr;
    bVector3 fHeading{0.0f, 0.0f, 0.0f};
    bool fValid = false;
    bVector3 fDirection{0.0f, 0.0f, 0.0f};
    float fDistance = 0.0f;
    bool fUserFlag = false;
    AITarget* fPrevious = nullptr;
    AITarget* fNext = nullptr;
};

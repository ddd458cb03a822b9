#pragma once
// A sound state: one thing that sounds (the game as a whole, one car, one collision, one moment,
// ...). It owns its sound objects, created from a 32-bit object mask (bit i = type index i), and
// the controllers those objects and controllers ask for, created once per state and shared; after
// `Init` the controllers stand in ascending type index. A state is free until its owner attaches
// it; while attached its children run every frame.
#include "game/audio/AudioMemory.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <cstdint>

class SndBase;
class CSTATEMGR_Base;
class QvXCar;
class CSTATE_TrafficCar;
class CSTATE_DriveBy;

class CSTATE_Base : public AudioMemBase {
public:
    static const SndTypeInfo kTypeInfo; // code 0, no parent, not registered

    CSTATE_Base() = default;
    // DestroyChildren.
    ~CSTATE_Base() override;

    // objectMask := mask; owner := null; attached := waiting := 0; CreateObjects; ResolveControllers.
    virtual void Init(uint32_t mask);
    virtual void Hook() {}
    // Tells the manager, takes the owner, initialises the controllers, then InitObjects.
    virtual void Attach(void* newOwner);
    // RequestAssets of every object in list order.
    virtual void InitObjects();
    // Time keeping (0 while the game state blocks sound); children only while attached.
    virtual void Update(float dt);
    // ProcessUpdate of every object in list order.
    virtual void ProcessObjects();
    // Stops every child, clears their mixer blocks and withdraws their asset requests.
    virtual void Detach();
    // Deletes every controller, then every object.
    virtual void DestroyChildren();
    virtual const SndTypeInfo& GetStaticTypeInfo() const { return kTypeInfo; }
    virtual const char* GetClassName() const { return GetStaticTypeInfo().name; }
    // This state as a racer's car state (a QvXCar of any kind), a traffic car's or a drive-by's,
    // else null: what a cast to that class gives, answered by the state's own class. The sound
    // objects ask every frame, and a cast walks the class bases comparing their names.
    virtual QvXCar* AsCar() { return nullptr; }
    virtual CSTATE_TrafficCar* AsTrafficCar() { return nullptr; }
    virtual CSTATE_DriveBy* AsDriveBy() { return nullptr; }
    const QvXCar* AsCar() const { return const_cast<CSTATE_Base*>(this)->AsCar(); }
    const CSTATE_TrafficCar* AsTrafficCar() const { return const_cast<CSTATE_Base*>(this)->AsTrafficCar(); }
    const CSTATE_DriveBy* AsDriveBy() const { return const_cast<CSTATE_Base*>(this)->AsDriveBy(); }

    // CreateObject for every set mask bit, in ascending bit order; bits without a class are skipped.
    void CreateObjects();
    // GetOrCreateController for every set bit 0..31, appended unsorted.
    void AddControllers(uint32_t mask);
    // Recounts and completes the controller list from what objects and controllers ask for, then
    // sorts it.
    void ResolveControllers();
    // The controller whose class has this type index, else a new one (null for -1 or no class).
    SndBase* GetOrCreateController(int typeIndex);
    // Compares the class records' type indices (bits 4-15 of their codes).
    SndBase* FindController(int typeIndex) const;
    // Orders the controller list by ascending type index (bits 4-10 of the ids); equal indices
    // keep their order. Works on any number of controllers.
    void SortControllers();
    // Compare bits 4-10 of the children's ids.
    SndBase* FindObjectByIndex(int typeIndex) const;
    SndBase* FindControllerByIndex(int typeIndex) const;
    // Clears the mixIO pointer of every child (the mixer's network is being released).
    void DropMixIO();

    CSTATE_Base* next = nullptr;
    CSTATE_Base* previous = nullptr;
    CSTATEMGR_Base* manager = nullptr;
    int stateIndex = 0;
    int managerSlot = 0;
    int key = 0;
    void* owner = nullptr;
    SndBase* controllers = nullptr;
    SndBase* objects = nullptr;
    uint32_t objectMask = 0;
    int objectCount = 0;
    int controllerCount = 0;
    void* carContext = nullptr;
    uint8_t attached = 0;
    uint8_t waitingForAssets = 0;
    float elapsed = 0.0f;
    float frameTime = 0.0f;

private:
    void AppendController(SndBase* controller);
};

// The casts above for a state that may be null (null gives null, as a cast does).
template <class S>
auto CarStateOf(S* s) -> decltype(s->AsCar())
{
    return s != nullptr ? s->AsCar() : nullptr;
}
template <class S>
auto TrafficStateOf(S* s) -> decltype(s->AsTrafficCar())
{
    return s != nullptr ? s->AsTrafficCar() : nullptr;
}
template <class S>
auto DriveByStateOf(S* s) -> decltype(s->AsDriveBy())
{
    return s != nullptr ? s->AsDriveBy() : nullptr;
}

// The main state: a base state with its own class record.
class CSTATE_Main : public CSTATE_Base {
public:
    static const SndTypeInfo kTypeInfo;
    const SndTypeInfo& GetStaticTypeInfo() const override { return kTypeInfo; }
};

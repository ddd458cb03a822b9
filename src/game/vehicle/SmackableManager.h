#pragma once
// The manager of smackable props: full rigid-body props are costly, so it keeps their number below
// a cap (lower in online races with more cars) by turning the props of highest disposal priority
// (far away, small, out of sight) into cheap simple bodies, every 0.1 s and whenever a new full
// prop would pass the cap. It lists every prop (at most 188).
#include "game/engine/sim/SimObject.h"

#include <cstdint>
#include <vector>

// The cap on full rigid-body props and the margin the manager keeps below it.
struct SmackableCaps {
    int cap = 0;
    int margin = 0;
};
// Offline, and online with 0 or 1 vehicle: 50 and 16; online with 2-3 vehicles 13 and 5, 4-6
// vehicles 12 and 5, 7 or more 10 and 4.
SmackableCaps GetSmackableCaps(bool online, int vehicles);

// What the manager asks of a prop.
class ISmackableProp {
public:
    virtual ~ISmackableProp() = default;
    // Higher goes first; -1 for a prop that must not be simplified.
    virtual float GetDisposalPriority() const = 0;
    // The tie-break of equal priorities: the lower handle first.
    virtual uint32_t GetPropHandle() const = 0;
    // A prop that could be made simple: it has a full rigid body and is not placeable scenery.
    virtual bool CanBecomeSimple() const = 0;
    // Replaces the full body by a simple body; false when that failed.
    virtual bool MakeSimple() = 0;
};

class SmackableManager : public Sim::Object {
public:
    static constexpr int kMaxProps = 188;
    static constexpr int32_t kTaskPhase = 17;
    static constexpr float kTaskRate = 0.1f;

    // The one manager, made with the first prop.
    static SmackableManager& Get();
    static bool Exists();
    // Tests: removes the manager (and its list).
    static void Destroy();

    // Lists a prop; false when 188 are listed (the prop is then not made).
    bool Register(ISmackableProp* prop);
    void Unregister(ISmackableProp* prop);
    int CountProps() const { return int(fProps.size()); }
    const std::vector<ISmackableProp*>& GetProps() const { return fProps; }

    // The full rigid-body props alive (counted by their bodies).
    static int CountFullProps();
    // The caps of the moment: online when the online clock is synchronised, with the vehicles in
    // the world.
    static SmackableCaps CurrentCaps();

    // The first prop in list order that can become simple, while a simple-body slot is free on
    // the urgent limit, is made simple.
    bool SimplifyOne();
    // Whether one more full prop may be made: below the cap, or once another was made simple.
    bool MayAddFullProp();
    // The 0.1-second work: the list sorted by priority (highest first, ties by the lower handle),
    // then one prop made simple when the cap is below the margin plus the full props.
    void Update();
    bool OnTask(int32_t task, float dt) override;
    int32_t GetTask() const { return fTask; }

private:
    SmackableManager();
    ~SmackableManager() override;

    std::vector<ISmackableProp*> fProps;
    int32_t fTask = 0;
};

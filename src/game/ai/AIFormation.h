#pragma once
// AIFormation: a shape the police cars of a pursuit take round their suspect (follow, chase
// patterns, box in, pit, rolling blocks, rams). A formation is a set of slots in the suspect's
// frame (x to the side, z forward, y up); some carry an attack goal that the cars start together
// once they hold their slots. Formations are made by class name from the formation factory by the
// pursuit; the table of the thirteen, by the index the level records use, is AIFormationClassName.
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimFactory.h"

#include <cstdint>
#include <vector>

class AIPursuit;

// What a formation's creator is given: the pursuit that runs it.
struct AIFormationParams {
    AIPursuit* pursuit = nullptr;
};

// One slot: where a car goes (offset), where its attack aims (aim), which slots fill first (lower
// order first) and the attack goal (32-bit name key, 0 for none).
struct FormationSlot {
    bVector3 offset{0.0f, 0.0f, 0.0f};
    bVector3 aim{0.0f, 0.0f, 0.0f};
    int32_t order = 0;
    uint32_t goal = 0;
};

class AIFormation {
public:
    using Factory = UCOM::Factory<AIFormationParams*, AIFormation>;
    static constexpr int32_t kFormationCount = 13;

    // `name` is the class name (kept, not copied).
    AIFormation(AIFormationParams* params, const char* name);
    virtual ~AIFormation() = default;
    AIFormation(const AIFormation&) = delete;
    AIFormation& operator=(const AIFormation&) = delete;

    // One step of the formation with the pursuit's time (box in and rolling blocks close in).
    virtual void Update(float dt) { (void)dt; }
    // How near (m) a car must hold its slot, how long an attack lasts, and how long the cars must
    // hold their slots before the attack starts.
    virtual float GetPositionTolerance() const { return 1.0f; }
    virtual float GetHoldTime() const { return 2.0f; }
    virtual float GetReadyTime() const { return 4.0f; }
    // The first slot (null for none); the iterator then walks on with Next.
    const FormationSlot* First();
    const FormationSlot* Next();

    uint32_t GetKey() const { return fKey; }
    const char* GetName() const { return fName; }
    AIPursuit* GetPursuit() const { return fPursuit; }
    int32_t GetMaxCars() const { return fMaxCars; }
    int32_t GetMinCars() const { return fMinCars; }
    bool Attacks() const { return fAttacks; }
    const std::vector<FormationSlot>& GetSlots() const { return fSlots; }

    // The class name of formation `index` (0-12), null outside the table.
    static const char* ClassName(int32_t index);

protected:
    AIPursuit* fPursuit;
    int32_t fMaxCars = 0;
    int32_t fMinCars = 1;
    bool fAttacks = false;
    std::vector<FormationSlot> fSlots;
    size_t fIterator = 0;

private:
    uint32_t fKey;
    const char* fName;
};

// The formations that close in while the cars hold their slots (box in, the rolling blocks): their
// tightness and attack hold time come from the pursuit's level record (0.5 and 2.0 without one).
// Each update scales the base offsets by
//     d = w (R - ready) / R + (1 - w)
// with R the ready time, `ready` the pursuit's formationReady and w the closing weight, so the
// slots draw in from the base (d = 1) to 1 - w of it as the readiness reaches R.
class AIFormationClosing : public AIFormation {
public:
    static constexpr float kDefaultTightness = 0.5f;
    static constexpr float kDefaultHoldTime = 2.0f;

    float GetHoldTime() const override { return fHoldTime; }
    float GetTightness() const { return fTightness; }
    // The scale of the base offsets at readiness `ready`.
    float ClosingScale(float ready) const;
    // Places the slots for readiness `ready` (Update does this with the pursuit's formationReady).
    void CloseIn(float ready);
    void Update(float dt) override;

protected:
    // Reads tightness a and hold time from the level (defaults without one): box in its own pair
    // with w = 0.2 a + 0.2, the rolling blocks theirs with w = 0.4 a.
    AIFormationClosing(AIFormationParams* params, const char* name, bool boxIn);
    // The base offsets, one per slot (the slots' offsets are these scaled).
    std::vector<bVector3> fBase;
    float fTightness = kDefaultTightness;
    float fHoldTime = kDefaultHoldTime;
    float fClosingWeight = 0.0f;
};

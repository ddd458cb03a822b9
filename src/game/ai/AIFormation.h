#pragma once
// AIFormation: a shape the police cars of a pursuit take round their target (box in, follow, ram
// ...). Formations are made by name from the formation factory by the pursuit; this is their base.
#include "game/engine/sim/SimFactory.h"

#include <cstdint>

class AIPursuit;

// What a formation's creator is given: the pursuit that runs it.
struct AIFormationParams {
    AIPursuit* pursuit = nullptr;
};

class AIFormation {
public:
    using Factory = UCOM::Factory<AIFormationParams*, AIFormation>;

    // `name` is the class name (kept, not copied).
    AIFormation(AIFormationParams* params, const char* name);
    virtual ~AIFormation() = default;
    AIFormation(const AIFormation&) = delete;
    AIFormation& operator=(const AIFormation&) = delete;

    // One step of the formation with the pursuit's time.
    virtual void Update(float dt) { (void)dt; }
    uint32_t GetKey() const { return fKey; }
    const char* GetName() const { return fName; }
    AIPursuit* GetPursuit() const { return fPursuit; }

private:
    AIPursuit* fPursuit;
    uint32_t fKey;
    const char* fName;
};

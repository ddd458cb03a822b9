#pragma once
// Movers and controls: a mover turns what the actions ask for (the drive-request bits, the desired
// speed, the drive-to point) into the driver inputs, through its controls, which run in the order
// the mover added them. Both are made by name from their factories with the vehicle AI's interface
// cache. These are the bases; the concrete movers and controls register themselves by name.
#include "game/ai/AIComCache.h"
#include "game/engine/sim/SimFactory.h"

#include <cstdint>

class AIControl {
public:
    using Factory = UCOM::Factory<AIComCache&, AIControl>;
    // The control keeps the reference for its whole life.
    explicit AIControl(AIComCache& cache) : fCache(cache) {}
    virtual ~AIControl() = default;
    AIControl(const AIControl&) = delete;
    AIControl& operator=(const AIControl&) = delete;

    // No control has a display name.
    virtual const char* GetNameText() const { return ""; }
    // The name key of the control's own name (which need not be the one it is registered under).
    virtual void GetName(uint32_t* key) const = 0;
    // Forgets the run-time state between ticks.
    virtual void Reset() {}
    // One simulation tick of control.
    virtual void Update(float dt) { (void)dt; }
    // Whether the control may run this tick (its drive-request bit and its interfaces).
    virtual bool CanRun() const { return false; }

    AIComCache& GetComCache() const { return fCache; }

protected:
    AIComCache& fCache;
};

class AIMover {
public:
    using Factory = UCOM::Factory<AIComCache&, AIMover>;
    static constexpr int kMaxControls = 4;

    // `key` is the name key of the mover's class name.
    AIMover(AIComCache& cache, uint32_t key) : fCache(cache), fKey(key) {}
    virtual ~AIMover();
    AIMover(const AIMover&) = delete;
    AIMover& operator=(const AIMover&) = delete;

    // Creates the control registered under the name and appends it; an unregistered name (or a
    // full list) adds nothing.
    bool AddControl(const char* name);
    // Every control that can run, in list order.
    virtual void Update(float dt);
    // Every control's reset, in list order.
    virtual void Reset();

    // No mover has a display name; its key is the name key of its class name.
    virtual const char* GetNameText() const { return ""; }
    virtual void GetName(uint32_t* key) const { *key = fKey; }
    uint32_t GetKey() const { return fKey; }
    int GetControlCount() const { return fControlCount; }
    AIControl* GetControl(int i) const { return i >= 0 && i < fControlCount ? fControls[i] : nullptr; }

protected:
    AIComCache& fCache;

private:
    uint32_t fKey;
    AIControl* fControls[kMaxControls] = {};
    int fControlCount = 0;
};

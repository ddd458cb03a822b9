#pragma once
// What a process is created with: a named context (the physics context lists the worlds), its
// owning visual debugger, and the per-thread monitor streams the statistics process sends.
#include "physics/base/container/hkArray.h"

class hkVisualDebugger;

class hkProcessContext {
public:
    hkProcessContext() = default;
    virtual ~hkProcessContext();
    hkProcessContext(const hkProcessContext&) = delete;
    hkProcessContext& operator=(const hkProcessContext&) = delete;

    virtual const char* getType() = 0;
    virtual void setOwner(hkVisualDebugger* owner) { m_owner = owner; }
    hkVisualDebugger* getOwner() const { return m_owner; }

    hkVisualDebugger* m_owner = nullptr;
    // Start and matching end of each thread's monitor stream.
    hkInplaceArray<const char*, 6> m_monitorStreamBegins;
    hkInplaceArray<const char*, 6> m_monitorStreamEnds;
};

#pragma once
// The "Mouse Picking" process: the remote viewer picks a body by a display id it was sent,
// drags it with a mouse spring and releases it. Draws nothing of its own. A pick acts only on a
// display id announced to this client for a body that is in one of the context's worlds; the id
// is looked up among those bodies, never followed as an address.
#include "physics/debugger/hkpPhysicsContext.h"

class hkpMouseSpringAction;

class hkpMousePickingViewer : public hkpWorldViewerBase {
public:
    explicit hkpMousePickingViewer(const hkArray<hkProcessContext*>& contexts);
    ~hkpMousePickingViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Mouse Picking"; }
    int getProcessTag() override { return m_tag; }

    void getConsumableCommands(const uint8_t*& commands, int& numCommands) override;
    void consumeCommand(uint8_t command) override;
    void worldAddedCallback(hkpWorld*) override {}
    void worldRemovedCallback(hkpWorld* world) override;

    // True when the id named a body or another known display (a body is only dragged when it
    // is not fixed); false for swept-transform ids and for ids this client was never shown.
    bool pick(uint64_t displayId, const hkVector4& worldPosition);
    void drag(const hkVector4& worldPosition);
    void release();

    static inline int m_tag = 0;

    hkpWorld* m_world = nullptr;
    hkpMouseSpringAction* m_mouseSpring = nullptr;
    float m_maxForce = 1000.0f;

private:
    bool isAnnounced(uint64_t id) const;
    hkpEntity* findBody(uint64_t collidableId) const;
};

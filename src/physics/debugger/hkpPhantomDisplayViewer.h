#pragma once
// The "Phantoms" viewer: the shapes of shape phantoms as persistent geometry moved every step,
// and every step the bounding box of every phantom.
#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkSingleton.h"
#include "physics/debugger/hkpPhysicsContext.h"

// Phantom types shown with their shape besides the two built-in shape phantoms.
class hkpUserShapePhantomTypeIdentifier : public hkReferencedObject,
                                          public hkSingleton<hkpUserShapePhantomTypeIdentifier> {
public:
    static hkpUserShapePhantomTypeIdentifier& get();
    void registerShapePhantomType(int type) { m_shapePhantomTypes.pushBack(type); }
    hkArray<int> m_shapePhantomTypes;
};

class hkpPhantomDisplayViewer : public hkpWorldViewerBase,
                                public hkpPhantomListener,
                                public hkpWorldPostSimulationListener {
public:
    static constexpr uint32_t COLOR = 0xC8F0C800;

    explicit hkpPhantomDisplayViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldViewerBase(contexts) {}
    ~hkpPhantomDisplayViewer() override;

    static hkProcess* create(const hkArray<hkProcessContext*>& contexts);
    static void registerViewer();
    static const char* getName() { return "Phantoms"; }
    int getProcessTag() override { return m_tag; }
    void init() override;

    void worldAddedCallback(hkpWorld* world) override;
    void worldRemovedCallback(hkpWorld* world) override;
    void onPhantomAdded(hkpPhantom* phantom) override;
    void onPhantomRemoved(hkpPhantom* phantom) override;
    void postSimulationCallback(hkpWorld* world) override;

    static inline int m_tag = 0;
    hkArray<hkpPhantom*> m_phantomShapesDisplayed;
};

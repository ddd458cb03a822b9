/*
 * Draws phantoms in two ways: those that carry a shape get persistent geometry, and every phantom
 * of a stepped world gets its bounding box redrawn after the step. Whether a phantom counts as a
 * shape phantom depends on two built-in types and a singleton list of user types. Phantoms given
 * persistent geometry are remembered in m_phantomShapesDisplayed, which decides what is moved
 * after a step and what is taken down on removal.
 */
#include "physics/debugger/hkpPhantomDisplayViewer.h"

#include "physics/collide/shape/hkAabb.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkpShapeDisplayViewer.h"
#include "physics/debugger/hkpViewerTimer.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/display/hkDebugDisplayHandler.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

namespace {

void* createUserShapePhantomTypes()
{
    return hkCreateObject<hkpUserShapePhantomTypeIdentifier>();
}

hkSingletonCreateNode s_userShapePhantomTypesNode{
    createUserShapePhantomTypes, nullptr,
    reinterpret_cast<void**>(&hkSingleton<hkpUserShapePhantomTypeIdentifier>::s_instance)};
// The comma expression exists for its side effect: the node is registered during static
// initialization, and the 0 is just a value to store.
const int s_userShapePhantomTypesRegistered = (hkSingletonRegister(&s_userShapePhantomTypesNode), 0);

// User types are looked up when a phantom is added, so registering a type later does not affect
// phantoms already passed over.
bool pdvIsShapePhantom(const hkpPhantom* phantom)
{
    const int type = phantom->getPhantomType();
    if (type == PHANTOM_SIMPLE_SHAPE || type == PHANTOM_CACHING_SHAPE) {
        return true;
    }
    return hkpUserShapePhantomTypeIdentifier::get().m_shapePhantomTypes.indexOf(type) >= 0;
}

// Returns a reference, either into the phantom's motion state or to the shared identity when it
// has none, so nothing is copied.
const hkTransform& pdvTransform(hkpPhantom* phantom)
{
    hkMotionState* state = phantom->getMotionStatePtr();
    return state ? state->m_transform : hkTransform::getIdentity();
}

} // namespace

hkpUserShapePhantomTypeIdentifier& hkpUserShapePhantomTypeIdentifier::get()
{
    (void)s_userShapePhantomTypesRegistered;
    // Covers a call that comes before the registered node has filled in the instance.
    if (!s_instance) {
        s_instance = hkCreateObject<hkpUserShapePhantomTypeIdentifier>();
    }
    return *s_instance;
}

hkpPhantomDisplayViewer::~hkpPhantomDisplayViewer()
{
    // Without a context there are no worlds to detach from. Otherwise each world must drop its
    // listener pointers to this object before it goes away.
    if (m_context) {
        for (int i = 0; i < m_context->getNumWorlds(); ++i) {
            worldRemovedCallback(m_context->getWorld(i));
        }
    }
    m_phantomShapesDisplayed.clearAndDeallocate();
}

hkProcess* hkpPhantomDisplayViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpPhantomDisplayViewer(contexts);
}

void hkpPhantomDisplayViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpPhantomDisplayViewer::init()
{
    addContextWorlds();
}

void hkpPhantomDisplayViewer::worldAddedCallback(hkpWorld* world)
{
    world->addPhantomListener(this);
    world->addWorldPostSimulationListener(this);
    // Phantoms already in the world are passed through the listener callback by hand, since they
    // were added before this viewer was listening.
    for (hkpPhantom* p : world->getPhantoms()) {
        onPhantomAdded(p);
    }
}

void hkpPhantomDisplayViewer::worldRemovedCallback(hkpWorld* world)
{
    world->removePhantomListener(this);
    world->removeWorldPostSimulationListener(this);
    for (hkpPhantom* p : world->getPhantoms()) {
        onPhantomRemoved(p);
    }
}

void hkpPhantomDisplayViewer::onPhantomAdded(hkpPhantom* phantom)
{
    if (!pdvIsShapePhantom(phantom) || !phantom->getShape()) {
        return;
    }
    hkArray<hkDisplayGeometry*> geometries;
    hkpBuildViewerDisplayGeometries(phantom->getShape(), geometries, __FILE__, __LINE__);
    // Remembered even when there is no handler or no geometry was built, so the list reflects
    // eligible phantoms and not successful displays.
    m_phantomShapesDisplayed.pushBack(phantom);
    const uintptr_t id = reinterpret_cast<uintptr_t>(phantom->getCollidable());
    if (m_displayHandler) {
        m_displayHandler->addGeometry(geometries, pdvTransform(phantom), id, m_tag,
                                      reinterpret_cast<uintptr_t>(phantom->getShape()));
        m_displayHandler->setGeometryColor(COLOR, id, m_tag);
    }
    // Releases the references the build handed over, whether or not a handler was there to take
    // the geometries.
    for (hkDisplayGeometry* g : geometries) {
        g->removeReference();
    }
}

void hkpPhantomDisplayViewer::onPhantomRemoved(hkpPhantom* phantom)
{
    // Membership in the list is the test, not the phantom's type, so one that was skipped when
    // added is ignored here too.
    const int i = m_phantomShapesDisplayed.indexOf(phantom);
    if (i < 0) {
        return;
    }
    m_phantomShapesDisplayed.removeAt(i);
    if (m_displayHandler) {
        // The id and shape address are derived just as in onPhantomAdded; the two calls have to
        // agree to name the same display.
        m_displayHandler->removeGeometry(reinterpret_cast<uintptr_t>(phantom->getCollidable()), m_tag,
                                         reinterpret_cast<uintptr_t>(phantom->getShape()));
    }
}

void hkpPhantomDisplayViewer::postSimulationCallback(hkpWorld* world)
{
    hkpViewerTimer timer("TthkpPhantomDisplayViewer");
    if (!m_displayHandler) {
        return;
    }
    hkArray<hkDisplayGeometry*> boxes;
    // Takes all phantoms of the world, including those without a shape, which show up as a box
    // only.
    for (const hkpPhantom* p : world->getPhantoms()) {
        hkAabb box;
        p->computeAabb(box);
        // A box that cannot be created is left out, and the others are still drawn.
        if (hkDisplayAABB* g = hkCreateObject<hkDisplayAABB>(box.m_min, box.m_max)) {
            boxes.pushBack(g);
        }
    }
    // Sent without an id or transform, unlike the shape geometry, because the boxes are computed
    // afresh in world space at each step.
    m_displayHandler->displayGeometry(boxes, COLOR, m_tag);
    for (hkDisplayGeometry* g : boxes) {
        g->removeReference();
    }
    // The shapes keep their geometry, so only their transforms are sent.
    for (hkpPhantom* p : m_phantomShapesDisplayed) {
        m_displayHandler->updateGeometry(pdvTransform(p), reinterpret_cast<uintptr_t>(p->getCollidable()), m_tag);
    }
}

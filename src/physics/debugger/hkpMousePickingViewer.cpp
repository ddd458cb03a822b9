/*
 * Turns the remote viewer's pick, drag and release commands into a mouse spring acting on a rigid
 * body. A pick checks the display id, finds the body by comparing addresses and adds a spring to
 * its world; drags then move the spring's target until a release takes it out again. The spring
 * and its world are kept between commands, and release() clears both, also on destruction and when
 * that world is removed.
 */
#include "physics/debugger/hkpMousePickingViewer.h"

#include "physics/debugger/hkDisplaySerializeIStream.h"
#include "physics/debugger/hkProcessFactory.h"
#include "physics/debugger/hkServerDebugDisplayHandler.h"
#include "physics/debugger/hkVisualDebuggerProtocol.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/utilities/actions/hkpMouseSpringAction.h"

namespace {
// Static storage, because getConsumableCommands hands out a pointer to this array instead of a
// copy; its count of 3 must match the array's size.
const uint8_t kMpvCommands[3] = {hkVisualDebuggerProtocol::PICK_OBJECT, hkVisualDebuggerProtocol::DRAG_OBJECT,
                                 hkVisualDebuggerProtocol::RELEASE_OBJECT};

template <class F>
hkpEntity* mpvFindIn(const hkArray<hkpSimulationIsland*>& islands, F match)
{
    for (const hkpSimulationIsland* island : islands) {
        for (hkpEntity* e : island->getEntities()) {
            if (match(e)) {
                return e;
            }
        }
    }
    return nullptr;
}
} // namespace

hkpMousePickingViewer::hkpMousePickingViewer(const hkArray<hkProcessContext*>& contexts)
    : hkpWorldViewerBase(contexts)
{
}

hkpMousePickingViewer::~hkpMousePickingViewer()
{
    release();
}

hkProcess* hkpMousePickingViewer::create(const hkArray<hkProcessContext*>& contexts)
{
    return new hkpMousePickingViewer(contexts);
}

void hkpMousePickingViewer::registerViewer()
{
    m_tag = hkProcessFactory::get().registerProcess(getName(), create);
}

void hkpMousePickingViewer::getConsumableCommands(const uint8_t*& commands, int& numCommands)
{
    commands = kMpvCommands;
    numCommands = 3;
}

void hkpMousePickingViewer::consumeCommand(uint8_t command)
{
    // Commands carry their arguments in the stream, so without one even a release is ignored here.
    if (!m_inStream) {
        return;
    }
    hkVector4 position;
    switch (command) {
    case hkVisualDebuggerProtocol::PICK_OBJECT: {
        m_inStream->readVector3(position);
        // The id follows the position in the stream, so the reads must stay in this order. isOk()
        // is tested after both, and a failed read leads to no pick.
        const uint64_t id = m_inStream->read64u();
        if (m_inStream->isOk()) {
            pick(id, position);
        }
        break;
    }
    case hkVisualDebuggerProtocol::DRAG_OBJECT:
        m_inStream->readVector3(position);
        if (m_inStream->isOk()) {
            drag(position);
        }
        break;
    case hkVisualDebuggerProtocol::RELEASE_OBJECT:
        release();
        break;
    default:
        break;
    }
}

bool hkpMousePickingViewer::isAnnounced(uint64_t id) const
{
    // The client's own display handler knows what it was sent; a handler that cannot tell (a
    // local one) leaves the check to the body lookup alone.
    auto* server = dynamic_cast<hkServerDebugDisplayHandler*>(m_displayHandler);
    // With no handler at all the cast also gives null, so the id passes here and findBody decides.
    return !server || server->isAnnouncedId(id);
}

hkpEntity* hkpMousePickingViewer::findBody(uint64_t collidableId) const
{
    if (!m_context) {
        return nullptr;
    }
    // The address is widened to 64 bits for the comparison instead of the id being narrowed, so a
    // large id cannot match by losing its upper bits.
    auto match = [collidableId](const hkpEntity* e) {
        return uint64_t(reinterpret_cast<uintptr_t>(e->getCollidable())) == collidableId;
    };
    for (int w = 0; w < m_context->getNumWorlds(); ++w) {
        const hkpWorld* world = m_context->getWorld(w);
        if (hkpEntity* e = mpvFindIn(world->getActiveSimulationIslands(), match)) {
            return e;
        }
        if (hkpEntity* e = mpvFindIn(world->getInactiveSimulationIslands(), match)) {
            return e;
        }
        if (world->getFixedIsland()) {
            // Wraps the single fixed island in an array so the same search helper can be used.
            hkArray<hkpSimulationIsland*> fixed;
            fixed.pushBack(world->getFixedIsland());
            if (hkpEntity* e = mpvFindIn(fixed, match)) {
                return e;
            }
        }
    }
    return nullptr;
}

bool hkpMousePickingViewer::pick(uint64_t displayId, const hkVector4& worldPosition)
{
    // The low two bits tell the displays of one collidable apart: 1 and 2 are the swept start and
    // end, 3 is the convex radius shell and 0 the plain collidable id. This relies on collidable
    // addresses being multiples of four.
    const uint64_t low = displayId & 3u;
    if (low == 1 || low == 2) {
        return false;
    }
    // Tests the full id, low bits included, because that is the form in which a display is
    // announced.
    if (!isAnnounced(displayId)) {
        return false;
    }
    // Strips the display offset to get back the collidable's address: 0x1003 becomes 0x1000.
    const uint64_t collidable = displayId & ~uint64_t(3);
    hkpEntity* entity = findBody(collidable);
    if (!entity) {
        // An announced display of something that is not a body of these worlds: nothing to drag.
        return true;
    }
    m_world = entity->getWorld();
    if (!entity->isFixed()) {
        hkVector4 local;
        // The grabbed point is stored in body space, so the spring keeps pulling at the same spot
        // as the body turns.
        local.setTransformedInversePos(entity->getMotion()->getTransform(), worldPosition);
        hkVector4 target = worldPosition;
        target.v[3] = 0.0f;
        auto* spring = hkCreateObject<hkpMouseSpringAction>(local, target, 0.5f, 0.3f, 0.95f,
                                                          static_cast<hkpRigidBody*>(entity));
        if (!spring) {
            return true;
        }
        spring->setMaxRelativeForce(m_maxForce);
        // The viewer keeps the reference from creation until release() drops it, apart from the
        // spring's membership in the world.
        m_mouseSpring = spring;
        m_world->addAction(spring);
    }
    return true;
}

void hkpMousePickingViewer::drag(const hkVector4& worldPosition)
{
    // Drags that arrive with no spring, or after the spring has left its world, do nothing.
    if (m_mouseSpring && m_mouseSpring->getWorld()) {
        m_mouseSpring->setMousePosition(worldPosition);
    }
}

// Can be called repeatedly: with no spring it only clears m_world. A spring that has already left
// its world skips the removal, but its reference is still dropped.
void hkpMousePickingViewer::release()
{
    if (m_mouseSpring) {
        if (m_mouseSpring->getWorld() && m_world) {
            // Read before the action is removed, so waking the body does not depend on what the
            // spring holds afterwards.
            hkpEntity* body = m_mouseSpring->m_entity;
            m_world->removeAction(m_mouseSpring);
            if (body) {
                body->activate();
            }
        }
        m_mouseSpring->removeReference();
        m_mouseSpring = nullptr;
    }
    m_world = nullptr;
}

void hkpMousePickingViewer::worldRemovedCallback(hkpWorld* world)
{
    // Lets go of the spring before m_world can dangle; removal of another world leaves the drag
    // running.
    if (world == m_world) {
        release();
    }
}

#pragma once
// Calls an entity's own listeners. Entity listeners are walked from the last to the first without
// compacting; collision listeners are compacted after every walk. The removed call also makes the
// entity's constraints (master ones first, then slave ones) and actions let go of the entity.
class hkpEntity;
struct hkpContactAddedEvent;
struct hkpContactConfirmedEvent;
struct hkpContactRemovedEvent;
struct hkpContactProcessedEvent;

namespace hkpEntityCallbackUtil {
void fireEntityAdded(hkpEntity* entity);
void fireEntityRemoved(hkpEntity* entity);
void fireEntityShapeSet(hkpEntity* entity);
void fireEntityDeleted(hkpEntity* entity);
// Each stores the entity as the event's firedFrom before its listeners run.
void fireContactPointAdded(hkpEntity* entity, hkpContactAddedEvent& event);
void fireContactPointConfirmed(hkpEntity* entity, hkpContactConfirmedEvent& event);
void fireContactPointRemoved(hkpEntity* entity, hkpContactRemovedEvent& event);
void fireContactProcess(hkpEntity* entity, hkpContactProcessedEvent& event);
} // namespace hkpEntityCallbackUtil

// The constructors of the instance types whose behaviour their owners complete.
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/instances/GMissionConstraint.h"
#include "game/gameplay/instances/GTrackLayout.h"
#include "game/gameplay/instances/GTrigger.h"

GCharacter::GCharacter(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
GMarker::GMarker(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
GTrigger::GTrigger(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
GMissionConstraint::GMissionConstraint(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
GTrackLayout::GTrackLayout(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}

void GTrigger::SetTriggerEnabled(bool on)
{
    mTriggerFlags = on ? (mTriggerFlags | kEnabled) : (mTriggerFlags & ~kEnabled);
}

void GTrigger::AddActivation(bool on)
{
    if (on) {
        if (++mActivations == 1)
            SetTriggerEnabled(true);
        return;
    }
    if (mActivations > 0)
        --mActivations;
    if (mActivations <= 0)
        SetTriggerEnabled(false);
}

// The constructors of the instance types whose behaviour their owners complete.
#include "game/gameplay/instances/GMissionConstraint.h"
#include "game/gameplay/instances/GTrackLayout.h"

GMissionConstraint::GMissionConstraint(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}
GTrackLayout::GTrackLayout(const uint32_t& collectionKey) : GRuntimeInstance(collectionKey, kTypeCode) {}

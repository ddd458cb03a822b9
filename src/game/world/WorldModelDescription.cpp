/*
 * Looks up a smackable collection by collision key and answers null for key zero.
 */
#include "game/world/WorldModelDescription.h"

#include "game/world/PropModel.h"

Attrib::Collection* FindWorldModelDescription(uint32_t collisionKey)
{
    if (collisionKey == 0)
        return nullptr;
    return Props::FindSmackableCollection(collisionKey);
}

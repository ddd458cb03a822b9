/*
 * Searches a model node's direct children in array order for a key, skipping null entries and
 * never descending into grandchildren.
 */
#include "game/engine/events/targets/WorldEffectTargets.h"

const ModelNode* FindChildByKey(const ModelNode* node, uint32_t key)
{
    if (node == nullptr || node->childCount <= 0 || node->children == nullptr)
        return nullptr;
    for (int32_t i = 0; i < node->childCount; ++i) {
        const ModelNode* child = node->children[i];
        if (child != nullptr && child->key == key)
            return child;
    }
    return nullptr;
}

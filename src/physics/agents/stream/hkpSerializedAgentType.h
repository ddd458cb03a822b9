#pragma once
// The names under which saved contacts record the stream agent type of an entry. The stream agent
// types register their process function under their name (hkAgent3::registerSerializedAgentType);
// a process function without a name is INVALID_AGENT_TYPE.
#include <cstdint>

enum class hkpSerializedAgentType : int8_t {
    INVALID_AGENT_TYPE = 0,
    BOX_BOX_AGENT3 = 1,
    CAPSULE_TRIANGLE_AGENT3 = 2,
    PRED_GSK_AGENT3 = 3,
    PRED_GSK_CYLINDER_AGENT3 = 4,
    CONVEX_LIST_AGENT3 = 5,
    LIST_AGENT3 = 6,
    BV_TREE_AGENT3 = 7,
    COLLECTION_COLLECTION_AGENT3 = 8,
    NUM_SERIALIZED_AGENT_TYPES = 9,
};

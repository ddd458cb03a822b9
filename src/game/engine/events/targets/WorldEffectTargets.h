#pragma once
// The records the damage, scene and world-object events hand to the simulation framework and the
// physics integration: the collision record, the physics object factory's parameter records, and
// the packets that simulation objects hand on to the world connection.
#include "game/core/math/bMatrix.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimConnection.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
class ISimable;
class IDynamicsEntity;

namespace Sim {
namespace Collision {

// The record the physics side fills for a contact, carried whole by the collision events.
struct Info {
    bVector3 contactPoint; // world position of the contact
    uint32_t contactPad;
    bVector3 normal;
    uint32_t kindFlags; // kind in the low 3 bits (1 = between two bodies); bits 3 and 5 static marks
    uint32_t unread0[3];
    float impact; // impact magnitude
    bVector3 contact1;  // contact point relative to the first body's centre
    HSIMABLE body1;
    bVector3 contact2;  // relative to the second body's centre
    HSIMABLE body2;     // kind 1 only
    bVector3 velocity1;
    uint32_t velocityPad;
    bVector3 velocity2;
    uint32_t rest[5];   // passed on to the collision listeners unread

    uint32_t Kind() const { return kindFlags & 7u; }
};
static_assert(sizeof(Info) == 128, "collision record layout");

} // namespace Collision

// "ExplosionParams": what the physics object factory makes an "Explosion" from.
struct ExplosionParams {
    uint32_t typeKey;         // name key of "ExplosionParams"
    const void* self;         // this record
    const bVector3* position;
    float speed;
    float radius;
    float startRadius;
    uint32_t model;           // HMODEL, 0 for none
    uint8_t effectThis;
    uint8_t doesDamage;
    uint32_t affectedKinds;   // 1 smackables, 2 vehicles, 4 players
};

// "SmackableParams": what the physics object factory makes a "Smackable" from.
struct SmackableParams {
    uint32_t typeKey;   // name key of "SmackableParams"
    const void* self;   // this record
    bMatrix4 matrix;    // world matrix
    const void* source; // the source model or part object
    uint32_t value1;
    uint32_t value2;
    uint32_t flags[4];
};

} // namespace Sim

// A node of a model's keyed child tables (attach points, parts): a count of children and an array
// of pointers to them, each child carrying its key. Attach points also carry their offset and
// direction in the model's frame.
struct ModelNode {
    uint32_t key = 0;
    int32_t childCount = 0;
    const ModelNode* const* children = nullptr;
    bVector3 offset{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

// The first child of `node` (from the start of its array) whose key is `key`; null when the count
// is 0 or below, the node or its array is missing, or no key matches.
const ModelNode* FindChildByKey(const ModelNode* node, uint32_t key);

// A model's attach-point table is such a node; its children are the attach points.
struct IModel::AttachPoints : ModelNode {};

namespace WorldConn {
// A body update handed to the world connection: the 64-byte world matrix and the world id.
class Pkt_Body_Send final : public Sim::Packet {
public:
    static constexpr uint32_t kHandlerKey = UCrc32::Constant("World_UpdateBody");
    static constexpr uint32_t kTypeKey = UCrc32::Constant("Pkt_Body_Send");
    Pkt_Body_Send(const bMatrix4& matrix, uint32_t worldId) : mMatrix(matrix), mWorldID(worldId) {}
    void ConnectionClass(uint32_t* key) const override { *key = kHandlerKey; }
    uint32_t PacketType() const override { return kTypeKey; }
    uint32_t Size() const override { return uint32_t(sizeof(Pkt_Body_Send)); }
    const bMatrix4& Matrix() const { return mMatrix; }
    uint32_t WorldID() const { return mWorldID; }

private:
    bMatrix4 mMatrix;
    uint32_t mWorldID;
};
} // namespace WorldConn

#include "game/engine/events/targets/WorldEffectTargets.h"

namespace Sim {
namespace {

// The registered packet handlers, oldest first; lookups walk from the newest.
struct PacketHandlerEntry {
    uint32_t key;
    PacketHandler handler;
    void* user;
};
constexpr int kMaxPacketHandlers = 64;
PacketHandlerEntry gHandlers[kMaxPacketHandlers];
int gHandlerCount = 0;

} // namespace

bool RegisterPacketHandler(uint32_t key, PacketHandler handler, void* user)
{
    if (handler == nullptr || gHandlerCount == kMaxPacketHandlers)
        return false;
    gHandlers[gHandlerCount++] = PacketHandlerEntry{key, handler, user};
    return true;
}

void UnregisterPacketHandler(uint32_t key, PacketHandler handler, void* user)
{
    int kept = 0;
    for (int i = 0; i < gHandlerCount; ++i) {
        const PacketHandlerEntry& e = gHandlers[i];
        if (!(e.key == key && e.handler == handler && e.user == user))
            gHandlers[kept++] = e;
    }
    gHandlerCount = kept;
}

bool HandPacket(const Packet& packet)
{
    uint32_t key = 0;
    packet.GetHandlerKey(&key);
    for (int i = gHandlerCount - 1; i >= 0; --i) {
        if (gHandlers[i].key == key) {
            gHandlers[i].handler(packet, gHandlers[i].user);
            return true;
        }
    }
    return false;
}

} // namespace Sim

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

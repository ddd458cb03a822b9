/*
 * Keeps two registries and routes packets through them: a linked list of connection classes and a
 * fixed table of one-shot handlers. Opening a connection and sending a one-shot both ask the
 * packet for its class key, then search the matching registry from the newest entry back.
 */
#include "game/engine/sim/SimConnection.h"

#include "game/core/UCrc32.h"

namespace Sim {
namespace {

// Initialised with a constant, so it is already null before any static registration's constructor
// runs, whatever order the source files initialise in.
ConnectionRegistration* gConnectionHead = nullptr;

struct PacketHandlerEntry {
    uint32_t key;
    PacketHandler handler;
    void* user;
};
constexpr int kMaxPacketHandlers = 64;
PacketHandlerEntry gHandlers[kMaxPacketHandlers];
int gHandlerCount = 0;

} // namespace

bool Connection::Send(Packet* packet)
{
    return mServiceable != nullptr && mServiceable->OnService(this, packet);
}

ConnectionRegistration::ConnectionRegistration(uint32_t classKey, ConnectionCreate create)
    : key(classKey), create(create), next(gConnectionHead)
{
    gConnectionHead = this;
}

ConnectionRegistration::ConnectionRegistration(const char* className, ConnectionCreate create)
    : ConnectionRegistration(UCrc32::HashString(className), create)
{
}

ConnectionRegistration::~ConnectionRegistration()
{
    // `link` addresses the pointer that leads to the current node, so the head and a middle node
    // are unlinked by the same assignment.
    for (ConnectionRegistration** link = &gConnectionHead; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            return;
        }
    }
}

Connection* OpenConnection(uint32_t domain, IServiceable* serviceable, Packet* openPacket)
{
    if (openPacket == nullptr)
        return nullptr;
    uint32_t key = 0;
    openPacket->ConnectionClass(&key);
    for (ConnectionRegistration* r = gConnectionHead; r != nullptr; r = r->next)
        if (r->key == key)
            return r->create != nullptr ? r->create(ConnectionData{serviceable, openPacket, domain}) : nullptr;
    return nullptr;
}

bool IsConnectionClassRegistered(uint32_t classKey)
{
    for (const ConnectionRegistration* r = gConnectionHead; r != nullptr; r = r->next)
        if (r->key == classKey && r->create != nullptr)
            return true;
    return false;
}

bool RegisterPacketHandler(uint32_t key, PacketHandler handler, void* user)
{
    if (handler == nullptr || gHandlerCount == kMaxPacketHandlers)
        return false;
    gHandlers[gHandlerCount++] = PacketHandlerEntry{key, handler, user};
    return true;
}

void UnregisterPacketHandler(uint32_t key, PacketHandler handler, void* user)
{
    // Compacts in place and keeps the survivors' order, which SendOneShot relies on. With entries
    // A, B, A, removing A moves B to index 0 and leaves a count of 1.
    int kept = 0;
    for (int i = 0; i < gHandlerCount; ++i) {
        const PacketHandlerEntry& e = gHandlers[i];
        if (!(e.key == key && e.handler == handler && e.user == user))
            gHandlers[kept++] = e;
    }
    gHandlerCount = kept;
}

int32_t SendOneShot(const Packet& packet)
{
    uint32_t key = 0;
    packet.ConnectionClass(&key);
    // New handlers are appended, so the newest match is the one with the highest index.
    for (int i = gHandlerCount - 1; i >= 0; --i)
        if (gHandlers[i].key == key)
            return gHandlers[i].handler(packet, gHandlers[i].user);
    return 0;
}

} // namespace Sim

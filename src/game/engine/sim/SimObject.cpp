/*
 * Wraps the simulation's task and connection calls so that an object counts what it holds: a count
 * rises only when a call yields something, and falls when that is handed back.
 */
#include "game/engine/sim/SimObject.h"

namespace Sim {

int32_t Object::AddTask(int32_t phase, float rate, float startOffset, int32_t mode)
{
    // The qualifier selects the free function; a bare AddTask would find this member instead.
    const int32_t handle = Sim::AddTask(phase, rate, this, startOffset, mode);
    if (handle != 0)
        ++mTaskCount;
    return handle;
}

void Object::RemoveTask(int32_t handle)
{
    if (handle == 0)
        return;
    --mTaskCount;
    Sim::RemoveTask(handle);
}

Connection* Object::OpenService(uint32_t domain, Packet* openPacket)
{
    Connection* connection = OpenConnection(domain, this, openPacket);
    if (connection != nullptr)
        ++mServiceCount;
    return connection;
}

void Object::CloseService(Connection* connection)
{
    if (connection == nullptr)
        return;
    --mServiceCount;
    // A connection closed earlier still lowers the count, but is not released a second time.
    if (!connection->IsClosed()) {
        connection->MarkClosed();
        connection->Release();
    }
}

int32_t ServiceStatus(Connection* connection)
{
    if (connection == nullptr || connection->IsClosed())
        return -1;
    return connection->IsReady() ? 1 : 0;
}

} // namespace Sim

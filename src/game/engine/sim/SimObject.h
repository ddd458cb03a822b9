#pragma once
// Sim::Object: everything that takes part in the simulation. It carries a UCOM interface table,
// can be given tasks in the simulation's phases (ITaskable) and answers packets over the services
// it opens to its render, sound and world peers (IServiceable). It counts the tasks and services it
// holds; its creators remove their tasks and close their services in their destructors.
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/sim/SimConnection.h"
#include "game/engine/sim/SimTask.h"

#include <cstddef>
#include <cstdint>

namespace Sim {

class Object : public IServiceable, public ITaskable, public UCOM::Object {
public:
    // Reserves room in the interface table for `interfaceCount` entries.
    explicit Object(size_t interfaceCount) : UCOM::Object(interfaceCount) {}
    ~Object() override = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // A task with this object as target; the task count grows when a handle results.
    int32_t AddTask(int32_t phase, float rate, float startOffset, int32_t mode);
    // Marks the task removed and lowers the task count; handle 0 does nothing.
    void RemoveTask(int32_t handle);

    // Opens a connection to the peer the packet names; the service count grows when one results.
    Connection* OpenService(uint32_t domain, Packet* openPacket);
    // Lowers the service count; marks the connection closed and releases it unless it already was.
    void CloseService(Connection* connection);

    int32_t TaskCount() const { return mTaskCount; }
    int32_t ServiceCount() const { return mServiceCount; }

private:
    int32_t mTaskCount = 0;
    int32_t mServiceCount = 0;
};

// -1 for a null or closed connection, else whether its peer is ready (0 or 1).
int32_t ServiceStatus(Connection* connection);

} // namespace Sim

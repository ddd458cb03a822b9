/*
 * Shares the placement of simulated bodies through reference-counted records, one per key. A body
 * connection takes a reference when it opens, writes the record each time it is serviced and gives
 * the reference back when it closes; BodyRef does the same for readers. Packets arrive in the
 * simulation's frame and are converted before they are stored. The server has to exist before a
 * record can be acquired.
 */
#include "game/world/WorldConn.h"

#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/WorldBodyPackets.h"
#include "game/world/WorldEffect.h"
#include "host/DebugOutput.h"

#include <string>

namespace WorldConn {

namespace {
Server* gServer = nullptr;
int gLiveRefs = 0;
WorldBodyConn* gFirst = nullptr;
WorldBodyConn* gLast = nullptr;

bVector4 Row(const bVector4& r, float sign)
{
    // The sign turns the three axis components but not w. With the row order used below, an
    // identity matrix converts to an identity matrix.
    return bVector4{sign * r.z, -sign * r.x, sign * r.y, r.w};
}
} // namespace

bVector3 ToWorld(const bVector3& v) { return bVector3{v.z, -v.x, v.y}; }

bMatrix4 ToWorld(const bMatrix4& m)
{
    bMatrix4 out;
    out.v0 = Row(m.v2, 1.0f);
    out.v1 = Row(m.v0, -1.0f);
    out.v2 = Row(m.v1, 1.0f);
    out.v3 = Row(m.v3, 1.0f);
    return out;
}

Server* Server::Create()
{
    if (gServer == nullptr) {
        gServer = new Server;
        // The damage handlers live as long as the server: a repeated Create does not reach this,
        // and Destroy removes them.
        WorldEffect::RegisterDamageHandlers();
    }
    return gServer;
}

void Server::Destroy()
{
    if (gServer != nullptr)
        WorldEffect::RemoveDamageHandlers();
    delete gServer;
    gServer = nullptr;
}

Server* Server::Get() { return gServer; }

int32_t Server::UpdateBody(const Sim::Packet& packet, void*)
{
    if (gServer == nullptr || packet.PacketType() != Pkt_Body_Send::kTypeKey)
        return 0;
    const auto& send = static_cast<const Pkt_Body_Send&>(packet);
    BodyRecord* record = gServer->AcquireBody(send.WorldID());
    record->matrix = ToWorld(send.Matrix());
    record->position = bVector3{0, 0, 0};
    record->velocity = bVector3{0, 0, 0};
    // Zero time tells WorldBodyConn::Service that the stored position is no basis for a velocity;
    // otherwise the next frame would measure a jump from the origin.
    record->elapsed = 0.0f;
    gServer->ReleaseBody(send.WorldID());
    return 1;
}

namespace {
[[maybe_unused]] const bool gUpdateBodyService =
    Sim::RegisterPacketHandler(Pkt_Body_Send::kHandlerKey, &Server::UpdateBody, nullptr);
} // namespace

BodyRecord* Server::AcquireBody(uint32_t key)
{
    auto it = fBodies.find(key);
    if (it != fBodies.end()) {
        ++it->second->references;
        return it->second;
    }
    // A new record already counts one reference, so it is not incremented here.
    BodyRecord* record = new BodyRecord;
    fBodies.emplace(key, record);
    return record;
}

void Server::ReleaseBody(uint32_t key)
{
    auto it = fBodies.find(key);
    if (it == fBodies.end()) {
        host::DebugOutput(("world connections: release of body key " + std::to_string(key) +
                           " that holds no record; ignored\n")
                              .c_str());
        return;
    }
    if (--it->second->references <= 0) {
        delete it->second;
        fBodies.erase(it);
    }
}

const BodyRecord* Server::Find(uint32_t key) const
{
    auto it = fBodies.find(key);
    return it != fBodies.end() ? it->second : nullptr;
}

BodyRef::BodyRef(uint32_t key) : fKey(key)
{
    ++gLiveRefs;
    // Key 0 stands for no body and acquires nothing.
    if (fKey != 0)
        Acquire();
}

BodyRef::~BodyRef()
{
    ReleaseRecord();
    if (fCounted)
        --gLiveRefs;
}

void BodyRef::Acquire()
{
    // Without a server the reference keeps its key but has no record; a later Set with the same
    // key tries again.
    if (gServer == nullptr)
        return;
    fRecord = gServer->AcquireBody(fKey);
    fPosition = &fRecord->position;
    fVelocity = &fRecord->velocity;
}

void BodyRef::ReleaseRecord()
{
    if (fRecord != nullptr && gServer != nullptr)
        gServer->ReleaseBody(fKey);
    fRecord = nullptr;
    fPosition = nullptr;
    fVelocity = nullptr;
}

void BodyRef::Set(uint32_t key)
{
    if (key != fKey) {
        ReleaseRecord();
        fKey = key;
    }
    if (fRecord == nullptr && fKey != 0)
        Acquire();
}

void BodyRef::Drop()
{
    ReleaseRecord();
    // Guards the count, so that a Drop followed by the destructor lowers it once.
    if (fCounted) {
        fCounted = false;
        --gLiveRefs;
    }
}

int BodyRef::LiveCount() { return gLiveRefs; }

} // namespace WorldConn

namespace {
// The constructor uses the server and reads the packet as a body packet without checking, so both
// conditions are tested here.
const Sim::ConnectionRegistration gBodyConnection("WorldBodyConn", [](const Sim::ConnectionData& data) -> Sim::Connection* {
    if (data.openPacket == nullptr || data.openPacket->PacketType() != WorldConn::BodyOpenPacketType() ||
        WorldConn::Server::Get() == nullptr)
        return nullptr;
    return new WorldBodyConn(data);
});
} // namespace

WorldBodyConn::WorldBodyConn(const Sim::ConnectionData& data) : Sim::Connection(data)
{
    using namespace WorldConn;
    // Appends at the tail, so UpdateAll serves connections in the order they were made.
    fPrev = gLast;
    (gLast != nullptr ? gLast->fNext : gFirst) = this;
    gLast = this;
    const auto* open = static_cast<const Pkt_Body_Open*>(data.openPacket);
    fKey = open->fWorldId;
    fRecord = Server::Get()->AcquireBody(fKey);
    fRecord->matrix = ToWorld(open->fMatrix);
}

WorldBodyConn::~WorldBodyConn()
{
    using namespace WorldConn;
    (fPrev != nullptr ? fPrev->fNext : gFirst) = fNext;
    (fNext != nullptr ? fNext->fPrev : gLast) = fPrev;
    if (Server::Get() != nullptr)
        Server::Get()->ReleaseBody(fKey);
}

void WorldBodyConn::Service(float dt)
{
    using namespace WorldConn;
    Pkt_Body_Service packet;
    packet.fMatrix = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // With no answer the matrix and position keep their last values. Resetting the time means the
    // first answer after the gap yields a position but no velocity, so a long gap cannot look like
    // one fast frame.
    if (!Send(&packet)) {
        fRecord->velocity = bVector3{0, 0, 0};
        fRecord->elapsed = 0.0f;
        return;
    }
    const bVector3 old = fRecord->position;
    fRecord->matrix = ToWorld(packet.fMatrix);
    fRecord->position = ToWorld(bVector3{packet.fMatrix.v3.x, packet.fMatrix.v3.y, packet.fMatrix.v3.z});
    // Needs an earlier serviced position: the first answer just stores one. Moving from x = 10 to
    // x = 12 with dt = 0.5 then gives 4.
    if (fRecord->elapsed > 0.0f && dt > 0.0f) {
        fRecord->velocity = bVector3{(fRecord->position.x - old.x) / dt, (fRecord->position.y - old.y) / dt,
                                     (fRecord->position.z - old.z) / dt};
    }
    fRecord->elapsed += dt;
}

void WorldBodyConn::UpdateAll(float dt)
{
    for (WorldBodyConn* c = WorldConn::gFirst; c != nullptr;) {
        // Fetched first, so the walk can go on if servicing deletes c.
        WorldBodyConn* next = c->fNext;
        c->Service(dt);
        c = next;
    }
}

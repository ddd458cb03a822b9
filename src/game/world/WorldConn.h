#pragma once
// World connections: the presentation side (render connections, cameras, sound) reads the current
// placement of any simulated body, by the body's key, in the world's frame. The server keeps one
// reference-counted body record per key; a body connection writes its body's transform into the
// record every frame; a body reference is what a consumer holds.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimConnection.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace WorldConn {

// Simulation frame -> world frame: c(v) = (v.z, -v.x, v.y).
bVector3 ToWorld(const bVector3& v);
// The record matrix of a packet matrix with rows r0..r3: rows (c(r2), r2.w), (-c(r0), r0.w),
// (c(r1), r1.w), (c(r3), r3.w).
bMatrix4 ToWorld(const bMatrix4& m);

struct BodyRecord {
    bMatrix4 matrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    float elapsed = 0.0f;
    int32_t references = 1;
};

class Server {
public:
    // Made by the load-gameplay stage; one at a time (a second Create keeps the first).
    static Server* Create();
    // The track-unload stage: the map goes; records still referenced stay with their holders.
    static void Destroy();
    // The "World_UpdateBody" service: writes the body's converted transform into its record (and
    // zeroes its position, velocity and time); lasting only while someone else references the key.
    static int32_t UpdateBody(const Sim::Packet& packet, void* user);
    static Server* Get();

    // The key's record with one more reference; created (count 1) on first reference.
    BodyRecord* AcquireBody(uint32_t key);
    // One reference less; the last frees the record. A key without a record is ignored with a
    // message.
    void ReleaseBody(uint32_t key);
    size_t Count() const { return fBodies.size(); }
    const BodyRecord* Find(uint32_t key) const;

    virtual ~Server() = default;

private:
    std::map<uint32_t, BodyRecord*> fBodies;
};

// What a consumer holds: the key and the record's matrix, position and velocity, read in place.
class BodyRef {
public:
    explicit BodyRef(uint32_t key = 0);
    ~BodyRef();
    BodyRef(const BodyRef&) = delete;
    BodyRef& operator=(const BodyRef&) = delete;

    void Set(uint32_t key);
    // Releases the record without uncounting the reference (a render connection dropping its body).
    void Drop();

    uint32_t GetKey() const { return fKey; }
    const bMatrix4* GetMatrix() const { return fRecord != nullptr ? &fRecord->matrix : nullptr; }
    const bVector3* GetPosition() const { return fPosition; }
    const bVector3* GetVelocity() const { return fVelocity; }

    static int LiveCount();

private:
    void Acquire();
    void ReleaseRecord();
    uint32_t fKey = 0;
    BodyRecord* fRecord = nullptr;
    const bVector3* fPosition = nullptr;
    const bVector3* fVelocity = nullptr;
    bool fCounted = true;
};

} // namespace WorldConn

// The world end of a body connection: every frame it asks the body for its transform and writes
// it, converted, into the body's record; the velocity follows from two positions.
class WorldBodyConn final : public Sim::Connection {
public:
    explicit WorldBodyConn(const Sim::ConnectionData& data);
    ~WorldBodyConn() override;

    // One frame of every body connection.
    static void UpdateAll(float dt);
    void Service(float dt);

    uint32_t GetKey() const { return fKey; }

private:
    uint32_t fKey = 0;
    WorldConn::BodyRecord* fRecord = nullptr;
    WorldBodyConn* fPrev = nullptr;
    WorldBodyConn* fNext = nullptr;
};

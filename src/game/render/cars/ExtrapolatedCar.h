#pragma once
// One online car's states: the state last sent or received, a ring of received states, the
// history of the local body, and the flags the per-frame driver works with. Receiving, sending and
// the ring are guarded by the car's lock.
#include "game/render/cars/CarState.h"
#include "game/render/cars/OnlineCarPorts.h"
#include "packages/zt/thread/Mutex.h"

#include <cstdint>

struct ExtrapolatedCar {
    static constexpr int kRingSize = 32;
    static constexpr int kHistorySize = 128;
    static constexpr float kNoOverride = 1000000.0f;

    // A sample of the local physics body.
    struct HistorySample {
        float position[3];
        float time; // -1: empty
        float orientation[4];
        float velocity[3];
        float angularVelocity[3];
    };

    // What the receiver needs of the car's body for the snap check; absent without a vehicle.
    struct BodyView {
        bool present = false;
        float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        float speed = 0.0f;
    };

    // Message statistics, when kept.
    struct Statistics {
        uint32_t count[2] = {0, 0};
        double latencySumMs[2] = {0.0, 0.0};
        uint32_t late = 0;
        float largestGapMs = 0.0f;
    };

    CarState ring[kRingSize];
    int writeIndex = 0;
    int readIndex = 0;
    CarState* newest = &ring[0];
    CarState current;
    HistorySample history[kHistorySize];
    int historyWriteIndex = 0;
    float positionCorrection[3] = {0.0f, 0.0f, 0.0f};
    float rotationCorrection[3] = {0.0f, 0.0f, 0.0f};
    float lastFullUpdate = 0.0f;
    // The velocity overrides of the last correction: x, z and the height rate (y).
    float overrides[3] = {kNoOverride, kNoOverride, kNoOverride};
    bool newData = false;
    bool changed = false;
    uint32_t lastDecode = 0;
    bool trailingFlag = false;
    bool force = false;
    bool snapPending = false;
    float correctionTime = 0.0f;
    float blendWeight = 0.0f;
    uint32_t senderIndex = 0;
    Statistics* statistics = nullptr;
    zt::core::thread::Mutex lock;

    // The per-frame driver's fields.
    static constexpr float kNoAge = 100000000.0f;
    CarState working;            // the state being shown
    bool workingValid = false;
    float age = kNoAge;          // smoothed message age (s)
    float lastSnapTime = 0.0f;
    float shownTime = 0.0f;
    int simMode = 1;
    bool snapRequested = false;
    bool wantsRemoteMode = true;
    bool initialised = false;
    bool freshAtSnapRequest = false;
    uint32_t worldId = 0;
    // The gains and delay of the last update.
    float blendFactor = 0.0f;
    float displayDelay = 0.0f;
    float positionGain = 10.0f;
    float secondaryGain = 10.0f;
    // The gains the last correction used: position, yaw, velocity and height rate.
    float correctionGains[4] = {10.0f, 10.0f, 0.8f, 0.8f};
    // The last correction pulled towards the received states interpolated at the display time
    // (the working state was newer than it).
    bool interpolatedPose = false;
    uint32_t snapCount = 0;

    ExtrapolatedCar();
    virtual ~ExtrapolatedCar() = default;
    ExtrapolatedCar(const ExtrapolatedCar&) = delete;
    ExtrapolatedCar& operator=(const ExtrapolatedCar&) = delete;

    // The current state with the car's sender index, then the trailing flag bit.
    void WriteCurrent(PacketBitBuffer& buffer, uint8_t flags, CarStateCodec& codec = CarStateCodec::Get());
    // The ring slot at the write index becomes the newest state, is written like WriteCurrent and
    // copied into the current state.
    void WriteForSend(PacketBitBuffer& buffer, uint8_t flags, CarStateCodec& codec = CarStateCodec::Get());
    // A remote car's message: read only while the simulation runs or waits for track streaming;
    // older than the current state (unless forced) or arriving at a full ring it is dropped. True
    // when it was taken.
    bool Receive(PacketBitBuffer& buffer, const BodyView& body, uint8_t flags, float now, int kind,
                 float expectedLatency, float clockOffset, const CarStateCodec& codec = CarStateCodec::Get());
    // Receive past its simulation-state check: the message is read and taken or dropped.
    bool Take(PacketBitBuffer& buffer, const BodyView& body, uint8_t flags, float now, int kind, float expectedLatency,
              float clockOffset, const CarStateCodec& codec = CarStateCodec::Get());

    // A full message's body (every field group, CarState::kFullMessage) read on its own: it fills
    // every field of a state whatever the state held before, so it reads alike for any car and can
    // be looked at before a car takes it, without reading the message again.
    struct FullBody {
        float sendTime = 0.0f; // as sent, before any clock offset
        CarState state;        // timed by the send time
        uint32_t decode = 0;   // the sender index the body carries
        bool trailing = false;
    };
    // Reads a full message's body; false when it is short for its own flags or its time is not a
    // number.
    static bool ReadFullBody(PacketBitBuffer& buffer, FullBody* out, const CarStateCodec& codec = CarStateCodec::Get());
    // Receive of a full message's body already read: the same checks, and the same state taken.
    bool ReceiveFull(const FullBody& body, const BodyView& view, float now, int kind, float expectedLatency,
                     float clockOffset);
    // Whether a car with no state yet (its state timed 0) would take the body now, with no clock
    // offset: while states are read, for a time neither too far ahead of `now` nor at or before 0.
    static bool NewCarTakes(const FullBody& body, float now);
    // While the simulation runs: reads and drops the time and the trailing bit.
    void ReceiveTimeOnly(PacketBitBuffer& buffer);

    void RecordHistory(const HistorySample& sample);
    // The body's state at time t from the history: false when no sample is at or before t; the
    // outputs keep their values unless a later sample brackets t.
    bool LookupHistory(float t, float position[3], float orientation[4], float velocity[3],
                       float angularVelocity[3]) const;
    void ShiftHistory(const float offset[3]);
    // A horizontal move and a turn about y (yaw in half turns).
    void RotateHistory(float dx, float dz, float yaw);

    // The ring, the current state, corrections, snap and blend weight back to the start; every
    // history sample empty. The changed flag keeps its value.
    void Reset();
    // As Reset, and a vehicle whose control mode is 1 is switched to control mode 2.
    void Reset(IOnlineCarVehicle& vehicle);

    // Under the lock: the vehicle's state with controls at `time` into the ring slot at the write
    // index.
    void CaptureLocal(const IOnlineCarVehicle& vehicle, float time);
    // The body sample of the vehicle at `time`.
    void RecordHistory(const IOnlineCarVehicle& vehicle, float time);

    // The per-frame driver of a remote car: picks the display time, follows or blends the received
    // states to it, fills the corrections and overrides, snaps the body when it is too far off
    // (telling the cameras), applies the working state and chooses the physics mode.
    void Update(IOnlineCarVehicle& vehicle, float dt, float now, IOnlineCarWorld& world, int raceState = 6);

    // The pose at time t between the two neighbouring ring states, newest first, whose received
    // times hold it (the received position and orientation, the velocities between them); false
    // when no such pair is in the ring.
    bool InterpolateReceived(float t, CarState& out) const;

    // Unread states in the ring (at most kRingSize - 1).
    int Unread() const { return (writeIndex - readIndex + kRingSize) % kRingSize; }

private:
    // A message's time into the statistics, when kept (a time above 0).
    void CountMessage(float sendTime, float now, int kind, float expectedLatency);
    // A staged state into the ring as the newest and current state; false at a full ring.
    bool Keep(const CarState& staged, float fullUpdate, uint32_t decode, bool trailing, const BodyView& body);
};

/*
 * Answers the online car code's vehicle, world and file interfaces from plain public fields, so a
 * test sets an input, runs the code and reads back what was asked of it. Setters write the fields
 * that getters return, while notifications end in counters or lists, or are dropped. Time stands
 * still unless a test moves it: the world's clocks are separate fields, and a body moves only in
 * Step or when it is written to. Files live as byte vectors in the world's map and outlast the
 * handles opened on them.
 */
#pragma once
// Stand-ins for the vehicle and the world the online car code talks to: a body that moves by its
// velocity, a world with settable clocks, recorded port messages, in-memory files and a player list.
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineCarPorts.h"
#include "game/render/cars/OnlineQuaternion.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace onlinestandin {

// Bounding radius, wheel count and the out-of-control answer are constants; the other answers come
// from the fields below. Body and Controls return copies, so a caller changes the vehicle through
// the setters.
class Vehicle : public IOnlineCarVehicle {
public:
    bool IsActive() const override { return active; }
    void Deactivate() override { ++deactivations; }
    uint32_t WorldId() const override { return worldId; }
    int DriverClass() const override { return driverClass; }
    int ControlMode() const override { return controlMode; }
    void SetControlMode(int mode) override { controlMode = mode; }
    bool IsOutOfControl() const override { return false; }
    OnlineVehicleBody Body() const override { return body; }
    // The byte counts in these copies are three floats (12) and, for the quaternion, four floats
    // (16).
    void SetPosition(const float p[3]) override { std::memcpy(body.position, p, 12); }
    void SetOrientation(const float q[4]) override { std::memcpy(body.orientation, q, 16); }
    void SetVelocity(const float v[3]) override { std::memcpy(body.velocity, v, 12); }
    void SetAngularVelocity(const float w[3]) override { std::memcpy(body.angularVelocity, w, 12); }
    void Wake() override {}
    void LocalAngularAcceleration(float out[3]) const override { std::memcpy(out, localAngularAcceleration, 12); }
    float BoundingRadius() const override { return 2.0f; }
    bool IsDriving() const override { return driving; }
    float ScalarAcceleration() const override { return scalarAcceleration; }
    void AccelerationDirection(float out[3]) const override { std::memcpy(out, direction, 12); }
    bool SphereHits(const float[3], float) const override { return hits; }
    // Lifts the body by exactly 1 and leaves `hits` as it was, so SphereHits gives the same answer
    // afterwards until the test changes the flag.
    void ResolveCollision() override { body.position[1] += 1.0f; }
    int WheelCount() const override { return 4; }
    int WheelsOnGround() const override { return wheelsOnGround; }
    void NotifyPlaced() override { ++placed; }
    void Damp(int, float) override { ++damped; }
    OnlineVehicleControls Controls() const override { return controls; }
    void SetControls(const OnlineVehicleControls& c) override { controls = c; }
    float EnginePowerRequest() const override { return enginePower; }
    int Gear() const override { return gear; }
    void SetGear(int g) override { gear = g; }
    bool HasRigidBodyVehicle() const override { return true; }
    void NotifyVelocityCorrection(const float[3]) override {}
    void NotifyAngularCorrection(float) override {}
    bool HasRacerHandle() const override { return racerHandle; }
    bool HasOnlineRacer() const override { return onlineRacer; }
    bool HasFinished() const override { return finished; }
    float RaceProgress() const override { return progress; }

    // The body moves by its velocity and turns by its angular velocity.
    void Step(float dt)
    {
        for (int i = 0; i < 3; ++i)
            body.position[i] += body.velocity[i] * dt;
        // The angular velocity as a quaternion with w = 0, the form needed for the rate of change
        // of the orientation, half of w times q.
        const float w[4] = {body.angularVelocity[0], body.angularVelocity[1], body.angularVelocity[2], 0.0f};
        float d[4];
        onlinequat::Multiply(w, body.orientation, d);
        // A first-order step. With the identity orientation, an angular velocity of 2 about y and
        // dt = 0.1, y gains 0.5 * 0.1 * 2 = 0.1.
        for (int i = 0; i < 4; ++i)
            body.orientation[i] += 0.5f * dt * d[i];
        // Adding the step lengthens the quaternion, to about 1.005 in that example; without this
        // the error would build up over many steps.
        onlinequat::Normalise(body.orientation);
    }

    OnlineVehicleBody body;
    OnlineVehicleControls controls;
    bool active = true;
    bool driving = true;
    bool hits = false;
    bool racerHandle = true;
    bool onlineRacer = true;
    bool finished = false;
    float progress = 0.0f;
    float scalarAcceleration = 0.0f;
    float direction[3] = {1.0f, 0.0f, 0.0f};
    float localAngularAcceleration[3] = {0.0f, 0.0f, 0.0f};
    float enginePower = 0.0f;
    int gear = 1;
    int controlMode = 2;
    int driverClass = 0;
    int wheelsOnGround = 4;
    uint32_t worldId = 77;
    int deactivations = 0;
    int placed = 0;
    int damped = 0;
};

// A cursor over a byte vector that it refers to but does not own: the vector must outlive the
// handle, and what is written stays there after the handle is gone.
class MemoryFile : public IReplayFile {
public:
    explicit MemoryFile(std::vector<uint8_t>& b) : bytes(b) {}
    uint64_t Size() const override { return bytes.size(); }
    bool Seek(uint64_t offset) override
    {
        // The end itself is a valid position, from which Read returns 0. A refused seek leaves the
        // cursor where it was.
        if (offset > bytes.size())
            return false;
        at = size_t(offset);
        return true;
    }
    size_t Read(void* out, size_t length) override
    {
        // A read across the end is shortened: at 6 of 10 bytes, a request for 8 gives 4. The
        // subtraction relies on the cursor not being past the end.
        const size_t n = at + length <= bytes.size() ? length : bytes.size() - at;
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
    }
    void Write(const void* in, size_t length) override
    {
        const auto* b = static_cast<const uint8_t*>(in);
        // Writes append whatever the cursor says, so seeking back does not overwrite earlier
        // bytes.
        bytes.insert(bytes.end(), b, b + length);
        at = bytes.size();
    }
    std::vector<uint8_t>& bytes;
    size_t at = 0;
};

// `players` holds plain pointers owned by the test, and OnlinePlayerCar does not check its index,
// so callers stay below OnlinePlayerCount.
class World : public IOnlineCarWorld {
public:
    float SimTime() const override { return simTime; }
    float SimTimeScale() const override { return 1.0f; }
    bool SimRunning() const override { return true; }
    float OnlineClockSeconds() const override { return onlineClock; }
    float OnlineSessionSeconds() const override { return sessionSeconds; }
    bool GroundHeightNear(const float[3], float& h) const override
    {
        // Flat ground at one height; the position asked about plays no part.
        h = ground;
        return true;
    }
    bool LocalCarPosition(float[3]) const override { return false; }
    void PostCameraCut(uint32_t id) override { cameraCuts.push_back(id); }
    void PostRaceMessage(const char* type) override { raceMessages.emplace_back(type); }
    void NotifyDisplacement(uint32_t, const float[3]) override { ++displacements; }
    bool HasActiveGame() const override { return activeGame; }
    void ShutdownGame() override { ++shutdowns; }
    void NotifyMonitor(int v) override { monitor.push_back(v); }
    void QueueRoundLoaded() override { ++roundLoadedQueued; }
    bool RoundLoaded() const override { return roundLoaded; }
    bool EventRunning() const override { return eventRunning; }
    int OnlinePlayerCount() const override { return int(players.size()); }
    ExtrapolatedCar* OnlinePlayerCar(int i) override { return players[size_t(i)]; }
    void RegisterOpponent(int i) override { opponents.push_back(i); }
    IReplayFile* OpenFile(const char* name, bool forWriting) override
    {
        // The look-up comes before any use of files[name], which would create an entry: opening an
        // unknown name for reading must give null and leave the map unchanged.
        auto it = files.find(name);
        if (forWriting)
            files[name].clear();
        else if (it == files.end())
            return nullptr;
        // The world owns the handle and the caller borrows it. Map entries keep their address as
        // others are added, so the reference held by an open handle stays valid.
        open.push_back(std::make_unique<MemoryFile>(files[name]));
        return open.back().get();
    }
    void CloseFile(IReplayFile* f) override
    {
        // Destroys the handle but keeps its empty slot in `open`; the bytes remain in `files`,
        // ready to be opened again.
        for (auto& o : open)
            if (o.get() == f)
                o.reset();
    }

    float simTime = 0.0f;
    float onlineClock = 0.0f;
    float sessionSeconds = 0.0f;
    float ground = 0.0f;
    bool activeGame = true;
    bool roundLoaded = false;
    bool eventRunning = false;
    std::vector<uint32_t> cameraCuts;
    std::vector<std::string> raceMessages;
    int displacements = 0;
    int shutdowns = 0;
    std::vector<int> monitor;
    int roundLoadedQueued = 0;
    std::vector<ExtrapolatedCar*> players;
    std::vector<int> opponents;
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::unique_ptr<MemoryFile>> open;
};

} // namespace onlinestandin

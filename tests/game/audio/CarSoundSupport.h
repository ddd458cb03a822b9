/*
 * Puts a test in control of both sides of the car sounds. SetUp saves the sound globals, replaces
 * them with fresh ones, installs the scripted neighbours and cameras, then builds the sound system
 * and one state manager for each slot. Tests open connections through Open or Live and change the
 * public fields of the scripted objects to steer what the game code gets back when it asks. The
 * fixture holds the opened connections, and TearDown lets them go before it deletes the managers
 * and the sound system, then puts the saved globals and sources back.
 */
#pragma once
// Test support for the car sounds: a scripted vehicle side that fills the service packet, scripted
// view cameras, a neighbours object with a player count, a busy flag and a scene switch, and a
// fixture that builds the game's nine managers on a sound system without the audio core.
#include "game/audio/CarSoundConn.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/CarSoundState.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/SndTypeInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace carsoundtest {

// The vehicle's side of one connection: copies `packet` into the sound side's packet, or refuses.
class ScriptedCar : public Sim::IServiceable {
public:
    bool OnService(Sim::Connection*, Sim::Packet* p) override
    {
        if (fail || p->PacketType() != SoundConn::CarServicePacketType())
            return false;
        auto& out = static_cast<SoundConn::Pkt_Car_Service&>(*p);
        // Copied before fill runs, so the received values are those the sound side sent even when
        // fill overwrites the same fields.
        receivedRangeFactor = out.rangeFactor;
        receivedGear = out.gear;
        receivedKind = out.soundKind;
        if (fill)
            fill(out);
        ++services;
        return true;
    }
    std::function<void(SoundConn::Pkt_Car_Service&)> fill;
    bool fail = false;
    int services = 0;
    float receivedRangeFactor = -1.0f;
    int receivedGear = -1, receivedKind = -1;
};

class ScriptedCameras : public Sound::ListenerCameraSource {
public:
    bool ViewCamera(int view, Sound::ListenerCamera* camera) override
    {
        // Views count from 1 while the arrays count from 0: view 2 reads element 1. The range test
        // has to come first, since view 0 would index element -1.
        if (view < 1 || view > 2 || !has[view - 1])
            return false;
        *camera = cameras[view - 1];
        // Set after the copy, which would overwrite it. The address of the array element stays the
        // same from call to call, so the same view keeps one identity.
        camera->identity = &cameras[view - 1];
        return true;
    }
    bool SinglePlayerView() override { return single; }
    bool FirstViewMover(int* type, int* viewIndex) override
    {
        if (!has[0])
            return false;
        *type = moverType;
        *viewIndex = moverView;
        return true;
    }
    int TrackCarMode() override { return trackMode; }
    Sound::ListenerCamera cameras[2];
    bool has[2] = {false, false};
    bool single = true;
    int moverType = 1, moverView = 0, trackMode = 0;
};

class CarNeighbours : public SoundSystemNeighbours {
public:
    bool IsAssetQueueBusy() override { return busy; }
    bool IsScenePlaying() override { return scene; }
    int CountPlayers() override { return players; }
    bool busy = false, scene = false;
    int players = 1;
};

class CarSoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy is taken before the reset, because TearDown restores the globals from it.
        saved = gSoundGlobals;
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        previousNeighbours = SetSoundSystemNeighbours(&neighbours);
        previousCameras = Sound::SetListenerCameraSource(&cameras);
        Sound::ResetListeners();
        sound = new QvXSound();
        // Published before the loop, so the sound system is in the globals when the managers are
        // created and started.
        gSoundGlobals.soundSystem = sound;
        ReloadSoundTypes();
        for (int slot = 0; slot < SM_NUM_SLOTS; ++slot) {
            gSoundGlobals.stateManagers[slot] = GetStateManagerCreate(slot)();
            GetStateManagerOps()->init(gSoundGlobals.stateManagers[slot], slot);
            GetStateManagerOps()->start(gSoundGlobals.stateManagers[slot], 3);
        }
    }
    void TearDown() override
    {
        // Connections go first, while the managers and the sound system still exist.
        for (Sim::Connection* c : connections)
            c->Release();
        connections.clear();
        // A reference to the slot itself, so that the global pointer is cleared and not a copy of
        // it.
        for (CSTATEMGR_Base*& m : gSoundGlobals.stateManagers) {
            delete m;
            m = nullptr;
        }
        delete sound;
        Sound::ResetListeners();
        Sound::SetListenerCameraSource(previousCameras);
        SetSoundSystemNeighbours(previousNeighbours);
        gSoundSwitches = SoundSwitches();
        gSoundGlobals = saved;
    }

    // Opens a connection of `kind` for world key `key` (no commit event) and returns it.
    CarSoundConn* Open(int32_t kind, uint32_t key, ScriptedCar* car = nullptr, uint32_t handle = 0)
    {
        SoundConn::Pkt_Car_Open open;
        open.worldId = key;
        open.soundKind = kind;
        open.handle = handle;
        open.flag1 = 1;
        Sim::Connection* c = Sim::OpenConnection(Sim::kDomainCarSound, car != nullptr ? car : &idle, &open);
        if (c != nullptr)
            connections.push_back(c);
        // A failed open gives null. A connection of another type also gives null, but it is
        // already in the list and TearDown releases it.
        return dynamic_cast<CarSoundConn*>(c);
    }
    void Close(CarSoundConn* c)
    {
        for (size_t i = 0; i < connections.size(); ++i)
            if (connections[i] == c) {
                // Erased before the release, so TearDown cannot release it a second time. A
                // pointer that is not in the list is ignored.
                connections.erase(connections.begin() + long(i));
                c->Release();
                return;
            }
    }
    // Opens, commits and marks ready; places the car.
    CarSoundConn* Live(int32_t kind, uint32_t key, const bVector3& position, ScriptedCar* car = nullptr)
    {
        CarSoundConn* c = Open(kind, key, car);
        if (c == nullptr)
            return nullptr;
        // The flags are set by hand, with no commit event and no asset loading, so the car counts
        // as live at once.
        c->Opened = true;
        c->CarState->AssetsReady = true;
        c->CarState->Serviced = true;
        Place(c, position);
        return c;
    }
    static void Place(CarSoundConn* c, const bVector3& p)
    {
        c->CarState->Transform.v3 = bVector4{p.x, p.y, p.z, 1.0f};
    }
    CSTATEMGR_CarState* Manager(int slot) { return static_cast<CSTATEMGR_CarState*>(gSoundGlobals.stateManagers[slot]); }
    // The state of manager `slot` bound to the car, or null.
    CSTATE_Base* StateOf(int slot, const CarSoundConn* c) { return gSoundGlobals.stateManagers[slot]->FindStateByOwner(c->CarState); }
    void PlacePlayerListener(const bVector3& p)
    {
        Sound::Listener(0).CarPosition = p;
        Sound::Listener(0).CameraPosition = p;
    }

    SoundGlobals saved;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    Sound::ListenerCameraSource* previousCameras = nullptr;
    CarNeighbours neighbours;
    ScriptedCameras cameras;
    ScriptedCar idle;
    QvXSound* sound = nullptr;
    // One reference for each open connection, given back by Close or TearDown.
    std::vector<Sim::Connection*> connections;
};

} // namespace carsoundtest

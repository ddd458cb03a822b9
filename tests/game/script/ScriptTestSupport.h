#pragma once
// Shared pieces of the script bridge tests: a recording stand-in for the gameplay code, an event
// system with a post office, and scripts compiled by Debian's luac5.1.
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/script/LuaHeap.h"
#include "game/script/Runtime.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace scripttest {

// Records what the bridge asks of the gameplay code.
struct RecordingGameplay : IGameplay {
    struct Timer {
        std::string name;
        float seconds;
    };
    std::vector<Timer> timers;
    std::vector<std::string> killed;
    int saves = 0;
    int unloads = 0;
    std::vector<std::pair<std::string, const void*>> live;

    void SetTimer(const char* name, float seconds) override { timers.push_back({name ? name : "(null)", seconds}); }
    void KillTimer(const char* name) override { killed.push_back(name ? name : "(null)"); }
    void SaveScriptStates(lua_State*) override { ++saves; }
    void UnloadHandlerCode() override { ++unloads; }
    bool IsLiveScriptObject(const char* kind, const void* object) override
    {
        for (const auto& [k, o] : live)
            if (k == kind && o == object)
                return true;
        return false;
    }
};

// The gameplay objects with their required operations answered neutrally; stand-ins override what
// a test records.
struct NeutralRacerInfo : IRacerInfo {
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
};
struct NeutralRaceStatus : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
};
struct NeutralGameStatus : IGameStatus {
    void EndActivity() override {}
    void BeginActivity() override {}
    void SetRestarting(int) override {}
    bool IsRestarting() const override { return false; }
    void OnMissionLoaded() override {}
    void SetTrafficDensity(uint32_t) override {}
    void SetMissionTrafficPattern(uint32_t) override {}
    void ClearMissionTrafficPattern() override {}
    uint32_t GetHighwayPattern() const override { return 0; }
    uint32_t GetHighwayCount() const override { return 0; }
    void SetHighwayPattern(uint32_t) override {}
    void SetHighwayCount(uint32_t) override {}
    void ClearHighwayPattern() override {}
    void ClearHighwayCount() override {}
};

// Installs a stand-in for the duration of a scope.
template <class I>
struct Installed {
    explicit Installed(I* object) : previous(Seam<I>::Install(object)) {}
    ~Installed() { Seam<I>::Install(previous); }
    I* previous;
};

// The event system with its post office, for tests that send messages or post events.
struct EventSystem {
    EventSystem()
    {
        EventSys::Config config;
        config.allocator = &allocator;
        config.queueSize[0] = 0x10000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        ok = EventSys::Init(config);
        EventSys::ChainGameQueues();
    }
    ~EventSystem() { EventSys::Shutdown(); }
    // Fires every queued event; returns how many fired.
    static int Drain()
    {
        int fired = 0;
        while (EventSys::Pump(3))
            ++fired;
        return fired;
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

// A heap large enough for the 64-bit state, so tests reset only when they mean to.
inline constexpr size_t kTestHeapSize = 0x40000;
inline constexpr size_t kTestHeapReserve = 0x3000;

// Lua source compiled to byte code by luac5.1.
inline std::string CompileLua(const std::string& source)
{
    const char* dir = std::getenv("NIGHTRUN_TEST_TMP");
    std::string base = std::string(dir != nullptr ? dir : "/tmp");
    std::string cmd = "mkdir -p '" + base + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    static int serial = 0;
    const std::string stem = base + "/script_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    {
        std::ofstream out(stem + ".lua", std::ios::binary);
        out << source;
    }
    cmd = "luac5.1 -o '" + stem + ".luac' '" + stem + ".lua'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    std::ifstream in(stem + ".luac", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove((stem + ".lua").c_str());
    std::remove((stem + ".luac").c_str());
    return bytes;
}

// The owner object comes first so that it outlives the interface registered on it.
struct SimableOwner {
    UCOM::Object object;
};

// A simulation object entered in the handle table while it lives.
struct TestSimable : SimableOwner, simtest::RegisteredSimable {
    explicit TestSimable(bool player = false) : simtest::RegisteredSimable(&object), player(player) {}
    bool IsPlayer() const override { return player; }

    bool player;
};

// A gameplay runtime instance known by its key.
struct TestInstance : GRuntimeInstance {
    explicit TestInstance(uint32_t key) : key(key) {}
    uint32_t GetKey() const override { return key; }
    void GetPosition(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void GetDirection(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    void SetState(GRuntimeInstance*) override {}
    void OnTrigger(ISimable*, int) override {}
    bool GetCharacterSpawn(GCharacterSpawn*) const override { return false; }
    uint32_t key;
};

// The gameplay manager's instance table.
struct InstanceTable : RecordingGameplay {
    std::vector<TestInstance*> instances;
    GRuntimeInstance* FindRuntimeInstance(uint32_t key) override
    {
        for (TestInstance* i : instances)
            if (i->key == key)
                return i;
        return nullptr;
    }
};

// Runs a chunk and returns global `name` as a number (NaN when it is not one).
inline double GlobalNumber(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : std::nan("");
    lua_pop(L, 1);
    return v;
}

} // namespace scripttest

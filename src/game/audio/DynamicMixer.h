#pragma once
// The dynamic mixer: `Tabrel::IDynamicMixer` holds the mix master (the loaded mix map and its
// network, `SKDMixMap`) and the snapshot mixer; `GameDMixImp` is the game's implementation, which
// answers the mixer's two questions: how many states a state-manager slot has, and which sound
// object or controller a DMixIO's id names. The sound system drives it every frame between the
// state managers' Update and ProcessStates: SetMode (the first listener's camera mode), then
// Update (frame time).
#include "game/audio/MixMap.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class bMemoryResourceAllocator;

namespace Tabrel {

struct DMixConfig {
    int first = 0;
    int managerCount = 9;
    bMemoryResourceAllocator* allocator = nullptr;
};

// Reads a 16-bit output slot of a DMixIO in a format: 1 = cents as a pitch ratio x 4096
// (truncated), 3 = all 16 bits, 0, 2 and 4 = the low 15 bits; 0 without block or above format 4.
uint32_t GetOutput(const DMixIO& io, int slot, int format);
// Sets an input word to a float truncated to an integer (values beyond the 32-bit range are
// limited to it, NaN gives 0); nothing without input block.
void SetInputF(DMixIO& io, int word, float value);

class IDynamicMixer : public IMixMapOwner {
public:
    // The snapshot mixer: created idle; nothing in the program activates it.
    struct SnapshotMixer {
        int state = 1; // 1 idle, 2 active
        const SKDMixMap* boundMap = nullptr;
    };
    struct MixMaster {
        const void* data = nullptr; // the image the network was built from (not read after the build)
        size_t bytes = 0;
        int managerCount = 0;
        bool loaded = false;
        std::unique_ptr<SKDMixMap> map;
    };

    ~IDynamicMixer() override;

    void Init(const DMixConfig& config);
    // Builds the network from a whole mix-map file; false (with the reason in LastError) when the
    // map is refused, in which case the mixer stays unloaded and writes nothing.
    bool LoadMixMap(const void* data, size_t bytes);
    void SetMode(int mode) { mMode = mode; }
    void Update(float frameTime);
    // Releases the network (the objects' DMixIO pointers are cleared first).
    void Stop();

    bool IsLoaded() const { return mMaster.loaded; }
    int Mode() const { return mMode; }
    SKDMixMap* Map() { return mMaster.loaded ? mMaster.map.get() : nullptr; }
    const SnapshotMixer& Snapshot() const { return mSnapshot; }
    const MixMaster& Master() const { return mMaster; }
    const std::string& LastError() const { return mError; }
    bMemoryResourceAllocator* Allocator() const { return mAllocator; }
    uint32_t FramesMixed() const { return mFramesMixed; }

    // A third operation the library never calls.
    virtual void* Unused() = 0;

private:
    int mMode = -1;
    MixMaster mMaster;
    SnapshotMixer mSnapshot;
    bMemoryResourceAllocator* mAllocator = nullptr;
    std::string mError;
    uint32_t mFramesMixed = 0;
};

} // namespace Tabrel

class GameDMixImp : public Tabrel::IDynamicMixer {
public:
    // Binds io to the object or controller its id names (through QvXSound::FindNodeById); true
    // in every case.
    bool BindIO(Tabrel::DMixIO* io) override;
    // The state count of the manager in the slot, 0 for an empty slot.
    int GetStateCount(int slot) override;
    void* Unused() override { return nullptr; }
    // DMixIO objects of the current network that an existing object or controller holds.
    int BoundIOs();
};

// The sound system's mixer.
GameDMixImp& GetGameDMix();
// A part of the program's run report, e.g. "; mixer: map 0x4D58424D, 13 state network(s),
// 33 DMixIO(s) (20 bound), 1779 frame(s) mixed" (or "; mixer: no map loaded").
std::string DescribeMixer();

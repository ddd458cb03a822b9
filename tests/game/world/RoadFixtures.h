#pragma once
// Road network fixtures: packs written by the road pack writer and loaded through the chunk loader
// at a chosen (16-byte aligned) address, and scripted stand-ins for the race status and the track.
#include "formats/RoadPackWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/world/WRoadNetwork.h"

#include <cstring>
#include <memory>
#include <vector>

namespace roadtest {

// A profile of `perSide` lanes each way, 3.5 m wide, split between the two directions.
inline nrtools::RoadPackProfile TwoWayProfile(int perSide)
{
    nrtools::RoadPackProfile p;
    for (int i = perSide - 1; i >= 0; --i)
        p.lanes.push_back({1, 3.5f, 1.75f + 3.5f * float(i)});
    for (int i = 0; i < perSide; ++i)
        p.lanes.push_back({1, 3.5f, 1.75f + 3.5f * float(i)});
    p.split = uint8_t(perSide);
    return p;
}

// A straight segment whose handles lie along its chord (they give the lateral axis at each end),
// entered in both nodes' lists.
inline void AddStraightSegment(nrtools::RoadPack& pack, uint16_t a, uint16_t b, int16_t road, uint16_t flags = 0)
{
    nrtools::RoadPackSegment s;
    s.node0 = a;
    s.node1 = b;
    s.road = road;
    s.flags = flags;
    const nrtools::RoadPackNode& na = pack.nodes[a];
    const nrtools::RoadPackNode& nb = pack.nodes[b];
    const float dx = nb.x - na.x, dy = nb.y - na.y, dz = nb.z - na.z;
    s.handle0[0] = dx / 3.0f;
    s.handle0[1] = dy / 3.0f;
    s.handle0[2] = dz / 3.0f;
    s.handle1[0] = -dx / 3.0f;
    s.handle1[1] = -dy / 3.0f;
    s.handle1[2] = -dz / 3.0f;
    pack.segments.push_back(s);
    pack.nodes[a].segments.push_back(uint16_t(pack.segments.size() - 1));
    pack.nodes[b].segments.push_back(uint16_t(pack.segments.size() - 1));
}

// A chunk stream copied to a 16-byte aligned address, `shift` x 16 bytes into its buffer.
class LoadedChunk {
public:
    LoadedChunk() = default;
    LoadedChunk(const std::vector<uint8_t>& bytes, size_t shift = 0) { Place(bytes.data(), bytes.size(), shift); }
    void Place(const uint8_t* bytes, size_t size, size_t shift)
    {
        mStorage.reset(new uint8_t[size + 16 * (shift + 1)]);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(mStorage.get()) + 15) & ~uintptr_t(15);
        mBytes = reinterpret_cast<uint8_t*>(base) + 16 * shift;
        std::memcpy(mBytes, bytes, size);
        mSize = size;
    }
    bChunk* Chunk() const { return bChunk::At(mBytes); }
    uint8_t* Bytes() const { return mBytes; }
    size_t Size() const { return mSize; }

private:
    std::unique_ptr<uint8_t[]> mStorage;
    uint8_t* mBytes = nullptr;
    size_t mSize = 0;
};

class ScriptedRace : public IRaceStatus {
public:
    bool hasParameters = true;
    std::vector<GRacePlace> shortcuts;
    std::vector<GRacePlace> exemptions;
    std::vector<int> shortcutForRoad; // by road index; 255 when absent
    std::vector<int> disallowed;

    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }

    bool HasRaceParameters() override { return hasParameters; }
    int GetShortcutCount() override { return int(shortcuts.size()); }
    GRacePlace GetShortcut(int i) override { return shortcuts[size_t(i)]; }
    int GetBarrierExemptionCount() override { return int(exemptions.size()); }
    GRacePlace GetBarrierExemption(int i) override { return exemptions[size_t(i)]; }
    int GetShortcutForRoad(int road) override
    {
        return road >= 0 && size_t(road) < shortcutForRoad.size() ? shortcutForRoad[size_t(road)] : 255;
    }
    bool IsSegmentAllowed(int segment) override
    {
        for (int s : disallowed)
            if (s == segment)
                return false;
        return true;
    }
};

// Gameplay with the scripted race running: the road network asks the gameplay seam for its race.
class RaceGameplay : public IGameplay {
public:
    IRaceStatus* race = nullptr;
    IRaceStatus* RaceStatus() override { return race; }
};

// Makes `race` the running race (null: no race runs).
inline void InstallRace(IRaceStatus* race)
{
    static RaceGameplay gameplay;
    gameplay.race = race;
    Seam<IGameplay>::Install(race != nullptr ? &gameplay : nullptr);
}

class ScriptedTrack : public WRoadTrackInfo {
public:
    std::vector<WBarrierLine> lines;
    // Zone of type 16: axis-aligned boxes in the (z, -x) plane.
    struct Box {
        float x0, y0, x1, y1;
    };
    std::vector<Box> zones;

    int GetBarrierLineCount() override { return int(lines.size()); }
    WBarrierLine GetBarrierLine(int i) override { return lines[size_t(i)]; }
    bool IsInZone(const bVector2& p, int type) override
    {
        if (type != kZoneTypeRoadMark)
            return false;
        for (const Box& b : zones)
            if (p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1)
                return true;
        return false;
    }
};

// A barrier line between two world points (x, z), in the track's (z, -x) plane.
inline WBarrierLine LineBetween(float xa, float za, float xb, float zb, bool player = false, bool enabled = true)
{
    return {{za, -xa}, {zb, -xb}, enabled, player};
}

// Resets the network's service, pack and neighbours around a test.
class RoadNetworkScope {
public:
    RoadNetworkScope() { Reset(); }
    ~RoadNetworkScope() { Reset(); }
    // Loads the pack (written into a fresh chunk) and starts the service.
    void Load(const nrtools::RoadPack& pack, size_t shift = 0)
    {
        Unload();
        chunk = LoadedChunk(nrtools::WriteRoadPackChunk(pack), shift);
        WRoadNetwork::LoadChunk(chunk.Chunk());
        WRoadNetwork::Init(0);
    }
    void Unload()
    {
        if (chunk.Bytes())
            WRoadNetwork::UnloadChunk(chunk.Chunk());
    }
    void Reset()
    {
        Unload();
        WRoadNetwork::Shutdown();
        InstallRace(nullptr);
        WRoadNetwork::SetTrackInfo(nullptr);
        WRoadNetwork::SetPackListener(nullptr);
        WorldCollision::Shutdown();
    }
    LoadedChunk chunk;
};

} // namespace roadtest

/*
 * Gives each music test a fresh library that runs without real audio or real time. A test turns a
 * map spec into an image with AddMap, creates a track through the PATH calls and then binds a
 * FakePlayer with Attach, which expects the track to exist already. From there Advance moves the
 * clock, TaskPass lets the library work, and the player's recorded calls show the outcome.
 * TearDown shuts the library down and then requires the allocation count to be back at zero.
 */
#pragma once
// Shared fixtures for the music library tests: a counting allocator, a recording stream
// player, and a library set up on the manual clock with maps built by the map writer.
#include "packages/audiolibs/music/Path.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/audiolibs/music/PathStreamImp.h"
#include "packages/qv/CoreAllocator.h"

#include "formats/music/MusicMapWriter.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace musictest {

class CountingAllocator final : public Qv::Allocator::ICoreAllocator {
public:
    void* Alloc(size_t size, const char* name, unsigned, unsigned, unsigned) override
    {
        // Tested before the count goes up, so a refused allocation leaves live unchanged.
        if (failAll)
            return nullptr;
        EXPECT_STREQ(name, "Path");
        ++live;
        // malloc(0) may return null, which a caller would take for a failed allocation, so an
        // empty request gets one byte.
        return std::malloc(size ? size : 1);
    }
    void* Alloc(size_t size, const char* name, unsigned flags) override { return Alloc(size, name, flags, 0, 0); }
    void Free(void* block, size_t) override
    {
        // Counts down on every call, null blocks included, so the balance holds only if each Free
        // matches one successful Alloc.
        --live;
        std::free(block);
    }
    std::atomic<int> live{0};
    bool failAll = false;
};

struct PlayCall {
    int node;
    uint32_t position;
    uint32_t length;
};

class FakePlayer final : public raru::PathStreamImp {
public:
    int Play(int node, uint32_t position, int, int, uint32_t length) override
    {
        // A busy player returns before recording, so plays holds accepted calls only.
        if (busy)
            return PATH_BUSY;
        plays.push_back({node, position, length});
        return playResult;
    }
    int Pause(int flag) override { pauses.push_back(flag); return 0; }
    int Stop() override { ++stops; return 0; }
    int SetGain(float g) override { gain = g; return 0; }
    int GetVolume() override { return volume; }
    int SetVolume(int v) override { volume = v; volumes.push_back(v); return 0; }
    int GetSendLevel() override { return sendLevel; }
    int SetSend(int key, int level) override { sendKey = key; sendLevel = level; return 0; }
    int SetOutputLevel(int level) override { outputLevel = level; return 0; }
    int GetRate() override { return rate; }
    int SetRate(int r) override { rate = r; return 0; }
    int GetTimeScale() override { return 4096; }
    int SetTimeScale(int) override { return PATH_BADARG; }
    // Copies 16 bytes however short the string is, so the source buffer must be at least that
    // long.
    void SetName(const char* n) override { std::memcpy(name, n, 16); }
    void SetPath(const char*) override {}
    void SetTrackRecord(const uint8_t* r) override { record = r; }
    void SetHeaderBuffer(void* b, int32_t s) override
    {
        header = s < 0 ? nullptr : b;
        headerSize = s < 0 ? 0 : s;
    }
    // The fields stay set after the hand-over; a SetHeaderBuffer call with a negative size is what
    // resets them to null and 0.
    void TakeHeaderBuffer(void** b, int32_t* s, int) override { *b = header; *s = headerSize; }
    void RefreshTiming() override { ++refreshes; }
    void MarkTimingDirty() override { ++dirty; }
    int GetStatus(int32_t* out) override
    {
        // Fills 16 words, so out needs room for 64 bytes.
        std::memcpy(out, status, sizeof status);
        return 1;
    }
    bool AcceptsSegment() override { return accept; }
    int32_t QueuedMs() override { return queued; }
    int LoadStream(int, bool unload) override { return unload ? PATH_BADARG : PATH_EXISTS; }

    std::vector<PlayCall> plays;
    std::vector<int> pauses, volumes;
    int stops = 0, refreshes = 0, dirty = 0;
    int playResult = 1;
    bool busy = false, accept = true;
    int32_t queued = 0;
    int volume = 127, sendKey = -1, sendLevel = 0, outputLevel = 127, rate = 4096;
    // Gains from the library are clamped to 0..1, so -1 still standing here means SetGain was not
    // called.
    float gain = -1;
    char name[16] = {};
    const uint8_t* record = nullptr;
    void* header = nullptr;
    int32_t headerSize = 0;
    int32_t status[16] = {};
};

// A segment node of track `slot` playing segment `segment`, referencing itself.
inline nrtools::MusicNodeSpec SegmentNode(int16_t segment, uint16_t self, uint8_t slot = 0)
{
    nrtools::MusicNodeSpec n;
    n.type = segment;
    n.trackSlot = slot;
    n.referenceIndex = self;
    n.bars = 2;
    n.beatsPerBar = 4;
    return n;
}

inline nrtools::MusicMapSpec BasicSpec(uint8_t group = 0, uint16_t tag = 7)
{
    nrtools::MusicMapSpec spec;
    spec.group = group;
    spec.groupTag = tag;
    spec.tracks.push_back({0, 0, 64, {}});
    // Node types count segments from 1: SegmentNode(1, ...) plays from position 0 and
    // SegmentNode(2, ...) from position 100.
    spec.segments = {{0, 1000}, {100, 1000}, {200, 1000}};
    spec.named = {{"intensity", 5}};
    return spec;
}

class MusicLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock counts nanoseconds, so every test starts at exactly 1000 ms.
        host::UseManualClock(1000000000ull);
        raru::ResetRandom();
        // Installed before anything is allocated, so every block is counted both when it is taken
        // and when it is given back.
        PATH_setallocator(&allocator, 0);
        PATH_setcallbacks(nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The fixture owns these players, while the library deletes a player still attached to a
        // track it destroys. Detaching first prevents a double delete; tests that detach one by
        // hand also clear the list.
        for (uint32_t id : attached)
            PATH_detachstreamimp(id);
        // Some tests have already shut the library down, so a repeated call must return 1 as well.
        EXPECT_EQ(PATH_shutdown(), 1);
        EXPECT_EQ(allocator.live.load(), 0);
        host::SetClockSource(nullptr);
    }
    // Registers a map image kept alive by the fixture: the group or -1.
    int AddMap(const nrtools::MusicMapSpec& spec)
    {
        images.push_back(std::make_unique<std::vector<uint8_t>>(nrtools::WriteMusicMap(spec)));
        return PATH_addmapfile(images.back()->data(), images.back()->size());
    }
    FakePlayer* Attach(uint32_t id)
    {
        // Held by pointer, so the address given to the library and the test stays valid when the
        // vector grows.
        players.push_back(std::make_unique<FakePlayer>());
        EXPECT_EQ(PATH_attachstreamimp(id, players.back().get()), 0);
        attached.push_back(id);
        return players.back().get();
    }
    void Advance(uint32_t ms) { host::AdvanceManualClock(uint64_t(ms) * 1000000ull); }
    // ServiceTaskTurn returns false while the lock is held or everything is paused, so this suits
    // only passes that must run. The assertion leaves this helper alone, and the test carries on
    // after a failure.
    void TaskPass() { ASSERT_TRUE(raru::ServiceTaskTurn()); }
    // The slot is a position in the map table, not a group: a second map of group 0 sits in slot
    // 1. An empty slot gives null, which Track would dereference.
    raru::PathMapState* Map(int slot) { return raru::State().maps[slot]; }
    raru::PathTrack* Track(int slot, int track) { return Map(slot)->tracks[track]; }

    CountingAllocator allocator;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> images;
    std::vector<std::unique_ptr<FakePlayer>> players;
    std::vector<uint32_t> attached;
};

} // namespace musictest

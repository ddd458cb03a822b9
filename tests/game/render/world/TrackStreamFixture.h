/*
 * Surrounds a real TrackStreamer with fake geometry, a stream image in memory and hooks that a
 * test controls. Sections are added to a TrackStreamRegion first; Start then writes the image,
 * connects the hooks and loads the section table, after which a test places the view and services
 * the streamer. Reads the streamer asks for wait in TrackStreamIo until Land copies their bytes
 * and calls back, and chunk loads compare those bytes with the expected pattern. TrackStreamIo is
 * static and shared, so one region should be alive at a time.
 */
#pragma once
// A small streaming region for the track streamer's tests: square drivable sections on a grid
// (fake geometry: boxes, visible lists of the 3 x 3 neighbourhood plus one Y texture section per
// 2 x 2 block), a stream file written by the tools' writer, reads held until the test lands them,
// and chunk loads recorded (each block's bytes checked against the section's own bytes).
#include "game/render/device/assets/TSMemoryPool.h"
#include "game/render/world/TrackStreamer.h"
#include "host/Clock.h"
#include "tools/lib/formats/TrackStreamWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

// Answers the streamer's geometry questions from plain maps. The fields are public, so a test can
// change a visible list, the zones or the LOD offset after Build.
class TrackStreamFakeGeometry : public ITrackSectionGeometry {
public:
    static constexpr float kCell = 100.0f;
    int cols = 4, rows = 4;
    int lod = 100;
    std::map<int32_t, std::unique_ptr<DrivableBoundary>> boundaries;
    std::map<int32_t, std::vector<int16_t>> visible;
    std::vector<PredictionZone> zones;

    // Row 2, column 3 gives 2004. The added 1 keeps number 0 unused.
    static int32_t CellNumber(int row, int col) { return row * 1000 + col + 1; }
    // Integer division gives the four cells of a 2 x 2 block one number: rows 2 and 3 with columns
    // 0 and 1 give 24000 + 50 + 0 + 1 = 24051. Numbers stay distinct up to 100 columns, since a
    // pair of rows has room for 50 blocks.
    static int32_t TextureNumber(int row, int col) { return 24000 + (row / 2) * 50 + col / 2 + 1; }

    void Build(int r, int c)
    {
        rows = r;
        cols = c;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                auto b = std::make_unique<DrivableBoundary>();
                b->sectionNumber = int16_t(CellNumber(row, col));
                b->minX = col * kCell;
                b->minY = row * kCell;
                b->maxX = b->minX + kCell;
                b->maxY = b->minY + kCell;
                // The four corners as x, y pairs, going round the square; BoundaryGap reads them
                // back two floats at a time.
                b->points = {b->minX, b->minY, b->maxX, b->minY, b->maxX, b->maxY, b->minX, b->maxY};
                std::vector<int16_t> list;
                // Neighbours beyond the grid are skipped, so an inner cell lists nine cells,
                // itself among them, and a corner cell of a larger grid lists four. The texture
                // section comes last in either case.
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (row + dr >= 0 && row + dr < rows && col + dc >= 0 && col + dc < cols)
                            list.push_back(int16_t(CellNumber(row + dr, col + dc)));
                list.push_back(int16_t(TextureNumber(row, col)));
                visible[CellNumber(row, col)] = list;
                boundaries[CellNumber(row, col)] = std::move(b);
            }
    }
    int32_t LodOffset() override { return lod; }
    int32_t FindVisibleSectionAt(float x, float y) override
    {
        // Rounding down, not towards zero, matters left of the grid: x = -50 gives column -1 and
        // is refused, where a plain cast would give column 0. A point on a shared edge belongs to
        // the higher cell, so x = 100 is column 1.
        const int col = int(std::floor(x / kCell)), row = int(std::floor(y / kCell));
        if (col < 0 || row < 0 || col >= cols || row >= rows)
            return -1;
        return CellNumber(row, col);
    }
    bool GetVisibleList(int32_t number, std::vector<int16_t>& out) override
    {
        auto it = visible.find(number);
        if (it == visible.end())
            return false;
        out = it->second;
        return true;
    }
    const DrivableBoundary* FindBoundary(int32_t number) override
    {
        auto it = boundaries.find(number);
        return it != boundaries.end() ? it->second.get() : nullptr;
    }
    static float BoxDistance(const DrivableBoundary* b, float x, float y)
    {
        // At most one of the two differences is positive, and neither is inside the box, which
        // gives distance 0. For a box from 0 to 100 and the point (130, 140), dx is 30 and dy is
        // 40, so the distance is 50. The result is capped at 999.
        const float dx = std::max({b->minX - x, 0.0f, x - b->maxX});
        const float dy = std::max({b->minY - y, 0.0f, y - b->maxY});
        return std::min(std::sqrt(dx * dx + dy * dy), 999.0f);
    }
    float DistanceToBoundary(const DrivableBoundary* b, float x, float y) override
    {
        return b == nullptr ? 999.0f : BoxDistance(b, x, y);
    }
    float BoundaryGap(const DrivableBoundary* from, const DrivableBoundary* to) override
    {
        // A missing boundary gives 10000, above the 999 cap, so it can be told apart from one that
        // is merely far away.
        if (from == nullptr || to == nullptr)
            return 10000.0f;
        float best = 999.0f;
        // Measuring from the corners of one box to the other box is enough here, because the cells
        // are equal squares on one grid. Touching cells give 0, and cells with one cell between
        // them give 100.
        for (int i = 0; i < from->PointCount(); ++i)
            best = std::min(best, BoxDistance(to, from->points[size_t(2 * i)], from->points[size_t(2 * i + 1)]));
        return best;
    }
    // The position is ignored: each query returns the zones the test has set.
    void FindPredictionZones(float, float, std::vector<PredictionZone>& out) override { out = zones; }
};

// A read that was accepted but has not landed. The buffer and context must stay valid until done
// has been called, because Land writes to the one and passes on the other.
struct TrackStreamPendingRead {
    void* buffer;
    uint32_t offset;
    uint32_t size;
    void (*done)(void*, bool);
    void* context;
};

// The test's read queue and chunk-load record (the hooks are plain functions).
struct TrackStreamIo {
    static inline std::vector<TrackStreamPendingRead> pending;
    // Not owned: it points into the image of the running region. While it is null, reads land as
    // failures.
    static inline const std::vector<uint8_t>* file = nullptr;
    static inline int loads = 0, unloads = 0, badBlocks = 0;
    static inline std::map<const uint8_t*, int> loaded; // block -> times loaded
    // Nanoseconds by which each load or unload moves the manual clock on, so that work appears to
    // take time. Zero leaves the clock alone.
    static inline uint64_t loadCostNs = 0, unloadCostNs = 0;
    // While set, Queue turns reads down and stores nothing, so the callback of a refused read is
    // not called.
    static inline bool refuseReads = false;

    static bool Queue(void* buffer, const char*, uint32_t offset, uint32_t size, void (*done)(void*, bool), void* context)
    {
        if (refuseReads)
            return false;
        pending.push_back({buffer, offset, size, done, context});
        return true;
    }
    static void Load(uint8_t* block, uint32_t size, const char* name);
    static void Unload(uint8_t* block, uint32_t size, const char*)
    {
        (void)size;
        ++unloads;
        // The entry is removed whole, not counted down, so the map holds just the blocks that are
        // loaded now.
        loaded.erase(block);
        if (unloadCostNs != 0)
            host::AdvanceManualClock(unloadCostNs);
    }
    // Lands reads (all, or at most `count`, from a random start when an engine is given).
    static int Land(size_t count = size_t(-1), std::mt19937* rng = nullptr)
    {
        int landed = 0;
        // The queue is looked at again on each turn because a callback may queue further reads;
        // those land in the same call, within the count.
        while (!pending.empty() && size_t(landed) < count) {
            // Without an engine the oldest read lands first. With one, each turn picks a waiting
            // read at random, so completions arrive out of order.
            size_t i = rng != nullptr ? size_t((*rng)() % pending.size()) : 0;
            TrackStreamPendingRead r = pending[i];
            // The read was copied above and is removed before its callback runs, since a callback
            // that queues a read may move the vector's storage.
            pending.erase(pending.begin() + long(i));
            // The sum is made in 64 bits, so a large offset cannot wrap round and pass the check.
            // A read past the end leaves the buffer untouched and reports false.
            const bool ok = file != nullptr && uint64_t(r.offset) + r.size <= file->size();
            if (ok)
                std::memcpy(r.buffer, file->data() + r.offset, r.size);
            r.done(r.context, ok);
            ++landed;
        }
        return landed;
    }
    // The file pointer is left as it is, so whoever sets it also has to clear it.
    static void Reset()
    {
        pending.clear();
        loads = unloads = badBlocks = 0;
        loaded.clear();
        loadCostNs = unloadCostNs = 0;
        refuseReads = false;
    }
};

// Each section's bytes: its number in the first two bytes, then a pattern of it.
inline std::vector<uint8_t> TrackStreamSectionBytes(int16_t number, uint32_t size)
{
    // The size must be at least 2, as the section number is written over the first two bytes.
    std::vector<uint8_t> b(size);
    // For section 1, byte 2 is 7 + 26 = 33. The next section number shifts the pattern by 7, so
    // bytes taken from a neighbour in the file do not match.
    for (uint32_t i = 0; i < size; ++i)
        b[i] = uint8_t((number * 7 + i * 13) & 0xFF);
    std::memcpy(b.data(), &number, 2);
    return b;
}

// Takes the section number from the block itself and rebuilds the bytes that number should have. A
// read from a wrong offset, or a block overwritten since, shows up in badBlocks, which a test can
// check afterwards.
inline void TrackStreamIo::Load(uint8_t* block, uint32_t size, const char*)
{
    ++loads;
    ++loaded[block];
    int16_t number;
    std::memcpy(&number, block, 2);
    if (std::memcmp(block, TrackStreamSectionBytes(number, size).data(), size) != 0)
        ++badBlocks;
    if (loadCostNs != 0)
        host::AdvanceManualClock(loadCostNs);
}

// Owns everything one streaming test needs: geometry, specs, image, streamer and pool memory. The
// image must outlive the reads, because TrackStreamIo copies straight from it.
class TrackStreamRegion {
public:
    TrackStreamFakeGeometry geometry;
    std::vector<nrtools::TrackStreamSectionSpec> specs;
    std::vector<nrtools::TrackReadGroupSpec> groups;
    nrtools::TrackStreamImage image;
    std::unique_ptr<TrackStreamer> streamer;
    uint8_t* poolMemory = nullptr;
    uint32_t poolBytes = 0;

    // Takes effect only when called before Start, which writes the image from the specs gathered
    // so far.
    void AddSection(int16_t number, uint32_t size, float cx = 0, float cy = 0, int32_t order = 0)
    {
        nrtools::TrackStreamSectionSpec s;
        s.number = number;
        s.chunks = TrackStreamSectionBytes(number, size);
        s.centreX = cx;
        s.centreY = cy;
        s.loadOrder = order;
        specs.push_back(std::move(s));
    }
    // Grid sections of `cellBytes`, their Y texture sections and X counterparts, 24000 and 25000.
    void AddGrid(int rows, int cols, uint32_t cellBytes, uint32_t textureBytes, std::mt19937* rng = nullptr)
    {
        geometry.Build(rows, cols);
        std::map<int32_t, bool> textures;
        int order = 0;
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < cols; ++col) {
                uint32_t size = cellBytes;
                // With an engine, sizes vary from 128 up to cellBytes + 127, so pool blocks of
                // unequal size result.
                if (rng != nullptr)
                    size = 128 + (*rng)() % cellBytes;
                // The centre passed is the middle of the cell: row 0, column 1 gives (150, 50).
                AddSection(int16_t(TrackStreamFakeGeometry::CellNumber(row, col)), size,
                           (col + 0.5f) * TrackStreamFakeGeometry::kCell, (row + 0.5f) * TrackStreamFakeGeometry::kCell,
                           order++);
                // The map is used as a sorted set. The cells of a block name the same texture
                // section, which is then added once.
                textures[TrackStreamFakeGeometry::TextureNumber(row, col)] = true;
            }
        for (auto& [n, _] : textures) {
            AddSection(int16_t(n), textureBytes);
            // The X counterpart has the number 1000 lower, so 24051 goes with 23051. Its size is a
            // quarter plus 128: 4096 bytes give 1152.
            AddSection(int16_t(n - 1000), textureBytes / 4 + 128);
        }
        AddSection(kSectionAlwaysTextures, 4096);
        AddSection(kSectionAlwaysFixed, 2048);
    }
    void Start(uint32_t pool)
    {
        image = nrtools::WriteTrackStream(specs, groups);
        TrackStreamIo::Reset();
        TrackStreamIo::file = &image.streamFile;
        streamer = std::make_unique<TrackStreamer>();
        TrackStreamerHooks hooks;
        hooks.queueRead = TrackStreamIo::Queue;
        hooks.loadChunks = TrackStreamIo::Load;
        hooks.unloadChunks = TrackStreamIo::Unload;
        // Lands each waiting read at once, so a streamer that waits by servicing files makes
        // progress. Sleeping does nothing and deferred callbacks run immediately, so no real time
        // or later frame is needed.
        hooks.serviceQueuedFiles = [] { TrackStreamIo::Land(); };
        hooks.sleepMs = [](uint32_t) {};
        hooks.addDeferredCallback = [](void (*f)(void*), void* a) { f(a); };
        streamer->SetHooks(hooks);
        streamer->SetWorld(&geometry);
        poolBytes = pool;
        // The size is not rounded here, so callers should pass a multiple of 128.
        poolMemory = static_cast<uint8_t*>(std::aligned_alloc(128, pool));
        streamer->CreateMemoryPool(poolMemory, pool);
        ASSERT_TRUE(streamer->LoadSectionTable(image.tableChunks.data(), image.tableChunks.size()));
        // The groups chunk follows the table chunk.
        uint32_t first;
        // A chunk has an 8-byte header with its payload size in the second word. A payload of 100
        // bytes therefore puts the next chunk at offset 108, and a buffer that ends there has no
        // groups chunk.
        std::memcpy(&first, image.tableChunks.data() + 4, 4);
        if (image.tableChunks.size() > 8 + first) {
            ASSERT_TRUE(streamer->LoadSectionTable(image.tableChunks.data() + 8 + first,
                                                   image.tableChunks.size() - 8 - first));
        }
        // The name is a label here: the read hook ignores it and takes the bytes from the image.
        streamer->InitStream("TRACKS\\STREAMTEST.BUN", false);
    }
    ~TrackStreamRegion()
    {
        // The streamer is null if Start was not reached. Otherwise it must give up its sections
        // and pool while the hooks and memory still exist, so the memory is freed after it.
        if (streamer != nullptr) {
            streamer->UnloadAll();
            streamer->DestroyMemoryPool();
        }
        streamer.reset();
        std::free(poolMemory);
        TrackStreamIo::file = nullptr;
        TrackStreamIo::Reset();
    }
    void Place(float x, float y, float vx = 0, float vy = 0)
    {
        const float p[3] = {x, y, 0}, v[3] = {vx, vy, 0};
        // At rest the view faces along x, which avoids dividing by a zero speed. Otherwise it
        // faces the way it moves: velocity (3, 4) gives (0.6, 0.8).
        float f[3] = {1, 0, 0};
        const float l = std::sqrt(vx * vx + vy * vy);
        if (l > 0) {
            f[0] = vx / l;
            f[1] = vy / l;
        }
        streamer->SetPositionFromView(0, p, v, f);
    }
    // Services and lands reads until loading finishes (bounded).
    bool Finish(int limit = 2000)
    {
        // Servicing queues reads and landing completes them, so both are needed on each turn. The
        // limit turns a streamer that never settles into a false result instead of an endless
        // loop.
        for (int i = 0; i < limit; ++i) {
            streamer->Service();
            TrackStreamIo::Land();
            if (streamer->IsLoadingDone())
                return true;
        }
        return false;
    }
    bool Needs(int32_t number) const
    {
        for (const TrackSection* s : streamer->Needed())
            if (s->number == number)
                return true;
        return false;
    }
    // The pool's blocks agree with the section states; returns a description of the first fault.
    std::string CheckPool() const
    {
        TSMemoryPool* pool = streamer->Pool();
        std::map<const void*, const TrackSection*> owners;
        for (const TrackSection& s : streamer->Sections()) {
            const bool holds = s.state != kSectionUnloaded;
            // Holding a block and being in a state other than unloaded must go together, in both
            // directions.
            if (holds != (s.block != nullptr))
                return "section " + std::to_string(s.number) + " state " + std::to_string(s.state) + " block mismatch";
            if (s.block == nullptr)
                continue;
            // This section keeps its block outside the pool, so it is checked for that alone and
            // left out of the owner count.
            if (s.number == kSectionAlwaysTextures) {
                if (pool->Contains(s.block))
                    return "section 24000 lies in the pool";
                continue;
            }
            const TSMemoryBlock* b = pool->FindBlock(s.block);
            // The pool names one owner for each block, so two sections pointing at the same block
            // cannot both pass.
            if (b == nullptr || !b->used || b->owner != &s)
                return "section " + std::to_string(s.number) + " has no pool block of its own";
            // The block may be larger than the section, but not smaller.
            if (b->size < s.size)
                return "section " + std::to_string(s.number) + " block too small";
            owners[s.block] = &s;
        }
        // The loop above went from sections to blocks; this one goes from blocks to sections and
        // finds blocks that stayed in use after their section let go. Equal counts at the end make
        // the match one to one.
        int used = 0;
        for (const TSMemoryBlock* b = pool->FirstBlock(); b != nullptr; b = b->next)
            if (b->used) {
                ++used;
                if (owners.count(b->address) == 0)
                    return "a used pool block belongs to no section";
            }
        if (used != int(owners.size()))
            return "pool block count differs from sections holding blocks";
        return "";
    }
};

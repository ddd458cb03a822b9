#pragma once
// Ride-info fixtures: a car part database loaded from the writers' chunks, a recording stand-in
// for the game data a ride reads, and the car-LOD video option set for one test.
#include "formats/CarPartDatabaseWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"
#include "game/shell/PCDisplayConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ridetest {

// A chunk stream in 16-byte aligned memory, loaded into the car part database and unloaded (and
// the database reset) at the end.
class RideLoadedChunks {
public:
    explicit RideLoadedChunks(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        mMem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
        std::memcpy(mMem, bytes.data(), bytes.size());
        for (size_t at = 0; at < mSize; at += bChunkStep(mMem, mSize, at))
            if (bChunk::At(mMem + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mMem + at));
        for (bChunk* c : mChunks)
            EXPECT_EQ(CarPartDatabase::LoadChunk(c), 1);
    }
    ~RideLoadedChunks()
    {
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
        CarPartDatabase::Reset();
        std::free(mMem);
    }
    RideLoadedChunks(const RideLoadedChunks&) = delete;
    RideLoadedChunks& operator=(const RideLoadedChunks&) = delete;

private:
    uint8_t* mMem = nullptr;
    size_t mSize;
    std::vector<bChunk*> mChunks;
};

// The game data a ride reads, answered by the test.
class RideDataStandIn : public IRideInfoData {
public:
    RideDataStandIn() { mPrevious = Seam<IRideInfoData>::Install(this); }
    ~RideDataStandIn() override { Seam<IRideInfoData>::Install(mPrevious); }
    RideDataStandIn(const RideDataStandIn&) = delete;
    RideDataStandIn& operator=(const RideDataStandIn&) = delete;
    bool DebugLowestDetail() override { return lowest; }
    int DebugForcedLod() override { return forced; }
    const char* GetDefaultPaintName(uint32_t) override { return defaultPaint; }
    bool lowest = false;
    int forced = -1;
    const char* defaultPaint = nullptr;

private:
    IRideInfoData* mPrevious = nullptr;
};

// The car-LOD video option for the test's life.
class RideCarLodOption {
public:
    explicit RideCarLodOption(int32_t value) : mPrevious(GetDisplayConfig().GetOption(kOptCarLod))
    {
        GetDisplayConfig().StoreOption(kOptCarLod, value);
    }
    ~RideCarLodOption() { GetDisplayConfig().StoreOption(kOptCarLod, mPrevious); }

private:
    int32_t mPrevious;
};

// A valid part of no particular car type with the given part key and options.
inline CarPart RidePart(uint32_t partKey, uint16_t options = 0, uint32_t collectionKey = 0)
{
    CarPart p;
    p.valid = 1;
    p.partKey = partKey;
    p.materialOptions = options;
    p.collectionKey = collectionKey;
    return p;
}

} // namespace ridetest

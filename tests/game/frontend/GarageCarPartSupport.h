#pragma once
// Shared by the garage tests that read the demo's car part database: its chunks written by the
// tools, copied into aligned memory and loaded as the game loads them; unloaded in reverse order.
#include "demo/DemoCars.h"
#include "formats/ChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/cars/CarPartDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace garagetest {

class DemoCarPartChunks {
public:
    void Load()
    {
        CarPartDatabase::Reset();
        nrtools::ChunkWriter bundle;
        nrtools::WriteDemoCarPartDatabase(bundle);
        const std::vector<uint8_t>& bytes = bundle.Bytes();
        const size_t size = bytes.size();
        mMemory = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16 + 16));
        std::memcpy(mMemory, bytes.data(), size);
        for (size_t at = 0; at < size; at += bChunkStep(mMemory, size, at))
            if (bChunk::At(mMemory + at)->GetID() != BCHUNK_NULL)
                mChunks.push_back(bChunk::At(mMemory + at));
        for (bChunk* c : mChunks)
            CarPartDatabase::LoadChunk(c);
    }
    void Unload()
    {
        for (auto it = mChunks.rbegin(); it != mChunks.rend(); ++it)
            CarPartDatabase::UnloadChunk(*it);
        mChunks.clear();
        CarPartDatabase::Reset();
        std::free(mMemory);
        mMemory = nullptr;
    }

private:
    uint8_t* mMemory = nullptr;
    std::vector<bChunk*> mChunks;
};

} // namespace garagetest

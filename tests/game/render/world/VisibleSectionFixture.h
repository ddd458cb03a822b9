#pragma once
// Loads a chunk stream the way a bundle lies in memory: copied to a 128-byte aligned buffer that
// lives until unloaded, every chunk handed to its registered loader (and back to the unloaders).
#include "game/core/chunk/bChunk.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

class VisSecLoadedStream {
public:
    explicit VisSecLoadedStream(const std::vector<uint8_t>& bytes, bool load = true) : mSize(bytes.size())
    {
        mData = static_cast<uint8_t*>(std::aligned_alloc(128, (mSize + 127) / 128 * 128 + 128));
        std::memcpy(mData, bytes.data(), mSize);
        if (load)
            Load();
    }
    ~VisSecLoadedStream()
    {
        Unload();
        std::free(mData);
    }
    VisSecLoadedStream(const VisSecLoadedStream&) = delete;
    VisSecLoadedStream& operator=(const VisSecLoadedStream&) = delete;

    void Load()
    {
        if (!mLoaded)
            bLoadChunks(mData, mSize, "test stream");
        mLoaded = true;
    }
    void Unload()
    {
        if (mLoaded)
            bUnloadChunks(mData, mSize, "test stream", false);
        mLoaded = false;
    }
    uint8_t* Data() { return mData; }
    size_t Size() const { return mSize; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
    bool mLoaded = false;
};

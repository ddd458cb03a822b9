#pragma once
// Shared pieces of the world simulation tests: chunk bytes held at a 16-byte aligned address (and
// copied to another one to show a moved chunk), the road pack tree holding a grid description, and
// a scope that puts the world simulation behind its seam.
#include "formats/ChunkWriter.h"
#include "formats/GroupWriter.h"
#include "formats/WorldChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/group/UGroup.h"
#include "game/engine/Seam.h"
#include "game/world/public/IWorld.h"
#include "game/world/WorldSimulation.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace world_test {

// Bytes at a 16-byte aligned address that stays put while the object lives.
class AlignedBytes {
public:
    explicit AlignedBytes(const std::vector<uint8_t>& bytes) : AlignedBytes(bytes.data(), bytes.size()) {}
    AlignedBytes(const uint8_t* bytes, size_t size)
        : mSize(size), mMem(static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16 + 16)))
    {
        std::memset(mMem.get(), 0, (size + 15) / 16 * 16 + 16);
        std::memcpy(mMem.get(), bytes, size);
    }
    // A copy of the present bytes (with whatever loading wrote into them) at a new address.
    std::unique_ptr<AlignedBytes> Moved() const { return std::make_unique<AlignedBytes>(mMem.get(), mSize); }
    uint8_t* Data() const { return mMem.get(); }
    size_t Size() const { return mSize; }
    bChunk* Chunk() const { return bChunk::At(mMem.get()); }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    size_t mSize;
    std::unique_ptr<uint8_t, Free> mMem;
};

// A road pack tree: a root group holding `CDat` with the grid description.
struct RoadPackTree {
    explicit RoadPackTree(const nrtools::GridDescription& description)
    {
        nrtools::GroupNode root;
        root.id = 0x524E6770; // "RNgp"
        root.children.push_back(nrtools::GridDescriptionGroup(description));
        bytes = std::make_unique<AlignedBytes>(nrtools::WriteGroup(root));
        block = UGroup::Block(bytes->Data(), uint32_t(bytes->Size()));
        UGroup::Relocate(block, 0);
    }
    std::unique_ptr<AlignedBytes> bytes;
    UGroup::Block block;
};

inline std::vector<uint8_t> GridChunk(uint16_t key, const std::vector<nrtools::GridCellSpec>& cells)
{
    nrtools::ChunkWriter w;
    nrtools::WriteWorldGridChunk(w, key, cells);
    return w.Take();
}

// Installs the world simulation (its seam, chunk loaders and trigger lookups) for the scope, and
// puts back whatever the world seam held before: the program installs the world at start, and the
// tests that come later reach it through the seam.
class WorldSeamScope {
public:
    WorldSeamScope() : mPrevious(Seam<IWorld>::Install(nullptr)) { InstallWorldSimulation(); }
    ~WorldSeamScope() { Seam<IWorld>::Install(mPrevious); }
    WorldSeamScope(const WorldSeamScope&) = delete;
    WorldSeamScope& operator=(const WorldSeamScope&) = delete;

private:
    IWorld* mPrevious;
};

} // namespace world_test

// The world simulation's in-place chunks on arbitrary bytes: the first input byte picks the grid
// chunk (0x3B802) or the collision pack (0x3B801); the rest is the chunk body. A grid chunk is
// read under a fixed road pack whose one section takes every cell record, then walked with a few
// segments and its cell records read; a collision pack is loaded (packfiles read in place, fixed
// bodies made), its instances and surface tables read, and unloaded.
// fuzz least_cov: 1440
#include <cstdlib>
#include <cstring>

#include "FuzzChunkInput.h"
#include "formats/GroupWriter.h"
#include "formats/WorldChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/scgTypes.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"

namespace {

struct RoadPack {
    RoadPack()
    {
        nrtools::GridDescription description;
        description.origin[0] = -64, description.origin[2] = -64;
        description.cellSize = 4;
        description.rows = 32, description.columns = 32;
        description.sections = {{0xFFFF, 0, 0, 32, 32}};
        nrtools::GroupNode root;
        root.id = 0x524E6770;
        root.children.push_back(nrtools::GridDescriptionGroup(description));
        bytes = nrtools::WriteGroup(root);
        mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16));
        std::memcpy(mem, bytes.data(), bytes.size());
        block = UGroup::Block(mem, uint32_t(bytes.size()));
        UGroup::Relocate(block, 0);
    }
    std::vector<uint8_t> bytes;
    uint8_t* mem;
    UGroup::Block block;
};

RoadPack* gPack = nullptr;

uint32_t GridChunk(bChunk* chunk)
{
    WGridMaker& maker = WGridMaker::Instance();
    maker.SetRoadPack(&gPack->block);
    LoadWorldGridChunk(chunk);
    uint32_t sum = 0;
    if (WGrid* grid = maker.Grid()) {
        const bVector4 segments[][2] = {{{-70, 0, -70, 1}, {70, 0, 70, 1}}, {{-10, 0, 5, 1}, {-10.01f, 0, 60, 1}},
                                        {{30, 0, -60, 1}, {-60, 0, 30, 1}}};
        std::vector<uint32_t> cells;
        for (const auto& s : segments)
            grid->CellsAlongSegment(s, cells);
        grid->CellsNear(bVector4{0, 0, 0, 1}, 9, cells);
        for (uint32_t c : cells) {
            if (const uint8_t* r = grid->Record(c)) {
                const WGridCellRecord record(r);
                for (uint32_t i = 0; i < record.SegmentCount(); ++i)
                    sum += record.Segment(i);
            }
        }
    }
    UnloadWorldGridChunk(chunk);
    WGridMaker::Destroy();
    return sum;
}

uint32_t CollisionPack(bChunk* chunk)
{
    uint32_t sum = 0;
    WCollisionAssets::LoadPack(chunk);
    if (WCollisionAssets* assets = WCollisionAssets::Get()) {
        for (uint32_t s = 0; s < WCollisionAssets::kMaxSections; ++s) {
            const WCollisionPack* pack = assets->Pack(s);
            if (pack == nullptr)
                continue;
            for (uint32_t i = 0; i < pack->instanceCount; ++i) {
                sum += pack->Instance(i).Group();
                if (const CARP_RudarCollisionShape* c = pack->contents[i])
                    for (int32_t k = 0; k < c->arrSurfaceLookup.size; ++k)
                        sum += c->arrSurfaceLookup.data[k];
            }
        }
    }
    WCollisionAssets::UnloadPack(chunk);
    WorldCollision::Shutdown();
    return sum;
}

} // namespace

// The road pack is made once, before the first input. No physics world is made: the fixed bodies
// are made and dropped without entering one.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gPack = new RoadPack;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > (1u << 20))
        return 0;
    const bool grid = (data[0] & 1) != 0;
    ++data, --size;
    // The chunk's id and length are forced so that its body is the input after the header.
    const FuzzChunkInput input(grid ? kWorldGridChunkId : kWorldCollisionPackId, data, size);
    volatile uint32_t sink = grid ? GridChunk(input.Chunk()) : CollisionPack(input.Chunk());
    (void)sink;
    return 0;
}

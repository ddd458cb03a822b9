#pragma once
// A solid bundle written by the tools and loaded for one test: the solid renderer's mesh hooks do
// nothing, the bundle sits in 128-byte aligned memory as the loader expects, and the test's end
// unloads it and resets the solid tables. And the default texture the solids' look-ups stand on.
#include "formats/SolidListWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eTexturePack.h"

#include <cstdint>
#include <cstring>
#include <vector>

class LoadedSolidBundle {
public:
    explicit LoadedSolidBundle(const char* listName) : name(listName)
    {
        eResetSolidsForTests();
        eSolidRendererServices services;
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
    }
    ~LoadedSolidBundle()
    {
        if (loaded)
            eUnloadSolidBundle(bChunk::At(Data()));
        eResetSolidsForTests();
    }
    LoadedSolidBundle(const LoadedSolidBundle&) = delete;
    LoadedSolidBundle& operator=(const LoadedSolidBundle&) = delete;

    void Load(const std::vector<nrtools::SolidDesc>& solids)
    {
        nrtools::SolidListDesc list;
        list.name = name;
        list.solids = solids;
        const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
        lines.assign(bytes.size() / 128 + 2, Line{});
        std::memcpy(Data(), bytes.data(), bytes.size());
        loaded = eLoadSolidBundle(bChunk::At(Data())) == 1;
    }
    uint8_t* Data() { return lines[0].b; }

    struct alignas(128) Line {
        uint8_t b[128];
    };
    const char* name;
    std::vector<Line> lines;
    bool loaded = false;
};

// The default texture "DEFAULTALPHA" in a pack made by hand, which the solids' textures stand on
// while their own are not loaded.
struct DefaultTexture {
    TexturePack pack;
    TextureInfo* info = nullptr;
    uint8_t pixels[64] = {};
    DefaultTexture()
    {
        eResetTexturePacksForTests();
        info = eNewTextureInfo();
        info->nameHash = bStringHash("DEFAULTALPHA");
        info->pack = &pack;
        TexturePack::IndexEntry e;
        e.hash = info->nameHash;
        e.info = info;
        pack.index.push_back(e);
        pack.Attach(info, nullptr, pack.FindEntry(info->nameHash));
        info->pixels = pixels;
    }
    ~DefaultTexture()
    {
        eResetTexturePacksForTests();
        delete info;
    }
};

#pragma once
// Texture packs for tests: bundles written with the tools' writer at 128-byte aligned addresses,
// loaded and unloaded through the chunk loaders, with the platform textures recorded instead of
// made on a device. TexturePackTestScope puts everything back at the end; LoadDefault() loads a
// bundle holding "DEFAULTALPHA" (lookups that allow the default need it).
#include "game/core/chunk/bChunk.h"
#include "game/render/device/assets/eTexturePack.h"

#include "formats/TextureChunkWriter.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace texpacktest {

struct AlignedBytes {
    struct alignas(128) Line {
        uint8_t b[128];
    };
    std::vector<Line> lines;
    size_t size = 0;
    explicit AlignedBytes(const std::vector<uint8_t>& bytes) : lines((bytes.size() + 127) / 128 + 1), size(bytes.size())
    {
        std::memcpy(lines[0].b, bytes.data(), bytes.size());
    }
    uint8_t* Data() { return lines[0].b; }
    bChunk* Chunk() { return bChunk::At(Data()); }
};

// Platform textures as recorded fakes: a created texture is a distinct non-null pointer.
struct Platform {
    static inline int created = 0, released = 0;
    static inline uintptr_t next = 0x1000;
    static int Create(TextureInfo* info)
    {
        ++created;
        next += 0x10;
        info->node->texture = reinterpret_cast<host::d3d9::IDirect3DTexture9*>(next);
        return 1;
    }
    static void Release(TextureInfo* info)
    {
        ++released;
        info->node->texture = nullptr;
    }
};

inline nrtools::TexturePackTexture Texture(const std::string& name, size_t bytes = 64, uint8_t fill = 1)
{
    nrtools::TexturePackTexture t;
    t.record.name = name;
    t.image.assign(bytes, fill);
    return t;
}

class Scope {
public:
    Scope()
    {
        eResetTexturePacksForTests();
        eTexturePlatformHooks hooks;
        hooks.create = &Platform::Create;
        hooks.release = &Platform::Release;
        eSetTexturePlatformHooks(hooks);
        Platform::created = Platform::released = 0;
    }
    ~Scope()
    {
        for (size_t i = loaded.size(); i-- > 0;)
            if (loaded[i])
                eTexturePackChunkUnloader(bundles[i]->Chunk());
        eResetTexturePacksForTests();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // Writes and loads a bundle; returns its index.
    size_t Load(const nrtools::TexturePackDesc& desc)
    {
        bundles.push_back(std::make_unique<AlignedBytes>(nrtools::WriteTexturePackBundle(desc)));
        loaded.push_back(eTexturePackChunkLoader(bundles.back()->Chunk()) == 1);
        return bundles.size() - 1;
    }
    size_t Load(const std::string& packName, const std::vector<nrtools::TexturePackTexture>& textures, uint32_t key)
    {
        nrtools::TexturePackDesc d;
        d.packName = packName;
        d.packKey = key;
        d.textures = textures;
        return Load(d);
    }
    size_t LoadDefault() { return Load("DEFAULTS", {Texture("DEFAULTALPHA")}, 0xDEFA); }
    void Unload(size_t i)
    {
        if (i < loaded.size() && loaded[i]) {
            eTexturePackChunkUnloader(bundles[i]->Chunk());
            loaded[i] = false;
        }
    }

    std::vector<std::unique_ptr<AlignedBytes>> bundles;
    std::vector<bool> loaded;
};

} // namespace texpacktest

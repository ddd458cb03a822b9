/*
 * Decodes two kinds of particle chunk and keeps the world's emitter placements registered while
 * their chunk is loaded. Loading finds the aligned payload, decodes it in full, and only then
 * touches the effect manager, so a refused chunk registers nothing. Stored-effect chunks are only
 * checked and counted. Placements are moved to the heap, owned by gLoaded under their chunk's
 * address, and handed to the manager as raw pointers; unloading must therefore unregister them
 * before it frees them.
 */
#include "game/render/device/particles/ParticleChunk.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticlePool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The manager holds raw pointers to these placements. Holding each one through unique_ptr keeps
// its address fixed while the vectors grow or are moved.
struct LoadedPlacements {
    const bChunk* source = nullptr;
    std::vector<std::unique_ptr<AcidPlacement>> placements;
};

std::vector<LoadedPlacements> gLoaded;
ParticleChunkStats gStats;

// Copies the bytes because p need not be aligned for a 32-bit read; the value is taken in the
// host's byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Runs when an effect created at load is destroyed, so its placement does not keep a dangling live
// pointer.
void PlacementEffectGone(void* user, AcidEffect*)
{
    static_cast<AcidPlacement*>(user)->live = nullptr;
}

// The payload of a chunk: its body from the first 16-byte boundary (counted in memory).
bool PayloadOf(bChunk* chunk, const uint8_t** payload, size_t* size)
{
    const uint8_t* body = chunk->GetData();
    const uint8_t* aligned = chunk->GetAlignedData(16);
    // Bytes lost to alignment, 0 to 15. A body at an address ending in 8 loses 8, so a size of 100
    // leaves 92.
    const size_t skip = size_t(aligned - body);
    if (skip > chunk->GetSize())
        return false;
    *payload = aligned;
    *size = chunk->GetSize() - skip;
    return true;
}

} // namespace

bool DecodeParticleEffectChunk(const uint8_t* payload, size_t size, std::vector<StoredEffect>* out, std::string* error)
{
    out->clear();
    if (size < 16) {
        *error = "particle effect chunk shorter than its 16-byte head";
        return false;
    }
    const uint32_t count = U32(payload + 12);
    // The product needs 64 bits: a count of 0x08000000 times 160 wraps to 0 in 32 bits and would
    // pass. The size check above keeps size - 16 from wrapping, and testing before resize stops a
    // bad count from causing a huge allocation.
    if (uint64_t(count) * kParticleEffectRecordSize > size - 16) {
        *error = "particle effect count " + std::to_string(count) + " exceeds the chunk";
        return false;
    }
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = payload + 16 + size_t(i) * kParticleEffectRecordSize;
        StoredEffect& e = (*out)[i];
        e.effectKey = U32(r);
        e.flags = U32(r + 4);
        // The matrix fills record bytes 16 to 79. Bytes 8 to 15 and everything from 80 on are
        // skipped.
        std::memcpy(e.matrix, r + 16, sizeof(e.matrix));
    }
    return true;
}

bool DecodePlacementChunk(const uint8_t* payload, size_t size, std::vector<AcidPlacement>* out, std::string* error)
{
    out->clear();
    if (size < 16) {
        *error = "placement chunk shorter than its 16-byte head";
        return false;
    }
    const uint32_t count = U32(payload + 8);
    // Every record takes at least 80 bytes: a count the chunk cannot hold is refused before the walk.
    if (uint64_t(count) * kPlacementRecordSize > size - 16) {
        *error = "placement count " + std::to_string(count) + " exceeds the chunk";
        return false;
    }
    out->reserve(count);
    size_t at = 16;
    for (uint32_t i = 0; i < count; ++i) {
        // Needed despite the count check, because children take extra room. Two records pass that
        // check with 160 bytes, but one child makes the first 128 bytes long and leaves only 32
        // for the second. at never exceeds size, so the subtraction cannot wrap.
        if (size - at < kPlacementRecordSize) {
            *error = "placement " + std::to_string(i) + " leaves the chunk";
            return false;
        }
        const uint8_t* r = payload + at;
        uint16_t children;
        std::memcpy(&children, r + 10, 2);
        const size_t recordSize = kPlacementRecordSize + size_t(children) * kPlacementChildSize;
        if (size - at < recordSize) {
            *error = "placement " + std::to_string(i) + " with " + std::to_string(children) + " children leaves the chunk";
            // Records decoded before the bad one stay in *out, so a caller must ignore the list
            // when false is returned.
            return false;
        }
        AcidPlacement p;
        p.effectKey = U32(r);
        p.word4 = U32(r + 4);
        std::memcpy(&p.kind, r + 8, 2);
        p.childCount = children;
        // Byte 12 is the run-time live-effect word: never read from the chunk.
        std::memcpy(p.matrix, r + 16, sizeof(p.matrix));
        p.children.assign(r + kPlacementRecordSize, r + recordSize);
        // Starts at the child count, so the at-load test in LoadParticleChunk passes only for
        // placements without children.
        p.instances = children;
        out->push_back(std::move(p));
        at += recordSize;
    }
    return true;
}

int LoadParticleChunk(bChunk* chunk)
{
    const uint32_t id = chunk->GetID();
    if (id != kParticleEffectChunk && id != kParticlePlacementChunk)
        return 0;
    const uint8_t* payload = nullptr;
    size_t size = 0;
    // Preset for the case where PayloadOf fails, since no decoder then runs to write a message.
    std::string error = "chunk body too short for its aligned payload";
    bool ok = PayloadOf(chunk, &payload, &size);
    if (id == kParticleEffectChunk) {
        // The stored effects are checked; nothing else is done at load.
        std::vector<StoredEffect> effects;
        if (ok)
            ok = DecodeParticleEffectChunk(payload, size, &effects, &error);
        if (!ok) {
            std::fprintf(stderr, "particle effect chunk refused: %s\n", error.c_str());
            ++gStats.refused;
        } else {
            ++gStats.loaded;
        }
        return 1;
    }
    std::vector<AcidPlacement> decoded;
    if (ok)
        ok = DecodePlacementChunk(payload, size, &decoded, &error);
    if (!ok) {
        std::fprintf(stderr, "particle placement chunk refused: %s\n", error.c_str());
        ++gStats.refused;
        // A refused chunk still returns 1: the result says the id was handled, not that the load
        // succeeded.
        return 1;
    }
    CreateParticlePools(); // the at-load effects need the pools
    AcidEffectManager& manager = AcidEffectManager::Get();
    LoadedPlacements loaded;
    loaded.source = chunk;
    for (AcidPlacement& d : decoded) {
        auto p = std::make_unique<AcidPlacement>(std::move(d));
        p->source = chunk;
        manager.AddPlacement(p.get());
        if (p->kind != 0 && p->instances == 0 && p->kind == kPlacementCreatedAtLoad) {
            AcidEffect* effect = manager.CreateByKey(p->effectKey, AcidEffect::kEvictable | AcidEffect::kAlwaysVisible);
            if (effect) {
                // The effect is created evictable and may go before its placement, so the back
                // pointer and the callback are set along with p->live.
                effect->user = p.get();
                effect->destroyCallback = &PlacementEffectGone;
                std::copy(p->matrix, p->matrix + 16, effect->matrix);
                effect->previousPosition = effect->Position();
                effect->flags |= AcidEffect::kActive;
                p->live = effect;
            }
        }
        loaded.placements.push_back(std::move(p));
        ++gStats.placements;
    }
    gLoaded.push_back(std::move(loaded));
    ++gStats.loaded;
    return 1;
}

int UnloadParticleChunk(bChunk* chunk)
{
    const uint32_t id = chunk->GetID();
    if (id == kParticleEffectChunk) {
        // Effects are native objects in the effect pool, never the chunk's bytes: nothing to unlink.
        ++gStats.unloaded;
        return 1;
    }
    if (id != kParticlePlacementChunk)
        return 0;
    // A chunk refused at load has no entry here; unloading it changes nothing and is not counted,
    // but still returns 1.
    auto it = std::find_if(gLoaded.begin(), gLoaded.end(), [&](const LoadedPlacements& l) { return l.source == chunk; });
    if (it != gLoaded.end()) {
        AcidEffectManager& manager = AcidEffectManager::Get();
        for (auto& p : it->placements)
            manager.RemovePlacement(p.get());
        gLoaded.erase(it);
        ++gStats.unloaded;
    }
    return 1;
}

void eRegisterParticleChunkLoaders()
{
    // Function statics, so repeated calls register each loader once and the loader objects live
    // until the program ends.
    static bChunkLoader effects(kParticleEffectChunk, &LoadParticleChunk, &UnloadParticleChunk);
    static bChunkLoader placements(kParticlePlacementChunk, &LoadParticleChunk, &UnloadParticleChunk);
}

ParticleChunkStats eGetParticleChunkStats() { return gStats; }

void eResetParticleChunksForTests()
{
    AcidEffectManager& manager = AcidEffectManager::Get();
    // Unregisters every placement before clear frees it, the same order as unloading.
    for (auto& l : gLoaded)
        for (auto& p : l.placements)
            manager.RemovePlacement(p.get());
    gLoaded.clear();
    gStats = {};
}

/*
 * Turns streamed light chunks into native packs, keeps the loaded ones with pointer lists for
 * readers, and answers which lights belong to the grid cell of a point. A loader decodes its chunk
 * into a fresh pack, passes the pointer to the section hook, stores the pack and rebuilds the
 * lists; the unloader finds the pack by its chunk pointer, passes null to the hook and then
 * destroys it. Both decoders split the body with Children before they read any nested chunk, so
 * the order of the nested chunks does not matter. eRegisterLightPackLoaders connects these
 * functions to the chunk registry.
 */
#include "game/render/device/lighting/eLightPacks.h"

#include "game/core/chunk/bChunk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kPaddingChunk = 0x55441122;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kGridHeaderBytes = 32;
constexpr uint32_t kPack2HeaderBytes = 20;
// Far beyond any track section; keeps the cell tables' allocation bounded.
constexpr uint64_t kMaxGridCells = 1u << 20;

// Copies the bytes instead of casting the pointer, so a read from an address that is not a
// multiple of four stays well defined. The value is taken in the byte order of the machine.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t U16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
bVector3 V3(const uint8_t* p)
{
    return bVector3{F32(p), F32(p + 4), F32(p + 8)};
}

// The payload points into the chunk's own memory, so a Child is usable only as long as the body it
// was cut from.
struct Child {
    uint32_t id;
    const uint8_t* payload;
    size_t size;
};

// The children of a container body, each payload at its 16-byte boundary; false with a message
// when a chunk leaves the body.
bool Children(const uint8_t* body, size_t size, std::vector<Child>* out, std::string* error)
{
    size_t at = 0;
    while (at < size) {
        const uint32_t step = bChunkStep(body, size, at);
        // A step of 0 marks a chunk that does not fit. Stopping here also keeps the loop from
        // running forever, since the offset would no longer advance.
        if (step == 0) {
            *error = "a nested chunk runs past the end of the pack";
            return false;
        }
        const uint32_t id = U32(body + at);
        if (id != kPaddingChunk) {
            const uint8_t* data = body + at + 8;
            const size_t length = U32(body + at + 4);
            const uintptr_t address = reinterpret_cast<uintptr_t>(data);
            // The padding follows from the address in memory, not from the offset in the body.
            // Data at an address ending in 8 is moved up to the next multiple of 16, so 8 bytes
            // are skipped and the payload is 8 bytes shorter than the stored length.
            const size_t pad = size_t(((address + 15) & ~uintptr_t(15)) - address);
            if (pad > length) {
                *error = "a nested chunk is shorter than its alignment";
                return false;
            }
            out->push_back(Child{id, data + pad, length - pad});
        }
        at += step;
    }
    return true;
}

// Cell sizes become divisors in CellOf, so zero, negative, infinite and NaN values are all turned
// down.
bool FiniteSize(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

// The unique_ptr vectors own the packs, and the lists beside them hold the same pointers in the
// same order. Growing a vector moves the owners but not the packs, so a pointer given to the hook
// stays valid until its pack is erased.
std::vector<std::unique_ptr<eLightPack>> gPacks;
std::vector<const eLightPack*> gPackList;
std::vector<std::unique_ptr<eLightPack2>> gPacks2;
std::vector<const eLightPack2*> gPack2List;
std::atomic<eSectionPackHook> gSectionHook{nullptr};
eLightPackStats gStats;

// Has to follow each change to gPacks or gPacks2; otherwise readers would see pointers to
// destroyed packs or miss new ones.
void RebuildLists()
{
    gPackList.clear();
    for (const auto& p : gPacks)
        gPackList.push_back(p.get());
    gPack2List.clear();
    for (const auto& p : gPacks2)
        gPack2List.push_back(p.get());
}

void NotifySection(int32_t section, int which, const void* pack)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // swaps the hook in between.
    if (eSectionPackHook hook = gSectionHook.load())
        hook(section, which, pack);
}

} // namespace

void eLightPack::CellOf(float x, float y, const uint16_t** first, uint32_t* count) const
{
    *first = nullptr;
    *count = 0;
    if (cellsX == 0 || cellsY == 0) {
        // Without a grid every light of the pack is a candidate.
        static thread_local std::vector<uint16_t> all;
        // This list is shared by all packs without a grid on the same thread and refilled at each
        // such call, so a caller must be done with *first before it asks the next one. A decoded
        // pack has at most 65536 lights, so the narrowing to 16 bits loses nothing.
        all.resize(lights.size());
        for (size_t i = 0; i < lights.size(); ++i)
            all[i] = uint16_t(i);
        *first = all.data();
        *count = uint32_t(all.size());
        return;
    }
    const float fx = (x - minX) / cellWidth, fy = (y - minY) / cellHeight;
    // The negated comparisons also turn away NaN. The upper limits are exclusive: with 4 cells, fx
    // = 4.0 is already outside. The tests must come before the casts below, which are undefined
    // for values out of range.
    if (!(fx >= 0.0f) || !(fy >= 0.0f) || fx >= float(cellsX) || fy >= float(cellsY))
        return;
    // Cells are stored row by row along x. With minimum 0, cells of 50 by 50 and cellsX 4, the
    // point (120, 60) gives fx 2.4 and fy 1.2, so the cell is 1 * 4 + 2 = 6.
    const size_t cell = size_t(uint32_t(fy)) * cellsX + uint32_t(fx);
    *first = indices.data() + cellFirst[cell];
    *count = cellCount[cell];
}

bool DecodeLightPack(const uint8_t* body, size_t size, eLightPack* out, std::string* error)
{
    *out = eLightPack{};
    std::vector<Child> children;
    if (!Children(body, size, &children, error))
        return false;
    const Child* header = nullptr;
    const Child* lights = nullptr;
    const Child* grid = nullptr;
    // The pointers refer to elements of the vector, which must not grow from here on. If an id
    // occurs twice, the last one wins.
    for (const Child& c : children) {
        if (c.id == kLightPackHeaderChunk)
            header = &c;
        else if (c.id == kLightPackLightsChunk)
            lights = &c;
        else if (c.id == kLightPackGridChunk)
            grid = &c;
        else if (c.id != kLightPackIgnoredChunk) {
            char text[64];
            std::snprintf(text, sizeof text, "unknown nested chunk 0x%08x", c.id);
            *error = text;
            return false;
        }
    }
    if (header == nullptr || header->size < kHeaderBytes) {
        *error = "the pack has no header of 16 bytes";
        return false;
    }
    out->version = U16(header->payload);
    out->fixedUp = header->payload[2] != 0;
    out->section = int32_t(U32(header->payload + 4));
    if (out->version != kLightPackVersion)
        return true;  // the caller ignores the pack
    if (lights != nullptr) {
        if (lights->size % kLightPackRecordSize != 0) {
            *error = "the light array is not a whole number of 48-byte lights";
            return false;
        }
        const size_t n = lights->size / kLightPackRecordSize;
        if (n > 65536) {
            *error = "the light array holds more lights than the grid can index";
            return false;
        }
        out->lights.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* r = lights->payload + i * kLightPackRecordSize;
            eWorldLight& l = out->lights[i];
            l.enabled = r[0];
            l.kind = r[1];
            l.subKind = r[2];
            l.colour[0] = r[4], l.colour[1] = r[5], l.colour[2] = r[6];
            l.position = V3(r + 8);
            l.outerRadius = F32(r + 20);
            l.spotDirection = V3(r + 24);
            l.intensity = F32(r + 36);
            l.innerRadius = F32(r + 40);
            l.coneAngle = F32(r + 44);
        }
    }
    if (grid != nullptr) {
        if (grid->size < kGridHeaderBytes) {
            *error = "the light grid has no 32-byte header";
            return false;
        }
        const uint8_t* g = grid->payload;
        out->minX = F32(g);
        out->minY = F32(g + 4);
        out->cellWidth = F32(g + 8);
        out->cellHeight = F32(g + 12);
        out->cellsX = U32(g + 16);
        out->cellsY = U32(g + 20);
        const uint32_t indexCount = U32(g + 24);
        // Widened before multiplying: 65537 by 65536 cells would wrap to 65536 in 32 bits and pass
        // the limit.
        const uint64_t cells = uint64_t(out->cellsX) * out->cellsY;
        if (cells == 0 || cells > kMaxGridCells || !FiniteSize(out->cellWidth) || !FiniteSize(out->cellHeight) ||
            !std::isfinite(out->minX) || !std::isfinite(out->minY)) {
            *error = "the light grid's size is not usable";
            return false;
        }
        // A cell takes 8 bytes and an index 2, so 12 cells and 30 indices need 32 + 96 + 60 = 188
        // bytes. Bytes beyond that are allowed and not read. Checking before the resizes keeps the
        // tables within what the chunk really holds.
        const uint64_t needed = kGridHeaderBytes + cells * 8 + uint64_t(indexCount) * 2;
        if (needed > grid->size) {
            *error = "the light grid's cells and indices run past its chunk";
            return false;
        }
        out->cellFirst.resize(size_t(cells));
        out->cellCount.resize(size_t(cells));
        for (size_t c = 0; c < cells; ++c) {
            const uint32_t first = U32(g + kGridHeaderBytes + c * 8);
            const uint32_t count = U32(g + kGridHeaderBytes + c * 8 + 4);
            // The sum is made in 64 bits, so a first near the top of the 32-bit range cannot wrap
            // to a small value. CellOf depends on this check, as it forms its pointer without a
            // bounds test of its own.
            if (uint64_t(first) + count > indexCount) {
                *error = "a light grid cell lists indices past the index table";
                return false;
            }
            out->cellFirst[c] = first;
            out->cellCount[c] = count;
        }
        out->indices.resize(indexCount);
        const uint8_t* idx = g + kGridHeaderBytes + cells * 8;
        for (uint32_t i = 0; i < indexCount; ++i) {
            out->indices[i] = U16(idx + size_t(i) * 2);
            // The lights are already decoded, so the size is final. A pack with indices but no
            // light chunk is refused here.
            if (out->indices[i] >= out->lights.size()) {
                *error = "a light grid index names no light";
                return false;
            }
        }
    }
    return true;
}

bool DecodeLightPack2(const uint8_t* body, size_t size, eLightPack2* out, std::string* error)
{
    *out = eLightPack2{};
    std::vector<Child> children;
    if (!Children(body, size, &children, error))
        return false;
    const Child* header = nullptr;
    const Child* records = nullptr;
    // Unknown ids are passed over here, whereas DecodeLightPack refuses them.
    for (const Child& c : children) {
        if (c.id == kLightPack2HeaderChunk)
            header = &c;
        else if (c.id == kLightPack2RecordsChunk)
            records = &c;
    }
    if (header == nullptr || header->size < kPack2HeaderBytes) {
        *error = "the pack has no header of 20 bytes";
        return false;
    }
    const uint32_t kind = U32(header->payload + 4);
    const uint32_t count = U32(header->payload + 12);
    out->section = int32_t(U32(header->payload + 16));
    if (kind != 3) {
        *error = "the pack's kind is not 3";
        return false;
    }
    const size_t bytes = records != nullptr ? records->size : 0;
    if (count == 0) {
        if (bytes != 0) {
            *error = "records without a count";
            return false;
        }
        return true;
    }
    // 96 bytes with a count of 3 give records of 32 bytes, while 100 bytes are refused. As bytes
    // must be a nonzero multiple of count, count cannot exceed it, which bounds the resize below
    // by the chunk's own size.
    if (bytes == 0 || bytes % count != 0) {
        *error = "the records are not the header's count of equal records";
        return false;
    }
    out->recordSize = uint32_t(bytes / count);
    out->records.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        out->records[i].assign(records->payload + size_t(i) * out->recordSize,
                               records->payload + size_t(i + 1) * out->recordSize);
    return true;
}

// Returns 1 for a refused or ignored pack as well, because the chunk did belong to this loader; 0
// is kept for chunks with another id.
int LoadLightPackChunk(bChunk* chunk)
{
    if (chunk->GetID() != kLightPackChunk)
        return 0;
    auto pack = std::make_unique<eLightPack>();
    std::string error;
    if (!DecodeLightPack(chunk->GetData(), chunk->GetSize(), pack.get(), &error)) {
        std::fprintf(stderr, "light pack refused: %s\n", error.c_str());
        ++gStats.refused;
        return 1;
    }
    if (pack->version != kLightPackVersion) {
        ++gStats.ignored;
        return 1;
    }
    pack->source = chunk;
    pack->fixedUp = true;
    NotifySection(pack->section, 0, pack.get());
    gPacks.push_back(std::move(pack));
    RebuildLists();
    ++gStats.loaded;
    return 1;
}

int UnloadLightPackChunk(bChunk* chunk)
{
    if (chunk->GetID() != kLightPackChunk)
        return 0;
    // A chunk whose pack was refused or ignored left nothing in gPacks, so the search finds
    // nothing and no unload is counted.
    auto it = std::find_if(gPacks.begin(), gPacks.end(), [&](const auto& p) { return p->source == chunk; });
    if (it != gPacks.end()) {
        // The hook has to receive null before the erase, which destroys both the pack it was given
        // and the section number read here.
        NotifySection((*it)->section, 0, nullptr);
        gPacks.erase(it);
        RebuildLists();
        ++gStats.unloaded;
    }
    return 1;
}

int LoadLightPack2Chunk(bChunk* chunk)
{
    if (chunk->GetID() != kLightPack2Chunk)
        return 0;
    auto pack = std::make_unique<eLightPack2>();
    std::string error;
    if (!DecodeLightPack2(chunk->GetData(), chunk->GetSize(), pack.get(), &error)) {
        std::fprintf(stderr, "light pack refused: %s\n", error.c_str());
        ++gStats.refused;
        return 1;
    }
    pack->source = chunk;
    // The second argument tells the pack types apart, 0 for eLightPack and 1 for eLightPack2; a
    // receiver needs it to cast the untyped pointer.
    NotifySection(pack->section, 1, pack.get());
    gPacks2.push_back(std::move(pack));
    RebuildLists();
    ++gStats.loaded;
    return 1;
}

int UnloadLightPack2Chunk(bChunk* chunk)
{
    if (chunk->GetID() != kLightPack2Chunk)
        return 0;
    auto it = std::find_if(gPacks2.begin(), gPacks2.end(), [&](const auto& p) { return p->source == chunk; });
    if (it != gPacks2.end()) {
        NotifySection((*it)->section, 1, nullptr);
        gPacks2.erase(it);
        RebuildLists();
        ++gStats.unloaded;
    }
    return 1;
}

namespace {
// Serves as loader and unloader alike, since accepting the chunk leaves no state to undo.
int AcceptIgnoredChunk(bChunk*)
{
    return 1;
}
} // namespace

void eRegisterLightPackLoaders()
{
    // Static locals are constructed on the first call only, so a repeated call registers nothing
    // twice.
    static bChunkLoader packs(kLightPackChunk, &LoadLightPackChunk, &UnloadLightPackChunk);
    static bChunkLoader packs2(kLightPack2Chunk, &LoadLightPack2Chunk, &UnloadLightPack2Chunk);
    static bChunkLoader ignored(kLightPackIgnoredChunk, &AcceptIgnoredChunk, &AcceptIgnoredChunk);
}

const std::vector<const eLightPack*>& eLightPacks()
{
    return gPackList;
}

const std::vector<const eLightPack2*>& eLightPacks2()
{
    return gPack2List;
}

void eSetSectionPackHook(eSectionPackHook hook)
{
    gSectionHook.store(hook);
}

eLightPackStats eGetLightPackStats()
{
    return gStats;
}

// Drops the packs without calling the hook, which itself stays installed.
void eResetLightPacksForTests()
{
    gPacks.clear();
    gPacks2.clear();
    RebuildLists();
    gStats = eLightPackStats{};
}

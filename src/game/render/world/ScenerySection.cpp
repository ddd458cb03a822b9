/*
 * Turns scenery chunks into decoded sections and keeps them findable by chunk address, section
 * number and list order. A pack is read in one pass over its sub-chunks, then validated,
 * registered, toggled, linked and given its models; unloading undoes this from the same chunk
 * pointer. Group toggles and descriptors come from chunks of their own, and a pack looks them up
 * while it loads, so they need to be loaded first to take effect there. Ad placements are copied
 * aside and mirrored in the renderer's ad element list. One static state object holds all the
 * tables, and the functions at the end are lookups and edits on it.
 */
#include "game/render/world/ScenerySection.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/grade/AdVisibility.h"
#include "game/render/world/VisibleSection.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// This reader and the ones after it copy bytes with memcpy, so a field may sit at any alignment;
// the values are taken in the machine's own byte order.
uint32_t SceneryU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t SceneryI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int16_t SceneryI16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint16_t SceneryU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
float SceneryF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
bVector3 SceneryVec(const uint8_t* p)
{
    return {SceneryF32(p), SceneryF32(p + 4), SceneryF32(p + 8)};
}

void SceneryWarn(const char* text, long a, long b)
{
    char line[200];
    std::snprintf(line, sizeof line, "scenery: %s (%ld, %ld)\n", text, a, b);
    host::DebugOutput(line);
}

// The hashes of the sky's own models, which the scenery never binds.
constexpr uint32_t kSkyModelHashes[5] = {0xbe43edbbu, 0x72923c81u, 0x90f70174u, 0xec6185c8u, 0xed85ba82u};

// byPack owns the sections, while byNumber and list only point at them; likewise descriptorPacks
// owns what descriptors points at. An entry must therefore leave the borrowing tables before its
// owner is erased.
struct SceneryState {
    std::map<const uint8_t*, std::unique_ptr<ScenerySection>> byPack;
    std::map<int32_t, ScenerySection*> byNumber;
    std::vector<ScenerySection*> list;
    std::vector<SceneryGroupToggle> toggles;
    const uint8_t* toggleSource = nullptr;
    std::map<uint32_t, SceneryDescriptor*> descriptors;
    std::map<const uint8_t*, std::vector<std::unique_ptr<SceneryDescriptor>>> descriptorPacks;
    // Models taken minus models freed through the two helpers below. It stays right only if a
    // shared model is freed once.
    int32_t inUse = 0;
    std::vector<std::array<uint8_t, kSceneryAdPlacementBytes>> ads;
    // The record each copy came from: the owner of its element in the renderer's list.
    std::vector<const uint8_t*> adSources;
    // Moves in step with ads and adSources, which are parallel: index i in both describes the same
    // placement.
    int32_t adCount = 0;
    std::vector<std::array<uint8_t, kSceneryAdPlacementBytes>> reservedAds;
    ScenerySectionHook loadedHook = nullptr;
    ScenerySectionHook unloadingHook = nullptr;
    SceneryWorldModelHook worldModelHook = nullptr;
};

SceneryState& Scenery()
{
    static SceneryState state;
    return state;
}

// Models come from the model slot pool; the level they were bound for is kept in their tag.
eModel* SceneryTakeModel(uint32_t hash, int32_t level)
{
    eModel* model = eNewModel(hash);
    if (model == nullptr)
        return nullptr; // an empty pool leaves the level without a model
    // The tag outlives the binding step: SceneryModelLevel returns it, and submission uses it to
    // pick the texture override.
    model->tag = static_cast<int16_t>(level);
    ++Scenery().inUse;
    return model;
}

void SceneryFreeModel(eModel* model)
{
    if (model == nullptr)
        return;
    eDeleteModel(model);
    --Scenery().inUse;
}

// The payload of a sub-chunk: aligned to 16 bytes from the body start when asked.
void SceneryPayload(bChunk* chunk, bool aligned, const uint8_t** data, uint32_t* size)
{
    const uint8_t* body = chunk->GetData();
    uint32_t total = chunk->GetSize();
    if (!aligned) {
        *data = body;
        *size = total;
        return;
    }
    const uint8_t* start = chunk->GetAlignedData();
    // The padding before the aligned start is taken off the size. A body of 72 bytes that begins 8
    // bytes short of a boundary yields 64 bytes of payload; padding longer than the body yields 0
    // instead of wrapping around.
    uint32_t skip = static_cast<uint32_t>(start - body);
    *data = start;
    *size = skip <= total ? total - skip : 0;
}

void SceneryLink(ScenerySection* section)
{
    auto& list = Scenery().list;
    // Sections 25000 to 25999 go to the front and others to the back. The searches by model or id
    // stop at their first match in this order, so those sections win over the rest.
    if (section->sectionNumber / 1000 == 25)
        list.insert(list.begin(), section);
    else
        list.push_back(section);
}

void SceneryDecodeInfos(ScenerySection* section, const uint8_t* p, uint32_t size)
{
    // Division drops an incomplete record at the end, so no read goes past the payload. The other
    // record decoders count in the same way.
    uint32_t count = size / kSceneryInfoBytes;
    section->infos.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + i * kSceneryInfoBytes;
        SceneryInfo& info = section->infos[i];
        for (int j = 0; j < 4; ++j)
            info.modelHash[j] = SceneryU32(r + 24 + 4 * j);
        info.radius = SceneryF32(r + 56);
        info.descriptorKey = SceneryU32(r + 64);
        // Resolved once, here. If the descriptor's chunk is not loaded yet the pointer is null,
        // and this file does not look it up again for the section.
        info.descriptor = info.descriptorKey != 0 ? FindSceneryDescriptor(info.descriptorKey) : nullptr;
    }
}

void SceneryDecodeInstances(ScenerySection* section, const uint8_t* p, uint32_t size)
{
    uint32_t count = size / kSceneryInstanceBytes;
    section->instances.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + i * kSceneryInstanceBytes;
        SceneryInstance& in = section->instances[i];
        in.boxMin = SceneryVec(r);
        in.flags = SceneryU32(r + 12);
        in.boxMax = SceneryVec(r + 16);
        in.precullGroup = SceneryI16(r + 28);
        in.infoIndex = SceneryI16(r + 30);
        in.position = SceneryVec(r + 32);
        in.id = SceneryI32(r + 44);
        // The three rows lie 16 bytes apart but use only 12. The spare word after each carries
        // other fields: the view mask and sway bytes at 61 to 63, and the texture overrides at 76,
        // 78, 92 and 94.
        in.rotation[0] = SceneryVec(r + 48);
        in.rotation[1] = SceneryVec(r + 64);
        in.rotation[2] = SceneryVec(r + 80);
        in.viewMask = r[61];
        in.swaySize = r[62];
        in.swaySpeed = r[63];
        in.textureOverrides[0] = SceneryI16(r + 76);
        in.textureOverrides[1] = SceneryI16(r + 78);
        in.textureOverrides[2] = SceneryI16(r + 92);
        in.textureOverrides[3] = SceneryI16(r + 94);
    }
}

void SceneryDecodeTree(ScenerySection* section, const uint8_t* p, uint32_t size)
{
    uint32_t count = size / kSceneryTreeNodeBytes;
    section->tree.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + i * kSceneryTreeNodeBytes;
        SceneryTreeNode& node = section->tree[i];
        node.boxMin = SceneryVec(r);
        node.boxMax = SceneryVec(r + 16);
        // The count sits in the spare word after the box minimum, and the children start at 28,
        // right after the box maximum.
        int16_t n = SceneryI16(r + 12);
        if (n < 0 || n > kSceneryMaxTreeChildren) {
            SceneryWarn("culling-tree node child count out of range", i, n);
            // Clamping keeps the loop below inside the fixed child array; a negative count becomes
            // an empty node.
            n = n < 0 ? 0 : kSceneryMaxTreeChildren;
        }
        node.childCount = n;
        for (int c = 0; c < n; ++c)
            node.children[c] = SceneryI16(r + 28 + 2 * c);
    }
}

// Checks every index the section's records carry; a bad one becomes none.
void SceneryValidate(ScenerySection* section)
{
    // Runs after the whole pack is read, since the infos, instances, tree and precull data may
    // come in any order. Later code can then index with these values without checking again.
    const int32_t infos = static_cast<int32_t>(section->infos.size());
    const int32_t instances = static_cast<int32_t>(section->instances.size());
    const int32_t nodes = static_cast<int32_t>(section->tree.size());
    for (int32_t i = 0; i < instances; ++i) {
        SceneryInstance& in = section->instances[i];
        // -1 is the accepted way to say none, so it passes without a warning.
        if (in.infoIndex < -1 || in.infoIndex >= infos) {
            SceneryWarn("instance info index out of range", i, in.infoIndex);
            in.infoIndex = -1;
        }
        if (in.precullGroup < -1 || in.precullGroup >= section->precullCount) {
            SceneryWarn("instance precull group out of range", i, in.precullGroup);
            in.precullGroup = -1;
        }
    }
    for (int32_t i = 0; i < nodes; ++i) {
        SceneryTreeNode& node = section->tree[i];
        // Accepted children are moved down over rejected ones in place, and kept never passes c.
        // With 6 nodes and 10 instances, node 2 holding -5, 7 and -1 keeps -5 and 7; -1 is dropped
        // because node 1 does not come after node 2, and the count becomes 2.
        int kept = 0;
        for (int c = 0; c < node.childCount; ++c) {
            int32_t child = node.children[c];
            // A child node must come after its parent, so every walk ends.
            bool ok = child < 0 ? (-child > i && -child < nodes) : child < instances;
            if (ok)
                node.children[kept++] = node.children[c];
            else
                SceneryWarn("culling-tree child index out of range", i, child);
        }
        node.childCount = static_cast<int16_t>(kept);
    }
}

void SceneryBindModels(ScenerySection* section)
{
    // Fills the four levels of each info from their hashes. For hashes 0, A, A, B, level 1 takes
    // A, level 2 shares that model, level 3 takes B, and level 0 falls back to level 1. A level
    // can still end up null, so users of models must check.
    for (SceneryInfo& info : section->infos) {
        for (int j = 0; j < 4; ++j) {
            uint32_t h = info.modelHash[j];
            info.models[j] = nullptr;
            if (h == 0 || std::find(std::begin(kSkyModelHashes), std::end(kSkyModelHashes), h) != std::end(kSkyModelHashes))
                continue;
            // A hash repeated within one info shares the model already taken, so one slot serves
            // both levels and its tag stays that of the lower level. The null test lets a level
            // retry when the earlier take failed.
            for (int k = 0; k < j; ++k)
                if (info.modelHash[k] == h && info.models[k] != nullptr) {
                    info.models[j] = info.models[k];
                    break;
                }
            if (info.models[j] == nullptr)
                info.models[j] = SceneryTakeModel(h, j);
        }
        // Only levels 2 and 0 borrow from level 1. Levels 1 and 3 stay empty when their own hash
        // gives no model.
        if (info.models[2] == nullptr)
            info.models[2] = info.models[1];
        if (info.models[0] == nullptr)
            info.models[0] = info.models[1];
    }
}

void SceneryUnbindModels(ScenerySection* section)
{
    for (SceneryInfo& info : section->infos) {
        for (int j = 0; j < 4; ++j) {
            eModel* m = info.models[j];
            if (m == nullptr)
                continue;
            // Later levels holding the same pointer are cleared before the model is freed;
            // otherwise the outer loop would free it again and lower the count twice.
            for (int k = j + 1; k < 4; ++k)
                if (info.models[k] == m)
                    info.models[k] = nullptr;
            info.models[j] = nullptr;
            SceneryFreeModel(m);
        }
    }
}

// Every path returns 1, including rejected packs. Sub-chunks are first decoded into a section that
// is not registered, so an early return discards it with no trace in the tables.
int SceneryLoadPack(bChunk* chunk)
{
    SceneryState& s = Scenery();
    // The chunk's address is the key, so unloading must be called with the same pointer.
    const uint8_t* key = reinterpret_cast<const uint8_t*>(chunk);
    if (s.byPack.count(key) != 0) {
        SceneryWarn("scenery pack loaded twice", 0, 0);
        return 1;
    }
    uint8_t* body = chunk->GetData();
    const size_t size = chunk->GetSize();
    auto section = std::make_unique<ScenerySection>();
    section->source = key;
    bool haveHeader = false;
    const uint8_t* togglesRefs = nullptr;
    uint32_t togglesRefsSize = 0;
    const uint8_t* linkData = nullptr;
    uint32_t linkSize = 0;
    std::vector<const uint8_t*> ads;
    for (size_t at = 0; at < size;) {
        uint32_t step = bChunkStep(body, size, at);
        // A step of 0 means the sub-chunk does not fit in the rest of the pack. The walk ends
        // there, and what was decoded up to that point is still used if the header was among it.
        if (step == 0) {
            SceneryWarn("scenery pack sub-chunk leaves the pack", static_cast<long>(at), static_cast<long>(size));
            break;
        }
        bChunk* sub = bChunk::At(body + at);
        const uint8_t* p = nullptr;
        uint32_t n = 0;
        switch (sub->GetID()) {
        case kScenerySectionHeaderChunk:
            SceneryPayload(sub, true, &p, &n);
            // The section number is read at bytes 12 to 15, so a shorter header counts as missing.
            if (n >= 16) {
                section->sectionNumber = SceneryI32(p + 12);
                haveHeader = true;
            }
            break;
        case kSceneryInfoChunk:
            SceneryPayload(sub, false, &p, &n);
            SceneryDecodeInfos(section.get(), p, n);
            break;
        case kSceneryInstanceChunk:
            SceneryPayload(sub, true, &p, &n);
            SceneryDecodeInstances(section.get(), p, n);
            break;
        case kSceneryAdPlacementChunk:
            SceneryPayload(sub, true, &p, &n);
            // Only addresses are gathered here. The placements are registered later, once the
            // section is known to be kept, so a rejected pack leaves no ads behind.
            for (uint32_t i = 0; i + kSceneryAdPlacementBytes <= n; i += kSceneryAdPlacementBytes)
                ads.push_back(p + i);
            break;
        case kSceneryTreeChunk:
            SceneryPayload(sub, true, &p, &n);
            SceneryDecodeTree(section.get(), p, n);
            break;
        case kSceneryToggleRefChunk:
            SceneryPayload(sub, false, &togglesRefs, &togglesRefsSize);
            break;
        case kSceneryPrecullChunk:
            SceneryPayload(sub, false, &p, &n);
            // The bitmaps are not copied: the section points into the chunk, whose memory must
            // stay in place until the pack is unloaded.
            section->precullBitmaps = p;
            section->precullCount = static_cast<int32_t>(n / kSceneryPrecullBytes);
            break;
        case kSceneryLinkChunk:
            SceneryPayload(sub, true, &linkData, &linkSize);
            break;
        default:
            break; // 0x3410a, 0x3410d, 0x3410e and others: not read here
        }
        at += step;
    }
    if (!haveHeader || section->sectionNumber < 0 || section->sectionNumber > kSceneryMaxSectionNumber) {
        SceneryWarn("scenery pack without a valid section header", haveHeader, section->sectionNumber);
        return 1; // accepted (so the bundle goes on) but not kept
    }
    // The section loaded first keeps the number; the newcomer is discarded.
    if (s.byNumber.count(section->sectionNumber) != 0) {
        SceneryWarn("scenery section already loaded", section->sectionNumber, 0);
        return 1;
    }
    SceneryValidate(section.get());
    // The raw pointer stays good after the move, because only ownership passes to the map and the
    // section itself does not relocate.
    ScenerySection* sec = section.get();
    s.byPack[key] = std::move(section);
    s.byNumber[sec->sectionNumber] = sec;
    SceneryLink(sec);
    // The section's attachment slot holds its scenery while it is loaded.
    if (SectionUserInfo* user = VisibleSectionManager::Get().AcquireUserInfo(sec->sectionNumber))
        user->words[SectionUserInfo::kSceneryWord] = sec;
    // Each record carries its own section number, which RemoveSectionAdPlacements matches at
    // unload.
    for (const uint8_t* ad : ads)
        AddAdPlacement(ad);
    // Group-toggle references: apply the toggles that name this section's instance.
    for (uint32_t i = 0; togglesRefs != nullptr && i + 4 <= togglesRefsSize; i += 4) {
        // Each reference is a pair of 16-bit values, toggle index then instance index. The toggle
        // must name the same instance and this section, and a mismatch is passed over without a
        // warning. Flags changed by SetGroupToggle while the section was absent take effect here.
        uint16_t toggleIndex = SceneryU16(togglesRefs + i);
        uint16_t instanceIndex = SceneryU16(togglesRefs + i + 2);
        SceneryGroupToggle* toggle = GetGroupToggle(toggleIndex);
        if (toggle == nullptr) {
            SceneryWarn("group-toggle reference out of range", toggleIndex, GroupToggleCount());
            continue;
        }
        if (toggle->instanceIndex == instanceIndex && toggle->sectionNumber == sec->sectionNumber)
            ApplyGroupToggle(sec, *toggle);
    }
    for (uint32_t i = 0; linkData != nullptr && i + kSceneryLinkBytes <= linkSize; i += kSceneryLinkBytes) {
        uint32_t instance = SceneryU32(linkData + i + 16);
        uint32_t info = SceneryU32(linkData + i + 20);
        // A link with a bad index is still stored, with that pointer left at its default, so link
        // positions match the record order. The links point into the instance and info vectors,
        // which must not be resized from here on.
        SceneryInstanceLink link;
        if (instance < sec->instances.size())
            link.instance = &sec->instances[instance];
        else
            SceneryWarn("instance link: instance index out of range", i / kSceneryLinkBytes, instance);
        if (info < sec->infos.size())
            link.info = &sec->infos[info];
        else
            SceneryWarn("instance link: info index out of range", i / kSceneryLinkBytes, info);
        sec->links.push_back(link);
    }
    SceneryBindModels(sec);
    if (s.loadedHook != nullptr)
        s.loadedHook(sec);
    // Set last. While the loaded hook runs the section can be found by number, but
    // GetSceneryInstance returns null for it and view listing skips it; the hook has to use the
    // pointer it is given.
    sec->loaded = 1;
    return 1;
}

int SceneryUnloadPack(bChunk* chunk)
{
    SceneryState& s = Scenery();
    auto it = s.byPack.find(reinterpret_cast<const uint8_t*>(chunk));
    if (it == s.byPack.end())
        return 1;
    ScenerySection* sec = it->second.get();
    // The links go first, as they point into the section's own vectors.
    sec->links.clear();
    // The section leaves the number map and the list before its models are freed, so lookups and
    // searches no longer reach it.
    s.byNumber.erase(sec->sectionNumber);
    s.list.erase(std::remove(s.list.begin(), s.list.end(), sec), s.list.end());
    // The slot is cleared and released only if it still holds this section, so scenery placed
    // there by someone else is left alone.
    if (SectionUserInfo* user = VisibleSectionManager::Get().UserInfo(sec->sectionNumber))
        if (user->words[SectionUserInfo::kSceneryWord] == sec) {
            user->words[SectionUserInfo::kSceneryWord] = nullptr;
            VisibleSectionManager::Get().ReleaseUserInfo(sec->sectionNumber);
        }
    SceneryUnbindModels(sec);
    RemoveSectionAdPlacements(sec->sectionNumber);
    // By now the models are unbound and the section cannot be found by number, but its instances
    // and infos are still readable. The pointer dies with the erase that follows, so a hook must
    // not keep it.
    if (s.unloadingHook != nullptr)
        s.unloadingHook(sec);
    s.byPack.erase(it);
    return 1;
}

int SceneryLoadToggles(bChunk* chunk)
{
    SceneryState& s = Scenery();
    const uint8_t* p = chunk->GetData();
    uint32_t count = chunk->GetSize() / kSceneryToggleBytes;
    // The table is replaced as a whole, which can move it: pointers from GetGroupToggle do not
    // survive a reload. Sections already loaded keep their instance flags until SetGroupToggle
    // touches them.
    s.toggles.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = p + i * kSceneryToggleBytes;
        s.toggles[i] = {SceneryI16(r), SceneryU16(r + 2), SceneryU16(r + 4)};
    }
    s.toggleSource = p;
    return 1;
}

int SceneryLoadDescriptors(bChunk* chunk)
{
    SceneryState& s = Scenery();
    // Descriptors are gathered under the chunk's address, so unloading frees exactly those that
    // came from it.
    auto& owned = s.descriptorPacks[reinterpret_cast<const uint8_t*>(chunk)];
    uint8_t* body = chunk->GetData();
    const size_t size = chunk->GetSize();
    for (size_t at = 0; at < size;) {
        uint32_t step = bChunkStep(body, size, at);
        if (step == 0) {
            SceneryWarn("scenery descriptor leaves its chunk", static_cast<long>(at), static_cast<long>(size));
            break;
        }
        bChunk* inner = bChunk::At(body + at);
        const uint8_t* p = inner->GetData();
        uint32_t n = inner->GetSize();
        // A record needs its 12-byte head of key, count and flags; a shorter one is stepped over
        // silently.
        if (n >= 12) {
            auto d = std::make_unique<SceneryDescriptor>();
            d->key = SceneryU32(p);
            uint32_t count = p[4];
            if (12 + count * 16 > n) {
                SceneryWarn("scenery descriptor entries leave the record", d->key, count);
                // Cuts the count to what fits. A record of 60 bytes claiming 4 entries would need
                // 76, so (60 - 12) / 16 = 3 are read.
                count = (n - 12) / 16;
            }
            // Bit 2 is set on every descriptor, whatever the record says.
            d->flags = static_cast<uint8_t>(p[5] | 2);
            for (uint32_t e = 0; e < count; ++e) {
                uint32_t hash = SceneryU32(p + 12 + 16 * e);
                // Entry models are taken with level 0. A zero hash keeps its place in the list
                // with a null model, so entry positions match the record.
                d->entries.push_back({hash, hash != 0 ? SceneryTakeModel(hash, 0) : nullptr});
            }
            // With a repeated key the newest descriptor answers lookups, while the older one stays
            // owned by its pack.
            s.descriptors[d->key] = d.get();
            owned.push_back(std::move(d));
        }
        at += step;
    }
    return 1;
}

int SceneryUnloadDescriptors(bChunk* chunk)
{
    SceneryState& s = Scenery();
    auto it = s.descriptorPacks.find(reinterpret_cast<const uint8_t*>(chunk));
    if (it == s.descriptorPacks.end())
        return 1;
    for (auto& d : it->second) {
        for (auto& e : d->entries)
            SceneryFreeModel(e.model);
        // The key is removed only if it still points at this descriptor; a later pack may have
        // taken the key over, and its entry must survive.
        auto m = s.descriptors.find(d->key);
        if (m != s.descriptors.end() && m->second == d.get())
            s.descriptors.erase(m);
    }
    s.descriptorPacks.erase(it);
    return 1;
}

int SceneryAcceptIgnored(bChunk*)
{
    return 1;
}

// These objects are constructed during static initialisation and tie chunk ids to handlers. Three
// ids share one load and unload pair, which tells them apart by chunk id.
bChunkLoader gSceneryPackLoader(kSceneryPackChunk, &LoadScenerySection, &UnloadScenerySection);
bChunkLoader gSceneryToggleLoader(kSceneryGroupToggleChunk, &LoadScenerySection, &UnloadScenerySection);
bChunkLoader gSceneryDescriptorLoader(kSceneryDescriptorChunk, &LoadScenerySection, &UnloadScenerySection);
bChunkLoader gSceneryIgnoredLoader(kSceneryIgnoredChunk, &SceneryAcceptIgnored, &SceneryAcceptIgnored);

} // namespace

// Returns 1 for the four known chunk ids, even when the content was rejected with a warning, and 0
// for any other id.
int LoadScenerySection(bChunk* chunk)
{
    switch (chunk->GetID()) {
    case kSceneryPackChunk:
        return SceneryLoadPack(chunk);
    case kSceneryGroupToggleChunk:
        return SceneryLoadToggles(chunk);
    case kSceneryDescriptorChunk:
        return SceneryLoadDescriptors(chunk);
    case kSceneryIgnoredChunk:
        return 1;
    default:
        return 0;
    }
}

int UnloadScenerySection(bChunk* chunk)
{
    switch (chunk->GetID()) {
    case kSceneryPackChunk:
        return SceneryUnloadPack(chunk);
    case kSceneryGroupToggleChunk:
        // Instances keep the flags that toggles gave them; only the table is emptied.
        Scenery().toggles.clear();
        Scenery().toggleSource = nullptr;
        return 1;
    case kSceneryDescriptorChunk:
        return SceneryUnloadDescriptors(chunk);
    case kSceneryIgnoredChunk:
        return 1;
    default:
        return 0;
    }
}

ScenerySectionHook GetSceneryLoadedHook() { return Scenery().loadedHook; }
ScenerySectionHook GetSceneryUnloadingHook() { return Scenery().unloadingHook; }
void SetSceneryLoadedHook(ScenerySectionHook hook) { Scenery().loadedHook = hook; }
void SetSceneryUnloadingHook(ScenerySectionHook hook) { Scenery().unloadingHook = hook; }
void SetSceneryWorldModelHook(SceneryWorldModelHook hook) { Scenery().worldModelHook = hook; }

// Also returns a section that is still loading, so callers that need finished data test its loaded
// field.
ScenerySection* GetScenerySection(int32_t sectionNumber)
{
    auto& m = Scenery().byNumber;
    auto it = m.find(sectionNumber);
    return it != m.end() ? it->second : nullptr;
}

// The pointer reaches into the section's instance vector and is good until the section is
// unloaded.
SceneryInstance* GetSceneryInstance(int32_t sectionNumber, int32_t index)
{
    ScenerySection* s = GetScenerySection(sectionNumber);
    if (s == nullptr || s->loaded == 0 || index < 0 || index >= static_cast<int32_t>(s->instances.size()))
        return nullptr;
    return &s->instances[index];
}

const std::vector<ScenerySection*>& LoadedScenerySections() { return Scenery().list; }

int32_t GroupToggleCount() { return static_cast<int32_t>(Scenery().toggles.size()); }

SceneryGroupToggle* GetGroupToggle(int32_t index)
{
    auto& t = Scenery().toggles;
    return index >= 0 && index < static_cast<int32_t>(t.size()) ? &t[index] : nullptr;
}

uint16_t SetGroupToggle(SceneryGroupToggle* toggle, uint16_t keepMask, uint16_t setBits)
{
    if (toggle == nullptr)
        return 0;
    // keepMask chooses which old bits survive, and setBits are added afterwards. Flags 0x0013 with
    // keepMask 0xfff0 and setBits 0x0004 become 0x0014.
    toggle->flags = static_cast<uint16_t>(setBits | (keepMask & toggle->flags));
    ScenerySection* s = GetScenerySection(toggle->sectionNumber);
    // An absent section is no error: the table keeps the new flags, and the pack's toggle
    // references apply them when it loads.
    if (s != nullptr)
        ApplyGroupToggle(s, *toggle);
    return toggle->flags;
}

void ApplyGroupToggle(ScenerySection* section, const SceneryGroupToggle& toggle)
{
    if (section == nullptr)
        return;
    // The index is checked at each use because toggles load apart from sections and are not
    // covered by SceneryValidate.
    if (toggle.instanceIndex >= section->instances.size()) {
        SceneryWarn("group toggle instance index out of range", toggle.instanceIndex,
                    static_cast<long>(section->instances.size()));
        return;
    }
    SceneryInstance& in = section->instances[toggle.instanceIndex];
    if ((in.flags & kSceneryMayMirror) != 0) {
        bool wanted = (toggle.flags & kSceneryMirrorWanted) != 0;
        bool current = (in.flags & kSceneryMirrored) != 0;
        // Mirroring negates the first rotation axis. Comparing the wanted state with the current
        // one keeps a repeated call from flipping the axis back. The change shows in the next draw
        // list build, which makes its matrices from the rotation.
        if (wanted != current) {
            in.flags ^= kSceneryMirrored;
            in.rotation[0] = in.rotation[0] * -1.0f;
        }
    }
    // The low 16 bits are replaced outright and the high 16 kept: 0x02000410 with toggle flags
    // 0x0020 becomes 0x02000020.
    in.flags = (in.flags & 0xffff0000u) | toggle.flags;
    SceneryWorldModelHook hook = Scenery().worldModelHook;
    if (hook != nullptr) {
        bool hidden = (in.flags & kSceneryHiddenByProps) != 0;
        // The hook is told the hidden state just computed. If it returns true for an instance that
        // is not hidden, the instance is marked hidden after all; the toggle's own flags are not
        // changed.
        if (hook(in.id, hidden) && !hidden)
            in.flags |= kSceneryHiddenByProps;
    }
}

const SceneryDescriptor* FindSceneryDescriptor(uint32_t key)
{
    auto& m = Scenery().descriptors;
    auto it = m.find(key);
    return it != m.end() ? it->second : nullptr;
}

// Compares only the level 0 hash, so an info whose hash sits at another level is not found by it.
// The scan runs through every info in list order and returns the first match.
const SceneryInfo* FindSceneryInfoByModel(uint32_t hash)
{
    for (ScenerySection* s : Scenery().list)
        for (const SceneryInfo& info : s->infos)
            if (info.modelHash[0] == hash)
                return &info;
    return nullptr;
}

// Goes through each instance's info, so instances without one are skipped. The first match in list
// order is returned, and other instances of the same model are not reported.
SceneryInstance* FindSceneryInstanceByModel(uint32_t hash)
{
    for (ScenerySection* s : Scenery().list)
        for (SceneryInstance& in : s->instances) {
            const SceneryInfo* info = s->InfoOf(in);
            if (info != nullptr && info->modelHash[0] == hash)
                return &in;
        }
    return nullptr;
}

SceneryInstance* FindSceneryInstanceById(int32_t id)
{
    for (ScenerySection* s : Scenery().list)
        for (SceneryInstance& in : s->instances)
            if (in.id == id)
                return &in;
    return nullptr;
}

int32_t SceneryModelsInUse() { return Scenery().inUse; }

int32_t SceneryModelLevel(const eModel* model) { return model != nullptr ? model->tag : -1; }

namespace {

// Reads an ad element out of the raw placement record, taking whole four-component vectors. The
// owner is not set here; AddAdPlacement does that.
IGAAdElement AdPlacementElement(const uint8_t* record)
{
    // The placement is the ad element: its box corners A and B, reference axis R and normal N on
    // 16-byte strides, its 4x4 world matrix, its key; the name at 160 (32 bytes) names its texture
    // too.
    IGAAdElement e;
    auto vector = [record](int at) {
        return bVector4{SceneryF32(record + at), SceneryF32(record + at + 4), SceneryF32(record + at + 8),
                        SceneryF32(record + at + 12)};
    };
    e.boxMin = vector(0);
    e.boxMax = vector(16);
    e.reference = vector(32);
    e.normal = vector(48);
    e.world.v0 = vector(64);
    e.world.v1 = vector(80);
    e.world.v2 = vector(96);
    e.world.v3 = vector(112);
    e.key = SceneryU32(record + 128);
    // One byte longer than the stored name and zeroed, so a name that fills all 32 bytes is still
    // terminated for the string copy and the hash.
    char name[33] = {};
    std::memcpy(name, record + 160, 32);
    e.name = name;
    e.textureHash = bStringHash(name);
    return e;
}

} // namespace

void AddAdPlacement(const uint8_t* record)
{
    SceneryState& s = Scenery();
    // The bytes are copied so that later queries do not read the chunk, while the source address
    // is kept as the identity of the element in the renderer's list.
    std::array<uint8_t, kSceneryAdPlacementBytes> copy;
    std::memcpy(copy.data(), record, kSceneryAdPlacementBytes);
    s.ads.push_back(copy);
    s.adSources.push_back(record);
    ++s.adCount;
    // The record's element joins the renderer's list of placed ad elements (owned by the record),
    // which registers it with the advertising manager: the manager measures and textures what the
    // world places.
    IGAAdElement element = AdPlacementElement(record);
    // Set before the element is added, because removal finds it by this address.
    element.owner = record;
    eGetAdElementList().Add(element);
}

void RemoveSectionAdPlacements(int32_t sectionNumber)
{
    SceneryState& s = Scenery();
    for (size_t i = 0; i < s.ads.size();) {
        const uint8_t* r = s.ads[i].data();
        // The owning section's number is stored at byte 136 of each record. After an erase the
        // next record moves into index i, so i advances only when nothing was removed.
        if (SceneryI32(r + 136) == sectionNumber) {
            // Unregisters the record's element from the advertising manager as it leaves the list.
            eGetAdElementList().RemoveOwner(s.adSources[i]);
            s.ads.erase(s.ads.begin() + static_cast<std::ptrdiff_t>(i));
            s.adSources.erase(s.adSources.begin() + static_cast<std::ptrdiff_t>(i));
            --s.adCount;
        } else {
            ++i;
        }
    }
}

// Empties the copies, the sources and the reserved list together, keeping the parallel vectors and
// the count in agreement.
void ResetAdPlacements()
{
    SceneryState& s = Scenery();
    for (const uint8_t* source : s.adSources)
        eGetAdElementList().ForgetOwner(source);
    s.ads.clear();
    s.adSources.clear();
    s.adCount = 0;
    s.reservedAds.clear();
}

void ReserveAdPlacements()
{
    SceneryState& s = Scenery();
    // Reserves room for 200 records without adding any, so the list stays empty and a repeated
    // call changes nothing more.
    if (s.reservedAds.empty())
        s.reservedAds.reserve(200);
}

// Clearing keeps the allocation, so ReservedAdPlacementCapacity still reports the reserved room
// afterwards.
void ClearAdPlacements() { Scenery().reservedAds.clear(); }
int32_t AdPlacementCount() { return Scenery().adCount; }

// The pointer leads into the vector of copies, so adding or removing a placement can invalidate
// it. An index outside the list gives null.
const uint8_t* AdPlacement(int32_t index)
{
    auto& a = Scenery().ads;
    return index >= 0 && index < static_cast<int32_t>(a.size()) ? a[index].data() : nullptr;
}

std::size_t ReservedAdPlacementCapacity() { return Scenery().reservedAds.capacity(); }

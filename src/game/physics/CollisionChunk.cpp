/*
 * Loads collision chunks in place: each sub-chunk's packfile is patched where it lies, its bounds
 * tree is checked, and its header is registered by name hash. A loaded chunk has one record in a
 * doubly linked list headed by gNewest; loading pushes at the front, so a search from the front
 * meets the latest load first. Checking must finish before LinkBounds runs, because linking
 * follows and writes through the packfile's pointers without tests of its own. Unloading removes
 * the record and tells the reader to forget the patched packfiles, but does not free their bytes.
 */
#include "game/physics/CollisionChunk.h"

#include <algorithm>
#include <new>
#include <cstring>
#include <utility>
#include <vector>

#include "game/core/chunk/bChunk.h"
#include "game/core/list/QvSTL.h"
#include "game/core/memory/FastMem.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "physics/base/system/hkError.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeType.h"

namespace {

// Built with placement new in gFastMem memory, so it needs an explicit destructor call and a Free
// with the same size and name.
struct CollisionChunkRecord {
    CollisionChunkRecord* prev = nullptr;
    CollisionChunkRecord* next = nullptr;
    bChunk* chunk = nullptr;
    // The headers lie inside the chunk's own memory, so these pointers are valid only while that
    // memory stays in place.
    QvSTL::vector<std::pair<uint32_t, scgHeader*>> pairs; // sorted by hash
    QvSTL::vector<hkSKDPackfileHeader*> packfiles;        // patched here, forgotten on unload
};

CollisionChunkRecord* gNewest = nullptr;

void Report(const char* text)
{
    hkError::report(hkError::MESSAGE_WARNING, 0, text, "game/physics/CollisionChunk.cpp", __LINE__);
}

// Where a packfile's pointers may lead: its own data area.
struct Area {
    const uint8_t* begin;
    const uint8_t* end;
    template <class T>
    bool Holds(const T* p, size_t count = 1) const
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
        // Dividing the remaining bytes avoids the overflow that count * sizeof(T) could have. With
        // 100 bytes left and a 40-byte T, 100 / 40 gives 2, so a count of 2 passes and 3 fails. A
        // pointer equal to end leaves 0 and fails for a count of 1.
        return b >= begin && b <= end && size_t(end - b) / sizeof(T) >= count &&
               reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
    }
};

// Byte ranges the bounds walk reads or writes: records, child lists and shapes.
using Ranges = std::vector<std::pair<const uint8_t*, size_t>>;

// The bounds tree of a loaded packfile: every bounds and children array lies in the data area and
// the walk visits no more bounds than the area can hold (so a cycle ends). Shapes are shape
// objects the packfile finished.
bool TreeFits(hkSKDPackfileHeader* h, const Area& area, const scgBounds* b, size_t& budget, int depth, Ranges& ranges)
{
    // A null bounds is an empty subtree and passes, so a header without a root is accepted.
    if (!b) {
        return true;
    }
    // The budget is shared by the whole walk and counts visits, so a bounds reached by two paths
    // is paid for twice. The depth limit keeps a long chain from exhausting the stack.
    if (!area.Holds(b) || budget == 0 || depth > 256) {
        return false;
    }
    --budget;
    ranges.emplace_back(reinterpret_cast<const uint8_t*>(b), sizeof(scgBounds));
    if (b->fChildren.size < 0 || (b->fChildren.size > 0 && !area.Holds(b->fChildren.data, size_t(b->fChildren.size)))) {
        return false;
    }
    if (b->fChildren.size > 0) {
        ranges.emplace_back(reinterpret_cast<const uint8_t*>(b->fChildren.data), sizeof(scgBounds*) * size_t(b->fChildren.size));
    }
    if (b->fShape) {
        // The object's class must be confirmed before getType and the cast below read it as a
        // shape.
        const hkClass* k = hkSKDBinaryPackfileReader::ObjectClassAt(h, b->fShape);
        if (!k || !hkpShapeClass.isSuperClass(*k)) {
            return false;
        }
        ranges.emplace_back(reinterpret_cast<const uint8_t*>(b->fShape), size_t(k->getObjectSize()));
        const hkpShapeType type = b->fShape->getType();
        if (type == HK_SHAPE_CONVEX_TRANSLATE || type == HK_SHAPE_CONVEX_TRANSFORM) {
            // The wrapped child is checked as well, because LinkBounds writes user data into it.
            const hkpShape* child = static_cast<const hkpConvexTransformShapeBase*>(b->fShape)->getChildShape();
            const hkClass* ck = child ? hkSKDBinaryPackfileReader::ObjectClassAt(h, child) : nullptr;
            if (child && (!ck || !hkpShapeClass.isSuperClass(*ck))) {
                return false;
            }
            if (child) {
                ranges.emplace_back(reinterpret_cast<const uint8_t*>(child), size_t(ck->getObjectSize()));
            }
        }
    }
    for (int32_t i = 0; i < b->fChildren.size; ++i) {
        if (!TreeFits(h, area, b->fChildren.data[i], budget, depth + 1, ranges)) {
            return false;
        }
    }
    return true;
}

// Linking writes into bounds records and shapes, so none of them, the child lists or the header
// may share bytes (the same object reached twice is fine).
bool Disjoint(Ranges& ranges)
{
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
        // Comparing neighbours is enough: if a range reaches into any later one, it also reaches
        // into the next by start address. Ranges (0, 16) and (16, 8) only touch and pass; (0, 16)
        // and (8, 8) fail because 8 < 16.
        if (ranges[i].first < ranges[i - 1].first + ranges[i - 1].second) {
            return false;
        }
    }
    return true;
}

void SetUserData(hkpShape* shape, scgBounds* bounds)
{
    shape->m_userData = reinterpret_cast<uintptr_t>(bounds);
}

} // namespace

// Recursion hands the current bounds down as the parent, so the root keeps the null given by the
// loader. It has no guard against cycles or stray pointers and relies on TreeFits having accepted
// the tree.
void LinkBounds(scgHeader* header, scgBounds* parent, scgBounds* bounds)
{
    if (!bounds) {
        return;
    }
    bounds->fCollection = header;
    bounds->pParentBounds = parent;
    if (hkpShape* shape = bounds->fShape) {
        SetUserData(shape, bounds);
        hkpShapeType type = shape->getType();
        if (type == HK_SHAPE_CONVEX_TRANSLATE || type == HK_SHAPE_CONVEX_TRANSFORM) {
            auto* transform = static_cast<hkpConvexTransformShapeBase*>(shape);
            if (const hkpShape* child = transform->getChildShape()) {
                SetUserData(const_cast<hkpShape*>(child), bounds);
            }
        }
    }
    for (int32_t i = 0; i < bounds->fChildren.size; ++i) {
        LinkBounds(header, bounds, bounds->fChildren.data[i]);
    }
}

int LoadCollisionChunk(bChunk* chunk)
{
    if (chunk->GetID() != kCollisionChunkId) {
        return 0;
    }
    // The record is made before the contents are looked at, so even a chunk with no usable
    // packfile has one for the unloader to find.
    auto* record = new (gFastMem.Alloc(sizeof(CollisionChunkRecord), "CollisionChunk")) CollisionChunkRecord;
    record->chunk = chunk;

    uint8_t* body = chunk->GetData();
    const size_t bodySize = chunk->GetSize();
    std::vector<std::pair<size_t, size_t>> subs; // offset and step of each sub-chunk
    for (size_t at = 0; at < bodySize;) {
        uint32_t step = bChunkStep(body, bodySize, at);
        // A step of 0 gives no position for a next sub-chunk, so the scan ends, while those
        // already collected are still loaded.
        if (step == 0) {
            Report("collision chunk: sub-chunk leaves the chunk; the rest is skipped");
            break;
        }
        subs.emplace_back(at, step);
        at += step;
    }
    record->pairs.reserve(subs.size());

    for (auto [at, step] : subs) {
        uint8_t* sub = body + at;
        uint8_t* payload = bChunk::At(sub)->GetAlignedData();
        // Signed, because alignment can move the payload past the end of a tiny sub-chunk; the
        // negative size then fails the header test below instead of wrapping to a huge one.
        const int64_t size = int64_t(sub + step - payload);
        auto* h = reinterpret_cast<hkSKDPackfileHeader*>(payload);
        if (size < int64_t(sizeof(hkSKDPackfileHeader))) {
            Report("collision chunk: sub-chunk too short for a packfile; skipped");
            continue;
        }
        if (h->magic[0] != hkSKDPackfileHeader::kMagic0 || h->magic[1] != hkSKDPackfileHeader::kMagic1) {
            Report("collision chunk: sub-chunk holds no packfile (wrong magic); skipped");
            continue;
        }
        bool ok;
        if (h->resolveAddress == 0) {
            hkSKDBinaryPackfileReader reader;
            ok = reader.LoadInPlace(h, size) == hkSKDBinaryPackfileReader::kLoaded;
        } else {
            ok = hkSKDBinaryPackfileReader::Resolve(h, size);
        }
        if (!ok) {
            Report("collision chunk: packfile does not fit its sub-chunk; skipped");
            continue;
        }
        // Noted before the tree is checked, so a packfile rejected below is still forgotten on
        // unload.
        record->packfiles.push_back(h);
        uint8_t* data = hkSKDBinaryPackfileReader::DataArea(h);
        const Area area{data, data + hkSKDBinaryPackfileReader::DataSize(h)};
        auto* header = reinterpret_cast<scgHeader*>(data);
        size_t budget = size_t(hkSKDBinaryPackfileReader::DataSize(h)) / sizeof(scgBounds);
        Ranges ranges;
        // The order of these tests matters: fRoot may be read only once the header is known to lie
        // in the data area, and Disjoint needs the ranges that TreeFits collected.
        if (!area.Holds(header) ||
            (ranges.emplace_back(reinterpret_cast<const uint8_t*>(header), sizeof(scgHeader)),
             !TreeFits(h, area, header->fRoot, budget, 0, ranges)) ||
            !Disjoint(ranges)) {
            Report("collision chunk: collision header or bounds outside its packfile; skipped");
            continue;
        }
        auto pos = std::lower_bound(record->pairs.begin(), record->pairs.end(), header->fNameHash,
                                    [](const auto& p, uint32_t k) { return p.first < k; });
        if (pos != record->pairs.end() && pos->first == header->fNameHash && pos->second) {
            continue; // the first packfile of a name in a chunk wins
        }
        // A duplicate name has already been skipped, so its bounds stay unlinked.
        LinkBounds(header, nullptr, header->fRoot);
        auto upper = std::upper_bound(record->pairs.begin(), record->pairs.end(), header->fNameHash,
                                      [](uint32_t k, const auto& p) { return k < p.first; });
        // Inserting at the upper bound keeps the pairs sorted, which the binary searches here and
        // in FindCollisionHeader depend on.
        record->pairs.insert(upper, {header->fNameHash, header});
    }

    record->next = gNewest;
    if (gNewest) {
        gNewest->prev = record;
    }
    gNewest = record;
    return 1;
}

int UnloadCollisionChunk(bChunk* chunk)
{
    if (chunk->GetID() != kCollisionChunkId) {
        return 0;
    }
    for (CollisionChunkRecord* r = gNewest; r; r = r->next) {
        if (r->chunk != chunk) {
            continue;
        }
        // A record without a predecessor is the head of the list, so gNewest has to move on
        // instead.
        if (r->prev) {
            r->prev->next = r->next;
        } else {
            gNewest = r->next;
        }
        if (r->next) {
            r->next->prev = r->prev;
        }
        // Must come before the destructor, which destroys the list being walked.
        for (hkSKDPackfileHeader* h : r->packfiles) {
            hkSKDBinaryPackfileReader::ForgetPatched(h);
        }
        r->~CollisionChunkRecord();
        gFastMem.Free(r, sizeof(CollisionChunkRecord), "CollisionChunk");
        // The loop has to stop here, since its step would read next from the freed record.
        break;
    }
    return 1;
}

scgHeader* FindCollisionHeader(uint32_t nameHash)
{
    for (CollisionChunkRecord* r = gNewest; r; r = r->next) {
        auto pos = std::lower_bound(r->pairs.begin(), r->pairs.end(), nameHash,
                                    [](const auto& p, uint32_t k) { return p.first < k; });
        for (; pos != r->pairs.end() && pos->first == nameHash; ++pos) {
            if (pos->second) {
                return pos->second;
            }
        }
    }
    return nullptr;
}

void RegisterCollisionChunkLoader()
{
    // A function-local static is constructed on the first call only, so further calls register
    // nothing.
    static bChunkLoader loader(kCollisionChunkId, &LoadCollisionChunk, &UnloadCollisionChunk);
}

/*
 * Turns a packfile image in memory into usable objects without moving it. LoadInPlace and Resolve
 * both go through Patch, which checks the layout, writes real pointers from the local fixup table,
 * finishes the SDK objects listed in the virtual table and marks the header as patched. Check has
 * to run first, since the later steps use the offsets without testing them again. TypeMap links
 * the class name hashes in the virtual table to type records, and PatchedAddresses remembers which
 * headers are done.
 */
#include "game/physics/hkSKDBinaryPackfileReader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/core/string/bStringHash.h"
#include "physics/base/container/hkArray.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkClass.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpShape.h"

namespace {

// Header addresses patched in this process. The mark in the header alone does not prove that,
// because it travels with the bytes when a packfile is copied elsewhere.
std::unordered_set<const void*>& PatchedAddresses()
{
    static std::unordered_set<const void*> addresses;
    return addresses;
}

template <class T>
void ReleaseArray(scgArray<T>& a)
{
    // The release goes by the flags in capacityAndFlags, so an array flagged as not owning its
    // storage is not freed. The array is left empty with that same flag, which makes a second
    // release harmless.
    hkArrayUtil::release(a.data, a.capacityAndFlags, int(sizeof(T)));
    a.data = nullptr;
    a.size = 0;
    a.capacityAndFlags = int32_t(hkArrayUtil::DONT_DEALLOCATE_FLAG);
}

void CleanupRudarShape(void* p)
{
    auto* s = static_cast<CARP_RudarCollisionShape*>(p);
    // The shape holds one reference on pShape. Clearing the pointer keeps a repeated cleanup from
    // dropping the reference twice.
    if (s->pShape) {
        s->pShape->removeReference();
        s->pShape = nullptr;
    }
    ReleaseArray(s->arrSurfaceLookup);
}
void CleanupHeader(void* p)
{
    auto* h = static_cast<scgHeader*>(p);
    ReleaseArray(h->arrBones);
    ReleaseArray(h->arrRenderNodes);
}
void CleanupBounds(void* p) { ReleaseArray(static_cast<scgBounds*>(p)->fChildren); }
void CleanupNothing(void*) {}

// The game's own types: their records need no finishing step.
const hkTypeInfo kGameTypes[] = {
    {"CARP_RudarCollisionShape", nullptr, &CleanupRudarShape, nullptr},
    {"hkSKDPackfileHeader", nullptr, &CleanupNothing, nullptr},
    {"scgHeader", nullptr, &CleanupHeader, nullptr},
    {"scgBounds", nullptr, &CleanupBounds, nullptr},
    {"scgBone", nullptr, &CleanupNothing, nullptr},
    {"scgRenderNode", nullptr, &CleanupNothing, nullptr},
    {"scgConstraintInfo", nullptr, &CleanupNothing, nullptr},
};
// Must stay in the order of kGameTypes: TypeMap pairs the two arrays by index, and Check uses the
// size to bound each object.
constexpr int32_t kGameTypeSizes[] = {int32_t(sizeof(CARP_RudarCollisionShape)), int32_t(sizeof(hkSKDPackfileHeader)),
                                      int32_t(sizeof(scgHeader)),             int32_t(sizeof(scgBounds)),
                                      int32_t(sizeof(scgBone)),               int32_t(sizeof(scgRenderNode)),
                                      int32_t(sizeof(scgConstraintInfo))};

struct TypeEntry {
    const hkTypeInfo* info = nullptr;
    const hkClass* klass = nullptr; // SDK types only
    int32_t size = 0;
};

// Built the first time it is needed: the SDK's classes by name hash (once the SDK's type
// registry is up; until then its types are unknown), then the game's on top.
const std::unordered_map<uint32_t, TypeEntry>& TypeMap()
{
    static std::unordered_map<uint32_t, TypeEntry> map;
    static bool built = false;
    static bool withSdk = false;
    const hkTypeInfoRegistry* infos = hkTypeInfoRegistry::getInstancePtr();
    // The map is kept if it already holds the SDK's classes, or if the registry is still down and
    // a rebuild would add nothing. A map built before the registry came up is thus rebuilt once,
    // and one built with it stays even if the registry goes away.
    if (built && (withSdk || !infos)) {
        return map;
    }
    map.clear();
    if (infos) {
        hkArray<const hkClass*> classes;
        hkBuiltinTypeRegistry::getStaticClassNameRegistry().getClasses(classes);
        for (int i = 0; i < classes.getSize(); ++i) {
            const hkClass* k = classes[i];
            // A class without type info is left out, so its objects count as unknown.
            if (const hkTypeInfo* info = infos->getTypeInfo(k->getName())) {
                map[bStringHash(k->getName())] = TypeEntry{info, k, k->getObjectSize()};
            }
        }
    }
    for (size_t i = 0; i < sizeof(kGameTypes) / sizeof(kGameTypes[0]); ++i) {
        // Written after the SDK's classes, so a game type replaces an SDK entry with the same
        // hash.
        map[bStringHash(kGameTypes[i].m_typeName)] = TypeEntry{&kGameTypes[i], nullptr, kGameTypeSizes[i]};
    }
    built = true;
    withSdk = infos != nullptr;
    return map;
}

// Both offsets count from the data area, not from the header. An entry takes 8 bytes, so a table
// from 256 to 280 holds 3.
const hkSKDFixup* Table(hkSKDPackfileHeader* h, int32_t from, int32_t to, int& count)
{
    count = (to - from) / 8;
    return reinterpret_cast<const hkSKDFixup*>(hkSKDBinaryPackfileReader::DataArea(h) + from);
}

void Report(const char* text)
{
    hkError::report(hkError::MESSAGE_WARNING, 0, text, "game/physics/hkSKDBinaryPackfileReader.cpp", __LINE__);
}

} // namespace

const hkTypeInfo* hkSKDBinaryPackfileReader::FindType(uint32_t classNameHash)
{
    auto it = TypeMap().find(classNameHash);
    return it == TypeMap().end() ? nullptr : it->second.info;
}

// Returns null for a packfile that can be patched, else the reason for refusing it. Each test
// covers what the next ones read: the size before the header fields, the data start before the
// table offsets, and the tables before their entries. Nothing is written.
const char* hkSKDBinaryPackfileReader::Check(const hkSKDPackfileHeader* h, int64_t size)
{
    if (size < int64_t(sizeof(hkSKDPackfileHeader))) {
        return "packfile shorter than its header";
    }
    if (reinterpret_cast<uintptr_t>(h) % 16 != 0) {
        return "packfile header not 16-byte aligned";
    }
    const int64_t start = h->absoluteDataStart;
    if (start < int64_t(sizeof(hkSKDPackfileHeader)) || start % 16 != 0 || start > size) {
        return "packfile data area outside the packfile";
    }
    // The objects end where the local table begins, the virtual table follows it, and endOffset
    // closes both. These offsets count from the data area, so with start 256 and end 400 the
    // packfile needs at least 656 bytes.
    const int64_t local = h->localFixupsOffset, virt = h->virtualFixupsOffset, end = h->endOffset;
    if (local < 0 || local > virt || virt > end || start + end > size || (virt - local) % 8 != 0 ||
        (end - virt) % 8 != 0 || local % 4 != 0) {
        return "packfile fixup tables outside the packfile";
    }
    const uint8_t* data = reinterpret_cast<const uint8_t*>(h) + start;
    for (int64_t at = local; at < virt; at += 8) {
        hkSKDFixup f;
        std::memcpy(&f, data + at, 8);
        // A location of -1 marks an unused entry, which is skipped wherever the tables are read.
        if (f.location == -1) {
            continue;
        }
        // The pointer slot must be aligned and lie wholly before the tables, so patching cannot
        // overwrite a fixup entry. The target may equal local, which points just past the last
        // object byte.
        if (f.location < 0 || f.location % int32_t(sizeof(void*)) != 0 || int64_t(f.location) + 8 > local ||
            int64_t(f.value) > local) {
            return "packfile local fixup outside the data area";
        }
    }
    for (int64_t at = virt; at < end; at += 8) {
        hkSKDFixup f;
        std::memcpy(&f, data + at, 8);
        if (f.location == -1) {
            continue;
        }
        if (f.location < 0 || f.location % 16 != 0 || f.location >= local) {
            return "packfile object outside the data area";
        }
        auto it = TypeMap().find(f.value);
        // Only a known type has a size to test: with local at 256, an object at 240 of size 32
        // would end at 272 and is refused. For an unknown type just the start is checked.
        if (it != TypeMap().end() && int64_t(f.location) + it->second.size > local) {
            return "packfile object outside the data area";
        }
    }
    return nullptr;
}

// Each entry names a pointer slot and its target, both as offsets in the data area; the slot
// receives the target's address. Returns the number of slots written, without the unused entries.
int hkSKDBinaryPackfileReader::ApplyLocalFixups(hkSKDPackfileHeader* h)
{
    uint8_t* data = DataArea(h);
    int count = 0;
    const hkSKDFixup* t = Table(h, h->localFixupsOffset, h->virtualFixupsOffset, count);
    int patched = 0;
    for (int i = 0; i < count; ++i) {
        if (t[i].location == -1) {
            continue;
        }
        void* target = data + t[i].value;
        std::memcpy(data + t[i].location, &target, sizeof(target));
        ++patched;
    }
    return patched;
}

// Here an entry's value is a class name hash and its location the object's offset. All SDK objects
// are collected and pass the member check before any is finished. On false the data area may be
// partly changed, and Patch puts it back.
bool hkSKDBinaryPackfileReader::ApplyVirtualFixups(hkSKDPackfileHeader* h)
{
    uint8_t* data = DataArea(h);
    const char* end = reinterpret_cast<const char*>(data) + DataSize(h);
    int count = 0;
    const hkSKDFixup* t = Table(h, h->virtualFixupsOffset, h->endOffset, count);
    // The SDK's objects take the SDK readers' finishing path: their stored pointers (only those
    // of the local table were patched; any other holds raw bytes) inside the data area, then the
    // type and load checks, finishing and the checks after finishing. The game's own records
    // have no finishing step.
    hkArray<hkLoadedObjectCheck::LoadedObject> objects;
    for (int i = 0; i < count; ++i) {
        if (t[i].location == -1) {
            continue;
        }
        auto it = TypeMap().find(t[i].value);
        if (it == TypeMap().end() || !it->second.klass) {
            continue; // unknown classes and the game's records stay as they are
        }
        const char* object = reinterpret_cast<const char*>(data + t[i].location);
        if (!hkLoadedObjectCheck::membersInside(object, *it->second.klass, reinterpret_cast<const char*>(data), end)) {
            Report("packfile object member outside the data area");
            return false;
        }
        objects.pushBack({data + t[i].location, it->second.klass, it->second.info});
    }
    switch (hkLoadedObjectCheck::finishLoadedObjects(objects, nullptr, nullptr)) {
    case hkLoadedObjectCheck::FinishOutcome::FINISHED: return true;
    case hkLoadedObjectCheck::FinishOutcome::POINTER_REFUSED:
        Report("packfile object pointer reaches no object of its class");
        return false;
    case hkLoadedObjectCheck::FinishOutcome::CYCLE_REFUSED:
        Report("packfile shape that contains itself");
        return false;
    case hkLoadedObjectCheck::FinishOutcome::LOAD_CHECK_REFUSED:
        Report("packfile object refused by its load check");
        return false;
    case hkLoadedObjectCheck::FinishOutcome::FINISHED_CHECK_REFUSED:
        Report("packfile object refused by its check after finishing");
        return false;
    }
    // Reached only by an outcome not listed above, which counts as a refusal.
    return false;
}

namespace {

// Called only after every step succeeded, since Resolve takes the mark and the stored address as
// proof that no work is left. An address whose low 32 bits are all 0, such as 0x200000000, gets
// the mark 1.
void MarkPatched(hkSKDPackfileHeader* h)
{
    // Only a mark: the low bits of the address, never 0.
    int32_t mark = int32_t(uint32_t(reinterpret_cast<uintptr_t>(h)));
    h->resolveAddress = mark ? mark : 1;
    PatchedAddresses().insert(h);
}

bool Patch(hkSKDPackfileHeader* h, int64_t size)
{
    if (const char* why = hkSKDBinaryPackfileReader::Check(h, size)) {
        Report(why);
        return false;
    }
    // The checks read patched pointers and finishing writes the objects: a refused packfile
    // gets every byte of its objects back.
    uint8_t* data = hkSKDBinaryPackfileReader::DataArea(h);
    // Must be copied before the first fixup is applied. The header needs no copy, because it is
    // written only by MarkPatched after success.
    const std::vector<uint8_t> saved(data, data + hkSKDBinaryPackfileReader::DataSize(h));
    hkSKDBinaryPackfileReader::ApplyLocalFixups(h);
    if (!hkSKDBinaryPackfileReader::ApplyVirtualFixups(h)) {
        std::memcpy(data, saved.data(), saved.size());
        return false;
    }
    MarkPatched(h);
    return true;
}

} // namespace

int hkSKDBinaryPackfileReader::LoadInPlace(hkSKDPackfileHeader* h, int64_t size)
{
    // Check repeats this test, but the magic and version are read before Check runs.
    if (size < int64_t(sizeof(hkSKDPackfileHeader))) {
        Report("packfile shorter than its header");
        return kCorrupt;
    }
    if (h->magic[0] != hkSKDPackfileHeader::kMagic0 || h->magic[1] != hkSKDPackfileHeader::kMagic1) {
        return kWrongMagic;
    }
    // Another version is only reported; loading goes on, and the result depends on Patch.
    if (h->contentsVersion != hkSKDPackfileHeader::kContentsVersion) {
        std::string text = "Loaded data contains version " + std::to_string(h->contentsVersion) +
                           " but the current version is " + std::to_string(hkSKDPackfileHeader::kContentsVersion);
        hkError::report(hkError::MESSAGE_WARNING, 0, text.c_str(),
                        "Indep\\Src\\Physics/hkSKD/Packfile/hkSKDBinaryPackfileReader", 116);
    }
    return Patch(h, size) ? kLoaded : kCorrupt;
}

// Succeeds at once for a packfile already patched at this address, so its objects are not finished
// a second time. Unlike LoadInPlace, it does not look at the magic or the version.
bool hkSKDBinaryPackfileReader::Resolve(hkSKDPackfileHeader* h, int64_t size)
{
    if (h->resolveAddress != 0 && IsPatchedHere(h)) {
        return true;
    }
    return Patch(h, size);
}

bool hkSKDBinaryPackfileReader::IsPatchedHere(const hkSKDPackfileHeader* h)
{
    return PatchedAddresses().count(h) != 0;
}

// Searches the virtual table for an object starting exactly at this address. Null means that no
// entry starts there, that its class is unknown, or that it is one of the game's own types, which
// have no hkClass.
const hkClass* hkSKDBinaryPackfileReader::ObjectClassAt(hkSKDPackfileHeader* h, const void* object)
{
    uint8_t* data = DataArea(h);
    int count = 0;
    const hkSKDFixup* t = Table(h, h->virtualFixupsOffset, h->endOffset, count);
    for (int i = 0; i < count; ++i) {
        if (t[i].location != -1 && data + t[i].location == object) {
            auto it = TypeMap().find(t[i].value);
            return it == TypeMap().end() ? nullptr : it->second.klass;
        }
    }
    return nullptr;
}

// Needed when the packfile's memory is given up: while the address stays in the set, Resolve
// accepts a header there with a nonzero mark without checking or patching it.
void hkSKDBinaryPackfileReader::ForgetPatched(const hkSKDPackfileHeader* h) { PatchedAddresses().erase(h); }
